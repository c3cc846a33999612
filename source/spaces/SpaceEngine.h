#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <mutex>

namespace brakvel
{
// One convolution engine with the response of one space, ready to run: it
// convolves with that response from its very first sample.
class SpaceEngine
{
public:
    SpaceEngine (juce::dsp::ConvolutionMessageQueue& queue, int spaceIndex, int responseLength, juce::uint64 serial);

    // Re-prepares for a new maximum block size (allocates).
    void prepare (const juce::dsp::ProcessSpec& spec);

    void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output) noexcept;

    int getSpaceIndex() const noexcept { return spaceIndex; }
    int getResponseLength() const noexcept { return responseLength; }

    // Builds are numbered in the order their requests were taken; an engine never
    // replaces one from a later request.
    juce::uint64 getSerial() const noexcept { return serial; }

private:
    friend class EngineFactory;

    juce::dsp::Convolution convolution;
    const int spaceIndex;
    const int responseLength;
    const juce::uint64 serial;
};

// Builds engines. All engines share one background queue, so no engine starts or
// stops a thread of its own; the queue accepts one producer at a time, so builds
// are serialised. Never used on a real-time audio thread.
class EngineFactory
{
public:
    std::unique_ptr<SpaceEngine> build (int spaceIndex,
                                        float lengthFraction,
                                        const juce::dsp::ProcessSpec& spec,
                                        juce::uint64 serial);

    // Same, from a response already decoded, cut and normalised.
    std::unique_ptr<SpaceEngine> build (juce::AudioBuffer<float>&& response,
                                        int spaceIndex,
                                        const juce::dsp::ProcessSpec& spec,
                                        juce::uint64 serial);

private:
    juce::dsp::ConvolutionMessageQueue queue;
    std::mutex buildMutex;
};
} // namespace brakvel
