/*
 * Refuses an image with an alpha channel, encodes into a memory stream and returns a copy of the
 * bytes, because the stream's buffer ends with the call.
 */
#include "PngFile.h"

#include <stdexcept>

namespace brakvel
{
std::vector<std::uint8_t> encodePng (const juce::Image& image)
{
    if (image.hasAlphaChannel())
        throw std::runtime_error ("PNG artwork must be RGB without alpha");
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        throw std::runtime_error ("PNG encoding failed");
    const auto* data = static_cast<const std::uint8_t*> (stream.getData());
    return std::vector<std::uint8_t> (data, data + stream.getDataSize());
}
} // namespace brakvel
