// brakvel-render and the files around it: what it refuses, what it writes
// through, what it warns about, the formats it reads and writes, and memory that
// does not grow with the input's length.

#include "AudioFiles.h"
#include "HostFixture.h"
#include "spaces/SpaceList.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace brakvel;

namespace
{
// Differs from `testRate`, at which `sineBursts` counts its samples. Half a second of bursts is
// therefore 24000 samples, which last about 0.54 s once the file says 44100 Hz.
constexpr double fileRate = 44100.0;

// Each test gets its own folder with a fresh in.wav, so files made by one test cannot affect
// another.
class RenderFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::writeTestWav (file ("in.wav"), test::sineBursts (2, 0.5), fileRate, 24);
    }

    juce::File file (const juce::String& name) const { return folder.file (name); }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& entry : folder.get().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            names.add (entry.getFileName());
        names.sort (false);
        return names;
    }

    static juce::String text (const juce::File& f) { return f.loadFileAsString(); }

    // `stat` looks at the path without opening it, which matters because opening a FIFO can block
    // until its other end is opened. It follows symbolic links, and a missing path counts as no
    // FIFO.
    static bool isFifo (const juce::File& f)
    {
        // The word `struct` is needed here, since `stat` is also the name of the function called
        // below.
        struct stat info
        {
        };
        return stat (f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    test::ScratchFolder folder;
};

// A WAV whose header says `tag` and `bits`, with a little data after it.
void writeWavHeader (const juce::File& file, int tag, int bits)
{
    juce::MemoryOutputStream out;
    // The frame size counts whole bytes per sample, at least one. 64 bits give 16 bytes per stereo
    // frame and 1600 bytes of data; 4 bits divide to 0 and are raised to 1, which gives 2 and 200.
    const int channels = 2, rate = 44100, frameBytes = channels * juce::jmax (1, bits / 8), dataBytes = 100 * frameBytes;
    out.write ("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 of them
    // count along with the data.
    out.writeInt (36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    // A format chunk of 16 bytes has the basic fields only, with no extension after `bits`.
    out.writeInt (16);
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt (rate * frameBytes);
    out.writeShort ((short) frameBytes);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt (dataBytes);
    out.writeRepeatedByte (0, (size_t) dataBytes);
    ASSERT_TRUE (file.replaceWithData (out.getData(), out.getDataSize()));
}

// A file that no registered format can open gives an `AudioFile` without samples, and callers
// notice it by their checks on channel and sample counts. Integer formats are converted to float,
// so files of different depths can be compared in one representation.
host::AudioFile readAudio (const juce::File& file)
{
    host::AudioFile audio;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    if (reader != nullptr)
    {
        audio.sampleRate = reader->sampleRate;
        audio.bitsPerSample = (int) reader->bitsPerSample;
        audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio.samples, 0, audio.samples.getNumSamples(), 0, true, true);
    }

    return audio;
}

// One run of the renderer: its arguments, with file names relative to the scratch folder, then
// what it must return, say and leave behind.
struct FileCase
{
    const char* description;
    juce::StringArray arguments;
    int exitCode;
    const char* message; // on stdout or stderr; "" when the run should say nothing of note
    // Called after every run without a check, so each row must supply one, if only an empty
    // lambda: calling an empty std::function throws.
    std::function<void()> onDisk;
};
} // namespace

// One folder serves all the rows. Those that expect out.wav or plotted.wav to be absent rely on no
// other row writing that name successfully, so a new row that does write should pick a name of its
// own.
TEST_F (RenderFiles, RefusesWritesThroughAndWarnsAsItShould)
{
    const juce::String old ("old contents");

    // outputs that already exist, in every shape
    ASSERT_TRUE (file ("target.wav").replaceWithText (old));
    // The link is created at link.wav and points to target.wav, so a run that replaced the link
    // itself would leave the old text in the target.
    ASSERT_TRUE (file ("target.wav").createSymbolicLink (file ("link.wav"), true));
    // Nothing reads from this FIFO. A renderer that opened it for writing before looking at its
    // type would hang here instead of returning an error.
    ASSERT_EQ (mkfifo (file ("fifo.wav").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (file ("protected.wav").replaceWithText (old));
    ASSERT_EQ (chmod (file ("protected.wav").getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_TRUE (file ("existing.wav").replaceWithText (old));
    ASSERT_TRUE (file ("folder.wav").createDirectory());
    ASSERT_TRUE (file ("locked").createDirectory());
    // Mode 0555 lets an ordinary user look into the folder but create nothing in it. Root is not
    // held back by these bits, so the rows that use it presume an ordinary user.
    ASSERT_EQ (chmod (file ("locked").getFullPathName().toRawUTF8(), 0555), 0);
    // A name that starts with a dash would be taken for an option unless `--` comes first.
    ASSERT_TRUE (file ("in.wav").copyFileTo (file ("-dash.wav")));

    // a truncated input: the header promises all of in.wav, the file ends 40 % early
    {
        juce::MemoryBlock whole;
        ASSERT_TRUE (file ("in.wav").loadFileAsData (whole));
        // in.wav holds 24000 stereo frames of 24 bits, 144000 bytes of samples, so the cut falls
        // within the data and the header still announces 24000. Multiplying before dividing keeps
        // the integer arithmetic exact enough.
        ASSERT_TRUE (file ("truncated.wav").replaceWithData (whole.getData(), whole.getSize() * 6 / 10));
    }

    // a loud input that the output gain drives far beyond full scale
    {
        auto loud = test::sineBursts (2, 0.5);
        // The bursts peak near 0.4, so this gives about 0.88, which still fits the 16-bit input
        // file. The rows then add 12 dB, roughly a factor of four, which would bring the peak to
        // about 3.5.
        loud.applyGain (2.2f);
        test::writeTestWav (file ("loud.wav"), loud, fileRate, 16);
    }

    // unsupported encodings in a valid WAV frame
    writeWavHeader (file ("mulaw.wav"), 7, 8);
    writeWavHeader (file ("double.wav"), 3, 64);
    writeWavHeader (file ("adpcm.wav"), 2, 4);

    // a saved state, and copies damaged in their text with the frame left whole
    ASSERT_EQ (test::runRender ({ "in.wav", "saved-out.wav", "--reverb", "77", "--tail", "0", "--save-state", "good.state" }, folder.get()).exitCode, 0);
    {
        juce::MemoryBlock state;
        ASSERT_TRUE (file ("good.state").loadFileAsData (state));
        // Makes sure that both overwrites below stay inside the block: with 301 bytes, the one in
        // the middle ends at byte 190.
        ASSERT_GT (state.getSize(), 300u);

        auto inner = state; // inside the plug-in's own block (the encoded component state)
        // Overwriting 40 bytes in place keeps the size as it was, so a reader cannot recognise the
        // damage by length alone.
        std::memset (static_cast<char*> (inner.getData()) + inner.getSize() / 2, '#', 40);
        ASSERT_TRUE (file ("damaged.state").replaceWithData (inner.getData(), inner.getSize()));

        auto outer = state; // the host's document itself
        // The first 12 bytes are left alone, so the damage hits the start of the text behind them.
        std::memset (static_cast<char*> (outer.getData()) + 12, '#', 40);
        ASSERT_TRUE (file ("broken.state").replaceWithData (outer.getData(), outer.getSize()));
    }

    // Returns the check instead of running it, because the table is built before the renderer has
    // run. The inner lambda keeps only the pointer to the name, so pass string literals or other
    // text that outlives the table.
    const auto unchanged = [this, old] (const char* name)
    {
        return [this, old, name]
        { EXPECT_EQ (text (file (name)), old) << name; };
    };
    const auto absent = [this] (const char* name)
    {
        return [this, name]
        { EXPECT_FALSE (file (name).exists()) << name << " was written"; };
    };
    // A missing or unreadable file comes back with no channels and no samples and so fails both
    // expectations.
    const auto stereoWav = [this] (const char* name)
    {
        return [this, name]
        {
            const auto audio = readAudio (file (name));
            EXPECT_EQ (audio.samples.getNumChannels(), 2) << name;
            EXPECT_GT (audio.samples.getNumSamples(), 0) << name;
        };
    };

    // Named strings, because a row stores only a `const char*`: the text of a temporary would be
    // gone before the loop reads it. With 30 spaces the first message names index 31 and the range
    // 0 to 29, and the second names 30, the first index past the end.
    const auto spaceBeyondTheLast = "space index " + juce::String (numSpaces + 1) + " is out of range: indices run 0 to " + juce::String (numSpaces - 1);
    const auto automatedPastTheLast = "space index " + juce::String (numSpaces) + " is out of range";
    // Exit code 2 goes with a command line that cannot be carried out as written, such as a bad
    // extension or index; 1 goes with files that cannot be read or written and with refusals under
    // --strict or --no-clobber; warnings leave it at 0. The /dev/stdout row finds a pipe because
    // `runRender` captures the output through one.
    const FileCase cases[] = {
        { "symbolic link: written through, the link stays", { "in.wav", "link.wav", "--tail", "0.1" }, 0, "wrote ", [&]
          {
              EXPECT_TRUE (file ("link.wav").isSymbolicLink());
              EXPECT_EQ (file ("link.wav").getLinkedTarget(), file ("target.wav"));
              stereoWav ("target.wav")();
          } },
        { "FIFO refused without blocking", { "in.wav", "fifo.wav" }, 1, "is a pipe, not a regular file", [&]
          { EXPECT_TRUE (isFifo (file ("fifo.wav"))); } },
        { "device refused", { "in.wav", "/dev/null" }, 1, "is a device, not a regular file", [] {} },
        { "the pipe behind /dev/stdout refused", { "in.wav", "/dev/stdout" }, 1, "is a pipe, not a regular file", [] {} },
        { "folder refused", { "in.wav", "folder.wav" }, 1, "the output is a folder", [] {} },
        { "write-protected file refused", { "in.wav", "protected.wav" }, 1, "the output is write-protected", unchanged ("protected.wav") },
        { "--no-clobber refuses an existing output", { "in.wav", "existing.wav", "-n" }, 1, "exists (--no-clobber)", unchanged ("existing.wav") },
        { "--no-clobber writes a new one", { "in.wav", "new.wav", "--no-clobber", "--tail", "0" }, 0, "wrote ", stereoWav ("new.wav") },
        { "plot in a write-protected folder refused before rendering", { "in.wav", "plotted.wav", "--plot", "locked/plot.png" }, 1, "cannot write the plot: ", absent ("plotted.wav") },
        { "state in a write-protected folder refused before rendering", { "in.wav", "plotted.wav", "--save-state", "locked/s.state" }, 1, "cannot write the state file: ", absent ("plotted.wav") },
        { "output in a write-protected folder refused", { "in.wav", "locked/out.wav" }, 1, "cannot write the output: ", absent ("locked/out.wav") },
        { "unknown output extension", { "in.wav", "out.mp3" }, 2, "cannot write '.mp3' files: name the output .wav or .flac", absent ("out.mp3") },
        { "output without an extension", { "in.wav", "out" }, 2, "cannot write a file without an extension", absent ("out") },
        { "--type overrides the extension", { "in.wav", "typed.out", "--type", "flac", "--tail", "0" }, 0, "wrote ", [&]
          { EXPECT_EQ (file ("typed.out").loadFileAsString().substring (0, 4), "fLaC"); } },
        { "plot that is not PNG", { "in.wav", "out.wav", "--plot", "x.jpg" }, 2, "--plot writes PNG", absent ("out.wav") },
        { "FLAC takes no 32-bit", { "in.wav", "out.flac", "--bits", "32" }, 2, "FLAC holds 16 or 24 bits", absent ("out.flac") },
        { "µ-law named", { "mulaw.wav", "out.wav" }, 1, "input is a WAV file in \xc2\xb5-law, which Brakvel cannot read", absent ("out.wav") },
        { "64-bit float named", { "double.wav", "out.wav" }, 1, "input is a WAV file in 64-bit float", absent ("out.wav") },
        { "ADPCM named", { "adpcm.wav", "out.wav" }, 1, "input is a WAV file in Microsoft ADPCM", absent ("out.wav") },
        { "truncated input warned", { "truncated.wav", "truncated-out.wav", "--tail", "0" }, 0, "warning: the input is truncated: its header promises 24000 samples, ", stereoWav ("truncated-out.wav") },
        { "truncated input refused under --strict", { "truncated.wav", "strict-out.wav", "--tail", "0", "--strict" }, 1, "--strict: the input is truncated", absent ("strict-out.wav") },
        { "clipping warned", { "loud.wav", "loud-out.wav", "--output", "12", "--reverb", "0", "--tail", "0" }, 0, "samples clipped in the 16-bit output (peak ", stereoWav ("loud-out.wav") },
        { "no clipping in float", { "loud.wav", "loud-float.wav", "--output", "12", "--reverb", "0", "--tail", "0", "--bits", "32" }, 0, "32-bit float", stereoWav ("loud-float.wav") },
        { "damaged state warned", { "in.wav", "state-out.wav", "--state", "damaged.state", "--tail", "0" }, 0, "warning: the plug-in's settings in ", stereoWav ("state-out.wav") },
        { "state with a damaged document warned", { "in.wav", "broken-out.wav", "--state", "broken.state", "--tail", "0" }, 0, "is damaged (its text is not XML); the plug-in ignores it", stereoWav ("broken-out.wav") },
        { "damaged state refused under --strict", { "in.wav", "strict-state.wav", "--state", "damaged.state", "--strict" }, 1, "(--strict: nothing rendered)", absent ("strict-state.wav") },
        { "a whole state says nothing", { "in.wav", "good-out.wav", "--state", "good.state", "--tail", "0" }, 0, "wrote ", stereoWav ("good-out.wav") },
        { "-- ends the options", { "--tail", "0", "--", "-dash.wav", "dash-out.wav" }, 0, "wrote ", stereoWav ("dash-out.wav") },
        { "-q says nothing", { "-q", "in.wav", "quiet.wav", "--tail", "0" }, 0, "", stereoWav ("quiet.wav") },
        { "-v says what it read and loaded", { "-v", "in.wav", "verbose.wav", "--tail", "0" }, 0, "input: ", stereoWav ("verbose.wav") },
        { "space index out of range", { "in.wav", "out.wav", "--space", juce::String (numSpaces + 1) }, 2, spaceBeyondTheLast.toRawUTF8(), absent ("out.wav") },
        { "automated space index out of range", { "in.wav", "out.wav", "--automate", "space=0:1,1:" + juce::String (numSpaces) }, 2, automatedPastTheLast.toRawUTF8(), absent ("out.wav") },
        { "unknown short option", { "-x", "in.wav", "out.wav" }, 2, "unknown option -x", absent ("out.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto result = test::runRender (c.arguments, folder.get());
        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;

        // An empty message demands silence. It needs its own branch, as a search for an empty text
        // could not express that.
        if (juce::String (c.message).isEmpty())
        {
            EXPECT_TRUE (result.output.trim().isEmpty()) << result.output;
        }
        else
        {
            // The µ in one message is written as UTF-8 bytes, which must be decoded before they
            // can match the output.
            EXPECT_TRUE (result.output.contains (juce::String::fromUTF8 (c.message))) << result.output;
        }

        // a refusal or a failure is one line
        if (c.exitCode != 0)
        {
            // Standard output and standard error arrive together, so a second line on either one
            // fails this.
            EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
        }

        c.onDisk();
    }

    // the clipping warning gives the exact count: the samples beyond full scale
    // in the same render written as float
    {
        // Written by the row for float output above, so this part has to stay after the loop.
        const auto unclipped = readAudio (file ("loud-float.wav"));
        int beyond = 0;
        // Counts samples, not frames: a frame in which both channels exceed full scale adds two. A
        // value of exactly 1.0 does not count.
        for (int channel = 0; channel < unclipped.samples.getNumChannels(); ++channel)
            for (int i = 0; i < unclipped.samples.getNumSamples(); ++i)
                beyond += std::abs (unclipped.samples.getSample (channel, i)) > 1.0f ? 1 : 0;
        // Without a single sample beyond full scale, the comparison below would prove nothing
        // about the count.
        ASSERT_GT (beyond, 0);

        // The options match those of the float file except for --bits, so the renderer is expected
        // to arrive at the same samples before it converts them to 16 bits.
        const auto result = test::runRender ({ "loud.wav", "loud-count.wav", "--output", "12", "--reverb", "0", "--tail", "0" }, folder.get());
        EXPECT_TRUE (result.output.contains ("warning: " + juce::String (beyond) + " samples clipped")) << beyond << " expected: " << result.output;
    }

    // nothing left under a temporary name, no file named "-"
    for (const auto& entry : folder.get().findChildFiles (juce::File::findFiles, false, ".*"))
        ADD_FAILURE() << "left behind: " << entry.getFileName();

    EXPECT_FALSE (file ("-").exists());
    // Gives write permission back, so that the fixture can remove the folder along with anything
    // inside.
    chmod (file ("locked").getFullPathName().toRawUTF8(), 0755);
}

TEST_F (RenderFiles, DashIsStandardInputAndOutput)
{
    // standard output a file: the header's sizes are fixed at the end
    auto result = test::runShell (test::renderCommand() + " - - --tail 0.1 < in.wav > redirected.wav", folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;
    // Standard output goes to a file here, so the captured text holds only what was sent to
    // standard error.
    EXPECT_TRUE (result.output.contains ("wrote standard output")) << result.output; // the summary goes to stderr

    // standard output a pipe: the header announces the length to come
    result = test::runShell ("cat in.wav | " + test::renderCommand() + " - - --tail 0.1 | cat > piped.wav", folder.get());
    // A pipeline returns the status of its last command, here `cat`. A failing renderer would get
    // past this line and be noticed only when piped.wav is read below.
    ASSERT_EQ (result.exitCode, 0) << result.output;

    result = test::runRender ({ "in.wav", "file.wav", "--tail", "0.1" }, folder.get());
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto reference = readAudio (file ("file.wav"));
    // 24000 input samples and a tail of 0.1 s at the file's 44100 Hz, 4410 samples, make 28410.
    // The input part uses `testRate` because `sineBursts` counts at that rate whatever the header
    // says.
    ASSERT_EQ (reference.samples.getNumSamples(), (int) (0.5 * test::testRate) + (int) std::ceil (0.1 * fileRate));

    for (const auto* name : { "redirected.wav", "piped.wav" })
    {
        SCOPED_TRACE (name);
        const auto streamed = readAudio (file (name));
        // Asserted before the comparison, since memcmp reads as many samples from the streamed
        // buffer as the reference has.
        ASSERT_EQ (streamed.samples.getNumSamples(), reference.samples.getNumSamples());
        // No --bits was given, so the depth follows the 24-bit input.
        EXPECT_EQ (streamed.bitsPerSample, 24);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ (std::memcmp (streamed.samples.getReadPointer (channel), reference.samples.getReadPointer (channel),
                                    sizeof (float) * (size_t) reference.samples.getNumSamples()),
                       0);
    }

    EXPECT_FALSE (file ("-").exists());

    // a closed pipe is a failure, said once
    result = test::runShell (test::renderCommand() + " in.wav - --tail 5 | head -c 100 > /dev/null; exit 0", folder.get());
    // `head` leaves after 100 bytes, while 5 s of tail alone come to about 1.3 MB, far more than a
    // pipe buffers, so the renderer must meet the closed pipe. The closing `exit 0` hides the
    // status, which leaves the text as the thing to check.
    EXPECT_FALSE (result.output.contains ("wrote")) << result.output;
}

TEST_F (RenderFiles, FlacRoundTripsAndEveryReadFormatReads)
{
    // Both runs use the same options, so the container is the only difference between the two
    // files.
    ASSERT_EQ (test::runRender ({ "in.wav", "out.flac", "--tail", "0.2", "--reverb", "40" }, folder.get()).exitCode, 0);
    ASSERT_EQ (test::runRender ({ "in.wav", "out.wav", "--tail", "0.2", "--reverb", "40" }, folder.get()).exitCode, 0);

    const auto flac = readAudio (file ("out.flac"));
    const auto wav = readAudio (file ("out.wav"));
    EXPECT_EQ (file ("out.flac").loadFileAsString().substring (0, 4), "fLaC");
    EXPECT_EQ (flac.bitsPerSample, 24);
    ASSERT_EQ (flac.samples.getNumSamples(), wav.samples.getNumSamples());

    // FLAC is lossless, so at equal depth the decoded samples must agree bit for bit and no
    // tolerance is allowed.
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (flac.samples.getReadPointer (channel), wav.samples.getReadPointer (channel),
                                sizeof (float) * (size_t) wav.samples.getNumSamples()),
                   0);

    // FLAC, AIFF and Ogg Vorbis in
    {
        juce::AiffAudioFormat aiff;
        juce::OggVorbisAudioFormat ogg;
        const auto source = test::sineBursts (1, 0.3);

        for (auto* format : std::initializer_list<juce::AudioFormat*> { &aiff, &ogg })
        {
            // The first extension of each format includes the dot and gives the names in.aiff and
            // in.ogg used further down.
            const auto name = "in" + format->getFileExtensions()[0];
            // The writer takes over the released stream. It is destroyed at the end of each round,
            // which completes the file before the renderer opens it.
            std::unique_ptr<juce::AudioFormatWriter> writer (
                format->createWriterFor (file (name).createOutputStream().release(), 48000.0, 1, 16, {}, 5));
            ASSERT_NE (writer, nullptr) << name;
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (source, 0, source.getNumSamples()));
        }
    }

    for (const auto* name : { "out.flac", "in.aiff", "in.ogg" })
    {
        SCOPED_TRACE (name);
        const auto result = test::runRender ({ name, "again.wav", "--tail", "0" }, folder.get());
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // The shortest input has 14400 samples, 0.3 s at 48 kHz, so the bound leaves room without
        // accepting a file that is nearly empty. again.wav is reused in each round; the exit code
        // asserted just before guards against measuring an older result.
        EXPECT_GT (readAudio (file ("again.wav")).samples.getNumSamples(), 10000);
    }
}

TEST_F (RenderFiles, FlagsPeopleType)
{
    const auto help = test::runRender ({ "-h" }, folder.get());
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("--no-clobber")) << help.output;

    const auto version = test::runRender ({ "--version" }, folder.get());
    EXPECT_EQ (version.exitCode, 0) << version.output;
    // The version macro is joined to the text at compile time, so it has to be a string literal.
    EXPECT_TRUE (version.output.startsWith ("brakvel-render " BRAKVEL_TEST_VERSION)) << version.output;
    EXPECT_TRUE (version.output.contains ("plug-in: Brakvel " BRAKVEL_TEST_VERSION " at ")) << version.output;

    // on a terminal (script(1) gives it one) the progress shows the time taken and an estimate
    test::writeTestWav (file ("longer.wav"), test::sineBursts (2, 30.0), 48000.0, 16);
    // `script` runs the renderer on a pseudo-terminal: -e passes on its exit status, -c takes the
    // command, and -q keeps the tool's own messages out of the output. The 30 s input gives the
    // progress line something to report.
    const auto progress = test::runShell ("script -qec \"" + test::renderCommand() + " longer.wav out.wav --tail 0\" /dev/null", folder.get());
    EXPECT_EQ (progress.exitCode, 0) << progress.output;
    EXPECT_TRUE (progress.output.contains ("rendering longer.wav [")) << progress.output;
    EXPECT_TRUE (progress.output.contains (" left")) << progress.output;
    EXPECT_TRUE (progress.output.contains (juce::String::fromUTF8 ("\xc3\x97 real time)"))) << progress.output;

    // The same terminal with -q given to the renderer: silence must win even where progress would
    // be shown.
    const auto quiet = test::runShell ("script -qec \"" + test::renderCommand() + " -q longer.wav out.wav --tail 0\" /dev/null", folder.get());
    EXPECT_EQ (quiet.exitCode, 0);
    EXPECT_TRUE (quiet.output.trim().isEmpty()) << quiet.output;
}

// The input is read and the output written a block at a time: ten times the
// length costs no more memory (held whole, the longer one would take ~130 MB more).
TEST_F (RenderFiles, MemoryStaysFlatWithTheInputsLength)
{
    // Writes second by second, so the test never holds the long signal itself. The writer is
    // destroyed when the lambda returns, which completes the file before a run reads it. An
    // assertion in here leaves only the lambda.
    auto writeLong = [this] (const juce::String& name, double seconds)
    {
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (file (name).createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto chunk = test::sineBursts (2, 1.0);

        for (int second = 0; second < (int) seconds; ++second)
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples()));
    };

    writeLong ("short.wav", 20.0);
    writeLong ("long.wav", 200.0);

    // The two runs differ only in length, so whatever the plug-in and the program need at a fixed
    // cost drops out of the difference.
    const auto shortRun = test::runRenderMeasured ({ "short.wav", "short-out.wav", "--tail", "0", "--reverb", "30" }, folder.get());
    const auto longRun = test::runRenderMeasured ({ "long.wav", "long-out.wav", "--tail", "0", "--reverb", "30" }, folder.get());
    ASSERT_EQ (shortRun.exitCode, 0);
    ASSERT_EQ (longRun.exitCode, 0);
    // Input and output are both 16-bit stereo and there is no tail, so equal sizes show that the
    // long run wrote its full length. A run that stopped early could otherwise pass for one that
    // needs little memory.
    EXPECT_EQ (file ("long-out.wav").getSize(), file ("long.wav").getSize());

    RecordProperty ("peak_kb_20s", (int) shortRun.peakResidentKilobytes);
    RecordProperty ("peak_kb_200s", (int) longRun.peakResidentKilobytes);
    // The limit is 16 MiB, expressed in KiB. The 180 s by which the inputs differ take about 69 MB
    // as stereo float, so keeping even one whole copy would exceed it.
    EXPECT_LT (longRun.peakResidentKilobytes - shortRun.peakResidentKilobytes, 16 * 1024)
        << "20 s: " << shortRun.peakResidentKilobytes << " KiB, 200 s: " << longRun.peakResidentKilobytes << " KiB";
}

TEST_F (RenderFiles, AnInterruptLeavesTheOldOutputAndNoTemporaryFiles)
{
    {
        // The block ends the writer's life, so long.wav is complete before the shell starts the
        // renderer on it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::WavAudioFormat().createWriterFor (file ("long.wav").createOutputStream().release(), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        const auto chunk = test::sineBursts (2, 1.0);

        // 300 s at 48 kHz in blocks of 32 samples make 450000 blocks, which is meant to keep the
        // renderer busy well past the 1.5 s before the signal.
        for (int second = 0; second < 300; ++second)
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (chunk, 0, chunk.getNumSamples()));
    }

    ASSERT_TRUE (file ("existing.wav").replaceWithText ("old contents"));
    ASSERT_TRUE (file ("spool").createDirectory()); // where standard input is copied to

    // interrupted while it renders (small blocks keep it rendering for seconds), once writing a
    // file and once reading standard input
    const auto result = test::runShell ("true; " + test::renderCommand() + " long.wav existing.wav --tail 0 --block 32 & p=$!; sleep 1.5; kill -INT $p; wait $p; echo \"status $?\"; "
                                            + " TMPDIR=\"$PWD/spool\" " + test::renderCommand() + " - piped.wav --tail 0 --block 32 < long.wav & p=$!; sleep 1.5; kill -TERM $p; wait $p; echo \"status $?\"",
                                        folder.get());
    // The statuses are 128 plus the signal number: 2 for INT and 15 for TERM. They are echoed
    // because the shell's own status would tell of the last command only. A shell without job
    // control starts background jobs with INT ignored, so 130 also shows that the renderer sets up
    // its own handling.
    EXPECT_TRUE (result.output.contains ("status 130")) << result.output;
    EXPECT_TRUE (result.output.contains ("status 143")) << result.output;

    // The old text shows that an unfinished render never reaches the final name.
    EXPECT_EQ (text (file ("existing.wav")), "old contents");
    EXPECT_FALSE (file ("piped.wav").exists());

    // Only names that start with a dot are searched, since the folder rightly holds ordinary
    // files. The spool folder below should be empty, so there any name counts.
    for (const auto& entry : folder.get().findChildFiles (juce::File::findFiles, false, ".*"))
        ADD_FAILURE() << "left behind: " << entry.getFileName();

    for (const auto& entry : file ("spool").findChildFiles (juce::File::findFiles, false, "*"))
        ADD_FAILURE() << "a copy of standard input was left behind: " << entry.getFileName();
}
