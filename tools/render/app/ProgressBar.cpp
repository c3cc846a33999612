#include "ProgressBar.h"

#include <cstdio>
#include <unistd.h>

namespace brakvel::render
{
namespace
{
constexpr int barWidth = 32;
}

ProgressBar::ProgressBar (juce::String labelToShow)
    : label (std::move (labelToShow)), enabled (isatty (STDERR_FILENO) != 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update (float fraction)
{
    if (! enabled)
        return;

    const int percent = juce::jlimit (0, 100, (int) (fraction * 100.0f));

    if (percent == lastDrawn)
        return;

    lastDrawn = percent;
    const int filled = percent * barWidth / 100;
    std::fprintf (stderr, "\r%s [%s%s] %3d%%", label.toRawUTF8(),
                  juce::String::repeatedString ("#", filled).toRawUTF8(),
                  juce::String::repeatedString (".", barWidth - filled).toRawUTF8(), percent);
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (enabled && lastDrawn >= 0)
    {
        // clear the line so the summary starts clean
        std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", label.length() + barWidth + 8).toRawUTF8());
        std::fflush (stderr);
    }
}
} // namespace brakvel::render
