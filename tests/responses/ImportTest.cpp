/*
 * Checks the import of sound files from raw bytes to the samples a convolution engine plays. The
 * usual path is makeFile or writeWav, then importBytes, then prepareImportedResponse, whose result
 * is held against an independent soxr oracle, the output of a built engine, or another rendering
 * of the same response. Import and preparation are separate steps: the imported response keeps the
 * file's own rate, and a session rate comes in only when it is prepared. Files that have to be
 * refused must give a null response together with an error text. The input is built in memory,
 * except for the fuzzer's folders, which are read from disk.
 */
#include "ResponseFiles.h"
#include "responses/PreparedResponse.h"
#include "responses/LosslessBlock.h"
#include "spaces/SpaceEngine.h"

#include <gtest/gtest.h>
#include <soxr.h>

using namespace brakvel;
using namespace brakvel::test;

namespace
{
// The table of files below includes this rate as well as lower and higher ones, so the oracle is
// used with no resampling, upsampling and downsampling.
constexpr double sessionRate = 48000.0;

// The oracle: the file's samples resampled by soxr's one-shot call at its
// very-high quality, reversed if asked, peak-normalised.
juce::AudioBuffer<float> expectedResponse (const juce::AudioBuffer<float>& holds, double fileRate, bool reversed)
{
    // At most two channels are kept, the same limit the import has. A mono file stays mono and is
    // not widened to two.
    juce::AudioBuffer<float> expected (juce::jmin (2, holds.getNumChannels()), holds.getNumSamples());

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        expected.copyFrom (channel, 0, holds, channel, 0, holds.getNumSamples());

    // At the session's own rate the samples skip soxr altogether, so for a 48 kHz file the oracle
    // is the decoded samples, reversed if asked and scaled.
    if (fileRate != sessionRate)
    {
        // The length is rounded to the nearest frame: 441 frames at 22,050 Hz become 441 * 48000 /
        // 22050 = 960. The prepared response has to round the same way, because the lengths are
        // compared before the samples.
        const auto length = (size_t) std::llround ((double) holds.getNumSamples() * sessionRate / fileRate);
        juce::AudioBuffer<float> resampled (expected.getNumChannels(), (int) length);
        std::vector<const float*> in;
        std::vector<float*> out;

        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        {
            in.push_back (expected.getReadPointer (channel));
            out.push_back (resampled.getWritePointer (channel));
        }

        // The _S formats mean split channels: soxr takes an array with one pointer per channel,
        // which is why `in` and `out` are filled above. The interleaved formats would read those
        // pointer arrays as samples.
        const auto io = soxr_io_spec (SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const auto quality = soxr_quality_spec (SOXR_VHQ, 0);
        size_t produced = 0;
        const auto error = soxr_oneshot (fileRate, sessionRate, (unsigned) expected.getNumChannels(), in.data(),
                                         (size_t) expected.getNumSamples(), nullptr, out.data(), length, &produced, &io, &quality, nullptr);
        EXPECT_EQ (error, nullptr);
        // A one-shot call may return fewer frames than there is room for. A shortfall would leave
        // the end of `resampled` unwritten, so it is caught here and not as a puzzling difference
        // later.
        EXPECT_EQ (produced, length);
        expected = resampled;
    }

    // Reversed after resampling, so the backwards oracle is exactly the forwards one read from its
    // end, with no second pass through the filter.
    if (reversed)
        expected.reverse (0, expected.getNumSamples());

    // One peak over both channels gives one gain, which keeps the balance between left and right.
    // The response must hold at least one sample that is not zero, or the division below has no
    // finite result.
    float peak = 0.0f;
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        peak = juce::jmax (peak, expected.getMagnitude (channel, 0, expected.getNumSamples()));
    expected.applyGain (1.0f / peak);
    return expected;
}

// The loops follow the size of `a`, so `b` must have at least as many channels and samples. The
// caller asserts equal sizes first.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));
    return largest;
}

// The stream is told not to copy the bytes, so it reads the caller's block in place and the block
// must outlive it. A temporary passed as the argument lasts until the call has returned.
ImportResult importBytes (const juce::MemoryBlock& bytes, const juce::String& name, bool reversed = false)
{
    return importResponse (std::make_unique<juce::MemoryInputStream> (bytes, false), name, reversed);
}

juce::String describe (const FileSpec& spec)
{
    // Indexed by the value of Container, so the names must stay in the order of that enum.
    const char* containers[] = { "wav", "aiff", "flac", "ogg" };
    return juce::String (containers[(int) spec.container]) + " " + juce::String (spec.bits) + (spec.isFloat ? "f" : "") + " "
           + juce::String (spec.rate) + " Hz " + juce::String (spec.channels) + " ch " + juce::String (spec.seconds) + " s";
}

// formats and bit depths, each at every rate, mono and stereo, short and long in turn
std::vector<FileSpec> fileTable()
{
    const std::vector<FileSpec> kinds {
        { Container::wav, 8, false },
        { Container::wav, 16, false },
        { Container::wav, 24, false },
        { Container::wav, 32, false },
        { Container::wav, 32, true },
        { Container::aiff, 16, false },
        { Container::aiff, 24, false },
        { Container::flac, 16, false },
        { Container::flac, 24, false },
        { Container::ogg, 16, false },
    };
    const double rates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    std::vector<FileSpec> table;
    int turn = 0;

    // `kind` is a copy, so the rate, channels and length written into it leave `kinds` unchanged.
    // Ten kinds at five rates make 50 files.
    for (auto kind : kinds)
        for (const double rate : rates)
        {
            kind.rate = rate;
            // The layout changes with each turn and the length with every second one, a cycle of
            // four: stereo short, mono short, stereo long, mono long. Five rates per kind shift
            // that cycle by one each time, so a given rate meets all four combinations across the
            // kinds, and each kind meets them across its rates.
            kind.channels = turn % 2 == 0 ? 2 : 1;
            kind.seconds = (turn / 2) % 2 == 0 ? 0.02 : 1.2;
            table.push_back (kind);
            ++turn;
        }

    return table;
}
} // namespace

TEST (ImportedResponse, EveryFormatDepthRateAndLayoutPlaysTheFileResampledAndNormalised)
{
    for (const auto& spec : fileTable())
    {
        SCOPED_TRACE (describe (spec).toStdString());
        const auto file = makeFile (spec);
        // The name has no extension, so the container has to be recognised from the bytes.
        const auto imported = importBytes (file.bytes, "response");
        ASSERT_TRUE (imported.error.isEmpty()) << imported.error;
        ASSERT_NE (imported.response, nullptr);
        // Still the file's rate: nothing has been resampled at this point.
        EXPECT_EQ (imported.response->sampleRate, spec.rate);
        EXPECT_EQ (imported.response->audio->getNumChannels(), spec.channels);

        for (const bool reversed : { false, true })
        {
            const auto played = prepareImportedResponse (*imported.response->withReversed (reversed), sessionRate, 1.0f);
            const auto expected = expectedResponse (file.holds, spec.rate, reversed);
            // These two must stop the test on a mismatch, since largestDifference reads both
            // buffers over the size of the first.
            ASSERT_EQ (played.getNumSamples(), expected.getNumSamples());
            ASSERT_EQ (played.getNumChannels(), expected.getNumChannels());
            // -100 dB of the normalised peak
            EXPECT_LT (largestDifference (played, expected), 1.0e-5f) << (reversed ? "reversed" : "forwards");
        }
    }
}

TEST (ImportedResponse, ReverseIsTheSameResponseBackwards)
{
    // A 44.1 kHz file, so that resampling to 48 kHz is part of what has to come out mirrored. The
    // two results are compared with sameSamples and not within a tolerance, unlike the comparison
    // with the oracle.
    const auto file = makeFile ({ Container::flac, 24, false, 44100.0, 2, 0.5 });
    const auto imported = importBytes (file.bytes, "response.flac");
    ASSERT_NE (imported.response, nullptr);

    auto forwards = prepareImportedResponse (*imported.response, sessionRate, 1.0f);
    const auto backwards = prepareImportedResponse (*imported.response->withReversed (true), sessionRate, 1.0f);
    forwards.reverse (0, forwards.getNumSamples());
    EXPECT_TRUE (sameSamples (forwards, backwards));
}

TEST (ImportedResponse, TheEngineBuiltFromItConvolvesWithIt)
{
    const auto file = makeFile ({ Container::wav, 24, false, 96000.0, 2, 0.4 });
    const auto imported = importBytes (file.bytes, "response.wav");
    ASSERT_NE (imported.response, nullptr);

    auto expected = prepareImportedResponse (*imported.response, sessionRate, 1.0f);
    EngineFactory factory;
    factory.setNonRealtime (true); // every tail chunk computed in process
    const juce::dsp::ProcessSpec spec { sessionRate, 256, 2 };
    // The factory gets a copy, because `expected` is scaled in place just below. The comparison
    // holds only if the engine applies the same scaling as normaliseLikeFramework.
    auto engine = factory.build (juce::AudioBuffer<float> (expected), 0, spec, 1);
    ASSERT_NE (engine, nullptr);
    normaliseLikeFramework (expected);

    const int length = expected.getNumSamples();
    juce::AudioBuffer<float> input (2, 256), output (2, 256);
    float largest = 0.0f, peak = 0.0f;

    // A unit impulse in the first block and silence after it make the output the response itself.
    // Samples are compared at the same index, so the engine must add no delay, and the inner loop
    // stops at the end of the response even when that falls inside a block.
    for (int start = 0; start < length; start += 256)
    {
        input.clear();
        if (start == 0)
        {
            input.setSample (0, 0, 1.0f);
            input.setSample (1, 0, 1.0f);
        }
        output.clear();
        juce::dsp::AudioBlock<const float> in (input);
        juce::dsp::AudioBlock<float> out (output);
        engine->process (in, out);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256 && start + i < length; ++i)
            {
                const float want = expected.getSample (channel, start + i);
                peak = juce::jmax (peak, std::abs (want));
                largest = juce::jmax (largest, std::abs (output.getSample (channel, i) - want));
            }
    }

    // The tolerance is relative to the peak, as the scaling above leaves it somewhere other than
    // 1: 100 dB below the loudest sample expected.
    EXPECT_LT (largest, peak * 1.0e-5f);
}

TEST (ImportedResponse, TheEmbeddedBlockGivesBackTheSameSamples)
{
    const FileSpec specs[] = {
        { Container::wav, 16, false, 44100.0, 1, 0.3 }, // FLAC inside
        { Container::wav, 32, true, 96000.0, 2, 0.3 }, // float WAV inside
        { Container::ogg, 16, false, 48000.0, 2, 0.3 }, // decoded floats: float WAV inside
    };

    for (const auto& spec : specs)
    {
        SCOPED_TRACE (describe (spec).toStdString());
        const auto imported = importBytes (makeFile (spec).bytes, "response");
        ASSERT_NE (imported.response, nullptr) << imported.error;
        const auto& embedded = *imported.response->embedded;
        // The size is checked before the four bytes of the FLAC signature are compared, so a
        // shorter block is never read past its end.
        const bool flac = embedded.getSize() > 4 && std::memcmp (embedded.getData(), "fLaC", 4) == 0;
        // The Ogg file needs its own condition: its spec says 16 bits and not float, yet decoding
        // it gives floats that an integer FLAC could not hold exactly.
        EXPECT_EQ (flac, ! spec.isFloat && spec.container != Container::ogg);

        const auto restored = importEmbedded (embedded, "response", spec.rate, false);
        ASSERT_NE (restored.response, nullptr) << restored.error;
        EXPECT_TRUE (sameSamples (*restored.response->audio, *imported.response->audio));
        // The hash has to survive the round trip as well as the samples, so a response restored
        // from its block counts as the same content.
        EXPECT_EQ (restored.response->contentHash, imported.response->contentHash);
    }
}

TEST (ImportedResponse, MoreThanTwoChannelsKeepsTheFirstTwoAndSaysSo)
{
    const auto audio = decayingNoise (48000.0, 4, 4800);
    // Written as 32-bit float, so no rounding to integers stands between `audio` and the samples
    // read back.
    const auto imported = importBytes (writeWav (audio, 48000.0, 32, true), "quad.wav");
    ASSERT_NE (imported.response, nullptr) << imported.error;
    EXPECT_EQ (imported.response->audio->getNumChannels(), 2);
    EXPECT_EQ (imported.response->fileChannels, 4);
    EXPECT_TRUE (imported.remark.contains ("4 channels")) << imported.remark;

    juce::AudioBuffer<float> firstTwo (2, 4800);
    firstTwo.copyFrom (0, 0, audio, 0, 0, 4800);
    firstTwo.copyFrom (1, 0, audio, 1, 0, 4800);
    EXPECT_TRUE (sameSamples (*imported.response->audio, firstTwo));
}

TEST (ImportedResponse, AFileOfHundredsOfChannelsIsReadInShortBlocks)
{
    const auto audio = decayingNoise (48000.0, 300, 3000);
    const auto imported = importBytes (writeWav (audio, 48000.0, 16, false), "many.wav");
    ASSERT_NE (imported.response, nullptr) << imported.error;
    EXPECT_EQ (imported.response->audio->getNumSamples(), 3000);
    // The last frame shows that reading in pieces reached the end. The expected value goes through
    // the same 16-bit rounding as the file; the tolerance of 1e-6 is far below one 16-bit step,
    // about 3e-5.
    EXPECT_NEAR (imported.response->audio->getSample (1, 2999), fromInteger (toInteger (audio.getSample (1, 2999), 16), 16), 1.0e-6f);
    EXPECT_TRUE (imported.remark.contains ("300 channels"));
}

TEST (ImportedResponse, ABadFileIsRefusedWithOneLine)
{
    const auto good = decayingNoise (48000.0, 2, 4800);
    // Puts one odd value into a fresh copy of the good audio, in the second channel and away from
    // the start, so a check of only the first channel or first frame would miss it. The file is
    // float because integer samples cannot hold NaN or infinity.
    auto withSample = [&] (float value)
    {
        auto audio = good;
        audio.setSample (1, 100, value);
        return writeWav (audio, 48000.0, 32, true);
    };
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const auto wav = writeWav (good, 48000.0, 16, false);
    const auto flac = makeFile ({ Container::flac, 16, false, 48000.0, 2, 0.5 }).bytes;
    // 31 s at 8 kHz is 248,000 frames, one second over the limit at a rate that is itself
    // accepted, so only the length can be the reason.
    const auto tooLong = writeWav (decayingNoise (8000.0, 1, 8000 * 31), 8000.0, 16, false);
    const auto text = juce::MemoryBlock ("not a sound, just words\n", 24);

    struct BadFile
    {
        const char* what;
        juce::MemoryBlock bytes;
        // Words the error has to contain, so that a file is refused for the expected reason and
        // not for some other one.
        const char* saying;
    };
    const BadFile table[] = {
        { "not audio", text, "not a readable audio file" },
        { "empty", {}, "not a readable audio file" },
        { "no frames", writeWav (juce::AudioBuffer<float> (2, 0), 48000.0, 16, false), "no audio" },
        { "truncated WAV", juce::MemoryBlock (wav.getData(), wav.getSize() - 1000), "" },
        { "header shorter than the data", writeWav (good, 48000.0, 16, false, 4000), "" },
        { "truncated FLAC", juce::MemoryBlock (flac.getData(), flac.getSize() / 2), "" },
        { "silent", writeWav (silence, 48000.0, 16, false), "silent" },
        { "NaN", withSample (std::numeric_limits<float>::quiet_NaN()), "not numbers" },
        { "infinite", withSample (std::numeric_limits<float>::infinity()), "not numbers" },
        { "longer than 30 s", tooLong, "longer than 30 s" },
        { "rate below 8 kHz", writeWav (good, 4000.0, 16, false), "8 kHz to 384 kHz" },
    };

    for (const auto& bad : table)
    {
        SCOPED_TRACE (bad.what);
        const auto result = importBytes (bad.bytes, "bad.wav");
        EXPECT_EQ (result.response, nullptr);
        EXPECT_TRUE (result.error.isNotEmpty());
        EXPECT_FALSE (result.error.containsAnyOf ("\r\n")) << result.error;
        EXPECT_TRUE (result.error.contains (bad.saying)) << result.error;
    }
}

// Each import limit on both sides of its boundary: the lowest and the highest
// rate, to the hertz, and the longest response, to the frame.
TEST (ImportedResponse, LimitsHoldToTheHertzAndTheFrame)
{
    const auto file = [] (double rate, int frames)
    { return writeWav (decayingNoise (rate, 1, frames), rate, 16, false); };
    // The longest response is measured at the lowest rate, where it takes the fewest frames. With
    // the 30 s and 8 kHz named in the errors above, that is 240,000 frames accepted and 240,001
    // refused.
    const auto longest = (int) std::floor (longestImportSeconds * lowestImportRate);

    const struct
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool taken;
    } cases[] = {
        { "the lowest rate", file (lowestImportRate, 4800), true },
        { "a hertz below it", file (lowestImportRate - 1.0, 4800), false },
        { "the highest rate", file (highestImportRate, 4800), true },
        { "a hertz above it", file (highestImportRate + 1.0, 4800), false },
        { "the longest response", file (lowestImportRate, longest), true },
        { "a frame longer", file (lowestImportRate, longest + 1), false },
    };

    for (const auto& c : cases)
    {
        const auto result = importBytes (c.bytes, "limit.wav");
        EXPECT_EQ (result.response != nullptr, c.taken) << c.what << ": " << result.error;
    }
}

TEST (ImportedResponse, TheSessionRateDecidesTheLength)
{
    const auto imported = importBytes (makeFile ({ Container::wav, 16, false, 44100.0, 2, 1.0 }).bytes, "response.wav");
    ASSERT_NE (imported.response, nullptr);

    // One import serves three session rates, since preparing leaves the imported samples as they
    // are. One second of sound must give 44,100, 48,000 and 96,000 samples in turn.
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        EXPECT_EQ (prepareImportedResponse (*imported.response, rate, 1.0f).getNumSamples(), (int) std::lround (rate));
}

TEST (ImportedResponse, TheFuzzersSeedsAndFindsImportOrAreRefusedInOneLine)
{
    int files = 0;

    for (const auto* folder : { "import-corpus", "import-regressions" })
        for (const auto& file : juce::File (BRAKVEL_FUZZ_DIR).getChildFile (folder).findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (file.getFileName().toStdString());
            ++files;
            const auto imported = importResponseFile (file, false);

            // A refusal is a valid outcome for these files, provided it comes with a one-line
            // reason. A file that is accepted must also prepare to a peak of 1.
            if (imported.response == nullptr)
            {
                EXPECT_TRUE (imported.error.isNotEmpty());
                EXPECT_FALSE (imported.error.containsAnyOf ("\r\n"));
                continue;
            }

            const auto played = prepareImportedResponse (*imported.response, sessionRate, 0.7f);
            float peak = 0.0f;
            for (int channel = 0; channel < played.getNumChannels(); ++channel)
                peak = juce::jmax (peak, played.getMagnitude (channel, 0, played.getNumSamples()));
            EXPECT_NEAR (peak, 1.0f, 1.0e-6f);
        }

    // A wrong or empty folder would let the loops pass without testing anything.
    EXPECT_GT (files, 0);
}
