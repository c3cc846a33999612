#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::render
{
// A one-line progress bar on stderr with the time taken and an estimate of the
// time left, drawn only when stderr is a terminal (and not under --quiet).
class ProgressBar
{
public:
    explicit ProgressBar (juce::String label, bool quiet = false);
    ~ProgressBar();

    void update (float fraction);

private:
    void finish();

    juce::String label;
    bool enabled;
    int lastDrawn = -1, lastSecond = -1;
    double started;
    size_t lineLength = 0;
};
} // namespace brakvel::render
