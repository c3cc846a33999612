// The properties every stage of the chain shares, checked through the one
// shape they all have: prepare (spec), reset (), setters, process (block).
#include <dsp/Drive.h>
#include <dsp/DryWetMix.h>
#include <dsp/LofiPath.h>
#include <dsp/NoiseSource.h>
#include <dsp/OutputGain.h>
#include <dsp/PreDelay.h>
#include <dsp/StereoWidth.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
// smaller than the blocks below: the stages that work a maximum block at a time must piece them
constexpr int maximumBlock = 64;
constexpr int signalLength = 200;

// One stage of the chain behind the shape they all share: prepare (spec),
// reset (), setters for the block's settings, then process (block).
struct Stage
{
    std::function<void (const juce::dsp::ProcessSpec&)> prepare;
    std::function<void()> reset;
    std::function<void (const juce::dsp::AudioBlock<float>&)> process;
};

// `settle` runs after each preparation and reset (a stage that ramps starts
// from its unity there); `settings` before each block, as the chain calls the
// setters each block.
template <typename T>
Stage stageOf (
    std::function<void (T&, const juce::dsp::AudioBlock<float>&)> settings,
    std::function<void (T&)> settle = [] (T&) {})
{
    auto s = std::make_shared<T>();
    return Stage { [s, settle] (const auto& processSpec)
                   { s->prepare (processSpec); settle (*s); },
                   [s, settle]
                   { s->reset(); settle (*s); },
                   [s, settings] (const auto& block)
                   { settings (*s, block); s->process (block); } };
}

// The mix's dry signal, fixed by the wet one, so a block split in two sees the
// same dry samples as the whole. Kept until the next block's.
juce::AudioBuffer<float> dryFor (const juce::dsp::AudioBlock<float>& block)
{
    juce::AudioBuffer<float> dry ((int) block.getNumChannels(), (int) block.getNumSamples());
    for (int channel = 0; channel < dry.getNumChannels(); ++channel)
        for (int i = 0; i < dry.getNumSamples(); ++i)
            dry.setSample (channel, i, 0.3f - 0.5f * block.getSample (channel, i));
    return dry;
}

struct StageCase
{
    const char* name;
    std::function<Stage()> make;
    bool silenceStaysSilent;
};

using Block = juce::dsp::AudioBlock<float>;

const StageCase stageCases[] = {
    // no flutter: its phase goes on through reset and preparation by design
    { "pre-delay ramping its input gain to a half", []
      { return stageOf<brakvel::PreDelay> ([] (auto& s, const Block&)
                                           { s.setInputGain (0.5f); s.setPreDelay (1.0f); s.setFlutter (0.0f); },
                                           [] (auto& s)
                                           { s.setInputGain (1.0f); s.reset(); }); },
      true },
    { "drive at 12 dB", []
      { return stageOf<brakvel::Drive> ([] (auto& s, const Block&)
                                        { s.setPreamp (12.0f); }); },
      true },
    { "lo-fi at 60 %", []
      { return stageOf<brakvel::LofiPath> ([] (auto& s, const Block&)
                                           { s.setAmount (0.6f); }); },
      true },
    { "width at 30 %", []
      { return stageOf<brakvel::StereoWidth> ([] (auto& s, const Block&)
                                              { s.setWidth (0.3f); }); },
      true },
    { "dry/wet mix at 40 %", []
      {
          auto dry = std::make_shared<juce::AudioBuffer<float>>();
          return stageOf<brakvel::DryWetMix> ([dry] (auto& s, const Block& block)
                                              { *dry = dryFor (block); s.setMix (0.4f); s.setDry (Block (*dry)); });
      },
      false },
    // a fixed seed, so that two instances agree
    { "noise at 50 %", []
      { return stageOf<brakvel::NoiseSource> ([] (auto& s, const Block&)
                                              { s.setAmount (0.5f); },
                                              [] (auto& s)
                                              { s.reseed (1234); }); },
      false },
    { "output gain ramping to a quarter", []
      { return stageOf<brakvel::OutputGain> ([] (auto& s, const Block&)
                                             { s.setGain (0.25f); },
                                             [] (auto& s)
                                             { s.setGain (1.0f); s.reset(); }); },
      true },
};

juce::AudioBuffer<float> makeSignal (juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> signal (2, signalLength);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signalLength; ++i)
            signal.setSample (channel, i, random.nextFloat() - 0.5f);
    return signal;
}

juce::AudioBuffer<float> run (Stage& stage, juce::AudioBuffer<float> signal, std::initializer_list<int> blockLengths)
{
    int start = 0;
    for (int length : blockLengths)
    {
        stage.process (juce::dsp::AudioBlock<float> (signal).getSubBlock ((size_t) start, (size_t) length));
        start += length;
    }
    return signal;
}

void expectIdentical (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, const char* name)
{
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signalLength; ++i)
            ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i)) << name << ", channel " << channel << ", sample " << i;
}

const juce::dsp::ProcessSpec spec { rate, maximumBlock, 2 };

TEST (StageShape, ResetReturnsTheStageToItsPreparedState)
{
    const auto first = makeSignal (1), second = makeSignal (2);

    for (const auto& c : stageCases)
    {
        auto stage = c.make();
        stage.prepare (spec);
        const auto afterPreparation = run (stage, second, { signalLength });

        run (stage, first, { signalLength });
        stage.reset();
        expectIdentical (run (stage, second, { signalLength }), afterPreparation, c.name);
    }
}

TEST (StageShape, ABlockSplitInTwoEqualsTheBlockWhole)
{
    const auto signal = makeSignal (3);

    for (const auto& c : stageCases)
    {
        auto whole = c.make(), split = c.make();
        whole.prepare (spec);
        split.prepare (spec);
        expectIdentical (run (split, signal, { 77, signalLength - 77 }), run (whole, signal, { signalLength }), c.name);
    }
}

TEST (StageShape, SilenceInGivesSilenceOut)
{
    juce::AudioBuffer<float> silence (2, signalLength);
    silence.clear();

    for (const auto& c : stageCases)
    {
        if (! c.silenceStaysSilent)
            continue;

        auto stage = c.make();
        stage.prepare (spec);
        // after a signal and a reset: nothing the stage kept may leak into the silence
        run (stage, makeSignal (4), { signalLength });
        stage.reset();
        expectIdentical (run (stage, silence, { 40, signalLength - 40 }), silence, c.name);
    }
}
} // namespace
