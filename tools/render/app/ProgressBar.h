#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::render
{
// A one-line progress bar on stderr with the time taken and an estimate of the
// time left, drawn only when stderr is a terminal (and not under --quiet). The
// line fits the terminal's width (80 columns when it cannot tell), so it never
// wraps into new lines.
class ProgressBar
{
public:
    explicit ProgressBar (juce::String label, bool quiet = false);
    ~ProgressBar();

    void update (float fraction);

    // The line drawn for `columns` columns: never wider than columns - 1.
    static juce::String lineFor (const juce::String& label, int percent, const juce::String& timing, int columns);

private:
    void finish();

    juce::String label;
    bool enabled;
    int lastDrawn = -1, lastSecond = -1;
    double started;
    int lineLength = 0;
};
} // namespace brakvel::render
