// The whole chain and the engine alone, paced like a host at 48 kHz.
#include "BlockTiming.h"

#include "PluginProcessor.h"
#include "dsp/Drive.h"
#include "dsp/DryWetMix.h"
#include "dsp/LofiPath.h"
#include "dsp/NoiseSource.h"
#include "dsp/OutputGain.h"
#include "dsp/PreDelay.h"
#include "dsp/StereoWidth.h"
#include "spaces/TailWorker.h"

using namespace brakvel;
using namespace brakvel::bench;

namespace
{
void setPlain (BrakvelAudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

// Every stage active: lo-fi, preamp, flutter, noise and width all away from neutral.
std::unique_ptr<BrakvelAudioProcessor> makeChain (int space, int blockSize,
                                                  std::unique_ptr<BrakvelAudioProcessor> processor = std::make_unique<BrakvelAudioProcessor>())
{
    setPlain (*processor, ID::lofi, 40.0f);
    setPlain (*processor, ID::preamp, 12.0f);
    setPlain (*processor, ID::flutter, 50.0f);
    setPlain (*processor, ID::noise, 20.0f);
    setPlain (*processor, ID::width, 60.0f);
    setPlain (*processor, ID::predelay, 20.0f);
    setPlain (*processor, ID::space, (float) space);
    processor->prepareToPlay (benchRate, blockSize);
    return processor;
}

// The chain paced like a host on noise, one second first to let the tail's
// worker settle in; every block of the measured seconds timed.
void timeChainPaced (benchmark::State& state, BrakvelAudioProcessor& processor, int blockSize)
{
    const int numBlocks = (int) (measuredSeconds() * benchRate / blockSize);
    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    auto processOne = [&] (int block)
    {
        const int offset = (block % 64) * blockSize;
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, noise, channel, offset, blockSize);
        processor.processBlock (buffer, midi);
    };

    for (auto _ : state)
    {
        timePacedBlocks ((int) (benchRate / blockSize), blockSize, benchRate, processOne);
        reportPacedBlocks (state, numBlocks, blockSize, processOne);
    }
}

void runChain (benchmark::State& state)
{
    const int space = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    auto processor = makeChain (space, blockSize);
    timeChainPaced (state, *processor, blockSize);

    state.SetLabel (BrakvelAudioProcessor::spaceNames[space].toStdString());
    processor->releaseResources();
}

// The longest space paced like a host, every block size: one side of the
// alternating rounds beside zita-convolver (scripts/bench.sh).
void runPaced (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeChain (longestSpace(), blockSize);
    timeChainPaced (state, *processor, blockSize);
    processor->releaseResources();
}

// The longest space as a bounce renders it: offline, blocks back to back; the
// speed is seconds of audio per second of wall-clock time, and the process's
// CPU time beside it shows how many cores the bounce keeps busy.
void runOffline (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto processor = std::make_unique<BrakvelAudioProcessor>();
    processor->setNonRealtime (true);
    processor = makeChain (longestSpace(), blockSize, std::move (processor));

    const int numBlocks = (int) (measuredSeconds() * benchRate / blockSize);
    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    auto processBlocks = [&] (int count)
    {
        for (int block = 0; block < count; ++block)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom (channel, 0, noise, channel, (block % 64) * blockSize, blockSize);
            processor->processBlock (buffer, midi);
        }
    };

    for (auto _ : state)
        reportBounce (state, numBlocks, blockSize, processBlocks);

    processor->releaseResources();
}

// The engine on its own (audio-thread cost, paced), for the chain's share of the cost.
void timeEnginePaced (benchmark::State& state, int space, int blockSize)
{
    const int numBlocks = (int) (measuredSeconds() * benchRate / blockSize);

    EngineFactory factory;
    auto engine = factory.build (space, 1.0f, { benchRate, (juce::uint32) blockSize, 2 }, 1);
    const auto noise = makeNoise (blockSize * 64);
    juce::AudioBuffer<float> wet (2, blockSize);

    auto processOne = [&] (int block)
    {
        const juce::dsp::AudioBlock<const float> in (noise.getArrayOfReadPointers(), 2, (size_t) ((block % 64) * blockSize), (size_t) blockSize);
        juce::dsp::AudioBlock<float> out (wet);
        out.clear();
        engine->process (in, out);
    };

    for (auto _ : state)
    {
        timePacedBlocks ((int) (benchRate / blockSize), blockSize, benchRate, processOne);
        reportPacedBlocks (state, numBlocks, blockSize, processOne);
    }

    state.SetLabel (BrakvelAudioProcessor::spaceNames[space].toStdString());
}

void runEngine (benchmark::State& state)
{
    timeEnginePaced (state, (int) state.range (0), (int) state.range (1));
}

// The longest space's engine alone at every block size, for the rounds beside
// zita-convolver: the convolution against a convolver, without the colouring stages.
void runEngineAlone (benchmark::State& state)
{
    timeEnginePaced (state, longestSpace(), (int) state.range (0));
}

// One stage alone on a stereo block of noise, unpaced: its cost per block in CPU time.
template <typename Stage, typename Process>
void runStageWith (benchmark::State& state, Process&& process)
{
    const int blockSize = (int) state.range (0);
    Stage stage;
    stage.prepare ({ benchRate, (juce::uint32) blockSize, 2 });
    const auto noise = makeNoise (blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);

    for (auto _ : state)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, noise, channel, 0, blockSize);
        process (stage, juce::dsp::AudioBlock<float> (buffer), noise);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
}

// A stage given its one setting each block, as the chain gives it.
template <typename Stage, typename Setter>
void runStage (benchmark::State& state, Setter setter)
{
    runStageWith<Stage> (state, [setter] (Stage& stage, const juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>&)
                         {
                             setter (stage);
                             stage.process (block); });
}

void runLofiStage (benchmark::State& state)
{
    runStage<LofiPath> (state, [] (LofiPath& stage)
                        { stage.setAmount (0.4f); });
}

void runNoiseStage (benchmark::State& state)
{
    runStage<NoiseSource> (state, [] (NoiseSource& stage)
                           { stage.setAmount (0.2f); });
}

void runDriveStage (benchmark::State& state)
{
    runStage<Drive> (state, [] (Drive& stage)
                     { stage.setPreamp (12.0f); });
}

// 24 dB on the quarter-scale noise: most samples leave the range near zero
void runDriveStageLoud (benchmark::State& state)
{
    runStage<Drive> (state, [] (Drive& stage)
                     { stage.setPreamp (24.0f); });
}

void runWidthStage (benchmark::State& state)
{
    runStage<StereoWidth> (state, [] (StereoWidth& stage)
                           { stage.setWidth (0.6f); });
}

void runPreDelayStage (benchmark::State& state)
{
    runStageWith<PreDelay> (state, [] (PreDelay& stage, const juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>&)
                            {
                                stage.setPreDelay (20.0f);
                                stage.setFlutter (0.5f);
                                stage.process (block); });
}

// The dry signal is the block's own noise again: a copy of it, blended.
void runMixStage (benchmark::State& state)
{
    juce::AudioBuffer<float> dry (2, (int) state.range (0));
    runStageWith<DryWetMix> (state, [&dry] (DryWetMix& stage, const juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>& noise)
                             {
                                 for (int channel = 0; channel < 2; ++channel)
                                     dry.copyFrom (channel, 0, noise, channel, 0, dry.getNumSamples());
                                 stage.setMix (0.5f);
                                 stage.setDry (juce::dsp::AudioBlock<float> (dry));
                                 stage.process (block); });
}

// Ramping all the time: the target moves every block.
void runOutputGainStage (benchmark::State& state)
{
    bool up = false;
    runStageWith<OutputGain> (state, [&up] (OutputGain& stage, const juce::dsp::AudioBlock<float>& block, const juce::AudioBuffer<float>&)
                              {
                                  up = ! up;
                                  stage.setGain (up ? 1.5f : 0.5f);
                                  stage.process (block); });
}

// The longest space at 64-sample blocks after one block far longer than
// prepared (0: none) and a rebuild of the space: an odd block must cost that
// block only, not every block of the engines built after it.
void runAfterOversizedBlock (benchmark::State& state)
{
    const int oversized = (int) state.range (0);
    constexpr int blockSize = 64;

    auto processor = makeChain (longestSpace(), blockSize);
    juce::MidiBuffer midi;

    if (oversized > 0)
    {
        auto odd = makeNoise (oversized);
        processor->processBlock (odd, midi);
    }

    // the same space at another length and back: engines built after the odd block
    for (float length : { 99.0f, 100.0f })
    {
        setPlain (*processor, ID::length, length);
        juce::AudioBuffer<float> silence (2, blockSize);
        silence.clear();
        processor->processBlock (silence, midi);
        processor->getSpaceLoader().pollLoader();
        while (processor->getSpaceLoader().isLoading())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    timeChainPaced (state, *processor, blockSize);
    processor->releaseResources();
}

// The longest space at 64-sample blocks with every tail worker held up, as if
// the system had descheduled it: the audio thread fills in the long partitions'
// chunks itself, a slice per block; the worst block shows what that costs.
void runLateWorker (benchmark::State& state)
{
    constexpr int blockSize = 64;
    auto processor = makeChain (longestSpace(), blockSize);

    TailWorker::stallAllForTests (state.range (0) != 0);
    timeChainPaced (state, *processor, blockSize);
    TailWorker::stallAllForTests (false);

    processor->releaseResources();
}

void chainArguments (benchmark::internal::Benchmark* bench)
{
    for (int space : { shortestSpace, typicalSpace, longestSpace() })
        for (int block : blockSizes())
            bench->Args ({ space, block });
}

void blockArguments (benchmark::internal::Benchmark* bench)
{
    for (int block : blockSizes())
        bench->Args ({ block });
}

void engineArguments (benchmark::internal::Benchmark* bench)
{
    for (int space : { shortestSpace, typicalSpace, longestSpace() })
        for (int block : { 64, 512 })
            bench->Args ({ space, block });
}
} // namespace

BENCHMARK (runPaced)->Name ("Paced")->ArgNames ({ "block" })->Apply (blockArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runOffline)->Name ("Offline")->ArgNames ({ "block" })->Apply (blockArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runChain)->Name ("Chain")->ArgNames ({ "space", "block" })->Apply (chainArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runLofiStage)->Name ("LofiStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runNoiseStage)->Name ("NoiseStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runPreDelayStage)->Name ("PreDelayStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runDriveStage)->Name ("DriveStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runDriveStageLoud)->Name ("DriveStageLoud")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runWidthStage)->Name ("WidthStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runMixStage)->Name ("MixStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runOutputGainStage)->Name ("OutputGainStage")->ArgNames ({ "block" })->Arg (64)->Arg (512)->Unit (benchmark::kMicrosecond);
BENCHMARK (runAfterOversizedBlock)->Name ("AfterOversizedBlock")->ArgNames ({ "oversized" })->Arg (0)->Arg (8192)->Arg (65536)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runLateWorker)->Name ("LateWorker")->ArgNames ({ "stalled" })->Arg (0)->Arg (1)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runEngineAlone)->Name ("EngineAlone")->ArgNames ({ "block" })->Apply (blockArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (runEngine)->Name ("Engine")->ArgNames ({ "space", "block" })->Apply (engineArguments)->Iterations (1)->Unit (benchmark::kMillisecond);
