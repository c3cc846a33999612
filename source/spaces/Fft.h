#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace brakvel
{
using Complex = juce::dsp::Complex<float>;

// a += x h, bin by bin, over split complex spectra: the products of partitioned
// convolution, the engine's hottest loop. Compiled for AVX2 beside the baseline
// and picked once for the CPU at hand; both round each product and sum on its
// own, so the bits are the same on any CPU.
void multiplyAccumulate (const float* __restrict xr, const float* __restrict xi,
                         const float* __restrict hr, const float* __restrict hi,
                         float* __restrict ar, float* __restrict ai, int numBins) noexcept;

// Memory for transforms: aligned as FFTW plans its transforms, zeroed.
class TransformBuffer
{
public:
    TransformBuffer() = default;
    explicit TransformBuffer (size_t numComplex);

    Complex* get() const noexcept { return data.get(); }
    Complex& operator[] (size_t index) const noexcept { return data.get()[index]; }

private:
    struct Free
    {
        void operator() (Complex*) const noexcept;
    };

    std::unique_ptr<Complex, Free> data;
};

// A complex FFT of one power-of-two size, computed by FFTW. Plans are made once
// per size and process and shared; making one takes a lock and allocates, so
// `forSize` belongs to the threads that build engines. Running one allocates
// nothing and takes no lock, on any number of threads at once, as long as both
// arrays come from TransformBuffer and differ.
class ComplexFft
{
public:
    static std::shared_ptr<const ComplexFft> forSize (int size);

    ~ComplexFft();

    int getSize() const noexcept { return size; }

    // Unscaled in both directions: forward then inverse multiplies by the size.
    void forward (const Complex* in, Complex* out) const noexcept;
    void inverse (const Complex* in, Complex* out) const noexcept;

    // Two real signals, the left as the real part of `in` and the right as its
    // imaginary part, through one transform; their half spectra (size / 2 + 1
    // bins each) separated after it. `out` is scratch.
    void forwardPair (const Complex* in, Complex* out,
                      float* leftRe, float* leftIm, float* rightRe, float* rightIm) const noexcept;

    // The inverse: two half spectra in, the left signal as the real part of
    // `out` and the right as its imaginary part, both multiplied by the size.
    // `in` is scratch.
    void inversePair (const float* leftRe, const float* leftIm, const float* rightRe, const float* rightIm,
                      Complex* in, Complex* out) const noexcept;

private:
    explicit ComplexFft (int size);

    const int size;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace brakvel
