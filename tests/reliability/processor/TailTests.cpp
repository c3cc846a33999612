/*
 * Drives a processor with loud noise and then silence, and compares the time of the last audible
 * output sample with the tail length the processor itself reports. Each table row gives one space,
 * rate, block size and set of stage amounts; the remaining settings are the same for all rows. The
 * order matters: the loader finishes its rebuild during the noise, and the tail is read before the
 * silence starts.
 */
#include "Spaces.h"
#include "StateFixtures.h"

using namespace brakvel;
using brakvel::test::setPlain;
using brakvel::test::waitForLoader;

namespace
{
struct TailCase
{
    const char* name;
    int space;
    double rate;
    int block;
    // Rows fill these by position, so swapping two of the four still compiles.
    float lofi, preamp, flutter, length;
};

// Two seconds of loud noise (with the noise stage on), then silence (noise off)
// for 20 s or the reported tail plus a second, whichever is longer. The output
// must fall below 1e-7 once the reported tail has passed after the input stopped.
void expectTailWithinReport (const TailCase& c)
{
    SCOPED_TRACE (c.name);
    constexpr float silent = 1.0e-7f;

    BrakvelAudioProcessor processor;
    setPlain (processor, ID::space, (float) c.space);
    setPlain (processor, ID::reverb, 100.0f);
    setPlain (processor, ID::predelay, 200.0f);
    setPlain (processor, ID::flutter, c.flutter);
    setPlain (processor, ID::lofi, c.lofi);
    setPlain (processor, ID::preamp, c.preamp);
    setPlain (processor, ID::length, c.length);
    setPlain (processor, ID::input, 12.0f);
    setPlain (processor, ID::output, 12.0f);
    setPlain (processor, ID::noise, 50.0f);
    processor.prepareToPlay (c.rate, c.block);

    juce::AudioBuffer<float> buffer (2, c.block);
    juce::MidiBuffer midi;
    juce::Random random (3);
    const auto noiseSamples = (juce::int64) (2.0 * c.rate);

    // Whole blocks only, so the noise may overrun: 96000 samples in blocks of 512 take 188 blocks,
    // or 96256 samples.
    for (juce::int64 done = 0; done < noiseSamples; done += c.block)
    {
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < c.block; ++i)
                buffer.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

        processor.processBlock (buffer, midi);

        // the first block saw the length: let the loader rebuild the space now
        if (done == 0)
        {
            processor.getSpaceLoader().pollLoader();
            ASSERT_TRUE (waitForLoader (processor));
        }
    }

    setPlain (processor, ID::noise, 0.0f);
    const double tail = processor.getTailLengthSeconds();
    ASSERT_GT (tail, 0.0);

    const auto silenceSamples = (juce::int64) (std::max (20.0, tail + 1.0) * c.rate);
    juce::int64 lastAudible = -1;
    float loudest = 0.0f;

    for (juce::int64 done = 0; done < silenceSamples; done += c.block)
    {
        // The block is processed in place; without this the last output would go back in as input.
        buffer.clear();
        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < c.block; ++i)
            {
                const auto sample = std::abs (buffer.getSample (channel, i));
                // A NaN fails every comparison, so the peak and threshold checks below would miss
                // it.
                ASSERT_TRUE (std::isfinite (sample));
                loudest = std::max (loudest, sample);

                // The second channel starts again at the block's first sample; the maximum stops
                // it from moving the index back.
                if (sample >= silent)
                    lastAudible = std::max (lastAudible, done + i);
            }
        }
    }

    EXPECT_GT (loudest, 1.0e-3f) << "the silence part never carried a tail: the test proves nothing";
    // The index plus one is a duration: 479999 at 48 kHz gives 10 s.
    EXPECT_LT ((double) (lastAudible + 1) / c.rate, tail) << "reported tail " << tail << " s";
}
} // namespace

TEST (TailAndSilence, OutputFallsSilentWithinTheReportedTail)
{
    const TailCase cases[] = {
        { "longest space, 48 kHz", brakvel::test::longest, 48000.0, 512, 0.0f, 0.0f, 0.0f, 100.0f },
        { "every stage on, 44.1 kHz, odd block", 21, 44100.0, 480, 100.0f, 24.0f, 100.0f, 100.0f },
        { "shortened, 96 kHz", 28, 96000.0, 1024, 50.0f, 12.0f, 50.0f, 35.0f },
        { "below the lo-fi corner, 11.025 kHz", 16, 11025.0, 64, 100.0f, 24.0f, 100.0f, 100.0f },
    };

    // A failed ASSERT leaves only the helper, so later rows still run.
    for (const auto& c : cases)
        expectTailWithinReport (c);
}
