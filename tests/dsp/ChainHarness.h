#pragma once

#include <Parameters.h>
#include <PluginProcessor.h>
#include <ProcessorDriver.h>
#include <Spaces.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace brakvel::test
{
// One processor driven the way a host drives it, on the message thread.
class Chain
{
public:
    explicit Chain (int space = tinCan) : processor (std::make_unique<BrakvelAudioProcessor>())
    {
        set (ID::space, (float) space);
    }

    // Sets a parameter in plain units, notifying the host as an automation write would.
    void set (const char* id, float plainValue)
    {
        setPlain (*processor, id, plainValue);
    }

    // No lo-fi, drive, noise or flutter: the wet path is delay and convolution only.
    void setCleanWetPath()
    {
        set (ID::lofi, 0.0f);
        set (ID::preamp, 0.0f);
        set (ID::noise, 0.0f);
        set (ID::flutter, 0.0f);
    }

    // Every colouring stage on, the noise left off so two chains stay comparable.
    void setColouredWetPath()
    {
        set (ID::lofi, 60.0f);
        set (ID::preamp, 9.0f);
        set (ID::flutter, 40.0f);
        set (ID::predelay, 7.5f);
        set (ID::width, 70.0f);
        set (ID::noise, 0.0f);
    }

    bool setMonoInput()
    {
        BrakvelAudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        return processor->setBusesLayout (layout);
    }

    void prepare (double rate, int blockSize)
    {
        sampleRate = rate;
        preparedBlockSize = blockSize;
        processor->prepareToPlay (rate, blockSize);
    }

    void process (juce::AudioBuffer<float>& block)
    {
        juce::MidiBuffer midi;
        processor->processBlock (block, midi);
    }

    // Processes a whole signal in place, in blocks of blockSize (the last one shorter).
    void processInBlocks (juce::AudioBuffer<float>& signal, int blockSize)
    {
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = juce::jmin (blockSize, signal.getNumSamples() - start);
            juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
            process (block);
        }
    }

    // Runs silence through for a while: the gain ramps finish, the tails die out.
    void settle (int numSamples)
    {
        juce::AudioBuffer<float> quiet (2, numSamples);
        quiet.clear();
        processInBlocks (quiet, preparedBlockSize);
    }

    // Lets the loader build whatever is parked (as the poller would on the message
    // thread) and waits for the engine to be parked for the audio thread.
    void finishBackgroundBuilds()
    {
        for (int attempt = 0; attempt < 2000 && (processor->getSpaceLoader().getPendingIR() >= 0 || processor->getSpaceLoader().isLoading()); ++attempt)
        {
            processor->getSpaceLoader().pollLoader();
            while (processor->getSpaceLoader().isLoading())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    BrakvelAudioProcessor& operator*() noexcept { return *processor; }
    BrakvelAudioProcessor* operator->() noexcept { return processor.get(); }

    double sampleRate = 0.0;
    int preparedBlockSize = 0;

private:
    std::unique_ptr<BrakvelAudioProcessor> processor;
};

// Deterministic stereo noise, each side its own.
inline juce::AudioBuffer<float> makeNoise (int numSamples, juce::int64 seed, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> noise (2, numSamples);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < numSamples; ++i)
            noise.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    return noise;
}

inline juce::AudioBuffer<float> makeSilence (int numSamples)
{
    juce::AudioBuffer<float> silence (2, numSamples);
    silence.clear();
    return silence;
}

// The largest sample-wise difference over both channels.
inline float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}
// The framework's Normalise::yes: 0.125 over the root of the largest channel energy.
inline float frameworkNormalisation (const juce::AudioBuffer<float>& response)
{
    float largestEnergy = 0.0f;
    for (int channel = 0; channel < response.getNumChannels(); ++channel)
    {
        float energy = 0.0f;
        for (int i = 0; i < response.getNumSamples(); ++i)
            energy += response.getSample (channel, i) * response.getSample (channel, i);
        largestEnergy = juce::jmax (largestEnergy, energy);
    }
    return largestEnergy < 1.0e-8f ? 1.0f : 0.125f / std::sqrt (largestEnergy);
}

} // namespace brakvel::test
