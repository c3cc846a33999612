#include "Plot.h"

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
constexpr int fftSize = 1 << fftOrder;
constexpr float lowestFrequency = 30.0f;
constexpr float floorDecibels = -90.0f;

// Dark blue through magenta and orange to pale yellow: quiet reads dark.
juce::Colour heat (float level)
{
    const juce::Colour stops[] = { juce::Colour (0xff0b0d1a), juce::Colour (0xff3b1f6b), juce::Colour (0xffa3306e),
                                   juce::Colour (0xffef6a3a), juce::Colour (0xfffbe9a0) };
    const float position = juce::jlimit (0.0f, 1.0f, level) * 4.0f;
    const int index = juce::jmin (3, (int) position);
    return stops[index].interpolatedWith (stops[index + 1], position - (float) index);
}

// `span`: the number of samples the width stands for (tracks share a time axis)
void drawWaveform (juce::Graphics& g, juce::Rectangle<int> area, const juce::AudioBuffer<float>& samples, int span)
{
    g.setColour (panel);
    g.fillRect (area);
    g.setColour (text.withAlpha (0.2f));
    g.drawHorizontalLine (area.getCentreY(), (float) area.getX(), (float) area.getRight());

    const int length = samples.getNumSamples();

    if (length == 0)
        return;

    // right channel first, the left drawn over it
    for (int channel = juce::jmin (1, samples.getNumChannels() - 1); channel >= 0; --channel)
    {
        g.setColour ((channel == 0 ? left : right).withAlpha (0.85f));
        const auto* data = samples.getReadPointer (channel);

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const int from = (int) ((juce::int64) x * span / area.getWidth());
            const int to = juce::jmax (from + 1, (int) ((juce::int64) (x + 1) * span / area.getWidth()));

            if (from >= length)
                break;

            const auto range = juce::FloatVectorOperations::findMinAndMax (data + from, juce::jmin (to, length) - from);
            const float half = (float) area.getHeight() * 0.5f;
            const float top = (float) area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getEnd()) * half;
            const float bottom = (float) area.getCentreY() - juce::jlimit (-1.0f, 1.0f, range.getStart()) * half;
            g.drawVerticalLine (area.getX() + x, top, juce::jmax (top + 1.0f, bottom));
        }
    }
}

void drawSpectrogram (juce::Graphics& g, juce::Rectangle<int> area, const juce::AudioBuffer<float>& samples, int span, double sampleRate)
{
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    const int length = samples.getNumSamples();
    const int channels = juce::jmin (2, samples.getNumChannels());

    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame (2 * fftSize);
    std::vector<std::vector<float>> columns ((size_t) area.getWidth());
    float peak = 1.0e-9f;

    for (int x = 0; x < area.getWidth(); ++x)
    {
        const int centre = (int) ((juce::int64) x * span / juce::jmax (1, area.getWidth()));
        std::fill (frame.begin(), frame.end(), 0.0f);

        for (int i = 0; i < fftSize; ++i)
        {
            const int index = centre - fftSize / 2 + i;

            if (index >= 0 && index < length)
                for (int channel = 0; channel < channels; ++channel)
                    frame[(size_t) i] += samples.getSample (channel, index) / (float) channels;
        }

        window.multiplyWithWindowingTable (frame.data(), fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data(), true);
        columns[(size_t) x].assign (frame.begin(), frame.begin() + fftSize / 2);

        for (auto magnitude : columns[(size_t) x])
            peak = juce::jmax (peak, magnitude);
    }

    const float nyquist = (float) sampleRate * 0.5f;

    for (int y = 0; y < area.getHeight(); ++y)
    {
        // logarithmic frequency axis, low at the bottom
        const float position = 1.0f - (float) y / (float) juce::jmax (1, area.getHeight() - 1);
        const float frequency = lowestFrequency * std::pow (nyquist / lowestFrequency, position);
        const int bin = juce::jlimit (0, fftSize / 2 - 1, (int) (frequency / nyquist * (float) (fftSize / 2)));

        for (int x = 0; x < area.getWidth(); ++x)
        {
            const float decibels = juce::Decibels::gainToDecibels (columns[(size_t) x][(size_t) bin] / peak, floorDecibels);
            picture.setPixelAt (x, y, heat (1.0f - decibels / floorDecibels));
        }
    }

    g.drawImageAt (picture, area.getX(), area.getY());
}

juce::String describe (const juce::AudioBuffer<float>& samples, double sampleRate)
{
    const float peak = samples.getMagnitude (0, samples.getNumSamples());
    return juce::String ((double) samples.getNumSamples() / sampleRate, 2) + " s, peak "
           + juce::String (juce::Decibels::gainToDecibels (peak, -120.0f), 1) + " dBFS";
}

void drawTitle (juce::Graphics& g, juce::Rectangle<int> area, const PlotTrack& track, double sampleRate)
{
    g.setColour (text);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (track.title, area, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (13.0f));
    g.setColour (text.withAlpha (0.6f));
    g.drawText (describe (*track.samples, sampleRate), area, juce::Justification::centredRight, true);
}
} // namespace

juce::Image plotInputOutput (const PlotTrack& input, const PlotTrack& output, double sampleRate)
{
    constexpr int columnWidth = 720, margin = 16, titleHeight = 26, waveHeight = 150, spectrumHeight = 260;
    juce::Image image (juce::Image::RGB, margin * 3 + columnWidth * 2, margin * 3 + titleHeight + waveHeight + spectrumHeight, true);
    juce::Graphics g (image);
    g.fillAll (background);
    const int span = juce::jmax (1, input.samples->getNumSamples(), output.samples->getNumSamples());

    int x = margin;

    for (const auto* track : { &input, &output })
    {
        juce::Rectangle<int> column (x, margin, columnWidth, image.getHeight() - 2 * margin);
        drawTitle (g, column.removeFromTop (titleHeight), *track, sampleRate);
        drawWaveform (g, column.removeFromTop (waveHeight), *track->samples, span);
        column.removeFromTop (margin / 2);
        drawSpectrogram (g, column, *track->samples, span, sampleRate);
        x += columnWidth + margin;
    }

    return image;
}

juce::Image plotStack (const std::vector<PlotTrack>& tracks, double sampleRate)
{
    constexpr int width = 1400, margin = 16, titleHeight = 26, rowHeight = 170;
    const int rowPitch = titleHeight + rowHeight + margin;
    juce::Image image (juce::Image::RGB, width, margin + rowPitch * juce::jmax (1, (int) tracks.size()), true);
    juce::Graphics g (image);
    g.fillAll (background);

    int span = 1;
    for (const auto& track : tracks)
        span = juce::jmax (span, track.samples->getNumSamples());

    int y = margin;

    for (const auto& track : tracks)
    {
        juce::Rectangle<int> row (margin, y, width - 2 * margin, titleHeight + rowHeight);
        drawTitle (g, row.removeFromTop (titleHeight), track, sampleRate);
        drawWaveform (g, row.removeFromLeft (row.getWidth() / 2 - margin / 2), *track.samples, span);
        row.removeFromLeft (margin);
        drawSpectrogram (g, row, *track.samples, span, sampleRate);
        y += rowPitch;
    }

    return image;
}

juce::String writePng (const juce::Image& image, const juce::File& file)
{
    juce::PNGImageFormat png;
    juce::MemoryOutputStream encoded;

    if (! png.writeImageToStream (image, encoded))
        return "cannot encode the plot";

    juce::TemporaryFile temporary (file);

    if (! file.getParentDirectory().createDirectory()
        || ! temporary.getFile().replaceWithData (encoded.getData(), encoded.getDataSize())
        || ! temporary.overwriteTargetFileWithTemporary())
        return "cannot write the plot to " + file.getFullPathName();

    return {};
}
} // namespace brakvel::host
