#include "AudioOutput.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brakvel::render
{
namespace
{
juce::String pathOf (const juce::File& file)
{
    return file.getFullPathName();
}

bool writeAll (int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);

    while (size > 0)
    {
        const auto done = ::write (fd, bytes, size);

        if (done < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        bytes += done;
        size -= (size_t) done;
    }

    return true;
}
// A file written unbuffered with every write checked, then flushed to the disk
// and closed, checked too, when the writer that owns it lets it go. The first
// failure is kept, in the system's words, in the string it was given.
class CheckedFileStream : public juce::OutputStream
{
public:
    CheckedFileStream (const juce::File& file, juce::String& failureToKeep)
        : fd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          failure (failureToKeep)
    {
        if (fd < 0)
            note (errno);
    }

    ~CheckedFileStream() override
    {
        if (fd < 0)
            return;

        if (::fsync (fd) != 0 && errno != EINVAL)
            note (errno);

        if (::close (fd) != 0)
            note (errno);
    }

    bool openedOk() const { return fd >= 0; }

    void flush() override {}

    bool setPosition (juce::int64 newPosition) override
    {
        if (lseek (fd, (off_t) newPosition, SEEK_SET) < 0)
        {
            note (errno);
            return false;
        }

        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position; }

    bool write (const void* data, size_t size) override
    {
        if (! writeAll (fd, data, size))
        {
            note (errno);
            return false;
        }

        position += (juce::int64) size;
        return true;
    }

private:
    void note (int code)
    {
        if (failure.isEmpty())
            failure = juce::String::fromUTF8 (std::strerror (code));
    }

    int fd;
    juce::int64 position = 0;
    juce::String& failure;
};

// The framework writes a stereo WAV's format chunk in the plain kind whatever
// its depth, behind a JUNK chunk that leaves room for the extensible kind: the
// extensible chunk goes in that room, the same bytes long, so nothing moves.
juce::String makeFormatExtensible (const juce::File& file, int bits)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);

    if (fd < 0)
        return juce::String::fromUTF8 (std::strerror (errno));

    char header[96] = {};
    const bool asExpected = ::pread (fd, header, sizeof (header), 0) == (ssize_t) sizeof (header) && std::memcmp (header, "RIFF", 4) == 0
                            && std::memcmp (header + 12, "JUNK", 4) == 0 && juce::ByteOrder::littleEndianInt (header + 16) == 52
                            && std::memcmp (header + 72, "fmt ", 4) == 0 && juce::ByteOrder::littleEndianInt (header + 76) == 16;
    juce::String error;

    if (asExpected)
    {
        const auto* plain = header + 80; // tag, channels, rate, bytes per second, block align, bits
        juce::MemoryOutputStream chunks;
        chunks.write ("JUNK", 4);
        chunks.writeInt (28);
        chunks.writeRepeatedByte (0, 28);
        chunks.write ("fmt ", 4);
        chunks.writeInt (40);
        chunks.writeShort ((short) 0xfffe);
        chunks.write (plain + 2, 14);
        chunks.writeShort (22); // the extension's size
        chunks.writeShort ((short) bits); // valid bits
        chunks.writeInt (3); // front left, front right
        chunks.write (plain, 2); // the sub-format GUID: the tag, then the fixed rest
        chunks.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);

        if (::pwrite (fd, chunks.getData(), chunks.getDataSize(), 12) != (ssize_t) chunks.getDataSize() || ::fsync (fd) != 0)
            error = juce::String::fromUTF8 (std::strerror (errno));
    }

    if (::close (fd) != 0 && error.isEmpty())
        error = juce::String::fromUTF8 (std::strerror (errno));

    return error;
}

// The paths the interrupt handler removes: fixed storage, nothing allocated in the handler.
constexpr int cleanupSlots = 8;
std::array<std::array<char, PATH_MAX>, cleanupSlots> cleanupPaths {};
std::array<std::atomic<bool>, cleanupSlots> cleanupUsed {};

// C linkage, as a signal handler has; declared before it is defined, as a function with linkage is
extern "C" void removeAndRaise (int signalNumber);

extern "C" void removeAndRaise (int signalNumber)
{
    for (int i = 0; i < cleanupSlots; ++i)
        if (cleanupUsed[(size_t) i].load())
            unlink (cleanupPaths[(size_t) i].data());

    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}
} // namespace

void removeTemporaryFilesOnInterrupt()
{
    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, removeAndRaise);
}

InterruptCleanup::InterruptCleanup (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();

    for (int i = 0; i < cleanupSlots && path.size() < PATH_MAX; ++i)
    {
        if (cleanupUsed[(size_t) i].load())
            continue;

        std::copy (path.begin(), path.end(), cleanupPaths[(size_t) i].begin());
        cleanupPaths[(size_t) i][path.size()] = '\0';
        cleanupUsed[(size_t) i] = true;
        slot = i;
        return;
    }
}

InterruptCleanup::~InterruptCleanup()
{
    if (slot >= 0)
        cleanupUsed[(size_t) slot] = false;
}

juce::String checkOutputPath (const juce::File& file, const juce::String& kind, bool noClobber, juce::File& target)
{
    const auto path = pathOf (file);
    struct stat info
    {
    };

    if (stat (path.toRawUTF8(), &info) == 0)
    {
        if (S_ISDIR (info.st_mode))
            return "the " + kind + " is a folder: " + path;

        // only the audio can go to standard output
        const auto hint = kind == "output" ? juce::String (" (use - for standard output)") : juce::String();

        if (S_ISFIFO (info.st_mode) || S_ISSOCK (info.st_mode))
            return "the " + kind + " is a pipe, not a regular file" + hint + ": " + path;

        if (S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode))
            return "the " + kind + " is a device, not a regular file" + hint + ": " + path;

        if (! S_ISREG (info.st_mode))
            return "the " + kind + " is not a regular file: " + path;

        if (noClobber)
            return "the " + kind + " exists (--no-clobber): " + path;

        // no write bit counts even for root, who could write it anyway: the owner protected it
        if (access (path.toRawUTF8(), W_OK) != 0 || (info.st_mode & 0222) == 0)
            return "the " + kind + " is write-protected: " + path;

        char resolved[PATH_MAX];

        if (realpath (path.toRawUTF8(), resolved) == nullptr)
            return "cannot resolve the " + kind + " path: " + path;

        target = juce::File (juce::String::fromUTF8 (resolved));
    }
    else
    {
        struct stat link
        {
        };

        if (lstat (path.toRawUTF8(), &link) == 0)
            return "the " + kind + " is a symbolic link to nothing: " + path;

        target = file;
    }

    // the finished file is renamed into place: its folder must exist and take new files
    const auto folder = target.getParentDirectory();

    if (! folder.exists())
        return "the " + kind + "'s folder does not exist: " + pathOf (folder);

    if (! folder.isDirectory())
        return "the " + kind + "'s folder is not a folder: " + pathOf (folder);

    struct stat folderInfo
    {
    };

    if (access (pathOf (folder).toRawUTF8(), W_OK | X_OK) != 0
        || (stat (pathOf (folder).toRawUTF8(), &folderInfo) == 0 && (folderInfo.st_mode & 0222) == 0))
        return "cannot write the " + kind + ": " + pathOf (folder) + " is write-protected";

    return {};
}

PendingFile::PendingFile (const juce::File& targetFile)
    : file (targetFile, juce::TemporaryFile::useHiddenFile)
{
}

juce::String PendingFile::commit()
{
    struct stat info
    {
    };

    // the file it replaces keeps its permissions
    if (stat (pathOf (target()).toRawUTF8(), &info) == 0)
        chmod (pathOf (temporary()).toRawUTF8(), info.st_mode & 07777);

    if (! file.overwriteTargetFileWithTemporary())
        return "cannot move the finished file to " + pathOf (target());

    return {};
}

// WAV on standard output: the header announces the expected length and is
// fixed at the end when standard output can seek (a file), not when it is a pipe.
class AudioOutput::StandardOutputWav
{
public:
    // the length a header announces when it is not known: the largest a RIFF holds, read to the end
    static constexpr juce::int64 unknownLength = 0x7fffffffffffll;

    StandardOutputWav (int bitsPerSample, double sampleRate, juce::int64 expected)
        : bits (bitsPerSample), rate ((juce::uint32) sampleRate), announced (expected)
    {
        start = lseek (STDOUT_FILENO, 0, SEEK_CUR);
    }

    // WAVE_FORMAT_EXTENSIBLE above 16 bits, as the framework's writer does for files
    bool writeHeader (juce::int64 length)
    {
        const juce::uint32 bytesPerFrame = (juce::uint32) (2 * bits / 8);
        const auto dataBytes = (juce::uint32) juce::jmin ((juce::int64) 0xffffffe0, length * bytesPerFrame);
        const bool extensible = bits > 16;
        const int formatBytes = extensible ? 40 : 16;
        juce::MemoryOutputStream header;
        header.write ("RIFF", 4);
        header.writeInt ((int) (dataBytes + 20 + (juce::uint32) formatBytes));
        header.write ("WAVEfmt ", 8);
        header.writeInt (formatBytes);
        header.writeShort ((short) (extensible ? 0xfffe : (bits == 32 ? 3 : 1)));
        header.writeShort (2);
        header.writeInt ((int) rate);
        header.writeInt ((int) (rate * bytesPerFrame));
        header.writeShort ((short) bytesPerFrame);
        header.writeShort ((short) bits);

        if (extensible)
        {
            header.writeShort (22); // the extension's size
            header.writeShort ((short) bits); // valid bits
            header.writeInt (3); // front left, front right
            header.writeShort ((short) (bits == 32 ? 3 : 1)); // the sub-format GUID: the tag, then the fixed rest
            header.write ("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 14);
        }

        header.write ("data", 4);
        header.writeInt ((int) dataBytes);
        return writeAll (STDOUT_FILENO, header.getData(), header.getDataSize());
    }

    // `left`, `right`: float samples (32-bit) or integers in the top bits of 32
    bool write (const void* left, const void* right, int length)
    {
        if (! headerWritten)
        {
            if (! writeHeader (announced))
                return false;
            headerWritten = true;
        }

        const int bytesPerSample = bits / 8;
        bytes.resize ((size_t) (length * 2 * bytesPerSample));
        auto* out = bytes.data();
        const void* channels[2] = { left, right };

        for (int i = 0; i < length; ++i)
        {
            for (const auto* channel : channels)
            {
                juce::uint32 word = 0;
                std::memcpy (&word, static_cast<const char*> (channel) + 4 * i, 4);
                word = bits == 32 ? word : word >> (32 - bits);

                for (int b = 0; b < bytesPerSample; ++b)
                    out[b] = (char) ((word >> (8 * b)) & 0xff); // little-endian, whatever the machine

                out += bytesPerSample;
            }
        }

        frames += length;
        return writeAll (STDOUT_FILENO, bytes.data(), bytes.size());
    }

    juce::String finish (juce::String& note)
    {
        if (! headerWritten && ! writeHeader (0))
            return "cannot write to standard output (closed?)";

        if (frames == announced)
            return {};

        const bool placeholder = announced == unknownLength;

        // a regular file behind standard output: fix the sizes
        if (start >= 0 && lseek (STDOUT_FILENO, start, SEEK_SET) == start && writeHeader (frames)
            && lseek (STDOUT_FILENO, 0, SEEK_END) >= 0)
            return {};

        if (placeholder)
            return {}; // the header said the length was not known: readers read to the end

        note = "the WAV header on standard output announces " + juce::String (announced) + " samples, " + juce::String (frames)
               + " were written (a pipe cannot seek back to fix it)";
        return {};
    }

private:
    int bits;
    juce::uint32 rate;
    juce::int64 announced, frames = 0;
    off_t start = -1;
    bool headerWritten = false;
    std::vector<char> bytes;
};

AudioOutput::AudioOutput() = default;
AudioOutput::~AudioOutput() = default;

juce::String AudioOutput::openFile (const juce::File& target, OutputType kind, int bitsPerSample, double sampleRate, bool dither)
{
    bits = bitsPerSample;

    if (isInteger())
        quantiser = std::make_unique<Quantiser> (bits, dither);

    pending = std::make_unique<PendingFile> (target);
    type = kind;
    auto stream = std::make_unique<CheckedFileStream> (pending->temporary(), streamFailure);

    if (! stream->openedOk())
        return "cannot write next to " + pathOf (target) + ": " + streamFailure;

    std::unique_ptr<juce::AudioFormat> format;

    if (type == OutputType::flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // FLAC's compression level 5, its own default
    writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bits, {}, type == OutputType::flac ? 5 : 0));

    if (writer == nullptr)
        return "cannot write a " + juce::String (bits) + "-bit " + format->getFormatName() + " at " + juce::String (sampleRate) + " Hz";

    stream.release(); // the writer owns it now
    return {};
}

juce::String AudioOutput::openStandardOutput (int bitsPerSample, double sampleRate, std::optional<juce::int64> expectedLength, bool dither)
{
    bits = bitsPerSample;

    if (isInteger())
        quantiser = std::make_unique<Quantiser> (bits, dither);

    standardOutput = std::make_unique<StandardOutputWav> (bits, sampleRate, expectedLength.value_or (StandardOutputWav::unknownLength));
    return {};
}

bool AudioOutput::write (const juce::AudioBuffer<float>& block, int length)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (block.getReadPointer (channel), length);
        const float blockPeak = juce::jmax (-range.getStart(), range.getEnd());
        loudest = juce::jmax (loudest, blockPeak);

        if (blockPeak > 1.0f && isInteger())
            for (int i = 0; i < length; ++i)
                if (std::abs (block.getSample (channel, i)) > 1.0f)
                    ++clipped;
    }

    bool ok = false;

    if (quantiser == nullptr)
    {
        ok = standardOutput != nullptr ? standardOutput->write (block.getReadPointer (0), block.getReadPointer (1), length)
                                       : writer->writeFromAudioSampleBuffer (block, 0, length);
    }
    else
    {
        // interleaved order, so that the dither sequence does not depend on the block size
        for (auto& channel : integers)
            channel.resize ((size_t) length);

        for (int i = 0; i < length; ++i)
            for (int channel = 0; channel < 2; ++channel)
                integers[(size_t) channel][(size_t) i] = quantiser->quantise (block.getSample (channel, i));

        const int* channels[] = { integers[0].data(), integers[1].data(), nullptr };
        ok = standardOutput != nullptr ? standardOutput->write (channels[0], channels[1], length)
                                       : writer->write (channels, length);
    }

    if (! ok && error.isEmpty())
        error = standardOutput != nullptr ? "cannot write to standard output (closed?)"
                                          : "writing " + pathOf (pending->target()) + " failed: "
                                                + (streamFailure.isNotEmpty() ? streamFailure : juce::String ("disk full?"));

    return ok;
}

juce::String AudioOutput::finish (juce::String& note)
{
    if (standardOutput != nullptr)
        return standardOutput->finish (note);

    writer.reset(); // completes the header; the stream is flushed to the disk and closed

    if (streamFailure.isNotEmpty())
        return "writing " + pathOf (pending->target()) + " failed: " + streamFailure + "; nothing was written";

    // deeper samples call for the extensible format chunk
    if (type == OutputType::wav && bits > 16)
        if (const auto failure = makeFormatExtensible (pending->temporary(), bits); failure.isNotEmpty())
            return "writing " + pathOf (pending->target()) + " failed: " + failure + "; nothing was written";

    return {};
}

juce::File AudioOutput::temporary() const
{
    return pending != nullptr ? pending->temporary() : juce::File();
}

juce::String AudioOutput::commit()
{
    return pending != nullptr ? pending->commit() : juce::String();
}
} // namespace brakvel::render
