// brakvel-render run as a user runs it: exit codes, messages, files.

#include "AudioFiles.h"
#include "ExpectedParameters.h"
#include "HostFixture.h"
#include "spaces/SpaceList.h"

using namespace brakvel;

namespace
{
constexpr double fileRate = 44100.0;
// The number of samples is fixed by testRate, and the 44.1 kHz header only changes how long they
// last. Length checks therefore start from this count, not from 0.5 * fileRate.
const int inputLength = (int) (0.5 * test::testRate); // sineBursts counts in the test rate

// Runs each command with a scratch folder as its working directory, so the relative names in the
// arguments resolve there. GoogleTest builds a new fixture per test, so no test sees another's
// files.
class RenderCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The two inputs differ in channels and depth, so a test can tell whether the output
        // follows its input: 24-bit stereo here, 16-bit mono below.
        test::writeTestWav (folder.file ("in.wav"), test::sineBursts (2, 0.5), fileRate, 24);
        test::writeTestWav (folder.file ("mono16.wav"), test::sineBursts (1, 0.5), fileRate, 16);
    }

    juce::StringArray filesInFolder() const
    {
        // Lists folders as well as files, so a stray directory shows up too, but doesn't look
        // inside them. Sorting makes two lists comparable, since a directory scan promises no
        // order.
        juce::StringArray names;
        for (const auto& file : folder.get().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    test::ScratchFolder folder;
};

struct ErrorCase
{
    const char* description;
    juce::StringArray arguments;
    // In the table below, 1 goes with a file, folder or bundle that is missing or unreadable, and
    // 2 with arguments that can't be accepted as given.
    int exitCode;
    // Only a part of the expected line, matched with contains, so that a path or a list of
    // suggestions may follow it.
    const char* message;
};
} // namespace

TEST_F (RenderCommand, ErrorsSayWhatIsWrongInOneLineAndLeaveNothingBehind)
{
    ASSERT_TRUE (folder.file ("not-audio.wav").replaceWithText ("this is text"));
    // createSymbolicLink is called on the target, so link.wav points to in.wav. Comparing names
    // alone would not reveal that they are one file.
    ASSERT_TRUE (folder.file ("in.wav").createSymbolicLink (folder.file ("link.wav"), true));
    // Taken after the two extra files are made, so they count as already there.
    const auto before = filesInFolder();

    const auto pastTheLast = juce::String (numSpaces);
    // Held in a named string because the table keeps only a raw pointer into its text, which must
    // stay valid until the loop ends.
    const auto outOfRange = "space index " + pastTheLast + " is out of range: indices run 0 to " + juce::String (numSpaces - 1);
    // A lane is written ID=time:value,time:value. So reverb=0:0,1:150 fails on its second value,
    // 150, and lofi=1:0,0.5:10 because time 0.5 comes after time 1. The case with two lanes spells
    // the ID lofi and LOFI, so IDs have to match whatever their case.
    const ErrorCase cases[] = {
        { "missing input", { "missing.wav", "out.wav" }, 1, "input not found: " },
        { "unreadable input", { "not-audio.wav", "out.wav" }, 1, "input is not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis)" },
        { "unknown space", { "in.wav", "out.wav", "--space", "Glass Vaze" }, 2, "unknown space 'Glass Vaze' (did you mean Glass Vase" },
        { "space index out of range", { "in.wav", "out.wav", "--space", pastTheLast }, 2, outOfRange.toRawUTF8() },
        { "value above its range", { "in.wav", "out.wav", "--predelay", "500" }, 2, "predelay 500 is outside its range 1 to 200 ms" },
        { "value below its range", { "in.wav", "out.wav", "--input=-30" }, 2, "input -30 is outside its range -24 to 24 dB" },
        { "not a number", { "in.wav", "out.wav", "--reverb", "lots" }, 2, "'lots' is not a number for reverb" },
        { "automation outside the range", { "in.wav", "out.wav", "--automate", "reverb=0:0,1:150" }, 2, "reverb 150 is outside its range 0 to 100 %" },
        { "automation of an unknown parameter", { "in.wav", "out.wav", "--automate", "room=0:1" }, 2, "unknown parameter 'room'" },
        { "automation going backwards", { "in.wav", "out.wav", "--automate", "lofi=1:0,0.5:10" }, 2, "times must not go backwards" },
        { "unknown option", { "in.wav", "out.wav", "--reverbb", "3" }, 2, "unknown option --reverbb" },
        { "unknown preset", { "in.wav", "out.wav", "--preset", "Cassette" }, 2, "unknown preset 'Cassette' (see --list-presets)" },
        { "option without its value", { "in.wav", "out.wav", "--reverb" }, 2, "--reverb needs a value" },
        { "bit depth", { "in.wav", "out.wav", "--bits", "12" }, 2, "--bits must be 16, 24 or 32" },
        { "output equal to the input", { "in.wav", "./in.wav" }, 2, "the output would overwrite the input" },
        { "output linked to the input", { "in.wav", "link.wav" }, 2, "the output would overwrite the input" },
        { "one file only", { "in.wav" }, 2, "expected IN.wav and OUT.wav" },
        { "missing bundle", { "in.wav", "out.wav", "--plugin", "/nonexistent/Brakvel.vst3" }, 1, "plug-in bundle not found" },
        { "state to standard output", { "in.wav", "out.wav", "--save-state", "-" }, 2, "--save-state takes a file name: standard input and output (-) are for the audio only" },
        { "plot to standard output", { "in.wav", "out.wav", "--plot", "-" }, 2, "--plot takes a file name" },
        { "output folder missing", { "in.wav", "nowhere/out.wav" }, 1, "the output's folder does not exist: " },
        { "state folder missing", { "in.wav", "out.wav", "--save-state", "nowhere/s.state" }, 1, "the state file's folder does not exist: " },
        { "a fixed value and a lane for one parameter", { "in.wav", "out.wav", "--reverb", "10", "--automate", "reverb=0:0,1:50" }, 2, "--reverb 10 and --automate reverb both set reverb: give one of them" },
        { "two lanes for one parameter", { "in.wav", "out.wav", "--automate", "lofi=0:0", "--automate", "LOFI=1:50" }, 2, "--automate lofi is given twice" },
        { "a value in another unit", { "in.wav", "out.wav", "--predelay", "40 s" }, 2, "'40 s' is not a number for predelay (in ms)" },
        { "FLAC on standard output", { "in.wav", "-", "--type", "flac" }, 2, "standard output takes WAV only (--type flac)" },
        { "FLAC from standard input to standard output", { "-", "-", "--type", "flac" }, 2, "standard output takes WAV only (--type flac)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto result = test::runRender (c.arguments, folder.get());
        EXPECT_EQ (result.exitCode, c.exitCode);

        // Trimming drops the final newline, so a single message counts as one line.
        const auto lines = juce::StringArray::fromLines (result.output.trim());
        EXPECT_EQ (lines.size(), 1) << result.output;
        // Indexing an empty StringArray gives an empty string, so a command that printed nothing
        // fails here without reading out of bounds.
        EXPECT_TRUE (lines[0].startsWith ("brakvel-render: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;

        // Compared after each case, so the trace names the one that left something. A leftover
        // also fails the cases after it, so the first failure is the one to read.
        EXPECT_EQ (filesInFolder(), before) << "left behind: " << filesInFolder().joinIntoString (" ");
    }

    // nothing overwrote the input
    host::AudioFile input;
    ASSERT_EQ (host::readWav (folder.file ("in.wav"), input), juce::String());
    EXPECT_EQ (input.samples.getNumSamples(), inputLength);
}

TEST_F (RenderCommand, MonoInputRendersToStereoAtItsRateAndDepthWithTheTail)
{
    // The space is listed as "Glass Vase", so this also needs lower case and an underscore to be
    // accepted in a name.
    const auto result = test::runRender ({ "mono16.wav", "out.wav", "--space", "glass_vase", "--reverb", "60", "--tail", "0.75" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;

    host::AudioFile output;
    ASSERT_EQ (host::readWav (folder.file ("out.wav"), output), juce::String());
    EXPECT_EQ (output.samples.getNumChannels(), 2);
    EXPECT_EQ (output.sampleRate, fileRate);
    EXPECT_EQ (output.bitsPerSample, 16);
    // The tail is counted at the file's own rate and rounded up to whole samples: 0.75 * 44100 =
    // 33075 samples after the input.
    EXPECT_EQ (output.samples.getNumSamples(), inputLength + (int) std::ceil (0.75 * fileRate));
    // Channel 1 is the right one, which the mono input doesn't have, so it must not come out
    // silent.
    EXPECT_GT (output.samples.getMagnitude (1, 0, output.samples.getNumSamples()), 0.01f);
    EXPECT_EQ (filesInFolder(), juce::StringArray ({ "in.wav", "mono16.wav", "out.wav" }));
}

TEST_F (RenderCommand, TailDefaultsToWhatThePluginReports)
{
    const auto result = test::runRender ({ "in.wav", "out.wav", "--space", "Matchbox Chamber" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;

    // the instance reports its tail once prepared, for the space in use
    auto instance = test::loadBrakvel (fileRate);
    ASSERT_NE (instance, nullptr);
    host::HostedParameters parameters (*instance);
    // The command names the space while the instance gets an index, so the test relies on Matchbox
    // Chamber being the last space in the list.
    host::HostedParameters::set (*parameters.find ("space"), (float) (numSpaces - 1));
    host::prepareForOfflineRender (*instance, fileRate, 512);
    const double tail = instance->getTailLengthSeconds();
    instance->releaseResources();
    // With a tail of zero, the length check below would pass even if no tail were rendered.
    ASSERT_GT (tail, 0.0);

    host::AudioFile output;
    ASSERT_EQ (host::readWav (folder.file ("out.wav"), output), juce::String());
    EXPECT_EQ (output.bitsPerSample, 24);
    // The reported tail need not be a whole number of samples, so either way of rounding it is
    // accepted.
    EXPECT_NEAR (output.samples.getNumSamples(), inputLength + tail * fileRate, 1.0);
}

TEST_F (RenderCommand, BitsStateAndPlotOptions)
{
    auto result = test::runRender ({ "in.wav", "out.wav", "--bits", "32", "--lofi", "55", "--space", "7", "--tail", "0.2",
                                     "--save-state", "saved.state", "--plot", "plot.png" },
                                   folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;

    host::AudioFile output;
    ASSERT_EQ (host::readWav (folder.file ("out.wav"), output), juce::String());
    EXPECT_EQ (output.bitsPerSample, 32);

    const auto plot = juce::ImageFileFormat::loadFrom (folder.file ("plot.png"));
    EXPECT_TRUE (plot.isValid());
    EXPECT_GT (plot.getWidth(), plot.getHeight()); // input and output side by side

    // the input's spectrogram has its colour scale at its right: loud (pale) on top, quiet (dark) below
    const auto top = plot.getPixelAt (703, 216), bottom = plot.getPixelAt (703, plot.getHeight() - 32);
    // The probes are fixed pixels, so a change to the plot's layout has to move them along with
    // the scale.
    EXPECT_GT (top.getBrightness(), 0.8f) << top.toDisplayString (false);
    EXPECT_LT (bottom.getBrightness(), 0.2f) << bottom.toDisplayString (false);

    // the saved state brings the settings back into another render
    juce::MemoryBlock saved;
    ASSERT_TRUE (folder.file ("saved.state").loadFileAsData (saved));
    // JUCE's copyXmlToBinary writes a four-byte mark and a four-byte length ahead of the XML, so
    // anything over 8 bytes has content after the header. Stopping here also keeps the memcmp
    // below inside the block.
    ASSERT_GT (saved.getSize(), 8u);
    EXPECT_EQ (std::memcmp (saved.getData(), "VC2!", 4), 0);

    // Neither --lofi nor --space is given this time, and the first run set both away from their
    // defaults, so only the saved state can bring them back. The depth and tail are repeated to
    // make the two files comparable.
    result = test::runRender ({ "in.wav", "again.wav", "--bits", "32", "--tail", "0.2", "--state", "saved.state" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;
    host::AudioFile again;
    ASSERT_EQ (host::readWav (folder.file ("again.wav"), again), juce::String());
    // Equal lengths are required before the comparison, which reads output's sample count from
    // both buffers.
    ASSERT_EQ (again.samples.getNumSamples(), output.samples.getNumSamples());

    // The samples must match bit for bit, so rendering has to be repeatable. At 32 bits, small
    // differences aren't hidden by rounding to a lower depth.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (again.samples.getReadPointer (channel), output.samples.getReadPointer (channel),
                                sizeof (float) * (size_t) output.samples.getNumSamples()),
                   0);
}

TEST_F (RenderCommand, ListsSpacesAndParameters)
{
    const auto spaces = test::runRender ({ "--list-spaces" }, folder.get());
    ASSERT_EQ (spaces.exitCode, 0) << spaces.output;
    const auto spaceLines = juce::StringArray::fromLines (spaces.output.trim());
    ASSERT_EQ (spaceLines.size(), numSpaces);
    EXPECT_EQ (spaceLines[0].trim(), "0  Shallow Cave");
    EXPECT_EQ (spaceLines[26].trim(), "26  Glass Vase");

    const auto parameters = test::runRender ({ "--list-parameters" }, folder.get());
    ASSERT_EQ (parameters.exitCode, 0) << parameters.output;
    const auto lines = juce::StringArray::fromLines (parameters.output.trim());
    ASSERT_EQ (lines.size(), 1 + test::expectedParameterCount); // a heading and the parameters

    for (int i = 0; i < test::expectedParameterCount; ++i)
        EXPECT_TRUE (lines[i + 1].startsWith (test::expectedParameters[i].id) && lines[i + 1].contains (test::expectedParameters[i].name)) << lines[i + 1];

    EXPECT_TRUE (lines[4].contains ("PreDelay") && lines[4].contains ("1 to 200") && lines[4].contains ("20") && lines[4].endsWith ("ms")) << lines[4];
    EXPECT_TRUE (lines[10].contains ("Shallow Cave")) << lines[10];

    const auto help = test::runRender ({ "--help" }, folder.get());
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("--automate ID=T:V"));

    // every parameter is an option, in host order
    int previous = -1;
    for (const auto& parameter : test::expectedParameters)
    {
        const auto at = help.output.indexOf ("[--" + juce::String (parameter.id) + " V]");
        // indexOf gives -1 for a missing option, which is never above previous, so this one check
        // catches both an absent option and one out of order. The bracket and " V]" keep an ID
        // from matching inside a longer one.
        EXPECT_GT (at, previous) << parameter.id;
        previous = at;
    }
}

TEST_F (RenderCommand, DemoWritesFiveRendersAndAnOverview)
{
    const auto result = test::runRender ({ "--demo", "demo" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // The escaped bytes are the times sign in UTF-8. They go through fromUTF8 because
    // juce::String's plain char constructor expects ASCII.
    EXPECT_TRUE (result.output.contains (juce::String::fromUTF8 ("\xc3\x97 real time"))) << result.output;

    const auto demo = folder.file ("demo");
    const auto wavs = demo.findChildFiles (juce::File::findFiles, false, "*.wav");
    EXPECT_EQ (wavs.size(), 5);

    for (const auto& wav : wavs)
    {
        host::AudioFile audio;
        ASSERT_EQ (host::readWav (wav, audio), juce::String());
        EXPECT_EQ (audio.sampleRate, 48000.0);
        // More than six seconds at 48 kHz, that is over 288000 samples.
        EXPECT_GT (audio.samples.getNumSamples(), 6 * 48000) << wav.getFileName();
        // This getMagnitude takes the peak over both time and channels, so one audible channel is
        // enough.
        EXPECT_GT (audio.samples.getMagnitude (0, audio.samples.getNumSamples()), 0.05f) << wav.getFileName();
    }

    // A missing or undecodable file loads as an invalid image, so this covers the file's existence
    // too.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (demo.getChildFile ("overview.png")).isValid());

    // --demo takes nothing else
    const auto extra = test::runRender ({ "--demo", "demo", "--reverb", "3" }, folder.get());
    EXPECT_EQ (extra.exitCode, 2);
}
