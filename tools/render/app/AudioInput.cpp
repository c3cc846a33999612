/*
 * Opens the audio to render and hands it out in blocks, from a source that can be read more than
 * once. A regular file is used where it lies; standard input and other streams are first copied
 * whole to a temporary file by spool and copyStream. From then on both kinds take the same path:
 * the reader opens sourceFile, and the channel count and sample rate are checked before open
 * reports success. Errors travel as strings, empty meaning success, and readNext is for use after
 * a successful open.
 */
#include "AudioInput.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brakvel::render
{
namespace
{
juce::String systemError (int code)
{
    return juce::String::fromUTF8 (std::strerror (code));
}

// Copies everything readable from `descriptor` into `into`, up to `limit` bytes.
juce::String copyStream (int descriptor, const juce::File& into, juce::int64 limit, const juce::String& name)
{
    // Mode 0600 keeps the copied audio private to the user, as the temporary folder may be shared.
    const int out = ::open (into.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

    if (out < 0)
        return "cannot copy " + name + " to " + into.getFullPathName() + ": " + systemError (errno);

    std::vector<char> buffer (1 << 16);
    juce::int64 total = 0;
    juce::String error;

    // Ends at the end of the stream or on the first error. A read interrupted by a signal leaves
    // `error` empty and is tried again.
    while (error.isEmpty())
    {
        const auto got = ::read (descriptor, buffer.data(), buffer.size());

        if (got == 0)
            break;

        if (got < 0)
        {
            if (errno != EINTR)
                error = "cannot read " + name + ": " + systemError (errno);
            continue;
        }

        total += got;

        // Tested before the write, so the copy never grows past `limit`; a stream of exactly
        // `limit` bytes is still accepted.
        if (total > limit)
        {
            error = name + " holds more than " + juce::String (limit >> 30) + " GiB, the most brakvel-render copies to "
                    + into.getParentDirectory().getFullPathName() + " (set TMPDIR elsewhere, or name a file)";
            break;
        }

        // One write may take only part of the buffer, so `bytes` moves on by what was taken: if
        // 40000 of 65536 bytes went out, the next call offers the other 25536. An interrupted
        // write is repeated from the same place.
        for (const char* bytes = buffer.data(); got > 0 && error.isEmpty();)
        {
            const auto written = ::write (out, bytes, (size_t) (buffer.data() + got - bytes));

            if (written < 0 && errno != EINTR)
                error = "cannot copy " + name + " to " + into.getFullPathName() + ": " + systemError (errno);
            else if (written > 0)
                bytes += written;

            if (bytes == buffer.data() + got)
                break;
        }
    }

    // Some file systems report a failed write only on closing. An earlier error is kept, as it is
    // nearer the cause.
    if (::close (out) != 0 && error.isEmpty())
        error = "cannot copy " + name + " to " + into.getFullPathName() + ": " + systemError (errno);

    return error;
}
} // namespace

AudioInput::AudioInput() = default;
AudioInput::~AudioInput() = default;

juce::String AudioInput::spool (int descriptor)
{
    // $TMPDIR if set, as other command-line tools do
    const auto folder = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    // A relative TMPDIR is ignored and the system's temporary folder used instead.
    const auto temporaryFolder = folder.isNotEmpty() && juce::File::isAbsolutePath (folder)
                                     ? juce::File (folder)
                                     : juce::File::getSpecialLocation (juce::File::tempDirectory);
    // The name given here is only a pattern: TemporaryFile picks an unused name beside it and
    // deletes that file when `spooled` is destroyed.
    spooled = std::make_unique<juce::TemporaryFile> (temporaryFolder.getChildFile ("brakvel-render-input.tmp"));
    // Registered before the first byte is copied, so that an interrupt during a long copy can
    // remove the partial file too.
    spooledCleanup = std::make_unique<InterruptCleanup> (spooled->getFile());
    sourceFile = spooled->getFile();
    return copyStream (descriptor, sourceFile, largestStream, displayName);
}

juce::String AudioInput::open (const juce::File& file, bool standardInput)
{
    juce::String error;

    if (standardInput)
    {
        displayName = "standard input";

        // Reading from a terminal would sit waiting for typed input, so it is refused before the
        // copy starts.
        if (isatty (STDIN_FILENO) != 0)
            return "standard input is a terminal: pipe the audio in (- reads standard input)";

        error = spool (STDIN_FILENO);
    }
    else
    {
        displayName = file.getFullPathName();
        struct stat info
        {
        };

        // stat follows symbolic links, so a link is judged by what it points to.
        if (stat (displayName.toRawUTF8(), &info) != 0)
            return "input not found: " + displayName;

        if (S_ISDIR (info.st_mode))
            return "the input is a folder: " + displayName;

        if (access (displayName.toRawUTF8(), R_OK) != 0)
            return "input not readable: " + displayName;

        if (S_ISREG (info.st_mode))
        {
            sourceFile = file;
        }
        else if (S_ISFIFO (info.st_mode) || S_ISCHR (info.st_mode) || S_ISSOCK (info.st_mode))
        {
            // a FIFO or a process substitution: read once, to its end
            const int descriptor = ::open (displayName.toRawUTF8(), O_RDONLY | O_CLOEXEC);

            if (descriptor < 0)
                return "input not readable: " + displayName + ": " + systemError (errno);

            // The error is only kept here, not returned, so that the descriptor is closed on
            // failure as well.
            error = spool (descriptor);
            ::close (descriptor);
        }
        else
        {
            return "the input is not a file, a pipe or standard input: " + displayName;
        }
    }

    if (error.isNotEmpty())
        return error;

    error = reader.open (sourceFile.createInputStream(), displayName);

    if (error.isNotEmpty())
        return error;

    if (channels() < 1 || channels() > 2)
        return "input has " + juce::String (channels()) + " channels; Brakvel takes mono or stereo: " + displayName;

    // Written as a negated range so that a NaN rate, for which both comparisons are false, is
    // refused too.
    if (! (sampleRate() >= 8000.0 && sampleRate() <= 384000.0))
        return "input has a sample rate of " + juce::String (sampleRate()) + " Hz; brakvel-render takes 8 to 384 kHz: " + displayName;

    return {};
}

int AudioInput::readNext (juce::AudioBuffer<float>& block, int length)
{
    const int frames = reader.read (block, length);

    // `block` therefore needs two channels even for mono input. The whole `length` is cleared
    // whatever the read returned, so no samples from an earlier block remain in the second
    // channel.
    if (channels() == 1)
        block.clear (1, 0, length); // the mono layout reads one channel

    return frames;
}
} // namespace brakvel::render
