#pragma once

#include <functional>

namespace brakvel::host
{
// Runs the JUCE message loop on this (the message) thread until `finished`
// returns true; `onTurn` runs between slices (progress display).
void runMessageLoopUntil (const std::function<bool()>& finished,
                          const std::function<void()>& onTurn = {},
                          int sliceMilliseconds = 10);

// Runs the message loop for a while (windows to appear, timers to fire).
void runMessageLoopFor (int milliseconds);
} // namespace brakvel::host
