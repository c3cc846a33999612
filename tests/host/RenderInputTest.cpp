// brakvel-render's input length comes from the data, never from a header
// alone: lying and damaged files of every container it reads, each with the
// output length, the message and the exit status it must give.

#include "AudioFiles.h"
#include "responses/AudioReader.h"
#include "HostFixture.h"
#include "StateReading.h"

#include <sys/stat.h>

using namespace brakvel;

namespace
{
// The fixtures and the expected lengths in the tests share these constants. At 3000 frames of 4
// bytes, an honest file holds 12000 bytes of audio.
constexpr int rate = 44100;
constexpr int frames = 3000; // the audio every fixture really holds
constexpr int frameBytes = 4; // 16-bit stereo

// 16-bit stereo audio that is nowhere silent, as raw little-endian bytes
juce::MemoryBlock pcm16 (int count, bool bigEndian = false)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < count; ++i)
    {
        // The sum stays between -5000 and 11000, so the cast to short cannot overflow.
        const auto value = (short) (8000.0 * std::sin (0.05 * i) + 3000.0);

        for (int channel = 0; channel < 2; ++channel)
            bigEndian ? out.writeShortBigEndian (value) : out.writeShort (value);
    }

    return out.getMemoryBlock();
}

// Writes only a chunk's eight-byte header. The size is taken as given and never compared with what
// the caller writes next, which is how the fixtures lie.
void chunk (juce::MemoryOutputStream& out, const char* id, juce::uint32 size, bool bigEndian = false)
{
    // Exactly four characters go out without a terminator, so an id must be at least four long;
    // "fmt " needs its trailing space.
    out.write (id, 4);
    // The cast to int keeps the bit pattern, so 0xffffffff still reaches the file as four 0xff
    // bytes.
    bigEndian ? out.writeIntBigEndian ((int) size) : out.writeInt ((int) size);
}

// The defaults describe an honest file. A test changes only the fields it wants to lie about, so
// what the header declares and what the file holds vary independently.
struct WavShape
{
    const char* riff = "RIFF";
    // 64 bits wide because an RF64 size may pass 4 GiB. For plain RIFF it is narrowed to 32 bits
    // when the data header is written.
    juce::int64 declaredBytes = frames * frameBytes; // the data chunk's size (or ds64's for RF64)
    juce::uint32 junkBefore = 0; // a chunk before the data claiming this many bytes (0: none)
    bool junkBeforeHolds = true; // false: it claims more than the file holds
    juce::uint32 listAfterClaims = 0; // a chunk after the data claiming this many bytes (0: none)
    int audioFrames = frames; // what is really there
};

// Builds the file front to back: container header, ds64 for RF64, format, optional junk, data,
// optional LIST. The audio written depends on audioFrames alone, never on declaredBytes.
juce::MemoryBlock wav (const WavShape& shape)
{
    const bool rf64 = std::strcmp (shape.riff, "RF64") == 0;
    juce::MemoryOutputStream out;
    // The outer size is 0 even in the honest fixture, which must still read without a warning.
    // RF64 puts 0xffffffff here and keeps its real sizes in ds64.
    chunk (out, shape.riff, rf64 ? 0xffffffffu : 0u);
    out.write ("WAVE", 4);

    if (rf64)
    {
        // The 28 bytes are three 64-bit fields (RIFF size, data size, sample count) and a 32-bit
        // table length of 0, meaning no further entries.
        chunk (out, "ds64", 28);
        out.writeInt64 (0);
        out.writeInt64 (shape.declaredBytes);
        // The sample count follows the declared size, so both ds64 fields tell the same lie: 4000
        // declared bytes give 1000 samples.
        out.writeInt64 (shape.declaredBytes / frameBytes);
        out.writeInt (0);
    }

    // A plain PCM format chunk is 16 bytes: format tag 1, two channels, sample rate, bytes per
    // second (44100 * 4 = 176400), bytes per frame and bits per sample.
    chunk (out, "fmt ", 16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (rate);
    out.writeInt (rate * frameBytes);
    out.writeShort (frameBytes);
    out.writeShort (16);

    if (shape.junkBefore > 0)
    {
        // No pad byte is written, so keep junkBefore even when the bytes are present: RIFF chunks
        // start on even offsets, and an odd size would misplace the data chunk.
        chunk (out, "JUNK", shape.junkBefore);

        // When this is skipped, the data chunk follows the JUNK header directly, and a reader that
        // believes the claimed size jumps past it.
        if (shape.junkBeforeHolds)
            out.writeRepeatedByte (0, shape.junkBefore);
    }

    chunk (out, "data", rf64 ? 0xffffffffu : (juce::uint32) shape.declaredBytes);
    out << pcm16 (shape.audioFrames);

    if (shape.listAfterClaims > 0)
    {
        // Only the four bytes of "INFO" follow, so a claim above 4 runs past the end of the file.
        chunk (out, "LIST", shape.listAfterClaims);
        out.write ("INFO", 4);
    }

    return out.getMemoryBlock();
}

// AIFF: COMM states `commonFrames`, SSND holds `audioFrames` and declares `ssndBytes` of audio
juce::MemoryBlock aiff (juce::uint32 commonFrames, juce::int64 ssndBytes, int audioFrames)
{
    // The header takes 54 bytes before the first sample: 12 for FORM, 26 for COMM, 16 for SSND
    // with its two leading fields. The cut-short case counts on this, so a change here must be
    // carried over there.
    juce::MemoryOutputStream out;
    chunk (out, "FORM", 0, true);
    out.write ("AIFF", 4);
    chunk (out, "COMM", 18, true);
    out.writeShortBigEndian (2);
    out.writeIntBigEndian ((int) commonFrames);
    out.writeShortBigEndian (16);
    const juce::uint8 rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    out.write (rate44100, 10);
    // The chunk size also covers the two 32-bit fields, offset and block size, written next: 12000
    // bytes of audio are declared as 12008.
    chunk (out, "SSND", (juce::uint32) (ssndBytes + 8), true);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    out << pcm16 (audioFrames, true);
    return out.getMemoryBlock();
}

juce::MemoryBlock flacOf (const juce::File& folder, int count)
{
    // The samples run from about -0.15 to 0.35, so the 16-bit conversion never clips.
    juce::AudioBuffer<float> audio (2, count);

    for (int i = 0; i < count; ++i)
        for (int channel = 0; channel < 2; ++channel)
            audio.setSample (channel, i, 0.25f * std::sin (0.05f * (float) i) + 0.1f);

    const auto file = folder.getChildFile ("source.flac");
    {
        // The writer takes over the released stream. The inner scope destroys it before the file
        // is read back, because closing the encoder flushes the last frame and completes the
        // header.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            juce::FlacAudioFormat().createWriterFor (file.createOutputStream().release(), rate, 2, 16, {}, 5));
        EXPECT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (audio, 0, count);
    }

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    // Leaves the scratch folder as it was, and lets a second call start from a new file, since
    // JUCE opens an existing one for appending.
    file.deleteFile();
    return bytes;
}

// STREAMINFO's 36-bit total of samples, right after "fLaC" and the block header
void setFlacTotal (juce::MemoryBlock& flac, juce::uint64 total)
{
    // The offset 8 skips "fLaC" and the four-byte block header. The block needs at least 26 bytes,
    // as the last one written is at index 25.
    auto* bytes = static_cast<juce::uint8*> (flac.getData());
    // The total's top four bits share this byte with part of the sample size, so the high nibble
    // must be kept or the file would change its bit depth.
    bytes[8 + 13] = (juce::uint8) ((bytes[8 + 13] & 0xf0) | ((total >> 32) & 0x0f));

    // The low 32 bits go in big-endian order: 5000 becomes 00 00 13 88.
    for (int i = 0; i < 4; ++i)
        bytes[8 + 14 + i] = (juce::uint8) (total >> (24 - 8 * i));
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& whole, size_t count)
{
    // A count beyond the end gives a full copy instead of reading past the block.
    return juce::MemoryBlock (whole.getData(), juce::jmin (count, whole.getSize()));
}

// Measures a file with JUCE's own readers, not with the AudioReader under test. A file they cannot
// open gives -1.
int samplesIn (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    return reader != nullptr ? (int) reader->lengthInSamples : -1;
}

// One row of the table below. The message is searched for as a substring, so a row may quote only
// the part that matters.
struct InputCase
{
    const char* description;
    juce::MemoryBlock bytes;
    const char* extension;
    int exitCode;
    int outputLength; // with --tail 0; -1: no output
    const char* message; // "" when the run should warn about nothing
};
} // namespace

TEST (RenderInput, LengthComesFromTheDataWhateverTheHeaderSays)
{
    test::ScratchFolder folder;
    const auto flac = flacOf (folder.get(), 20000);
    auto flacOverstated = flac, flacUnderstated = flac;
    // This is three hours of audio, 476280000 samples, the number the warning must repeat.
    setFlacTotal (flacOverstated, 3ull * 3600 * rate);
    setFlacTotal (flacUnderstated, 5000);

    const auto placeholder = [] (juce::int64 declared)
    {
        WavShape shape;
        shape.declaredBytes = declared;
        return wav (shape);
    };

    // Each shape departs from the honest default in a single respect, apart from the RF64 marker
    // and the flag that leaves the junk bytes out.
    WavShape understated, junkBefore, impossibleBefore, impossibleAfter, rf64Over, rf64Under;
    understated.declaredBytes = 1000 * frameBytes;
    junkBefore.junkBefore = 1000;
    impossibleBefore.junkBefore = 0x7ffffff0;
    impossibleBefore.junkBeforeHolds = false;
    impossibleAfter.listAfterClaims = 0x40000000;
    rf64Over.riff = rf64Under.riff = "RF64";
    // The cast comes before the shift, which would overflow in 32 bits. The result, 21474836480
    // bytes, makes the 5368709120 samples expected in the message.
    rf64Over.declaredBytes = (juce::int64) 5 << 32; // past 4 GiB, as a 64-bit size may be
    rf64Under.declaredBytes = 1000 * frameBytes;

    // A wrong length with audio present costs only a warning: exit 0 and the real length. Damage
    // before any audio gives exit 1 and no output. The WAV cut at 30 bytes keeps 12 bytes of
    // container, 8 of chunk header and 10 of the 16 format bytes. The cut AIFF keeps its 54 header
    // bytes and 1000 frames.
    const InputCase cases[] = {
        { "an honest WAV", wav ({}), "wav", 0, frames, "" },
        { "a chunk before the data", wav (junkBefore), "wav", 0, frames, "" },
        { "WAV data size too large: truncated", placeholder (10000 * frameBytes), "wav", 0, frames,
          "warning: the input is truncated: its header promises 10000 samples, the data holds 3000" },
        { "WAV data size 0xFFFFFFFF", placeholder (0xffffffff), "wav", 0, frames, "gives no real length (a stream's placeholder): read 3000 samples" },
        { "WAV data size 0 with audio after it", placeholder (0), "wav", 0, frames, "gives no real length" },
        { "WAV data size too small, audio after it", wav (understated), "wav", 0, frames, "states 1000 samples, the data holds 3000" },
        { "WAV chunk before the data past the end of the file", wav (impossibleBefore), "wav", 1, -1,
          "the input is damaged: its 'JUNK' chunk claims 2147483632 bytes, more than the file holds, before any audio" },
        { "WAV chunk after the data past the end of the file", wav (impossibleAfter), "wav", 0, frames, "its 'LIST' chunk after the audio claims 1073741824 bytes" },
        { "WAV cut inside its header", firstBytes (wav ({}), 30), "wav", 1, -1, "the input is damaged: its format chunk is cut short" },
        { "RF64 size too large", wav (rf64Over), "wav", 0, frames, "the input is truncated: its header promises 5368709120 samples" },
        { "RF64 size too small", wav (rf64Under), "wav", 0, frames, "states 1000 samples, the data holds 3000" },
        { "AIFF COMM frames too many", aiff (10000, frames * frameBytes, frames), "aiff", 0, frames, "the input is truncated: its header promises 10000 samples" },
        { "AIFF COMM frames too few", aiff (1000, frames * frameBytes, frames), "aiff", 0, frames, "states 1000 samples, the data holds 3000" },
        { "AIFF cut short", firstBytes (aiff (frames, frames * frameBytes, frames), 54 + 1000 * frameBytes), "aiff", 0, 1000,
          "the input is truncated: its header promises 3000 samples, the data holds 1000" },
        { "FLAC total too large", flacOverstated, "flac", 0, 20000, "the input is truncated: its header promises 476280000 samples, the data holds 20000" },
        { "FLAC total too small", flacUnderstated, "flac", 0, 20000, "states 5000 samples, the data holds 20000" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto input = folder.file (juce::String ("in.") + c.extension);
        const auto output = folder.file ("out.wav");
        // The cases share one output name, so a file left by the previous case would hide a run
        // that wrote nothing.
        output.deleteFile();
        ASSERT_TRUE (input.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // With no tail the output is as long as the audio read, so its length can be compared
        // directly.
        const auto result = test::runRender ({ input.getFileName(), "out.wav", "--tail", "0", "-q" }, folder.get());
        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;

        if (juce::String (c.message).isEmpty())
        {
            EXPECT_TRUE (result.output.trim().isEmpty()) << result.output;
        }
        else
        {
            EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        }

        // One problem may be reported once only, not again by a later stage.
        EXPECT_LE (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
        EXPECT_EQ (output.existsAsFile() ? samplesIn (output) : -1, c.outputLength) << result.output;
    }
}

TEST (RenderInput, AFlacCutShortRendersWhatItsFramesHold)
{
    test::ScratchFolder folder;
    const auto whole = flacOf (folder.get(), 48000);
    // The signal is uniform, so half the bytes hold roughly half the frames. The exact number
    // depends on the encoder, which is why the message check stops before it.
    const auto half = firstBytes (whole, whole.getSize() / 2);
    ASSERT_TRUE (folder.file ("half.flac").replaceWithData (half.getData(), half.getSize()));

    auto result = test::runRender ({ "half.flac", "out.wav", "--tail", "0", "-q" }, folder.get());
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("the input is truncated: its header promises 48000 samples, the data holds ")) << result.output;

    // whole frames of the encoder's block size, about half of them, and not one sample more
    const int length = samplesIn (folder.file ("out.wav"));
    // A frame cut in the middle must be dropped whole; a partly decoded or padded one would leave
    // a remainder here.
    EXPECT_EQ (length % 4096, 0) << length;
    // The two bounds run from 15808 to 28096, so together with the check above they admit 16384,
    // 20480 or 24576 samples.
    EXPECT_GT (length, 48000 / 2 - 2 * 4096);
    EXPECT_LT (length, 48000 / 2 + 4096);

    // --strict fails and writes nothing
    result = test::runRender ({ "half.flac", "strict.wav", "--tail", "0", "--strict" }, folder.get());
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("--strict: the input is truncated")) << result.output;
    EXPECT_FALSE (folder.file ("strict.wav").exists());
}

TEST (RenderInput, StreamsAreReadToTheirEndWhateverTheirHeaderSays)
{
    test::ScratchFolder folder;

    // a WAV as a tool writes it into a pipe it cannot seek back on: a placeholder length
    WavShape streamed;
    streamed.declaredBytes = 0x7ffff000;
    const auto bytes = wav (streamed);
    ASSERT_TRUE (folder.file ("streamed.wav").replaceWithData (bytes.getData(), bytes.getSize()));

    // Input arrives by redirected standard input, by process substitution and by a named pipe. In
    // the last, the renderer runs in the background while cat feeds it, and waiting on $! makes
    // the shell return the renderer's exit status, not cat's.
    for (const auto* command : { " - piped.wav --tail 0 -q < streamed.wav",
                                 " <(cat streamed.wav) substituted.wav --tail 0 -q",
                                 " fifo substituted.wav --tail 0 -q & cat streamed.wav > fifo; wait \\$!" })
    {
        SCOPED_TRACE (command);
        // mkfifo fails on a name that exists, so the pipe from the previous round has to go first.
        folder.file ("fifo").deleteFile();
        ASSERT_EQ (mkfifo (folder.file ("fifo").getFullPathName().toRawUTF8(), 0644), 0);
        // Both possible outputs are removed, because the choice below takes piped.wav whenever it
        // exists and would otherwise measure the first round's file again.
        folder.file ("piped.wav").deleteFile();
        folder.file ("substituted.wav").deleteFile();

        // Process substitution needs bash, so it is named explicitly. The command sits in double
        // quotes, and the escaped dollar keeps the outer shell from expanding $! too early.
        const auto result = test::runShell ("exec bash -c \"" + test::renderCommand() + juce::String (command) + "\"", folder.get());
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains ("gives no real length (a stream's placeholder): read 3000 samples")) << result.output;

        const auto written = folder.file ("piped.wav").existsAsFile() ? folder.file ("piped.wav") : folder.file ("substituted.wav");
        EXPECT_EQ (samplesIn (written), frames);
    }

    // the strict run fails before it renders a single block
    const auto strict = test::runShell (test::renderCommand() + " - strict.wav --strict < streamed.wav", folder.get());
    EXPECT_EQ (strict.exitCode, 1) << strict.output;
    EXPECT_FALSE (folder.file ("strict.wav").exists());
}

// The reader fuzzer's seeds and everything it ever found, through the same
// readers in every Release run: the seeds read as what they are, and nothing
// comes out longer than its bytes hold.
TEST (RenderInput, FuzzSeedsAndFindingsReadCleanly)
{
    const juce::File fuzz (BRAKVEL_FUZZ_DIR);
    // Counted so that a wrong path or an empty corpus fails the test at the end instead of passing
    // with nothing read.
    int audioSeeds = 0, stateSeeds = 0;

    for (const auto* folder : { "render-corpus", "render-regressions" })
    {
        for (const auto& file : fuzz.getChildFile (folder).findChildFiles (juce::File::findFiles, false, "*"))
        {
            if (file.getFileName().startsWith ("."))
                continue;

            SCOPED_TRACE (file.getFileName());
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            // Only the corpus files must be readable. The regressions may be refused with an
            // error, but still have to pass through both readers.
            const bool seed = juce::String (folder) == "render-corpus";

            AudioReader reader;
            // The stream refers to the bytes without copying them, so the block must outlive the
            // reader; it is declared first and so destroyed last.
            const auto error = reader.open (std::make_unique<juce::MemoryInputStream> (bytes, false), file.getFileName());
            const bool isState = file.hasFileExtension ("state");

            if (seed && ! isState)
            {
                EXPECT_EQ (error, juce::String());
                ++audioSeeds;
            }

            if (error.isEmpty())
            {
                juce::AudioBuffer<float> block (2, 4096);

                // A read shorter than the block marks the end, so the loop drains the input and
                // leaves the total in delivered().
                while (reader.read (block, 4096) == 4096)
                {
                }

                // Compressed audio may rightly decode to more bytes than the file has, so the
                // bound holds only for the other formats.
                if (! reader.formatName().contains ("FLAC"))
                {
                    EXPECT_LE (reader.delivered() * reader.channels() * (reader.bitsPerSample() / 8), (juce::int64) bytes.getSize());
                }

                if (seed)
                {
                    EXPECT_GT (reader.delivered(), 0);
                }
            }

            // Audio files go through the state reader too. What it makes of them is not checked,
            // only that it returns.
            const auto state = host::readState (bytes.getData(), bytes.getSize(), file.getFileName());

            if (seed && isState)
            {
                // Joining the two texts checks both at once: a state seed must give neither an
                // error nor a note of damage.
                EXPECT_EQ (state.error + state.damage, juce::String());
                EXPECT_TRUE (state.values.containsKey ("reverb"));
                ++stateSeeds;
            }
        }
    }

    EXPECT_GT (audioSeeds, 0);
    EXPECT_GT (stateSeeds, 0);
}
