#pragma once

#include "ResponseSpectra.h"

namespace brakvel
{
// The head of a response, convolved on the audio thread with no latency:
// uniform partitioned overlap-save in partitions of `partition` samples (a
// power of two), left and right through one complex transform.
//
// Every call transforms the partition filling up so far (the samples still to
// come read as silence, which the output up to the last sample given does not
// depend on), multiplies it by the response's first partition and adds what the
// earlier partitions contribute to this one: that sum is made once, when a
// partition completes. So the output of each sample is final when it is
// returned, whatever the call sizes, and a call costs one transform each way
// plus one partition's products.
class HeadConvolution
{
public:
    // The first piece of the spectra, [0, length) in partitions of its own
    // size, all of it computed when the spectra were made.
    explicit HeadConvolution (std::shared_ptr<ResponseSpectra> spectra);

    // Audio thread: writes the convolution of the input over the first
    // numChannels channels of output (1 or 2; a mono input convolves with the
    // left response). Blocks of any length.
    void process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output,
                  size_t numSamples, int numChannels) noexcept;

    int getPartition() const noexcept { return partitionSize; }

private:
    void completePartition() noexcept;

    size_t index (int part, int channel) const noexcept { return ((size_t) part * 2 + (size_t) channel) * binStride; }

    const int partitionSize, numBins;
    const size_t binStride;
    int numPartitions = 0;
    std::shared_ptr<const ComplexFft> fft;
    std::shared_ptr<ResponseSpectra> response;
    juce::HeapBlock<float> spectraRe, spectraIm; // input spectra: [slot][channel][bin], one slot a partition
    juce::HeapBlock<float> earlierRe, earlierIm; // the earlier partitions' share of this one: [channel][bin]
    juce::HeapBlock<float> sumRe, sumIm; // [channel][bin]
    // the last partition, then this one so far (silent beyond): left as the real
    // part, right as the imaginary part, ready for the transform
    TransformBuffer window;
    TransformBuffer scratchIn, transformOut;
    int filled = 0; // samples of this partition so far
    int current = 0; // the slot of this partition's spectrum
};
} // namespace brakvel
