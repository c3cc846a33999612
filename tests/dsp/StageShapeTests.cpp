// The properties every stage of the chain shares, checked through the one
// shape they all have: prepare (spec), reset () and process on a block.
#include <dsp/Drive.h>
#include <dsp/LofiPath.h>
#include <dsp/Mix.h>
#include <dsp/Noise.h>
#include <dsp/OutputGain.h>
#include <dsp/PreDelay.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
constexpr double rate = 48000.0;
// smaller than the blocks below: the stages that work a maximum block at a time must piece them
constexpr int maximumBlock = 64;
constexpr int signalLength = 200;

// One stage with its settings: every call applies the settings first, as the chain does each block.
struct Stage
{
    std::function<void (const juce::dsp::ProcessSpec&)> prepare;
    std::function<void()> reset;
    std::function<void (const juce::dsp::AudioBlock<float>&)> process;
};

// The dry signal the mix stage blends in: fixed by the wet one, so a block split
// in two sees the same dry samples as the whole.
void mixWithDerivedDry (const brakvel::DryWetMix& mix, const juce::dsp::AudioBlock<float>& block, float amount)
{
    juce::AudioBuffer<float> dry ((int) block.getNumChannels(), (int) block.getNumSamples());
    for (int channel = 0; channel < dry.getNumChannels(); ++channel)
        for (int i = 0; i < dry.getNumSamples(); ++i)
            dry.setSample (channel, i, 0.3f - 0.5f * block.getSample (channel, i));
    mix.process (block, juce::dsp::AudioBlock<float> (dry), amount);
}

struct StageCase
{
    const char* name;
    std::function<Stage()> make;
    bool silenceStaysSilent;
};

template <typename T>
std::shared_ptr<T> make()
{
    return std::make_shared<T>();
}

// A stage whose own prepare and reset are all it needs; `process` gets the
// stage and the block.
template <typename T, typename Process>
Stage plainStage (Process process)
{
    auto s = make<T>();
    return Stage { [s] (const auto& processSpec)
                   { s->prepare (processSpec); },
                   [s]
                   { s->reset(); },
                   [s, process] (const auto& block)
                   { process (*s, block); } };
}

const StageCase stageCases[] = {
    { "pre-delay with an input gain ramp", []
      {
          auto s = make<brakvel::PreDelay>();
          // no flutter: its phase goes on through reset and preparation by design
          // prepared and reset at unity: the next block ramps to the half
          return Stage { [s] (const auto& spec)
                         { s->setInputGain (1.0f); s->prepare (spec); },
                         [s]
                         { s->setInputGain (1.0f); s->reset(); },
                         [s] (const auto& block)
                         { s->setInputGain (0.5f); s->process (block, 1.0f, 0.0f); } };
      },
      true },
    { "drive at 12 dB", []
      { return plainStage<brakvel::Drive> ([] (auto& stage, const auto& block)
                                           { stage.process (block, 12.0f); }); },
      true },
    { "lo-fi at 60 %", []
      { return plainStage<brakvel::LofiPath> ([] (auto& stage, const auto& block)
                                              { stage.process (block, 0.6f); }); },
      true },
    { "width at 30 %", []
      { return plainStage<brakvel::StereoWidth> ([] (auto& stage, const auto& block)
                                                 { stage.process (block, 0.3f); }); },
      true },
    { "dry/wet mix at 40 %", []
      { return plainStage<brakvel::DryWetMix> ([] (auto& stage, const auto& block)
                                               { mixWithDerivedDry (stage, block, 0.4f); }); },
      false },
    { "noise at 50 %", []
      {
          auto s = make<brakvel::NoiseSource>();
          // a fixed seed, so that two instances agree
          return Stage { [s] (const auto& spec)
                         { s->prepare (spec); s->reseed (1234); },
                         [s]
                         { s->reset(); },
                         [s] (const auto& block)
                         { s->process (block, 0.5f); } };
      },
      false },
    { "output gain ramping to a quarter", []
      {
          auto s = make<brakvel::OutputGain>();
          // prepared and reset at unity: the next block ramps to the quarter
          return Stage { [s] (const auto& spec)
                         { s->setGain (1.0f); s->prepare (spec); },
                         [s]
                         { s->setGain (1.0f); s->reset(); },
                         [s] (const auto& block)
                         { s->setGain (0.25f); s->process (block); } };
      },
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
