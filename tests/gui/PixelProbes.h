#pragma once

#include <juce_graphics/juce_graphics.h>

// Pixel probes that tolerate anti-aliasing: a drawn point is judged by the
// brightest pixel around it.
namespace brakvel::test
{
// Opaque-white weight of a pixel: 1 for opaque white, 0 for transparent or black.
inline float whiteness (const juce::Image& image, int x, int y)
{
    if (! image.getBounds().contains (x, y))
        return 0.0f;

    const auto c = image.getPixelAt (x, y);
    return c.getFloatAlpha() * juce::jmin (c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue());
}

// The whitest pixel within `reach` pixels of a point given in image coordinates.
inline float whitenessNear (const juce::Image& image, juce::Point<float> p, int reach = 1)
{
    const auto cx = (int) std::floor (p.x);
    const auto cy = (int) std::floor (p.y);
    auto best = 0.0f;

    for (int y = cy - reach; y <= cy + reach; ++y)
        for (int x = cx - reach; x <= cx + reach; ++x)
            best = juce::jmax (best, whiteness (image, x, y));

    return best;
}

inline bool isOpaqueBlack (juce::Colour c)
{
    return c.getAlpha() == 255 && c.getRed() < 8 && c.getGreen() < 8 && c.getBlue() < 8;
}

inline bool isOpaqueWhite (juce::Colour c)
{
    return c.getAlpha() == 255 && c.getRed() > 247 && c.getGreen() > 247 && c.getBlue() > 247;
}

// Mean colour of an area of an image, channels 0..1.
struct MeanColour
{
    float r = 0, g = 0, b = 0;
};

inline MeanColour meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    MeanColour mean;
    area = area.getIntersection (image.getBounds());
    const auto count = (float) area.getWidth() * (float) area.getHeight();

    if (count <= 0.0f)
        return mean;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            mean.r += c.getFloatRed();
            mean.g += c.getFloatGreen();
            mean.b += c.getFloatBlue();
        }

    mean.r /= count;
    mean.g /= count;
    mean.b /= count;
    return mean;
}

inline float largestDifference (MeanColour a, MeanColour b)
{
    return juce::jmax (std::abs (a.r - b.r), std::abs (a.g - b.g), std::abs (a.b - b.b));
}

// How far a rendered area strays from a source picture stretched onto it: the
// worst difference of block means, blocks of `block` rendered pixels.
inline float worstBlockDifference (const juce::Image& rendered,
                                   juce::Rectangle<int> renderedArea,
                                   const juce::Image& source,
                                   juce::Rectangle<float> renderedFrame,
                                   int block)
{
    const auto scaleX = (float) source.getWidth() / renderedFrame.getWidth();
    const auto scaleY = (float) source.getHeight() / renderedFrame.getHeight();
    auto worst = 0.0f;

    for (int y = renderedArea.getY(); y + block <= renderedArea.getBottom(); y += block)
        for (int x = renderedArea.getX(); x + block <= renderedArea.getRight(); x += block)
        {
            const auto sourceArea = juce::Rectangle<float> (((float) x - renderedFrame.getX()) * scaleX,
                                                            ((float) y - renderedFrame.getY()) * scaleY,
                                                            (float) block * scaleX,
                                                            (float) block * scaleY)
                                        .toNearestInt();
            worst = juce::jmax (worst,
                                largestDifference (meanColour (rendered, { x, y, block, block }),
                                                   meanColour (source, sourceArea)));
        }

    return worst;
}
} // namespace brakvel::test
