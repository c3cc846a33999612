#include "SpaceEngine.h"

#include "ImpulseResponse.h"
#include "TailWorker.h"

#include <atomic>
#include <numeric>

namespace brakvel
{
namespace
{
    std::atomic<EngineLifeObserver*> lifeObserver { nullptr };
}

void EngineLifeObserver::install (EngineLifeObserver* observer) noexcept
{
    lifeObserver = observer;
}

SpaceEngine::SpaceEngine (int index, int length, juce::uint64 buildSerial)
    : spaceIndex (index),
      responseLength (length),
      serial (buildSerial)
{
}

// The tail leaves the worker before anything it reads is freed.
SpaceEngine::~SpaceEngine()
{
    if (auto* observer = lifeObserver.load())
        observer->engineDestroyed (spaceIndex);
}

void SpaceEngine::process (const juce::dsp::AudioBlock<const float>& input,
                           juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    // a mono input feeds the left response, copied to every output
    const auto numActive = (int) juce::jmin ((size_t) 2, input.getNumChannels(), output.getNumChannels());

    if (numSamples == 0 || numActive == 0)
        return;

    head->process (input, output, numSamples, numActive);

    if (tail != nullptr)
        tail->process (input, output);

    for (auto channel = (size_t) numActive; channel < output.getNumChannels(); ++channel)
        output.getSingleChannelBlock (channel).getSubBlock (0, numSamples).copyFrom (output.getSingleChannelBlock (0).getSubBlock (0, numSamples));
}

void normaliseLikeFramework (juce::AudioBuffer<float>& response)
{
    // the same arithmetic, in the same order, as the framework's own normalisation
    const int numChannels = juce::jmin (2, response.getNumChannels());
    const int numSamples = response.getNumSamples();
    float largest = 0.0f;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = response.getReadPointer (channel);
        largest = juce::jmax (largest, std::accumulate (samples, samples + numSamples, 0.0f,
                                                        [] (float sum, float sample) { return sum + (sample * sample); }));
    }

    const float factor = largest < 1e-8f ? 1.0f : 0.125f / std::sqrt (largest);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::multiply (response.getWritePointer (channel), factor, numSamples);
}

//==============================================================================
EngineFactory::EngineFactory() : worker (std::make_shared<TailWorker>()) {}

EngineFactory::~EngineFactory() = default;

void EngineFactory::setNonRealtime (bool isNonRealtime) noexcept
{
    worker->setNonRealtime (isNonRealtime);
}

std::unique_ptr<SpaceEngine> EngineFactory::build (int spaceIndex,
                                                   float lengthFraction,
                                                   const juce::dsp::ProcessSpec& spec,
                                                   juce::uint64 serial)
{
    if (auto* observer = lifeObserver.load())
        observer->buildStarting (spaceIndex);

    auto response = prepareResponse (spaceIndex, lengthFraction);

    if (! response.has_value())
        return {};

    return build (std::move (*response), spaceIndex, spec, serial);
}

std::unique_ptr<SpaceEngine> EngineFactory::build (juce::AudioBuffer<float>&& response,
                                                   int spaceIndex,
                                                   const juce::dsp::ProcessSpec& spec,
                                                   juce::uint64 serial)
{
    if (spec.sampleRate <= 0.0 || spec.maximumBlockSize == 0 || response.getNumSamples() == 0)
        return {};

    const std::lock_guard<std::mutex> lock (buildMutex);

    // the stereo pair at most, as the framework's Stereo::yes keeps
    if (response.getNumChannels() > 2)
        response.setSize (2, response.getNumSamples(), true, false, true);

    normaliseLikeFramework (response);

    const int length = response.getNumSamples();
    const auto layout = chooseLayout (length, (int) spec.maximumBlockSize, firstPartition);

    auto engine = std::make_unique<SpaceEngine> (spaceIndex, length, serial);
    const int headPartition = juce::jlimit (32, juce::jmax (32, juce::nextPowerOfTwo (layout.headLength)),
                                            juce::nextPowerOfTwo ((int) spec.maximumBlockSize));
    engine->head = std::make_unique<HeadConvolution> (response, layout.headLength, headPartition);

    if (! layout.stretches.empty())
        engine->tail = std::make_unique<SpaceTail> (response, layout, (int) spec.maximumBlockSize, worker);

    return engine;
}
} // namespace brakvel
