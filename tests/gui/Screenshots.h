#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brakvel::test
{
// Screenshots land in the build tree, next to where the tests run, unless
// BRAKVEL_SCREENSHOT_DIR says otherwise.
inline juce::File screenshotDirectory()
{
    const auto chosen = juce::SystemStats::getEnvironmentVariable ("BRAKVEL_SCREENSHOT_DIR", {});
    return chosen.isNotEmpty() ? juce::File (chosen)
                               : juce::File::getCurrentWorkingDirectory().getChildFile ("screenshots");
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}
} // namespace brakvel::test
