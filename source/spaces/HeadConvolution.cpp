/*
 * Runs overlap-save block by block, with the state between calls held in `window`, a ring of input
 * spectra and the `earlier` sums. `process` cuts its input into runs that end at partition
 * borders, refreshes the current slot's spectrum for each run, and transforms back the stored sums
 * plus the first partition's product. When a partition fills, `completePartition` shifts the
 * window, moves to the next slot and makes the sums that later runs start from. The buffers are
 * all allocated in the constructor, so `process` allocates nothing.
 */
#include "HeadConvolution.h"

#include "TouchPages.h"

namespace brakvel
{
// `spectra` is read by the initialisers before the last one moves it into `response`. Members
// initialise in declaration order, so `response` must stay declared after those that read
// `spectra`.
HeadConvolution::HeadConvolution (std::shared_ptr<ResponseSpectra> spectra)
    : partitionSize (spectra->getPiece (0).partition),
      numBins (partitionSize + 1),
      binStride (ResponseSpectra::binStrideFor (partitionSize)),
      fft (ComplexFft::forSize (2 * partitionSize)),
      response (std::move (spectra))
{
    jassert (response->getPiece (0).start == 0 && binStride == response->getBinStride (0));

    const int fftSize = 2 * partitionSize;
    numPartitions = response->getNumPartitions (0);

    // A slot holds two channels of `binStride` floats: a partition of 64 has 65 bins, a stride of
    // 80, and so 160 floats a slot in each array.
    const auto spectrumFloats = (size_t) numPartitions * 2 * binStride;
    spectraRe.calloc (spectrumFloats);
    spectraIm.calloc (spectrumFloats);
    // calloc maps large blocks lazily: the pages are mapped here, not on the audio thread
    touchPages (spectraRe.get(), spectrumFloats);
    touchPages (spectraIm.get(), spectrumFloats);
    earlierRe.calloc (2 * binStride);
    earlierIm.calloc (2 * binStride);
    sumRe.calloc (2 * binStride);
    sumIm.calloc (2 * binStride);

    window = TransformBuffer ((size_t) fftSize);
    scratchIn = TransformBuffer ((size_t) fftSize);
    transformOut = TransformBuffer ((size_t) fftSize);
}

void HeadConvolution::process (const juce::dsp::AudioBlock<const float>& input, juce::dsp::AudioBlock<float>& output,
                               size_t numSamples, int numChannels) noexcept
{
    const auto lastInput = input.getNumChannels() - 1;
    const auto* inLeft = input.getChannelPointer (0);
    const auto* inRight = input.getChannelPointer (juce::jmin ((size_t) 1, lastInput));
    auto* outLeft = output.getChannelPointer (0);
    auto* outRight = numChannels > 1 ? output.getChannelPointer (1) : nullptr;
    auto* pair = window.get();
    auto* in = scratchIn.get();
    auto* out = transformOut.get();

    for (size_t done = 0; done < numSamples;)
    {
        // A run never crosses a partition border: with a partition of 64, 50 samples filled and
        // 100 to do, the runs are 14, 64 and 22.
        const int run = (int) juce::jmin (numSamples - done, (size_t) (partitionSize - filled));
        const int at = partitionSize + filled;

        // Both input channels of the run are copied before any output is written, so the output
        // may be the same memory as the input, sample for sample.
        for (int i = 0; i < run; ++i)
            pair[at + i] = { inLeft[done + (size_t) i], inRight[done + (size_t) i] };

        // Overwrites the slot on every run; the run that fills the partition leaves the spectrum
        // that later partitions read.
        fft->forwardPair (pair, out,
                          spectraRe.get() + index (current, 0), spectraIm.get() + index (current, 0),
                          spectraRe.get() + index (current, 1), spectraIm.get() + index (current, 1));

        for (int channel = 0; channel < 2; ++channel)
        {
            const auto offset = (size_t) channel * binStride;
            // Works on a copy because the products are added in place, and `earlier` must survive
            // for the other runs of this partition.
            std::copy (earlierRe.get() + offset, earlierRe.get() + offset + (size_t) numBins, sumRe.get() + offset);
            std::copy (earlierIm.get() + offset, earlierIm.get() + offset + (size_t) numBins, sumIm.get() + offset);
            multiplyAccumulate (spectraRe.get() + index (current, channel), spectraIm.get() + index (current, channel),
                                response->re (0, 0, channel), response->im (0, 0, channel),
                                sumRe.get() + offset, sumIm.get() + offset, numBins);
        }

        fft->inversePair (sumRe.get(), sumIm.get(), sumRe.get() + binStride, sumIm.get() + binStride, in, out);

        // Only the second half of the result is valid: the first half holds the circular
        // wrap-around. No scaling is needed, as the response spectra already carry it.
        for (int i = 0; i < run; ++i)
            outLeft[done + (size_t) i] = out[at + i].real();

        if (outRight != nullptr)
            for (int i = 0; i < run; ++i)
                outRight[done + (size_t) i] = out[at + i].imag();

        filled += run;
        done += (size_t) run;

        if (filled == partitionSize)
            completePartition();
    }
}

void HeadConvolution::completePartition() noexcept
{
    // this partition becomes the last one; the next starts silent
    auto* pair = window.get();
    std::copy (pair + partitionSize, pair + 2 * partitionSize, pair);
    std::fill (pair + partitionSize, pair + 2 * partitionSize, Complex {});

    filled = 0;
    // The slots form a ring, so the new slot is the one written longest ago; with one partition it
    // stays 0.
    current = (current + 1) % numPartitions;

    // what partitions 1 and later of the response make of the inputs so far: the
    // slot of this new partition holds the oldest input, which none of them reads
    std::fill (earlierRe.get(), earlierRe.get() + 2 * binStride, 0.0f);
    std::fill (earlierIm.get(), earlierIm.get() + 2 * binStride, 0.0f);

    for (int part = 1; part < numPartitions; ++part)
    {
        // Response partition `part` meets the input from `part` partitions back. With 4 partitions
        // and `current` 1, parts 1, 2 and 3 read slots 0, 3 and 2; adding `numPartitions` keeps
        // the remainder from going negative.
        const int slot = (current - part + numPartitions) % numPartitions;

        for (int channel = 0; channel < 2; ++channel)
            multiplyAccumulate (spectraRe.get() + index (slot, channel), spectraIm.get() + index (slot, channel),
                                response->re (0, part, channel), response->im (0, part, channel),
                                earlierRe.get() + (size_t) channel * binStride, earlierIm.get() + (size_t) channel * binStride,
                                numBins);
    }
}
} // namespace brakvel
