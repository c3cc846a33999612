/*
 * Writes bytes with POSIX calls and returns the first failure as text. writeFileChecked has
 * writeAllChecked fill a hidden temporary file and moves it over the target only once open, write,
 * fsync and close have all succeeded.
 */
#include "CheckedWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brakvel::host
{
juce::String writeAllChecked (const juce::File& file, const void* data, size_t size)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    if (fd < 0)
        return juce::String::fromUTF8 (std::strerror (errno));

    const auto* bytes = static_cast<const char*> (data);
    int failure = 0;

    // write may take fewer bytes than asked, so the pointer and the size advance by what it took.
    // A call interrupted by a signal (EINTR) changes neither and is tried again.
    while (size > 0 && failure == 0)
    {
        const auto done = ::write (fd, bytes, size);

        if (done < 0 && errno != EINTR)
            failure = errno;
        else if (done > 0)
        {
            bytes += done;
            size -= (size_t) done;
        }
    }

    // a network or full file system may only say so when the data reaches the disk
    if (failure == 0 && ::fsync (fd) != 0 && errno != EINVAL)
        failure = errno;

    // The descriptor is closed after a failure too, but an earlier error is the one reported.
    if (::close (fd) != 0 && failure == 0)
        failure = errno;

    return failure == 0 ? juce::String() : juce::String::fromUTF8 (std::strerror (failure));
}

juce::String writeFileChecked (const juce::File& target, const juce::MemoryBlock& data, const juce::String& what)
{
    // The destructor deletes the temporary file, so an early return leaves none behind.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto error = writeAllChecked (temporary.getFile(), data.getData(), data.getSize());

    if (error.isNotEmpty())
        return "cannot write " + what + " to " + target.getFullPathName() + ": " + error;

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move " + what + " into place at " + target.getFullPathName();

    return {};
}
} // namespace brakvel::host
