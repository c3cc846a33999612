#pragma once

#include "Parameters.h"
#include "RealtimeChecks.h"
#include "spaces/SpaceLoader.h"
#include "Drive.h"
#include "DryWetMix.h"
#include "LofiPath.h"
#include "NoiseSource.h"
#include "OutputGain.h"
#include "PreDelay.h"
#include "StereoWidth.h"

namespace brakvel
{
// The block chain. The dry path takes the input gain at once; the reverb path
// goes pre-delay (the input gain ramped in), drive, lo-fi, the space's
// convolution and width; then dry and wet are mixed, noise is added and the
// output gain applied:
//
//   input ─ gain ─┬──────────────────────────────────────────── dry ─┐
//                 └─ pre-delay ─ drive ─ lo-fi ─ space ─ width ─ wet ─ mix ─ noise ─ output gain
class ReverbChain
{
public:
    // Prepares every stage and shapes the scratch buffers for the spec's
    // channels and at least 2048 samples. Seeds the noise afresh.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Returns every stage to its prepared state (the noise to its seed).
    void reset() noexcept;

    bool isPrepared() const noexcept { return prepared.load(); }

    // Runs one block in place with the block's parameter values (a value that is
    // not finite keeps its last finite one; every value is held in its range);
    // `engines` gives the space's convolution. Does nothing before the first preparation.
    void process (juce::AudioBuffer<float>& buffer, const ParameterValues& values, SpaceLoader& engines, bool offline) BRAKVEL_NONBLOCKING;

    // Where the next block lies on the host's timeline (the flutter follows it).
    void setTransport (const PreDelay::Transport& transport) noexcept { preDelay.setTransport (transport); }

    // Gives the three scratch buffers this shape (allocates only when growing).
    void resizeScratch (int numChannels, int numSamples);

    const PreDelay& getPreDelay() const noexcept { return preDelay; }

private:
    PreDelay preDelay;
    Drive drive;
    LofiPath lofiPath;
    StereoWidth width;
    DryWetMix mix;
    NoiseSource noise;
    OutputGain outputGain;

    std::atomic<bool> prepared { false };
    FiniteParameterValues finiteValues;

    juce::AudioBuffer<float> dryBuffer, wetBuffer, retiredWetBuffer;
    // the largest shape the scratch buffers have held: anything within it reshapes without allocating
    int scratchChannelCapacity = 0, scratchSampleCapacity = 0;
};
} // namespace brakvel
