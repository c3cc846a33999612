#include "EditorFixture.h"
#include "Screenshots.h"

#include <set>

namespace brakvel::test
{
namespace
{
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            colours.insert (image.getPixelAt (x, y).getARGB());

    return (int) colours.size();
}

// The mean difference, per channel on a 0..1 scale, between the picture at
// one times scale and the doubled one with each 2 x 2 square averaged.
float meanDifferenceFromHalved (const juce::Image& normal, const juce::Image& doubled)
{
    double total = 0.0;

    for (int y = 0; y < normal.getHeight(); ++y)
    {
        for (int x = 0; x < normal.getWidth(); ++x)
        {
            float r = 0, g = 0, b = 0;

            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                {
                    const auto c = doubled.getPixelAt (2 * x + dx, 2 * y + dy);
                    r += c.getFloatRed() / 4.0f;
                    g += c.getFloatGreen() / 4.0f;
                    b += c.getFloatBlue() / 4.0f;
                }

            const auto c = normal.getPixelAt (x, y);
            total += std::abs (c.getFloatRed() - r) + std::abs (c.getFloatGreen() - g) + std::abs (c.getFloatBlue() - b);
        }
    }

    return (float) (total / (3.0 * normal.getWidth() * normal.getHeight()));
}
} // namespace

TEST_F (EditorFixture, WritesScreenshotsAtOneAndTwoTimesScale)
{
    // A setting that shows every kind of control away from its extremes.
    setParameter (brakvel::ID::reverb, 65.0f);
    setParameter (brakvel::ID::lofi, 30.0f);
    setParameter (brakvel::ID::space, 1.0f);
    pumpMessages (50);

    const auto directory = screenshotDirectory();
    ASSERT_TRUE (directory.createDirectory());

    const auto normal = snapshot (1.0f);
    const auto doubled = snapshot (2.0f);
    EXPECT_EQ (normal.getBounds(), juce::Rectangle<int> (0, 0, 800, 600));
    EXPECT_EQ (doubled.getBounds(), juce::Rectangle<int> (0, 0, 1600, 1200));

    // a picture of the artwork and the controls, not of an empty window
    EXPECT_GT (distinctColours (normal), 1000);

    // the files hold exactly the pictures taken
    for (const auto& [image, name] : { std::pair (normal, "editor.png"), std::pair (doubled, "editor@2x.png") })
    {
        const auto file = directory.getChildFile (name);
        ASSERT_TRUE (writePng (image, file)) << name;
        EXPECT_TRUE (samePixels (juce::ImageFileFormat::loadFrom (file), image)) << name;
    }

    // the doubled picture is the same editor drawn finer, not laid out anew
    EXPECT_LT (meanDifferenceFromHalved (normal, doubled), 0.01f);
}
} // namespace brakvel::test
