/*
 * Takes a screenshot by running `xwd` into a temporary file, decodes that dump into an RGB image,
 * and judges whether a region of it looks like a drawn window. The census feeds the verdict: pixel
 * counts become shares of the area, and each share must exceed a minimum. Failure travels as an
 * invalid image, whose bounds are empty, so its census totals 0 and the verdict is a failure, not
 * a crash.
 */
#include "XwdCapture.h"

namespace brakvel::test
{
namespace
{
// Covers each header read below: the highest index used is 19, and 25 words make 100 bytes.
constexpr int headerWords = 25;
constexpr juce::uint32 zPixmap = 2;
constexpr int colourEntryBytes = 12;

juce::uint32 bigEndianWord (const juce::uint8* data, int index)
{
    return juce::ByteOrder::bigEndianInt (data + 4 * index);
}

// The shift that brings a colour mask's lowest bit to bit 0, and its width.
std::pair<int, int> maskShape (juce::uint32 mask)
{
    int shift = 0, width = 0;
    // The zero test ends the loop for an empty mask, which yields { 0, 0 }. A mask of 0x00ff00
    // gives shift 8 and width 8.
    while (mask != 0 && (mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    while ((mask & 1u) != 0)
    {
        mask >>= 1;
        ++width;
    }
    return { shift, width };
}

// Scales a field of another width to 8 bits by shifting, without filling the low bits: a full
// 5-bit 31 becomes 248, a full 10-bit 1023 becomes 255. A zero-width field gives 0.
juce::uint8 channel (juce::uint32 pixel, std::pair<int, int> shape)
{
    const auto value = (pixel >> shape.first) & ((1u << shape.second) - 1u);
    return (juce::uint8) (shape.second >= 8 ? value >> (shape.second - 8) : value << (8 - shape.second));
}
} // namespace

juce::Image decodeXwd (const juce::MemoryBlock& dump)
{
    const auto* data = static_cast<const juce::uint8*> (dump.getData());

    if (dump.getSize() < headerWords * 4)
        return {};

    const auto headerSize = bigEndianWord (data, 0);
    const auto format = bigEndianWord (data, 2);
    const auto width = (int) bigEndianWord (data, 4);
    const auto height = (int) bigEndianWord (data, 5);
    const auto byteOrder = bigEndianWord (data, 7); // 0: least significant byte first
    const auto bitsPerPixel = bigEndianWord (data, 11);
    const auto bytesPerLine = bigEndianWord (data, 12);
    const auto red = maskShape (bigEndianWord (data, 14));
    const auto green = maskShape (bigEndianWord (data, 15));
    const auto blue = maskShape (bigEndianWord (data, 16));
    const auto colourCount = bigEndianWord (data, 19);

    // The header states its own size, so anything between the fixed words and the colour table is
    // skipped too. The cast keeps the table's size from wrapping in 32 bits.
    const size_t pixelsStart = headerSize + (size_t) colourCount * colourEntryBytes;

    if (format != zPixmap || (bitsPerPixel != 32 && bitsPerPixel != 24) || width <= 0 || height <= 0
        || pixelsStart + (size_t) bytesPerLine * (size_t) height > dump.getSize())
        return {};

    juce::Image image (juce::Image::RGB, width, height, false);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const int bytesPerPixel = (int) bitsPerPixel / 8;

    for (int y = 0; y < height; ++y)
    {
        // Rows advance by bytesPerLine because they may be padded: five 24-bit pixels take 15
        // bytes but can sit in a 16-byte row.
        const auto* row = data + pixelsStart + (size_t) y * bytesPerLine;

        for (int x = 0; x < width; ++x)
        {
            const auto* p = row + x * bytesPerPixel;
            juce::uint32 pixel = 0;

            // Puts the least significant byte at bit 0 in either order: 33 22 11 00 with byteOrder
            // 0, and 00 11 22 33 otherwise, both give 0x00112233.
            for (int b = 0; b < bytesPerPixel; ++b)
                pixel |= (juce::uint32) p[byteOrder == 0 ? b : bytesPerPixel - 1 - b] << (8 * b);

            bitmap.setPixelColour (x, y, juce::Colour (channel (pixel, red), channel (pixel, green), channel (pixel, blue)));
        }
    }

    return image;
}

juce::Image captureScreen()
{
    // Deleted when this object goes out of scope, on the early returns as well, so the dump is
    // loaded into memory before decoding.
    juce::TemporaryFile dumpFile (".xwd");
    juce::ChildProcess xwd;

    if (! xwd.start (juce::StringArray { "xwd", "-root", "-silent", "-out", dumpFile.getFile().getFullPathName() }, 0))
        return {};

    // The exit code means something only once the process has ended, so the wait of up to 20
    // seconds comes first.
    if (! xwd.waitForProcessToFinish (20000) || xwd.getExitCode() != 0)
        return {};

    juce::MemoryBlock dump;
    return dumpFile.getFile().loadFileAsData (dump) ? decodeXwd (dump) : juce::Image();
}

PixelCensus takeCensus (const juce::Image& image, juce::Rectangle<int> area)
{
    PixelCensus census;
    // Pixels outside the image would read as transparent black and count as dark, so they are cut
    // off first.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto colour = image.getPixelAt (x, y);
            const auto r = colour.getRed(), g = colour.getGreen(), b = colour.getBlue();
            // The weights add up to 1000, so white stays 255. Pure red gives 76: neither dark nor
            // light, but coloured. The three counts are independent, and (60, 0, 0) is both dark
            // and coloured.
            const int luma = (299 * r + 587 * g + 114 * b) / 1000;
            const int spread = juce::jmax (r, g, b) - juce::jmin (r, g, b);

            census.dark += luma < 64 ? 1 : 0;
            census.light += luma > 190 ? 1 : 0;
            census.coloured += spread > 40 ? 1 : 0;
            ++census.total;
        }
    }

    return census;
}

::testing::AssertionResult looksDrawn (const PixelCensus& census, float minimumShare)
{
    if (census.total <= 0)
        return ::testing::AssertionFailure() << "no pixels in the window's area";

    const auto share = [&census] (int count)
    { return (float) count / (float) census.total; };

    // A share equal to the minimum still fails: at 0.002, 200 of 100,000 pixels are too few and
    // 201 are enough.
    if (share (census.dark) <= minimumShare)
        return ::testing::AssertionFailure() << "no dark pixels";
    if (share (census.light) <= minimumShare)
        return ::testing::AssertionFailure() << "no light pixels";
    if (share (census.coloured) <= minimumShare)
        return ::testing::AssertionFailure() << "no colour";

    return ::testing::AssertionSuccess();
}

} // namespace brakvel::test
