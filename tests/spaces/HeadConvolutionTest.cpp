/*
 * Checks the partitioned head convolution against a plain double-precision sum. Each case makes a
 * decaying random response and random input from a fixed seed, feeds the input through one engine
 * in calls of varying size, and compares the collected output with the sum. The engine keeps its
 * state between calls, so the calls must run in order and cover the input without gaps.
 */
#include "spaces/HeadConvolution.h"

#include <gtest/gtest.h>

using namespace brakvel;

namespace
{
// y[n] = sum h[k] x[n - k], in double
std::vector<double> directConvolution (const std::vector<float>& x, const float* h, int length)
{
    std::vector<double> y (x.size(), 0.0);
    // Stopping k at n treats the input before sample 0 as silence, which matches an engine that
    // has just been built.
    for (size_t n = 0; n < x.size(); ++n)
        for (int k = 0; k < length && (size_t) k <= n; ++k)
            y[n] += (double) h[k] * (double) x[n - (size_t) k];
    return y;
}

struct HeadCase
{
    const char* name;
    int length, partition;
    // With { 700, 3 } and 3000 samples, four rounds use up 2812, so the ninth call is cut from 700
    // to 188.
    std::vector<int> callSizes; // repeated until the input is used up
    int numChannels;
};
} // namespace

// Whatever the sizes of the calls, every output sample is the exact
// convolution's, with no latency: the head is what the listener hears first.
TEST (HeadConvolution, MatchesDirectConvolutionForAnyCallSizes)
{
    // The sizes put call and partition boundaries out of step: 7 + 1 + 63 = 71 samples crosses the
    // first boundary at 64. A length of 333 in partitions of 32 leaves 13 samples for the
    // eleventh.
    const std::vector<HeadCase> cases {
        { "one partition, whole calls", 64, 64, { 64 }, 2 },
        { "eight partitions, single samples", 512, 64, { 1 }, 2 },
        { "ragged calls across partitions", 512, 64, { 7, 1, 63, 64, 130, 5 }, 2 },
        { "calls longer than the partition", 1000, 128, { 700, 3 }, 2 },
        { "length not a multiple of the partition", 333, 32, { 17 }, 2 },
        { "response shorter than the partition", 20, 256, { 100 }, 2 },
        { "mono input", 512, 64, { 48 }, 1 },
    };

    constexpr int inputLength = 3000;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Random random (c.length * 31 + c.partition);
        juce::AudioBuffer<float> response (2, c.length + 10); // samples past the length are not used
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < response.getNumSamples(); ++i)
                response.setSample (channel, i, (random.nextFloat() - 0.5f) * std::exp (-0.01f * (float) i));

        std::vector<float> x[2];
        for (auto& channel : x)
        {
            channel.resize (inputLength);
            for (auto& sample : channel)
                sample = random.nextFloat() * 2.0f - 1.0f;
        }

        // The engine gets its own copy because the reference sum below still reads the response.
        HeadConvolution head (std::make_shared<ResponseSpectra> (juce::AudioBuffer<float> (response),
                                                                 std::vector<ResponseSpectra::Piece> { { 0, c.length, c.partition } }));
        juce::AudioBuffer<float> output (2, inputLength);
        // The mono check at the end relies on these zeros to show that the second channel was left
        // untouched.
        output.clear();
        const float* inputs[] = { x[0].data(), x[1].data() };

        for (int start = 0, call = 0; start < inputLength; ++call)
        {
            const int n = juce::jmin (c.callSizes[(size_t) call % c.callSizes.size()], inputLength - start);
            const juce::dsp::AudioBlock<const float> in (inputs, (size_t) c.numChannels, (size_t) start, (size_t) n);
            juce::dsp::AudioBlock<float> out (output.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
            head.process (in, out, (size_t) n, c.numChannels);
            start += n;
        }

        for (int channel = 0; channel < c.numChannels; ++channel)
        {
            // a mono input is convolved with the left response
            const auto expected = directConvolution (x[c.numChannels == 1 ? 0 : channel], response.getReadPointer (channel), c.length);
            // Keeping only the largest error gives one failure per channel instead of up to 3000.
            double worst = 0.0;
            for (int i = 0; i < inputLength; ++i)
                worst = std::max (worst, std::abs (expected[(size_t) i] - (double) output.getSample (channel, i)));
            EXPECT_LT (worst, 2e-5) << "channel " << channel;
        }

        if (c.numChannels == 1)
        {
            for (int i = 0; i < inputLength; ++i)
                ASSERT_EQ (output.getSample (1, i), 0.0f) << "a mono call wrote the second channel";
        }
    }
}
