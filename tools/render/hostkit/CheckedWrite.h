#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::host
{
// Writes `size` bytes to `file` (created or emptied) with every step checked:
// each write, the flush to the disk and the close. A full disk or a file-size
// limit is found here, not later. Empty, or the system's reason ("No space
// left on device").
juce::String writeAllChecked (const juce::File& file, const void* data, size_t size);

// Writes `data` under a temporary name beside `target` with writeAllChecked and
// renames it over `target`, which stays as it was on any failure. `what` names
// the file in the message ("the state", "the plot"). Empty, or the one-line reason.
juce::String writeFileChecked (const juce::File& target, const juce::MemoryBlock& data, const juce::String& what);
} // namespace brakvel::host
