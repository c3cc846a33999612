#include "ProgressBar.h"

#include <cmath>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

namespace brakvel::render
{
namespace
{
constexpr int widestBar = 32, narrowestBar = 10;

juce::String minutesAndSeconds (double seconds)
{
    const int whole = (int) std::lround (seconds);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

// The terminal's width now (it may have been resized), or 80 when it cannot tell.
int terminalColumns()
{
    winsize size {};

    if (ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;

    const auto columns = juce::SystemStats::getEnvironmentVariable ("COLUMNS", {}).getIntValue();
    return columns > 0 ? columns : 80;
}

// Keeps the end of a label (the file's name) and marks what was cut.
juce::String shortened (const juce::String& text, int columns)
{
    if (text.length() <= columns)
        return text;

    if (columns <= 1)
        return {};

    return juce::String::fromUTF8 ("\xe2\x80\xa6") + text.getLastCharacters (columns - 1);
}
} // namespace

juce::String ProgressBar::lineFor (const juce::String& label, int percent, const juce::String& timing, int columns)
{
    // one column short of the width: a line that fills it wraps on some terminals
    const int room = juce::jmax (1, columns - 1);
    const auto tail = "] " + juce::String (percent).paddedLeft (' ', 3) + "%  " + timing;
    const int fixed = 2 + tail.length(); // " [" and the rest
    const int available = room - fixed; // for the label and the bar

    if (available < narrowestBar + 8)
    {
        // no room for a bar: the percentage and the time, then as much of the label as fits
        const auto bare = juce::String (percent) + "%  " + timing;
        return bare.length() >= room ? bare.substring (0, room) : shortened (label, room - bare.length() - 1) + " " + bare;
    }

    // the bar takes what the label (up to 24 columns of it) leaves, within its limits
    const int bar = juce::jlimit (narrowestBar, widestBar, available - juce::jmin (label.length(), 24));
    const int filled = percent * bar / 100;
    const auto barText = " [" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", bar - filled) + tail;
    return shortened (label, room - barText.length()) + barText;
}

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

    // the estimate assumes the rest goes as fast as what is done
    auto timing = minutesAndSeconds (elapsed);
    if (fraction > 0.02f && fraction < 1.0f)
        timing << ", about " << minutesAndSeconds (elapsed * (1.0 - fraction) / fraction) << " left";

    const int columns = terminalColumns();
    const auto line = lineFor (label, percent, timing, columns);

    // blanks over what is left of a longer line before, within the width
    const int previous = juce::jmin (lineLength, columns - 1);
    const auto padding = juce::String::repeatedString (" ", juce::jmax (0, previous - line.length()));
    lineLength = line.length();
    std::fprintf (stderr, "\r%s%s", line.toRawUTF8(), padding.toRawUTF8());
    std::fflush (stderr);
}

void ProgressBar::finish()
{
    if (enabled && lastDrawn >= 0)
    {
        // clear the line so the summary starts clean
        const int columns = juce::jmin (lineLength, terminalColumns() - 1);
        std::fprintf (stderr, "\r%s\r", juce::String::repeatedString (" ", juce::jmax (0, columns)).toRawUTF8());
        std::fflush (stderr);
    }
}
} // namespace brakvel::render
