/*
 * Reduces audio to a fixed number of time columns and draws it as waveforms and spectrograms,
 * which it can encode and write as PNG. Blocks must reach PlotSignal::add in signal order, because
 * its running length places each one in time. The two plot functions then lay out titles,
 * waveforms and spectrograms by slicing rectangles, and the drawing helpers map pixels back to
 * columns. Tracks drawn with the same span share a time scale, while spectrogram colours are
 * scaled to each picture's own loudest bin.
 */
#include "Plot.h"

#include "CheckedWrite.h"

#include <juce_dsp/juce_dsp.h>

namespace brakvel::host
{
namespace
{
const juce::Colour background { 0xff15171c };
const juce::Colour panel { 0xff1f232b };
const juce::Colour text { 0xffe6e6e6 };
const juce::Colour left { 0xff5fb8e8 };
const juce::Colour right { 0xffe8a05f };

constexpr int fftOrder = 11;
// 2048 points, the same as PlotSignal::frameLength. The two must agree, since drawSpectrogram
// copies a whole frame into the FFT buffer and windows fftSize samples of it.
constexpr int fftSize = 1 << fftOrder;
constexpr float lowestFrequency = 30.0f;
constexpr float floorDecibels = -90.0f;

// Dark blue through magenta and orange to pale yellow: quiet reads dark.
juce::Colour heat (float level)
{
    const juce::Colour stops[] = { juce::Colour (0xff0b0d1a), juce::Colour (0xff3b1f6b), juce::Colour (0xffa3306e),
                                   juce::Colour (0xffef6a3a), juce::Colour (0xfffbe9a0) };
    // Five stops make four segments, so level 0.6 gives position 2.4: the third stop blended 40%
    // towards the fourth.
    const float position = juce::jlimit (0.0f, 1.0f, level) * 4.0f;
    // Level 1 gives position 4, which would read past the last stop. Capped at 3, the blend
    // fraction becomes 1 and the result is the last stop itself.
    const int index = juce::jmin (3, (int) position);
    return stops[index].interpolatedWith (stops[index + 1], position - (float) index);
}

juce::String timeLabel (double seconds)
{
    // From a minute up the label is minutes and padded seconds, so 90 becomes "1:30". The cast
    // binds before the division, which keeps both parts whole.
    if (seconds >= 60.0)
        return juce::String ((int) seconds / 60) + ":" + juce::String ((int) seconds % 60).paddedLeft ('0', 2);

    return juce::String (seconds, seconds < 1.0 && seconds > 0.0 ? 1 : 0) + " s";
}

// Ticks along the bottom of `area` at a round step, labelled inside it.
void drawTimeTicks (juce::Graphics& g, juce::Rectangle<int> area, juce::int64 span, double sampleRate)
{
    const double seconds = (double) span / sampleRate;
    const double steps[] = { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200 };
    // Starts at the largest step, which stays in use when even that one gives more than eight
    // intervals.
    double step = steps[std::size (steps) - 1];

    // The steps ascend, so the first that fits is the finest with at most eight intervals. For 10
    // seconds, a step of 1 gives ten and is passed over, and 2 gives five.
    for (auto candidate : steps)
        if (seconds / candidate <= 8.0)
        {
            step = candidate;
            break;
        }

    g.setFont (juce::Font (11.0f));

    // Starts one step in and stops short of the end, so neither edge gets a label. A 10 second
    // span is marked at 2, 4, 6 and 8.
    for (double t = step; t < seconds; t += step)
    {
        const int x = area.getX() + (int) std::lround (t / seconds * area.getWidth());
        g.setColour (text.withAlpha (0.35f));
        g.drawVerticalLine (x, (float) area.getBottom() - 5.0f, (float) area.getBottom());
        g.setColour (text.withAlpha (0.7f));
        g.drawText (timeLabel (t), x - 30, area.getBottom() - 18, 60, 12, juce::Justification::centred, false);
    }
}

// Which columns of the gathered signal one pixel of an area `width` wide covers.
juce::Range<int> columnsFor (int x, int width)
{
    // Neighbouring pixels share a boundary, so no column is skipped when the area is narrower than
    // the data. At width 676, pixel 15 covers columns 15 and 16, and pixel 16 starts at 17.
    const int from = x * PlotSignal::columns / width;
    // An area wider than the data would give some pixels an empty range, so each one covers at
    // least one column.
    return { from, juce::jmax (from + 1, (x + 1) * PlotSignal::columns / width) };
}

void drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, const PlotSignal& signal, double sampleRate)
{
    g.setColour (panel);
    g.fillRect (area);
    g.setColour (text.withAlpha (0.2f));
    g.drawHorizontalLine (area.getCentreY(), (float) area.getX(), (float) area.getRight());

    // right channel first, the left drawn over it
    for (int channel = juce::jmin (1, signal.channels - 1); channel >= 0; --channel)
    {
        g.setColour ((channel == 0 ? left : right).withAlpha (0.85f));

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto span = columnsFor (x, area.getWidth());
            // A default range is 0 to 0, and a union with it would stretch the extremes to the
            // zero line. The flag lets the first reached column replace it instead.
            bool any = false;
            juce::Range<float> range;

            for (int column = span.getStart(); column < span.getEnd(); ++column)
            {
                // Unreached columns still hold the default range and must not be drawn as silence.
                if (! signal.reached[(size_t) column])
                    continue;

                const auto& r = signal.extremes[channel][(size_t) column];
                range = any ? range.getUnionWith (r) : r;
                any = true;
            }

            // Leaves the bare panel where the signal has no samples, as after the end of a track
            // shorter than its span.
            if (! any)
                continue;

            const float half = (float) area.getHeight() * 0.5f;
            // Pixel y grows downwards, so the range's maximum gives the top. With a height of 150,
            // a maximum of 0.5 lies 37.5 pixels above the centre, and samples beyond full scale
            // stop at the edge.
            const float top = (float) area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * half;
            const float bottom = (float) area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getStart()) * half;
            // At least one pixel tall, so that silence still shows as a line.
            g.drawVerticalLine (area.getX() + x, top, juce::jmax (top + 1.0f, bottom));
        }
    }

    // legend: which colour is which channel
    g.setFont (juce::Font (11.0f));
    auto legend = juce::Rectangle<int> (area.getX() + 6, area.getY() + 4, 90, 12);
    const std::pair<const char*, juce::Colour> keys[] = { { signal.channels == 1 ? "mono" : "left", left }, { "right", right } };

    for (int i = 0; i < juce::jmin (2, signal.channels); ++i)
    {
        auto key = legend.removeFromLeft (45);
        g.setColour (keys[i].second);
        g.fillRect (key.removeFromLeft (10).reduced (0, 4));
        g.setColour (text.withAlpha (0.75f));
        g.drawText (keys[i].first, key.withTrimmedLeft (3), juce::Justification::centredLeft, false);
    }

    drawTimeTicks (g, area, signal.span, sampleRate);
}

void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, const PlotSignal& signal, double sampleRate)
{
    // room on the right for the colour scale
    auto scale = area.removeFromRight (44);
    // The picture is as wide as what remains beside the scale, so its time axis is shorter than
    // that of a waveform drawn at full width. The ticks below use the same reduced area.
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    // The transform works in place and needs twice the FFT size: samples go in the first half, and
    // the second half is working space.
    std::vector<float> frame (2 * fftSize);
    std::vector<std::vector<float>> spectra ((size_t) area.getWidth());
    // Above zero so that a silent signal does not divide by zero below. Its bins then fall to the
    // floor and draw in the darkest colour.
    float peak = 1.0e-9f;

    // The first pass transforms every pixel column and finds the peak. Colours need that peak, so
    // they wait for the second pass.
    for (int x = 0; x < area.getWidth(); ++x)
    {
        // Takes one frame per pixel rather than merging several. At width 676, pixel 15 shows
        // frame 15 and pixel 16 shows frame 17.
        const auto& source = signal.frames[(size_t) (x * PlotSignal::columns / area.getWidth())];
        // The previous transform left its magnitudes in the buffer, so it is cleared before the
        // next frame is copied in.
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy (source.begin(), source.end(), frame.begin());
        window.multiplyWithWindowingTable (frame.data(), fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        spectra[(size_t) x].assign (frame.begin(), frame.begin() + fftSize / 2);

        for (auto magnitude : spectra[(size_t) x])
            peak = juce::jmax (peak, magnitude);
    }

    const float nyquist = (float) sampleRate * 0.5f;
    // The inverse of the row-to-frequency mapping below, so ticks land on the rows they name. Both
    // need a Nyquist frequency above lowestFrequency. At 48 kHz, 1000 Hz has position 0.52, just
    // above the middle.
    auto yOf = [&] (float frequency)
    {
        const float position = std::log (frequency / lowestFrequency) / std::log (nyquist / lowestFrequency);
        return (1.0f - position) * (float) juce::jmax (1, area.getHeight() - 1);
    };

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // logarithmic frequency axis, low at the bottom
        const float position = 1.0f - (float) y / (float) juce::jmax (1, area.getHeight() - 1);
        const float frequency = lowestFrequency * std::pow (nyquist / lowestFrequency, position);
        // At 48 kHz a bin is about 23.4 Hz wide, so 1000 Hz reads bin 42. The top row is the
        // Nyquist frequency itself, which would give bin 1024, one past the stored half, hence the
        // limit.
        const int bin = juce::jlimit (0, fftSize / 2 - 1, (int) (frequency / nyquist * (float) (fftSize / 2)));

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float decibels = juce::Decibels::gainToDecibels (spectra[(size_t) x][(size_t) bin] / peak, floorDecibels);
            // Decibels lie between the floor and 0 here, so -45 dB maps to 0.5, the middle of the
            // colour range.
            picture.setPixelAt (x, y, heat (1.0f - decibels / floorDecibels));
        }
    }

    g.drawImageAt (picture, area.getX(), area.getY());

    // frequency ticks, labelled inside the picture
    g.setFont (juce::Font (11.0f));

    for (const float frequency : { 100.0f, 1000.0f, 10000.0f })
    {
        // A tick at or above the Nyquist frequency would fall on or beyond the top edge, so 10 kHz
        // is left out at a 16 kHz sample rate.
        if (frequency >= nyquist)
            continue;

        const int y = area.getY() + (int) yOf (frequency);
        g.setColour (text.withAlpha (0.35f));
        g.drawHorizontalLine (y, (float) area.getX(), (float) area.getX() + 6.0f);
        g.setColour (text.withAlpha (0.8f));
        g.drawText (frequency >= 1000.0f ? juce::String ((int) frequency / 1000) + " kHz" : juce::String ((int) frequency) + " Hz",
                    area.getX() + 8, y - 7, 60, 14, juce::Justification::centredLeft, false);
    }

    drawTimeTicks (g, area, signal.span, sampleRate);

    // the colour scale: level against the loudest bin of this picture
    auto bar = scale.reduced (6, 14).removeFromLeft (10);

    for (int y = 0; y < bar.getHeight(); ++y)
    {
        // Goes through the same heat function as the picture, from 1 at the top to 0 at the
        // bottom, so the two cannot drift apart.
        g.setColour (heat (1.0f - (float) y / (float) juce::jmax (1, bar.getHeight() - 1)));
        g.drawHorizontalLine (bar.getY() + y, (float) bar.getX(), (float) bar.getRight());
    }

    g.setColour (text.withAlpha (0.75f));
    g.setFont (juce::Font (10.0f));
    g.drawText ("0 dB", bar.getRight() + 2, bar.getY() - 6, 30, 12, juce::Justification::centredLeft, false);
    g.drawText (juce::String ((int) floorDecibels), bar.getRight() + 2, bar.getBottom() - 6, 30, 12, juce::Justification::centredLeft, false);
}

// The duration counts all samples passed to add, while the peak comes from those inside the span.
// Silence reads as -120 dBFS.
juce::String describe (const PlotSignal& signal, double sampleRate)
{
    return juce::String ((double) signal.length / sampleRate, 2) + " s, peak "
           + juce::String (juce::Decibels::gainToDecibels (signal.peak, -120.0f), 1) + " dBFS";
}

void drawTitle (juce::Graphics& g, juce::Rectangle<int> area, const PlotTrack& track, double sampleRate)
{
    g.setColour (text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (track.title, area, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (13.0f));
    g.setColour (text.withAlpha (0.6f));
    g.drawText (describe (*track.signal, sampleRate), area, juce::Justification::centredRight, true);
}
} // namespace

// The span is at least 1 because add divides by it, and the channel count is held to the two that
// extremes has room for. All storage is allocated here and does not grow with the signal.
PlotSignal::PlotSignal (juce::int64 spanToShow, int numChannels)
    : span (juce::jmax ((juce::int64) 1, spanToShow)), channels (juce::jlimit (1, 2, numChannels))
{
    for (auto& list : extremes)
        list.assign ((size_t) columns, {});

    reached.assign ((size_t) columns, false);
    frames.assign ((size_t) columns, std::vector<float> ((size_t) frameLength, 0.0f));
}

// Updates the extremes first, then the frames, both from the position where this block starts.
// `count` must not exceed the samples the block holds.
void PlotSignal::add (const juce::AudioBuffer<float>& block, int count)
{
    const juce::int64 start = length;
    const int blockChannels = juce::jmin (channels, block.getNumChannels());

    for (int i = 0; i < count && start + i < span; ++i)
    {
        // Stays below `columns` because the loop ends at the span. With a span of 48000, sample
        // 100 falls in column 1. A span shorter than `columns` leaves gaps that are never reached.
        const auto column = (size_t) ((start + i) * columns / span);

        for (int channel = 0; channel < blockChannels; ++channel)
        {
            const float sample = block.getSample (channel, i);
            auto& range = extremes[channel][column];
            range = reached[column] ? range.getUnionWith (sample) : juce::Range<float> (sample, sample);
            peak = juce::jmax (peak, std::abs (sample));
        }

        // Set after the channel loop, so that the second channel also starts from its own first
        // sample instead of joining the default 0 to 0 range.
        reached[column] = true;
    }

    // the frames this block overlaps (each centred on its column's first sample)
    while (firstOpenFrame < columns && centreOf (firstOpenFrame) + frameLength / 2 <= start)
        ++firstOpenFrame;

    // Centres rise with the column, so the loop can stop at the first frame starting after the
    // block. Frames overlap: with a span of 48000 they start about 67 samples apart, and one
    // sample lands in some thirty of them.
    for (int column = firstOpenFrame; column < columns && centreOf (column) - frameLength / 2 < start + count; ++column)
    {
        const auto frameStart = centreOf (column) - frameLength / 2;
        // The part of the frame this block covers. With a span of 48000, column 1 is centred on 66
        // and its frame runs from -958 to 1090, so a block of 512 starting at 1000 fills it from
        // 1000 to 1090. Positions before the signal stay zero.
        const auto from = juce::jmax (start, frameStart), to = juce::jmin (start + count, frameStart + frameLength);
        auto& frame = frames[(size_t) column];

        // Adds each channel's share to the zeroed frame, giving a mono mean. Samples past the span
        // still count here, as the last frames reach beyond it.
        for (auto position = from; position < to; ++position)
            for (int channel = 0; channel < blockChannels; ++channel)
                frame[(size_t) (position - frameStart)] += block.getSample (channel, (int) (position - start)) / (float) blockChannels;
    }

    length += count;
}

PlotSignal PlotSignal::fromBuffer (const juce::AudioBuffer<float>& samples, juce::int64 spanToShow)
{
    PlotSignal signal (spanToShow, samples.getNumChannels());
    signal.add (samples, samples.getNumSamples());
    return signal;
}

// Both tracks must point to a live signal for the length of the call.
juce::Image plotInputOutput (const PlotTrack& input, const PlotTrack& output, double sampleRate)
{
    constexpr int columnWidth = 720, margin = 16, titleHeight = 26, waveHeight = 150, spectrumHeight = 260;
    juce::Image image (juce::Image::RGB, margin * 3 + columnWidth * 2, margin * 3 + titleHeight + waveHeight + spectrumHeight, true);
    juce::Graphics g (image);
    g.fillAll (background);
    int x = margin;

    for (const auto* track : { &input, &output })
    {
        juce::Rectangle<int> column (x, margin, columnWidth, image.getHeight() - 2 * margin);
        drawTitle (g, column.removeFromTop (titleHeight), *track, sampleRate);
        drawWaveform (g, column.removeFromTop (waveHeight), *track->signal, sampleRate);
        // The gap is half a margin, which leaves the spectrogram 268 pixels of the column,
        // slightly more than spectrumHeight.
        column.removeFromTop (margin / 2);
        drawSpectrogram (g, column, *track->signal, sampleRate);
        x += columnWidth + margin;
    }

    return image;
}

juce::Image plotStack (const std::vector<PlotTrack>& tracks, double sampleRate)
{
    constexpr int width = 1400, margin = 16, titleHeight = 26, rowHeight = 170;
    const int rowPitch = titleHeight + rowHeight + margin;
    // An empty list still gives an image one row tall, showing just the background.
    juce::Image image (juce::Image::RGB, width, margin + rowPitch * juce::jmax (1, (int) tracks.size()), true);
    juce::Graphics g (image);
    g.fillAll (background);

    int y = margin;

    for (const auto& track : tracks)
    {
        juce::Rectangle<int> row (margin, y, width - 2 * margin, titleHeight + rowHeight);
        drawTitle (g, row.removeFromTop (titleHeight), track, sampleRate);
        // Half the row less half a margin: of 1368 pixels the waveform takes 676, the gap 16, and
        // the spectrogram the remaining 676.
        drawWaveform (g, row.removeFromLeft (row.getWidth() / 2 - margin / 2), *track.signal, sampleRate);
        row.removeFromLeft (margin);
        drawSpectrogram (g, row, *track.signal, sampleRate);
        y += rowPitch;
    }

    return image;
}

bool encodePng (const juce::Image& image, juce::MemoryBlock& png)
{
    // Replaces what the block held rather than appending. The stream trims the block to the
    // written size when it is destroyed, so `png` is final once the function returns.
    juce::MemoryOutputStream encoded (png, false);
    return juce::PNGImageFormat().writeImageToStream (image, encoded);
}

juce::String writePng (const juce::Image& image, const juce::File& file)
{
    juce::MemoryBlock png;

    // Encoding comes first, so a failure here leaves the disk untouched.
    if (! encodePng (image, png))
        return "cannot encode the plot";

    if (! file.getParentDirectory().createDirectory())
        return "cannot write the plot to " + file.getFullPathName() + ": cannot create its folder";

    return writeFileChecked (file, png, "the plot");
}

} // namespace brakvel::host
