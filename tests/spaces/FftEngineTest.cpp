#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <gtest/gtest.h>

// The framework picks its FFT engine at run time and falls back to its own,
// several times slower, when FFTW is missing. FFTW's result for a real transform
// is reproducible to the bit for a given plan, while the built-in engine rounds
// differently: the framework's transform must equal FFTW's, bit for bit, planned
// the way the framework plans it.
TEST (FftEngine, TheFrameworkTransformsWithFftw)
{
    for (const int order : { 7, 10, 13 })
    {
        const int size = 1 << order;
        std::vector<float> framework ((size_t) size * 2, 0.0f);
        juce::Random random (order);
        for (int i = 0; i < size; ++i)
            framework[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

        // in place, unaligned, estimated: the framework's own plan
        std::vector<float> direct (framework);
        auto* spectrum = reinterpret_cast<fftwf_complex*> (direct.data());
        auto* plan = fftwf_plan_dft_r2c_1d (size, direct.data(), spectrum, FFTW_ESTIMATE | FFTW_UNALIGNED);
        ASSERT_NE (plan, nullptr);
        fftwf_execute (plan);
        fftwf_destroy_plan (plan);

        juce::dsp::FFT (order).performRealOnlyForwardTransform (framework.data(), true);

        int differing = 0;
        for (int bin = 0; bin <= size / 2; ++bin)
            if (framework[(size_t) (2 * bin)] != spectrum[bin][0] || framework[(size_t) (2 * bin + 1)] != spectrum[bin][1])
                ++differing;

        EXPECT_EQ (differing, 0) << "order " << order << ": the framework is not using FFTW";
    }
}
