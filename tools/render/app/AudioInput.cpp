#include "AudioInput.h"

#include <sys/stat.h>
#include <unistd.h>

namespace brakvel::render
{
// Passes reads through, counting the bytes asked for that the file did not have.
class AudioInput::CountingStream : public juce::InputStream
{
public:
    explicit CountingStream (std::unique_ptr<juce::InputStream> source) : inner (std::move (source)) {}

    juce::int64 getTotalLength() override { return inner->getTotalLength(); }
    bool isExhausted() override { return inner->isExhausted(); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return inner->setPosition (newPosition); }

    int read (void* destination, int size) override
    {
        const int got = inner->read (destination, size);

        if (got < size)
            shortBytes += size - juce::jmax (0, got);

        return got;
    }

    std::unique_ptr<juce::InputStream> inner;
    juce::int64 shortBytes = 0;
};

namespace
{
bool copyStandardInput (const juce::File& into)
{
    juce::FileOutputStream out (into);

    if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
        return false;

    std::vector<char> buffer (1 << 16);

    for (;;)
    {
        const auto got = ::read (STDIN_FILENO, buffer.data(), buffer.size());

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        if (! out.write (buffer.data(), (size_t) got))
            return false;
    }

    out.flush();
    return out.getStatus().wasOk();
}

juce::String wavTagName (int tag, int bits)
{
    switch (tag)
    {
        case 1: return juce::String (bits) + "-bit PCM";
        case 2: return "Microsoft ADPCM";
        case 3: return juce::String (bits) + "-bit float";
        case 6: return "A-law";
        case 7: return juce::String::fromUTF8 ("\xc2\xb5-law");
        case 0x11: return "IMA ADPCM";
        case 0x31: return "GSM 6.10";
        case 0x50: return "MPEG audio";
        case 0x55: return "MP3";
        default: return "format tag 0x" + juce::String::toHexString (tag);
    }
}
} // namespace

juce::String unsupportedWavEncoding (const juce::File& file)
{
    juce::FileInputStream in (file);

    if (! in.openedOk())
        return {};

    char riff[4], wave[4];
    in.read (riff, 4);
    in.readInt();
    in.read (wave, 4);

    if ((std::memcmp (riff, "RIFF", 4) != 0 && std::memcmp (riff, "RF64", 4) != 0) || std::memcmp (wave, "WAVE", 4) != 0)
        return {};

    while (! in.isExhausted())
    {
        char id[4];

        if (in.read (id, 4) != 4)
            return {};

        const auto size = (juce::uint32) in.readInt();
        const auto next = in.getPosition() + size + (size & 1);

        if (std::memcmp (id, "fmt ", 4) == 0)
        {
            int tag = (juce::uint16) in.readShort();
            in.skipNextBytes (12);
            const int bits = in.readShort();

            if (tag == 0xfffe && size >= 40)
            {
                in.skipNextBytes (8);
                tag = (juce::uint16) in.readShort(); // the sub-format GUID starts with the tag
            }

            const bool readable = (tag == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) || (tag == 3 && bits == 32);
            return readable ? juce::String() : wavTagName (tag, bits);
        }

        if (! in.setPosition (next))
            return {};
    }

    return {};
}

AudioInput::AudioInput()
{
    formats.registerBasicFormats(); // WAV, AIFF, FLAC, Ogg Vorbis
}

AudioInput::~AudioInput() = default;

juce::String AudioInput::open (const juce::File& file, bool standardInput)
{
    if (standardInput)
    {
        displayName = "standard input";

        if (isatty (STDIN_FILENO) != 0)
            return "standard input is a terminal: pipe the audio in (- reads standard input)";

        // $TMPDIR if set, as other command-line tools do
        const auto folder = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
        const auto temporaryFolder = folder.isNotEmpty() && juce::File::isAbsolutePath (folder)
                                         ? juce::File (folder)
                                         : juce::File::getSpecialLocation (juce::File::tempDirectory);
        spooled = std::make_unique<juce::TemporaryFile> (temporaryFolder.getChildFile ("brakvel-render-stdin.wav"));
        spooledCleanup = std::make_unique<InterruptCleanup> (spooled->getFile());

        if (! copyStandardInput (spooled->getFile()))
            return "cannot read standard input";

        sourceFile = spooled->getFile();
    }
    else
    {
        displayName = file.getFullPathName();
        struct stat info
        {
        };

        if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return "input not found: " + displayName;

        if (S_ISDIR (info.st_mode))
            return "the input is a folder: " + displayName;

        if (! S_ISREG (info.st_mode))
            return "the input is not a regular file (use - for standard input): " + displayName;

        if (access (file.getFullPathName().toRawUTF8(), R_OK) != 0)
            return "input not readable: " + displayName;

        sourceFile = file;
    }

    auto stream = std::make_unique<CountingStream> (sourceFile.createInputStream());

    if (stream->inner == nullptr)
        return "input not readable: " + displayName;

    counting = stream.get();

    for (auto* format : formats)
    {
        stream->setPosition (0);

        if (auto* created = format->createReaderFor (stream.get(), false))
        {
            reader.reset (created);
            stream.release(); // the reader owns it now
            break;
        }
    }

    if (reader == nullptr)
    {
        counting = nullptr;
        const auto encoding = unsupportedWavEncoding (sourceFile);

        if (encoding.isNotEmpty())
            return "input is a WAV file in " + encoding + ", which brakvel-render cannot read (PCM 8-32 bit or 32-bit float): "
                   + displayName;

        return "input is not a readable audio file (WAV, AIFF, FLAC or Ogg Vorbis): " + displayName;
    }

    // the framework takes some encodings it then cannot decode: name them
    const auto encoding = unsupportedWavEncoding (sourceFile);

    if (encoding.isNotEmpty())
        return "input is a WAV file in " + encoding + ", which brakvel-render cannot read (PCM 8-32 bit or 32-bit float): " + displayName;

    if (reader->numChannels < 1 || reader->numChannels > 2)
        return "input has " + juce::String (reader->numChannels) + " channels; Brakvel takes mono or stereo: " + displayName;

    if (reader->sampleRate < 8000.0 || reader->sampleRate > 384000.0)
        return "input has a sample rate of " + juce::String (reader->sampleRate) + " Hz; brakvel-render takes 8 to 384 kHz: " + displayName;

    counting->shortBytes = 0;
    return {};
}

bool AudioInput::readNext (juce::AudioBuffer<float>& block, int length)
{
    const bool ok = reader->read (&block, 0, length, position, true, true);
    position += length;

    if (channels() == 1)
        block.clear (1, 0, length); // the framework copies mono into both; the mono layout reads one
    return ok;
}

juce::int64 AudioInput::missingSamples() const
{
    // PCM readers ask for exactly the frames they decode; compressed ones read ahead
    // and meet the end of the file as a matter of course
    const bool pcm = formatName().startsWith ("WAV") || formatName().startsWith ("AIFF");

    if (counting == nullptr || counting->shortBytes == 0 || ! pcm)
        return 0;

    const int bytesPerFrame = juce::jmax (1, channels() * bitsPerSample() / 8);
    return (counting->shortBytes + bytesPerFrame - 1) / bytesPerFrame;
}
} // namespace brakvel::render
