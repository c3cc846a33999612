/*
 * Draws a spectrogram with a decay line over it. The channels are averaged to mono in playing
 * order, then each column transforms one window of samples and stores its levels and its total
 * energy. Colouring waits for a second pass because levels are shown relative to the loudest one,
 * known only when every column is done. The decay line has its own reference, the loudest column's
 * energy.
 */
#include "ResponsePicture.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace brakvel
{
namespace
{
// 1024 samples per window; at 48 kHz one bin is 46.875 Hz wide.
constexpr int fftOrder = 10;
constexpr int fftSize = 1 << fftOrder;
// The range of both the colours and the decay line, so they span the same 80 dB.
constexpr float floorDecibels = -80.0f;

// Black, the editor's deep and bright teal, then near white, by energy (0..1).
juce::Colour colourFor (float energy)
{
    static const juce::Colour stops[] = { juce::Colour (0xff031211), juce::Colour (0xff12615f), juce::Colour (0xff5fd3c8),
                                          juce::Colour (0xfff4f8f8) };
    const float position = juce::jlimit (0.0f, 1.0f, energy) * 3.0f;
    // Stops at 2 so that index + 1 stays inside the four stops. An energy of 1 gives position 3,
    // index 2 and fraction 1, the last colour; 0.5 gives 1.5, halfway between the two teals.
    const int index = juce::jmin (2, (int) position);
    return stops[index].interpolatedWith (stops[index + 1], position - (float) index);
}
} // namespace

juce::Image drawResponsePicture (const ImportedResponse& response, int size)
{
    juce::Image picture (juce::Image::RGB, size, size, true, juce::SoftwareImageType());

    if (response.audio == nullptr || response.audio->getNumSamples() == 0)
        return picture;

    // both sides together, the way round it plays
    const auto& audio = *response.audio;
    const int length = audio.getNumSamples();
    std::vector<float> mono ((size_t) length);

    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            mono[(size_t) i] += audio.getSample (channel, i) / (float) audio.getNumChannels();

    if (response.reversed)
        std::reverse (mono.begin(), mono.end());

    // Each column is two pixels wide, so a size of 320 needs 160 transforms.
    const int columns = size / 2;
    const int rows = size;
    const double nyquist = response.sampleRate / 2.0;
    // The scale ends at half the file's rate when that is below 20 kHz: a file at 8000 Hz is drawn
    // up to 4000 Hz.
    const double lowest = 40.0, highest = juce::jmin (20000.0, nyquist);
    juce::dsp::FFT fft (fftOrder);
    juce::dsp::WindowingFunction<float> window (fftSize, juce::dsp::WindowingFunction<float>::hann);
    // The frequency-only transform works in place and needs twice the FFT size.
    std::vector<float> frame ((size_t) fftSize * 2);
    std::vector<std::vector<float>> decibels ((size_t) columns, std::vector<float> ((size_t) rows));
    std::vector<float> columnEnergy ((size_t) columns);
    float loudest = -1000.0f;

    // Dividing by columns - 1 puts the first column on the first sample and the last on the final
    // one. With 160 columns and 48000 samples, column 80 is centred on sample 24150.
    for (int column = 0; column < columns; ++column)
    {
        // a window centred on the column's moment
        const int centre = (int) ((double) column / (columns - 1) * (length - 1));
        // The transform left its output here, and samples beyond either end of the response must
        // count as silence.
        std::fill (frame.begin(), frame.end(), 0.0f);
        double energy = 0.0;

        for (int k = 0; k < fftSize; ++k)
        {
            const int at = centre - fftSize / 2 + k;
            if (at >= 0 && at < length)
            {
                frame[(size_t) k] = mono[(size_t) at];
                energy += (double) mono[(size_t) at] * mono[(size_t) at];
            }
        }

        // Measured before the Hann window, so the taper does not lower it. The small constant
        // keeps the logarithm finite: a silent window gives -200 dB.
        columnEnergy[(size_t) column] = (float) (10.0 * std::log10 (energy / fftSize + 1.0e-20));
        window.multiplyWithWindowingTable (frame.data(), fftSize);
        fft.performFrequencyOnlyForwardTransform (frame.data());

        for (int row = 0; row < rows; ++row)
        {
            // row 0 at the top: the highest frequency
            const double frequency = lowest * std::pow (highest / lowest, (double) (rows - 1 - row) / (rows - 1));
            // At 48 kHz, 40 Hz falls at 0.85 and takes bin 1, and 20 kHz takes bin 427. The limits
            // keep out bin 0, the constant offset, and the bin at half the rate.
            const int bin = juce::jlimit (1, fftSize / 2 - 1, (int) std::lround (frequency / response.sampleRate * fftSize));
            const float level = juce::Decibels::gainToDecibels (frame[(size_t) bin] + 1.0e-12f);
            decibels[(size_t) column][(size_t) row] = level;
            loudest = juce::jmax (loudest, level);
        }
    }

    {
        // The scope releases the pixel data before Graphics draws on the same image.
        const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);

        for (int column = 0; column < columns; ++column)
            for (int row = 0; row < rows; ++row)
            {
                const float relative = decibels[(size_t) column][(size_t) row] - loudest;
                // The loudest level maps to 1 and 80 dB below it to 0; a level 20 dB down gives
                // 0.75. Anything lower is clamped by colourFor.
                const auto colour = colourFor (1.0f - relative / floorDecibels);

                for (int x = column * 2; x < juce::jmin (size, column * 2 + 2); ++x)
                    pixels.setPixelColour (x, row, colour);
            }
    }

    // the decay: the energy over time, 80 dB from top to bottom
    juce::Graphics g (picture);
    const float loudestEnergy = *std::max_element (columnEnergy.begin(), columnEnergy.end());
    juce::Path decay;

    for (int column = 0; column < columns; ++column)
    {
        const float relative = juce::jmax (floorDecibels, columnEnergy[(size_t) column] - loudestEnergy);
        // x is the middle of the two-pixel column. At size 320 the loudest column sits at y =
        // 25.6, -40 dB at 160 and the floor at 294.4, which leaves a margin above and below.
        const juce::Point<float> point ((float) column * 2.0f + 1.0f, (float) size * 0.08f + relative / floorDecibels * (float) size * 0.84f);

        if (column == 0)
            decay.startNewSubPath (point);
        else
            decay.lineTo (point);
    }

    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.strokePath (decay, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return picture;
}
} // namespace brakvel
