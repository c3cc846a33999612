// What brakvel-render writes and says: integer output rounded and dithered,
// WAV headers for deeper samples, a progress line that fits the terminal, the
// summary on standard error, and the values a render used.

#include "AudioFiles.h"
#include "HostFixture.h"
#include "ProgressBar.h"
#include "Quantiser.h"

using namespace brakvel;

namespace
{
struct ErrorStatistics
{
    double mean = 0.0, variance = 0.0, correlation = 0.0; // of the error in steps, and with the signal
};

// A quiet sine through a quantiser: the error of each sample in steps.
ErrorStatistics quantiseQuietSine (render::Quantiser& quantiser, int bits, double amplitudeInSteps)
{
    constexpr int count = 200000;
    const double steps = quantiser.steps(), unit = std::ldexp (1.0, 32 - bits);
    double sumError = 0.0, sumErrorSquared = 0.0, sumSignal = 0.0, sumSignalSquared = 0.0, sumProduct = 0.0;

    for (int i = 0; i < count; ++i)
    {
        const auto sample = (float) (amplitudeInSteps / steps * std::sin (2.0 * juce::MathConstants<double>::pi * 997.0 * i / 48000.0));
        const double signal = (double) sample * steps;
        const double error = (double) quantiser.quantise (sample) / unit - signal;
        sumError += error;
        sumErrorSquared += error * error;
        sumSignal += signal;
        sumSignalSquared += signal * signal;
        sumProduct += error * signal;
    }

    ErrorStatistics statistics;
    statistics.mean = sumError / count;
    statistics.variance = sumErrorSquared / count - statistics.mean * statistics.mean;
    const double covariance = sumProduct / count - statistics.mean * sumSignal / count;
    const double signalVariance = sumSignalSquared / count - (sumSignal / count) * (sumSignal / count);
    statistics.correlation = covariance / std::sqrt (statistics.variance * signalVariance);
    return statistics;
}

// The format tag of a WAV's fmt chunk and, for the extensible kind, its sub-format's.
std::pair<int, int> wavFormatTags (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());

    for (size_t position = 12; position + 8 <= bytes.getSize();)
    {
        const auto size = juce::ByteOrder::littleEndianInt (data + position + 4);

        if (std::memcmp (data + position, "fmt ", 4) == 0)
        {
            const int tag = juce::ByteOrder::littleEndianShort (data + position + 8);
            return { tag, tag == 0xfffe && size >= 40 ? juce::ByteOrder::littleEndianShort (data + position + 8 + 24) : tag };
        }

        position += 8 + size + (size & 1);
    }

    return { -1, -1 };
}

// The mean of a 16-bit file's samples, in steps.
double meanInSteps (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader == nullptr)
        return 1.0e9;

    juce::AudioBuffer<float> samples (2, (int) reader->lengthInSamples);
    reader->read (&samples, 0, samples.getNumSamples(), 0, true, true);
    double sum = 0.0;

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            sum += samples.getSample (channel, i) * 32768.0;

    return sum / (2.0 * samples.getNumSamples());
}
} // namespace

TEST (RenderOutput, DitherLeavesNoMeanErrorAndNothingThatFollowsTheSignal)
{
    // sines of under half a step, of 0.58 steps (-95 dBFS at 16 bits) and of a few steps
    for (const int bits : { 16, 24 })
    {
        for (const double amplitude : { 0.45, 0.58, 3.3 })
        {
            SCOPED_TRACE (juce::String (bits) + " bits, " + juce::String (amplitude) + " steps");
            render::Quantiser dithered (bits, true);
            const auto statistics = quantiseQuietSine (dithered, bits, amplitude);
            EXPECT_NEAR (statistics.mean, 0.0, 0.05);
            EXPECT_NEAR (statistics.correlation, 0.0, 0.05);
            EXPECT_NEAR (statistics.variance, 0.25, 0.02); // rounding's 1/12 plus the triangle's 1/6
        }
    }

    // rounding alone has no mean either, but under half a step its error is the signal turned over
    render::Quantiser rounded (16, false);
    const auto statistics = quantiseQuietSine (rounded, 16, 0.45);
    EXPECT_NEAR (statistics.mean, 0.0, 0.05);
    EXPECT_LT (statistics.correlation, -0.99);
}

TEST (RenderOutput, QuantiserClipsAtFullScaleAndRoundsToTheNearestStep)
{
    render::Quantiser quantiser (16, false);
    const struct
    {
        float sample;
        juce::int32 expected; // in 16-bit steps
    } cases[] = { { 0.0f, 0 }, { 1.5f, 32767 }, { 1.0f, 32767 }, { -1.0f, -32768 }, { -7.0f, -32768 }, { 0.4f / 32768.0f, 0 }, { 0.6f / 32768.0f, 1 }, { -0.6f / 32768.0f, -1 }, { -0.4f / 32768.0f, 0 }, { std::numeric_limits<float>::quiet_NaN(), 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (quantiser.quantise (c.sample) >> 16, c.expected) << c.sample;
}

TEST (RenderOutput, TheToolsIntegerOutputHasNoOffset)
{
    // the quiet sine through the dry path (reverb 0) into 16 bits: truncation would
    // put its mean half a step down
    test::ScratchFolder folder;
    juce::AudioBuffer<float> quiet (2, 88200);

    for (int i = 0; i < quiet.getNumSamples(); ++i)
        for (int channel = 0; channel < 2; ++channel)
            quiet.setSample (channel, i, (float) (0.58 / 32768.0 * std::sin (0.1421 * i)));

    test::writeTestWav (folder.file ("quiet.wav"), quiet, 44100.0, 32);

    for (const auto* dither : { "", "--no-dither" })
    {
        SCOPED_TRACE (dither);
        juce::StringArray arguments { "quiet.wav", "out.wav", "--reverb", "0", "--tail", "0", "--bits", "16" };
        if (juce::String (dither).isNotEmpty())
            arguments.add (dither);

        const auto result = test::runRender (arguments, folder.get());
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_NEAR (meanInSteps (folder.file ("out.wav")), 0.0, 0.05);
    }
}

TEST (RenderOutput, DeeperWavsCarryTheExtensibleFormatChunk)
{
    test::ScratchFolder folder;
    test::writeTestWav (folder.file ("in.wav"), test::sineBursts (2, 0.1), 44100.0, 16);

    const struct
    {
        const char* bits;
        std::pair<int, int> tags;
    } cases[] = { { "16", { 1, 1 } }, { "24", { 0xfffe, 1 } }, { "32", { 0xfffe, 3 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bits);
        ASSERT_EQ (test::runRender ({ "in.wav", "file.wav", "--tail", "0", "--bits", c.bits }, folder.get()).exitCode, 0);
        EXPECT_EQ (wavFormatTags (folder.file ("file.wav")), c.tags);

        const auto piped = test::runShell (test::renderCommand() + " in.wav - --tail 0 --bits " + c.bits + " > piped.wav", folder.get());
        ASSERT_EQ (piped.exitCode, 0) << piped.output;
        EXPECT_EQ (wavFormatTags (folder.file ("piped.wav")), c.tags);

        // and the framework reads both back alike
        juce::MemoryBlock fileBytes, pipedBytes;
        auto reader = [] (const juce::File& f)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (f));
        };
        const auto fromFile = reader (folder.file ("file.wav")), fromPipe = reader (folder.file ("piped.wav"));
        ASSERT_NE (fromFile, nullptr);
        ASSERT_NE (fromPipe, nullptr);
        EXPECT_EQ (fromFile->lengthInSamples, fromPipe->lengthInSamples);
        EXPECT_EQ (fromFile->usesFloatingPointData, fromPipe->usesFloatingPointData);
    }
}

TEST (RenderOutput, TheProgressLineFitsAnyWidth)
{
    const auto label = "rendering " + juce::String::repeatedString ("a-very-long-take-name-", 6) + ".wav";

    for (const int columns : { 8, 20, 40, 60, 80, 132 })
    {
        SCOPED_TRACE (columns);
        const auto line = render::ProgressBar::lineFor (label, 42, "1:02, about 3:04 left", columns);
        EXPECT_LE (line.length(), columns - 1) << line;
        EXPECT_TRUE (line.startsWith ("42%") || line.contains (" 42%")) << line;

        if (columns >= 60)
        {
            EXPECT_TRUE (line.contains ("[") && line.endsWith ("about 3:04 left")) << line;
        }
    }
}

TEST (RenderOutput, ATerminalGetsOneLineOfProgressAndTheRestGoesToStandardError)
{
    test::ScratchFolder folder;
    test::writeTestWav (folder.file ("longer.wav"), test::sineBursts (2, 20.0), 48000.0, 16);

    // a 50-column terminal: every redraw of the line stays within it
    const auto narrow = test::runShell ("script -qec \"stty cols 50; " + test::renderCommand() + " longer.wav out.wav --tail 0\" /dev/null", folder.get());
    ASSERT_EQ (narrow.exitCode, 0) << narrow.output;
    int drawn = 0;

    for (const auto& segment : juce::StringArray::fromTokens (narrow.output, "\r\n", ""))
    {
        if (! segment.contains ("%") || segment.startsWith ("wrote "))
            continue; // the summary is a line of its own

        EXPECT_LE (segment.length(), 49) << segment;
        ++drawn;
    }

    EXPECT_GT (drawn, 0) << narrow.output;

    // nothing but audio on standard output
    const auto quietStdout = test::runShell (test::renderCommand() + " longer.wav out.wav --tail 0 --reverb 200 2>/dev/null; "
                                                 + test::renderCommand() + " longer.wav out.wav --tail 0 -v 2>/dev/null",
                                             folder.get());
    EXPECT_TRUE (quietStdout.output.isEmpty()) << quietStdout.output;
}

TEST (RenderOutput, VerboseListsTheValuesInEffect)
{
    test::ScratchFolder folder;
    test::writeTestWav (folder.file ("in.wav"), test::sineBursts (2, 0.1), 44100.0, 16);

    // options in the plug-in's own text, IDs in any case, automation's first point
    const auto result = test::runRender ({ "in.wav", "out.wav", "--tail", "0", "-v", "--Reverb", "33%", "--predelay", "40 ms",
                                           "--automate", "LOFI=0:40,1:0", "--space", "glass_vase" },
                                         folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;

    for (const auto* value : { "reverb 33 %", "predelay 40 ms", "lofi 40 %", "space Glass Vase", "output 0 dB" })
        EXPECT_TRUE (result.output.contains (value)) << value << "\n"
                                                     << result.output;
}
