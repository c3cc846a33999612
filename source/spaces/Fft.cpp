#include "Fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>

namespace brakvel
{
namespace
{
// FFTW's planner is not reentrant: every plan is made and destroyed under this.
std::mutex& plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

fftwf_complex* asFftw (const Complex* data) noexcept
{
    // std::complex<float> and fftwf_complex share their layout; FFTW does not
    // write to the input of an out-of-place complex transform
    return reinterpret_cast<fftwf_complex*> (const_cast<Complex*> (data));
}
} // namespace

namespace
{
using MultiplyAccumulate = void (*) (const float*, const float*, const float*, const float*, float*, float*, int) noexcept;

// One body, compiled twice: for the baseline and for AVX2 (without FMA). Fused
// multiply-adds measured no faster here, as the loop waits on memory, and they
// would round differently from the baseline build: the output would then depend
// on the CPU. Without them both builds round every product and sum alike.
[[gnu::always_inline]] inline void multiplyAccumulateBody (const float* __restrict xr, const float* __restrict xi,
                                                           const float* __restrict hr, const float* __restrict hi,
                                                           float* __restrict ar, float* __restrict ai, int numBins) noexcept
{
    for (int bin = 0; bin < numBins; ++bin)
    {
        ar[bin] += hr[bin] * xr[bin] - hi[bin] * xi[bin];
        ai[bin] += hr[bin] * xi[bin] + hi[bin] * xr[bin];
    }
}

void multiplyAccumulateBaseline (const float* __restrict xr, const float* __restrict xi,
                                 const float* __restrict hr, const float* __restrict hi,
                                 float* __restrict ar, float* __restrict ai, int numBins) noexcept
{
    multiplyAccumulateBody (xr, xi, hr, hi, ar, ai, numBins);
}

__attribute__ ((target ("avx2"))) void multiplyAccumulateAvx2 (const float* __restrict xr, const float* __restrict xi,
                                                               const float* __restrict hr, const float* __restrict hi,
                                                               float* __restrict ar, float* __restrict ai, int numBins) noexcept
{
    multiplyAccumulateBody (xr, xi, hr, hi, ar, ai, numBins);
}

// Chosen once, at the first call, for the CPU at hand (a plain function pointer
// rather than an ifunc, which the sanitizers' runtimes cannot start under).
MultiplyAccumulate pickMultiplyAccumulate() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") ? &multiplyAccumulateAvx2 : &multiplyAccumulateBaseline;
}
} // namespace

void multiplyAccumulate (const float* __restrict xr, const float* __restrict xi,
                         const float* __restrict hr, const float* __restrict hi,
                         float* __restrict ar, float* __restrict ai, int numBins) noexcept
{
    static const MultiplyAccumulate kernel = pickMultiplyAccumulate();
    kernel (xr, xi, hr, hi, ar, ai, numBins);
}

TransformBuffer::TransformBuffer (size_t numComplex)
    : data (reinterpret_cast<Complex*> (fftwf_alloc_complex (numComplex)))
{
    if (data == nullptr)
        throw std::bad_alloc();

    std::fill (data.get(), data.get() + numComplex, Complex {});
}

void TransformBuffer::Free::operator() (Complex* memory) const noexcept
{
    fftwf_free (memory);
}

std::shared_ptr<const ComplexFft> ComplexFft::forSize (int size)
{
    jassert (juce::isPowerOfTwo (size));

    // Kept for the life of the process: planning is a good share of an engine
    // build, and there are a dozen sizes at most.
    static std::mutex cacheMutex;
    static std::map<int, std::shared_ptr<const ComplexFft>> cache;

    const std::lock_guard<std::mutex> lock (cacheMutex);
    auto& entry = cache[size];

    if (entry == nullptr)
        entry.reset (new ComplexFft (size));

    return entry;
}

ComplexFft::ComplexFft (int fftSize) : size (fftSize)
{
    // Estimated, not measured: the same plan, and so the same bits, on every
    // run. Planned on buffers aligned as TransformBuffer aligns them.
    TransformBuffer in ((size_t) size), out ((size_t) size);
    const std::lock_guard<std::mutex> lock (plannerMutex());
    forwardPlan = fftwf_plan_dft_1d (size, asFftw (in.get()), asFftw (out.get()), FFTW_FORWARD, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_1d (size, asFftw (in.get()), asFftw (out.get()), FFTW_BACKWARD, FFTW_ESTIMATE);

    if (forwardPlan == nullptr || inversePlan == nullptr)
        throw std::bad_alloc();
}

ComplexFft::~ComplexFft()
{
    const std::lock_guard<std::mutex> lock (plannerMutex());

    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));

    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
}

void ComplexFft::forward (const Complex* in, Complex* out) const noexcept
{
    fftwf_execute_dft (static_cast<fftwf_plan> (forwardPlan), asFftw (in), asFftw (out));
}

void ComplexFft::inverse (const Complex* in, Complex* out) const noexcept
{
    fftwf_execute_dft (static_cast<fftwf_plan> (inversePlan), asFftw (in), asFftw (out));
}

void ComplexFft::forwardPair (const Complex* in, Complex* out,
                              float* leftRe, float* leftIm, float* rightRe, float* rightIm) const noexcept
{
    forward (in, out);
    const int numBins = size / 2 + 1;

    for (int bin = 0; bin < numBins; ++bin)
    {
        const auto z = out[bin];
        const auto mirrored = std::conj (out[(size - bin) & (size - 1)]);
        leftRe[bin] = 0.5f * (z.real() + mirrored.real());
        leftIm[bin] = 0.5f * (z.imag() + mirrored.imag());
        rightRe[bin] = 0.5f * (z.imag() - mirrored.imag());
        rightIm[bin] = -0.5f * (z.real() - mirrored.real());
    }
}

void ComplexFft::inversePair (const float* leftRe, const float* leftIm, const float* rightRe, const float* rightIm,
                              Complex* in, Complex* out) const noexcept
{
    const int numBins = size / 2 + 1;

    for (int bin = 0; bin < numBins; ++bin)
        in[bin] = { leftRe[bin] - rightIm[bin], leftIm[bin] + rightRe[bin] };

    for (int bin = numBins; bin < size; ++bin)
    {
        const int mirror = size - bin;
        in[bin] = { leftRe[mirror] + rightIm[mirror], rightRe[mirror] - leftIm[mirror] };
    }

    inverse (in, out);
}
} // namespace brakvel
