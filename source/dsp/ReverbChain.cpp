/*
 * Runs a block through the reverb in place: the input is scaled and copied aside as dry, then
 * delayed, driven and degraded, turned into the wet signal by the engines, widened, blended with
 * the dry copy, and finished with noise and output gain. prepare must come first, or process
 * leaves the buffer untouched. The scratch buffers take the shape of the current block and grow
 * only when it exceeds their capacity.
 */
#include "ReverbChain.h"

#include "ZeroNonFinite.h"

namespace brakvel
{
namespace
{
constexpr int preparedScratchLength = 2048;
}

void ReverbChain::prepare (const juce::dsp::ProcessSpec& spec)
{
    outputGain.prepare (spec);
    preDelay.prepare (spec);
    noise.prepare (spec);
    lofiPath.prepare (spec);
    drive.prepare (spec);
    width.prepare (spec);
    mix.prepare (spec);
    prepared = true;

    resizeScratch ((int) spec.numChannels, juce::jmax (preparedScratchLength, (int) spec.maximumBlockSize));
}

void ReverbChain::reset() noexcept
{
    preDelay.reset();
    drive.reset();
    lofiPath.reset();
    width.reset();
    mix.reset();
    noise.reset();
    outputGain.reset();
}

void ReverbChain::resizeScratch (int numChannels, int numSamples)
{
    const auto buffers = { &dryBuffer, &wetBuffer, &retiredWetBuffer };

    if (numChannels > scratchChannelCapacity || numSamples > scratchSampleCapacity)
    {
        // A block longer than prepared: the one place processing allocates by design.
        // The buffers grow to the bounding shape, so any shape within it fits later.
        BRAKVEL_ALLOCATES_BY_DESIGN;
        // Each dimension keeps its own maximum: from 2 x 2048, a request for 1 x 4096 grows the
        // buffers to 2 x 4096, so a later 2 x 4096 block needs no allocation.
        scratchChannelCapacity = juce::jmax (scratchChannelCapacity, numChannels);
        scratchSampleCapacity = juce::jmax (scratchSampleCapacity, numSamples);

        for (auto* buffer : buffers)
            buffer->setSize (scratchChannelCapacity, scratchSampleCapacity, false, false, true);
    }

    // The buffers take the exact shape of the block; the last argument lets setSize reuse the
    // memory already held. Contents are not preserved.
    for (auto* buffer : buffers)
        if (buffer->getNumChannels() != numChannels || buffer->getNumSamples() != numSamples)
            buffer->setSize (numChannels, numSamples, false, false, true);
}

void ReverbChain::process (juce::AudioBuffer<float>& buffer, const ParameterValues& hostValues, SpaceLoader& engines, bool offline) BRAKVEL_NONBLOCKING
{
    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples == 0 || numChannels == 0 || ! prepared.load())
        return;

    resizeScratch (numChannels, numSamples);
    zeroNonFinite (buffer, numSamples);
    const auto values = finiteValues.apply (hostValues);

    // every stage takes the block's settings first, then runs on the block
    const float inputGain = juce::Decibels::decibelsToGain (values.input);
    preDelay.setInputGain (inputGain);
    preDelay.setPreDelay (values.predelay);
    preDelay.setFlutter (values.flutter * 0.01f);
    drive.setPreamp (values.preamp);
    lofiPath.setAmount (values.lofi * 0.01f);
    width.setWidth (values.width * 0.01f);
    mix.setMix (values.reverb * 0.01f);
    // The block only points at dryBuffer's samples, so it may be set before they are filled, but
    // not before resizeScratch, which may move them.
    mix.setDry (juce::dsp::AudioBlock<float> (dryBuffer));
    noise.setAmount (values.noise * 0.01f);
    outputGain.setGain (juce::Decibels::decibelsToGain (values.output));

    engines.beginBlock (values.length * 0.01f, offline);

    // the dry path gets the new input gain at once; the reverb path gets it again,
    // ramped, as it enters the pre-delay
    buffer.applyGain (0, numSamples, inputGain);

    for (int channel = 0; channel < numChannels; ++channel)
        dryBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);

    const juce::dsp::AudioBlock<float> block (buffer);
    preDelay.process (block);
    drive.process (block);
    lofiPath.process (block);

    engines.pickUpParked (offline);

    // Resizing does not clear the buffers: without this the engines would be handed an earlier
    // block's samples.
    for (auto* wet : { &wetBuffer, &retiredWetBuffer })
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::clear (wet->getWritePointer (channel), numSamples);

    engines.process (buffer, wetBuffer, retiredWetBuffer, numSamples);

    // block still points at buffer, so copying the wet signal back lets the stages below work on
    // it.
    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, wetBuffer, channel, 0, numSamples);

    // Width comes before the blend, so the dry image stays as it is; noise comes after it, so the
    // reverb share does not scale it but the output gain does.
    width.process (block);
    mix.process (block);
    noise.process (block);
    outputGain.process (block);
}
} // namespace brakvel
