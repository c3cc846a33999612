#include "SpaceEngine.h"

#include "ImpulseResponse.h"

namespace brakvel
{
SpaceEngine::SpaceEngine (juce::dsp::ConvolutionMessageQueue& queue, int index, int length, juce::uint64 buildSerial)
    : convolution (juce::dsp::Convolution::Latency { 0 }, queue),
      spaceIndex (index),
      responseLength (length),
      serial (buildSerial)
{
}

void SpaceEngine::prepare (const juce::dsp::ProcessSpec& spec)
{
    convolution.prepare (spec);
}

void SpaceEngine::process (const juce::dsp::AudioBlock<const float>& input,
                           juce::dsp::AudioBlock<float>& output) noexcept
{
    convolution.process (juce::dsp::ProcessContextNonReplacing<float> (input, output));
}

std::unique_ptr<SpaceEngine> EngineFactory::build (int spaceIndex,
                                                   float lengthFraction,
                                                   const juce::dsp::ProcessSpec& spec,
                                                   juce::uint64 serial)
{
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

    auto engine = std::make_unique<SpaceEngine> (queue, spaceIndex, response.getNumSamples(), serial);
    auto& convolution = engine->convolution;

    // The framework loads a response on its background queue and switches to it
    // later, with a fade from a one-sample response. Preparing once more after the
    // load runs the queued load here and installs its result at once, so the
    // engine carries the whole response from its first block.
    convolution.prepare (spec);
    convolution.loadImpulseResponse (std::move (response),
                                     spec.sampleRate, // declared at the processing rate: never resampled
                                     juce::dsp::Convolution::Stereo::yes,
                                     juce::dsp::Convolution::Trim::no,
                                     juce::dsp::Convolution::Normalise::yes);
    convolution.prepare (spec);

    return engine;
}
} // namespace brakvel
