#pragma once

#include <juce_core/juce_core.h>

namespace brakvel::render
{
// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class ProgressBar
{
public:
    explicit ProgressBar (juce::String label);
    ~ProgressBar();

    void update (float fraction);

private:
    void finish();

    juce::String label;
    bool enabled;
    int lastDrawn = -1;
};
} // namespace brakvel::render
