#include "spaces/Fft.h"

#include <fftw3.h>
#include <gtest/gtest.h>

using namespace brakvel;

// The engines' transforms, both ways, are bit for bit what plans of FFTW's own
// make of the same input: no other FFT rounds the same at every bin.
TEST (FftEngine, TransformsAreBitForBitFftwsOwn)
{
    for (const int order : { 6, 10, 15 })
    {
        for (const int direction : { FFTW_FORWARD, FFTW_BACKWARD })
        {
            SCOPED_TRACE ("order " + std::to_string (order) + (direction == FFTW_FORWARD ? ", forward" : ", inverse"));
            const int size = 1 << order;
            const auto fft = ComplexFft::forSize (size);
            ASSERT_EQ (fft->getSize(), size);

            TransformBuffer in ((size_t) size), ours ((size_t) size), fftws ((size_t) size);
            juce::Random random (order);
            for (int i = 0; i < size; ++i)
                in[(size_t) i] = { random.nextFloat() * 2.0f - 1.0f, random.nextFloat() * 2.0f - 1.0f };

            if (direction == FFTW_FORWARD)
                fft->forward (in.get(), ours.get());
            else
                fft->inverse (in.get(), ours.get());

            auto* plan = fftwf_plan_dft_1d (size, reinterpret_cast<fftwf_complex*> (in.get()),
                                            reinterpret_cast<fftwf_complex*> (fftws.get()), direction, FFTW_ESTIMATE);
            ASSERT_NE (plan, nullptr);
            fftwf_execute (plan);
            fftwf_destroy_plan (plan);

            int differing = 0;
            for (int bin = 0; bin < size; ++bin)
                differing += ours[(size_t) bin] != fftws[(size_t) bin] ? 1 : 0;

            EXPECT_EQ (differing, 0);
        }
    }
}

// A stereo pair through one transform and back: each channel's half spectrum
// is its own real transform, and the inverse returns the pair times the size.
TEST (FftEngine, PairsSeparateAndRecombine)
{
    constexpr int size = 256, numBins = size / 2 + 1;
    const auto fft = ComplexFft::forSize (size);
    TransformBuffer in (size), out (size);
    std::vector<float> left (size), right (size);
    juce::Random random (3);

    for (int i = 0; i < size; ++i)
    {
        left[(size_t) i] = random.nextFloat() - 0.5f;
        right[(size_t) i] = random.nextFloat() - 0.5f;
        in[(size_t) i] = { left[(size_t) i], right[(size_t) i] };
    }

    std::vector<float> lr (numBins), li (numBins), rr (numBins), ri (numBins);
    fft->forwardPair (in.get(), out.get(), lr.data(), li.data(), rr.data(), ri.data());

    // bin 5 of each channel against the plain sum
    constexpr int bin = 5;
    std::complex<double> expectedLeft, expectedRight;
    for (int i = 0; i < size; ++i)
    {
        const auto turn = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * bin * i / size);
        expectedLeft += (double) left[(size_t) i] * turn;
        expectedRight += (double) right[(size_t) i] * turn;
    }
    EXPECT_NEAR (lr[bin], expectedLeft.real(), 1e-4);
    EXPECT_NEAR (li[bin], expectedLeft.imag(), 1e-4);
    EXPECT_NEAR (rr[bin], expectedRight.real(), 1e-4);
    EXPECT_NEAR (ri[bin], expectedRight.imag(), 1e-4);

    fft->inversePair (lr.data(), li.data(), rr.data(), ri.data(), in.get(), out.get());
    for (int i = 0; i < size; ++i)
    {
        EXPECT_NEAR (out[(size_t) i].real() / size, left[(size_t) i], 1e-5) << i;
        EXPECT_NEAR (out[(size_t) i].imag() / size, right[(size_t) i], 1e-5) << i;
    }
}

// One plan per size, shared by every engine.
TEST (FftEngine, PlansAreSharedPerSize)
{
    auto first = ComplexFft::forSize (512);
    EXPECT_EQ (ComplexFft::forSize (512), first);
    EXPECT_NE (ComplexFft::forSize (1024), first);
}
