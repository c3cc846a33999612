/*
 * Draws the editor's backdrop: a teal glow, a hairline, the title, the logotype and the knob
 * captions, at a whole multiple of the editor's layout. The faces from loadFonts are passed in by
 * the caller. Both renderBackground and checkBackgroundLayout put their text down through
 * drawText, so the check measures the same placement that the picture gets. Placement rests on
 * rendered ink rather than font metrics: measureText draws a word on a scratch image, inkOf finds
 * its lit pixels, and the word is moved by that box. The caption table and the keep-clear areas
 * come from the layout constants, so moving a knob moves its caption and its check.
 */
#include "Background.h"

#include "gui/EditorLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace brakvel
{
namespace
{
// Reads the whole font file into memory and builds the typeface from those bytes, so the face
// comes from this file and not from an installed font of the same name. A missing, unreadable or
// empty file and data that makes no typeface end in two different messages, both with the full
// path.
juce::Typeface::Ptr loadFace (const juce::File& dir, const char* fileName)
{
    const auto file = dir.getChildFile (fileName);
    juce::MemoryBlock data;
    if (! file.existsAsFile() || ! file.loadFileAsData (data) || data.getSize() == 0)
        throw std::runtime_error ("font not found: " + file.getFullPathName().toStdString()
                                  + " (install fonts-inter, or set BRAKVEL_INTER_DIR)");
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    if (face == nullptr)
        throw std::runtime_error ("could not load font " + file.getFullPathName().toStdString());
    return face;
}

// The background is drawn at the editor's layout scaled up to the picture's size.
constexpr int artW = (int) layout::artworkWidth, artH = (int) layout::artworkHeight;
// Integer division, so the assertion below is what proves the scale exact: with 1600 x 1200 over
// 800 x 600 it is 2 both ways. A size that is not a whole multiple, or differs between width and
// height, stops the build.
constexpr int artScale = artW / layout::editorWidth;
static_assert (artScale * layout::editorWidth == artW && artScale * layout::editorHeight == artH);
// The caption bands, in editor pixels: the large knobs' names and the small knobs' names.
constexpr int largeCaptionTop = 426, largeCaptionBottom = 446;
constexpr int smallCaptionTop = 570, smallCaptionBottom = 581;
// Already in artwork pixels, unlike the caption bands above, so it is used without artScale.
constexpr int titleStrip = 180;
constexpr std::uint32_t titleColour = 0xfff4f8f8, captionColour = 0xffdde5e5, smallCaptionColour = 0xffb9c6c6;

struct Ink
{
    // Starts inside out, so the first lit pixel sets all four sides. The sides are inclusive pixel
    // indices; right stays -1 when nothing was lit, which is what empty() tests.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
    // The + 1 turns inclusive indices into edges: pixels 10 to 19 cover 10.0 to 20.0, so their
    // centre is 15.0.
    float centreX() const { return 0.5f * (float) (left + right + 1); }
};

// Bounding box, in the mask's own coordinates, of the pixels brighter than 4 % of full. On an
// 8-bit grey that means level 11 and up, so the faintest anti-aliased fringe does not count as
// ink.
Ink inkOf (const juce::Image& mask, juce::Rectangle<int> area)
{
    Ink ink;
    const juce::Image::BitmapData bitmap (mask, juce::Image::BitmapData::readOnly);
    // Callers pass windows around a caption's centre that may reach past the picture; clipping
    // keeps the pixel reads inside the bitmap.
    area = area.getIntersection (mask.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (bitmap.getPixelColour (x, y).getBrightness() > 0.04f)
            {
                ink.left = std::min (ink.left, x);
                ink.right = std::max (ink.right, x);
                ink.top = std::min (ink.top, y);
                ink.bottom = std::max (ink.bottom, y);
            }
    return ink;
}

/** Ink box of a line of text drawn at the origin (baseline y = 0), found by rendering it. */
Ink measureText (const juce::Font& font, const juce::String& text)
{
    // The margin catches ink that overhangs the origin or the advance width. It is a whole number,
    // as is h / 2, so the glyphs are rasterised here just as they will be at any whole-pixel
    // position in the artwork.
    const int pad = 8;
    const int w = (int) std::ceil (font.getStringWidthFloat (text)) + 2 * pad + 4;
    const int h = (int) std::ceil (font.getHeight()) * 2 + 2 * pad;
    juce::Image scratch (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
    {
        // The graphics context lives in its own block so that drawing is finished before the
        // pixels are read.
        juce::Graphics g (scratch);
        g.setColour (juce::Colours::white);
        juce::GlyphArrangement ga;
        ga.addLineOfText (font, text, (float) pad, (float) (h / 2));
        ga.draw (g);
    }
    Ink ink = inkOf (scratch, scratch.getBounds());
    if (ink.empty())
        throw std::runtime_error ("text renders empty: " + text.toStdString());
    // Back to coordinates relative to the text origin: top is negative for ink above the baseline,
    // and left can be negative too.
    ink.left -= pad;
    ink.right -= pad;
    ink.top -= h / 2;
    ink.bottom -= h / 2;
    return ink;
}

void drawTextAt (juce::Graphics& g, const juce::Font& font, const juce::String& text, float x, float baseline)
{
    juce::GlyphArrangement ga;
    ga.addLineOfText (font, text, x, baseline);
    ga.draw (g);
}

/** Draws a group of captions that share one band: one font size and one baseline for the whole
    group (chosen so the tallest ascender and deepest descender fit the band), each word centred on
    its knob by its ink. */
void drawCaptionGroup (juce::Graphics& g, const juce::Font& baseFont, bool large, std::uint32_t colour)
{
    std::vector<Caption> group;
    for (const auto& c : backgroundCaptions())
        if (c.large == large)
            group.push_back (c);
    // The whole group takes its band from its first caption, so captions with the same large flag
    // must share top and bottom, and a group must not be empty.
    const int top = group.front().top, bottom = group.front().bottom;
    const int band = bottom - top;

    // Largest size whose combined ink fits the band with a pixel to spare at each side.
    float height = (float) band * 1.6f;
    // These extents cover the whole group, relative to the baseline. The search starts from 1.6
    // times the band (64 for a 40-pixel band) and steps down by half a pixel.
    int inkTop = 0, inkBottom = 0;
    juce::Font font = baseFont;
    for (;; height -= 0.5f)
    {
        font = baseFont.withHeight (height);
        // Reset for each size; extents kept from a larger size would never shrink and the fit test
        // could not pass.
        inkTop = 1 << 30;
        inkBottom = -(1 << 30);
        for (const auto& c : group)
        {
            const Ink ink = measureText (font, c.text);
            inkTop = std::min (inkTop, ink.top);
            inkBottom = std::max (inkBottom, ink.bottom);
        }
        // The lower limit ends the search even if nothing fits. Text that still overflows its band
        // is then reported by checkBackgroundLayout, not here.
        if (inkBottom - inkTop + 1 <= band - 2 || height < 6.0f)
            break;
    }
    // Centres the group's ink in the band. For rows 852 to 891 with ink from -30 to 7 (38 rows):
    // 852 + 1 + 30 = 883, which puts the ink on rows 853 to 890.
    const float baseline = (float) top + 0.5f * (float) (band - (inkBottom - inkTop + 1)) - (float) inkTop;

    g.setColour (juce::Colour (colour));
    for (const auto& c : group)
    {
        // Measured again because the search kept only the group's common extents, while centring
        // needs this word's own left and right.
        const Ink ink = measureText (font, c.text);
        // Whole-pixel placement keeps the glyphs crisp and the result exact.
        const float x = std::round ((float) c.centreX - ink.centreX());
        drawTextAt (g, font, c.text, x, std::round (baseline));
    }
}

void drawText (juce::Graphics& g, const Fonts& fonts, bool maskOnly)
{
    // For the mask, text and logotype turn pure white, so inkOf's brightness threshold treats them
    // alike whatever their real colours.
    const auto colour = [maskOnly] (std::uint32_t c)
    { return maskOnly ? 0xffffffffu : c; };

    // Title, centred in the top strip.
    {
        auto font = juce::Font (fonts.extraBold).withHeight (112.0f);
        font.setExtraKerningFactor (0.16f);
        const juce::String title ("BRAKVEL");
        // Centring by ink leaves out the letter-spacing. If a gap of 0.16 x 112, about 18 pixels,
        // were counted after the last letter, the title would sit about 9 pixels too far left.
        const Ink ink = measureText (font, title);
        const float x = std::round (0.5f * artW - ink.centreX());
        // Puts the middle of the ink at half the strip's height. Ink from -80 to -1 gives 90 + 40
        // = 130, so it covers rows 50 to 129.
        const float baseline = std::round (0.5f * titleStrip - 0.5f * (float) (ink.top + ink.bottom + 1));
        g.setColour (juce::Colour (colour (titleColour)));
        drawTextAt (g, font, title, x, baseline);
    }

    // Maker's logotype at the top left: a small ring mark and letter-spaced caps.
    {
        const float mx = 58.0f, my = 62.0f, mr = 13.0f;
        g.setColour (juce::Colour (colour (0xff5fd3c8)));
        g.drawEllipse (mx - mr, my - mr, 2 * mr, 2 * mr, 3.5f);
        g.drawLine (mx + 6.0f, my + 6.0f, mx + 15.0f, my + 15.0f, 3.5f);
        g.fillEllipse (mx - 4.0f, my - 4.0f, 8.0f, 8.0f);

        auto font = juce::Font (fonts.semiBold).withHeight (26.0f);
        font.setExtraKerningFactor (0.32f);
        const juce::String name ("QUELLMARK");
        const Ink ink = measureText (font, name);
        g.setColour (juce::Colour (colour (0xffc9d4d4)));
        drawTextAt (g, font, name, 86.0f, std::round (my - 0.5f * (float) (ink.top + ink.bottom + 1)));
    }

    auto large = juce::Font (fonts.bold);
    // The factor is a proportion of the font height, so the spacing shrinks along with the letters
    // while drawCaptionGroup looks for a size.
    large.setExtraKerningFactor (0.12f);
    drawCaptionGroup (g, large, true, colour (captionColour));

    auto small = juce::Font (fonts.semiBold);
    small.setExtraKerningFactor (0.03f);
    drawCaptionGroup (g, small, false, colour (smallCaptionColour));
}
} // namespace

Fonts loadFonts()
{
    juce::File dir ("/usr/share/fonts/opentype/inter");
    // The variable replaces the default folder and is not an extra place to look: if it is set and
    // a face is missing there, loading fails.
    if (const char* env = std::getenv ("BRAKVEL_INTER_DIR"))
        dir = juce::File (juce::String::fromUTF8 (env));
    Fonts f;
    f.extraBold = loadFace (dir, "Inter-ExtraBold.otf");
    f.bold = loadFace (dir, "Inter-Bold.otf");
    f.semiBold = loadFace (dir, "Inter-SemiBold.otf");
    f.regular = loadFace (dir, "Inter-Regular.otf");
    return f;
}

const std::vector<Caption>& backgroundCaptions()
{
    // Each caption is centred under its knob, in its band.
    const auto large = [] (const char* text, juce::Rectangle<int> knob)
    { return Caption { text, artScale * knob.getCentreX(), artScale * largeCaptionTop, artScale * largeCaptionBottom, true }; };
    const auto small = [] (const char* text, juce::Rectangle<int> knob)
    { return Caption { text, artScale * knob.getCentreX(), artScale * smallCaptionTop, artScale * smallCaptionBottom, false }; };
    // The large captions must stay first: checkBackgroundLayout takes the first entry's top as the
    // start of the large band.
    static const std::vector<Caption> captions = {
        large ("REVERB", layout::reverbKnobBounds),
        large ("LO-FI", layout::lofiKnobBounds),
        small ("Input", layout::inputKnobBounds),
        small ("PreDelay", layout::predelayKnobBounds),
        small ("Length", layout::lengthKnobBounds),
        small ("Width", layout::widthKnobBounds),
        small ("Preamp", layout::preampKnobBounds),
        small ("Noise", layout::noiseKnobBounds),
        small ("Flutter", layout::flutterKnobBounds),
        small ("Output", layout::outputKnobBounds),
    };
    return captions;
}

const std::vector<juce::Rectangle<int>>& backgroundKeepClear()
{
    // The frame is given in artwork pixels. Scaling down, rounding outwards and scaling up again
    // grows it to whole editor pixels: an edge at 601 becomes 300.5, then 300, then 600.
    static const std::vector<juce::Rectangle<int>> areas = {
        // the space picture: its frame on whole editor pixels
        juce::Rectangle<float> (layout::frameX, layout::frameY, layout::frameSize, layout::frameSize)
                .transformedBy (juce::AffineTransform::scale (1.0f / (float) artScale))
                .getSmallestIntegerContainer()
            * artScale,
        layout::spaceBoxBounds * artScale, // the space selector
    };
    return areas;
}

juce::Image renderBackground (const Fonts& fonts)
{
    juce::Image image (juce::Image::RGB, artW, artH, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);

    // Teal glow, centred on the space picture.
    const float gx = 800.0f, gy = 676.0f;
    // A radial gradient whose second point only sets the radius, 980 pixels. The stops below
    // therefore lie 343 and 686 pixels from the centre, and beyond 980 the picture stays black.
    juce::ColourGradient glow (juce::Colour (0xff12615f), gx, gy, juce::Colour (0xff000000), gx + 980.0f, gy, true);
    glow.addColour (0.35, juce::Colour (0xff093634));
    glow.addColour (0.7, juce::Colour (0xff031211));
    g.setGradientFill (glow);
    g.fillRect (image.getBounds());

    // A hairline under the title strip.
    juce::ColourGradient rule (juce::Colour (0x0045c8be), 120.0f, 0.0f, juce::Colour (0x0045c8be), 1480.0f, 0.0f, false);
    // Both ends have the same hue at zero alpha, so the line fades out sideways; it peaks at 40 %
    // opacity in the middle, x = 800.
    rule.addColour (0.5, juce::Colour (0x6645c8be));
    g.setGradientFill (rule);
    g.fillRect (120, titleStrip - 4, 1360, 2);

    drawText (g, fonts, false);
    return image;
}

void checkBackgroundLayout (const Fonts& fonts)
{
    juce::Image mask (juce::Image::RGB, artW, artH, true, juce::SoftwareImageType());
    {
        juce::Graphics g (mask);
        g.fillAll (juce::Colours::black);
        // Text alone is drawn, without glow or hairline, since their lit pixels would count as
        // ink.
        drawText (g, fonts, true);
    }

    const auto fail = [] (const std::string& what)
    { throw std::runtime_error ("background layout: " + what); };

    for (const auto& area : backgroundKeepClear())
        if (! inkOf (mask, area).empty())
            fail ("text inside a keep-clear area at " + area.toString().toStdString());

    // Everything below the title strip must belong to a caption band.
    const Ink heading = inkOf (mask, { 400, 0, 800, titleStrip });
    if (heading.empty())
        fail ("no title");
    // The search window, 400 to 1200, is symmetric about the picture's middle and leaves out the
    // logotype's area, which would pull the centre to the left.
    if (std::fabs (heading.centreX() - 0.5f * artW) > 2.0f)
        fail ("title not centred (ink centre " + std::to_string (heading.centreX()) + ")");
    if (inkOf (mask, { 0, 0, 400, titleStrip }).empty())
        fail ("no logotype at the top left");

    for (const auto& c : backgroundCaptions())
    {
        // Search well beyond the band (between the two caption rows) so misplaced ink is caught.
        const int halfWindow = c.large ? 200 : 76;
        // Halfway between the two caption rows: 2 x (446 + 570) / 2 = 1016. Large captions are
        // searched from the title strip down to here, small ones from here to the bottom edge.
        const int split = artScale * (largeCaptionBottom + smallCaptionTop) / 2;
        const int y0 = c.large ? titleStrip : split, y1 = c.large ? split : artH;
        // The window is wider than the word but must not reach a neighbour's caption, or the
        // measured centre would be that of both.
        const Ink ink = inkOf (mask, { c.centreX - halfWindow, y0, 2 * halfWindow, y1 - y0 });
        const std::string name = c.text;
        if (ink.empty())
            fail ("caption " + name + " missing");
        // The band's bottom is exclusive and the ink's is inclusive, hence >= here: for a band of
        // 852 to 892 the last allowed row is 891.
        if (ink.top < c.top || ink.bottom >= c.bottom)
            fail ("caption " + name + " ink rows " + std::to_string (ink.top) + ".." + std::to_string (ink.bottom)
                  + " outside " + std::to_string (c.top) + ".." + std::to_string (c.bottom));
        // Rounding x in drawCaptionGroup can cost half a pixel, so the tolerance has to stay above
        // that.
        if (std::fabs (ink.centreX() - (float) c.centreX) > 1.5f)
            fail ("caption " + name + " centred at " + std::to_string (ink.centreX()) + ", knob centre "
                  + std::to_string (c.centreX));
    }

    // No stray ink outside the bands below the strip.
    const Ink between = inkOf (mask, { 0, titleStrip, artW, backgroundCaptions().front().top - titleStrip });
    // Covers the full width, so it also finds ink that the narrower caption windows miss.
    if (! between.empty())
        fail ("stray text between the title strip and the large captions");
    const Ink middle = inkOf (mask, { 0, artScale * largeCaptionBottom, artW, artScale * (smallCaptionTop - largeCaptionBottom) });
    if (! middle.empty())
        fail ("stray text between the large and the small captions");
}
} // namespace brakvel
