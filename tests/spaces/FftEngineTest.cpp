#include <juce_dsp/juce_dsp.h>

#include <fftw3.h>
#include <gtest/gtest.h>

// The framework picks its FFT engine when the plug-in is built and run. Its FFTW
// engine allocates inside every transform, so on the audio thread the plug-in
// must use the framework's own. The two round differently: for random input of
// these sizes the framework's spectrum can only equal FFTW's, bit for bit (planned
// the way the framework would plan it), when FFTW computed it.
TEST (FftEngine, TheFrameworkTransformsWithItsOwnEngineNotFftw)
{
    for (const int order : { 7, 10, 13 })
    {
        const int size = 1 << order;
        std::vector<float> framework ((size_t) size * 2, 0.0f);
        juce::Random random (order);
        for (int i = 0; i < size; ++i)
            framework[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;

        // in place, unaligned, estimated: the framework's FFTW plan
        std::vector<float> direct (framework);
        auto* spectrum = reinterpret_cast<fftwf_complex*> (direct.data());
        auto* plan = fftwf_plan_dft_r2c_1d (size, direct.data(), spectrum, FFTW_ESTIMATE | FFTW_UNALIGNED);
        ASSERT_NE (plan, nullptr);
        fftwf_execute (plan);
        fftwf_destroy_plan (plan);

        juce::dsp::FFT (order).performRealOnlyForwardTransform (framework.data(), true);

        int differing = 0;
        double largestDifference = 0.0;
        for (int bin = 0; bin <= size / 2; ++bin)
        {
            const auto re = framework[(size_t) (2 * bin)] - spectrum[bin][0];
            const auto im = framework[(size_t) (2 * bin + 1)] - spectrum[bin][1];
            differing += (re != 0.0f || im != 0.0f) ? 1 : 0;
            largestDifference = std::max (largestDifference, (double) std::max (std::abs (re), std::abs (im)));
        }

        EXPECT_GT (differing, 0) << "order " << order << ": the framework transforms with FFTW";
        // and it is the same transform, up to rounding
        EXPECT_LT (largestDifference, 1e-3 * size) << "order " << order;
    }
}
