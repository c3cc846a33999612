#include "ProgressBar.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace brakvel::render
{
namespace
{
constexpr int barWidth = 32;

juce::String minutesAndSeconds (double seconds)
{
    const int whole = (int) std::lround (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

ProgressBar::ProgressBar (juce::String labelToShow, bool quiet)
    : label (std::move (labelToShow)),
      enabled (! quiet && isatty (STDERR_FILENO) != 0),
      started (juce::Time::getMillisecondCounterHiRes())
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
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    if (percent == lastDrawn && (int) elapsed == lastSecond)
        return;

    lastDrawn = percent;
    lastSecond = (int) elapsed;
    const int filled = percent * barWidth / 100;

    // the estimate assumes the rest goes as fast as what is done
    auto timing = minutesAndSeconds (elapsed);
    if (fraction > 0.02f && fraction < 1.0f)
        timing << ", about " << minutesAndSeconds (elapsed * (1.0 - fraction) / fraction) << " left";

    const auto line = label + " [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", barWidth - filled)
                      + "] " + juce::String (percent).paddedLeft (' ', 3) + "%  " + timing;
    const auto padding = juce::String::repeatedString (" ", juce::jmax (0, (int) lineLength - line.length()));
    lineLength = juce::jmax (lineLength, (size_t) line.length());
    std::fprintf (stderr, "\r%s%s", line.toRawUTF8(), padding.toRawUTF8());
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (enabled && lastDrawn >= 0)
    {
        // clear the line so the summary starts clean
        std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", (int) lineLength).toRawUTF8());
        std::fflush (stderr);
    }
}
} // namespace brakvel::render
