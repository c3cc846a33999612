/*
 * Draws a line figure for a given shape as one juce::Path, in a unit square with x to the right
 * and y downwards, so that it can be scaled to any size. Small helpers append to the same path,
 * and the switch mixes them with hand-placed curves. Many pieces are open lines without area, so
 * the result is made for stroking rather than filling. Nothing hides anything else: where parts
 * overlap, both outlines show. Parts meet because their numbers agree, so moving one usually means
 * moving its neighbours.
 */
#include "Outlines.h"

namespace brakvel
{
juce::Path outline (Shape shape)
{
    using juce::Path;
    Path p;
    // Rectangles and ellipses take the top left corner and the full size, whereas arc takes a
    // centre and radii. An ellipse centred on 0.5 with width 0.14 therefore starts at 0.43.
    const auto rect = [&p] (float x, float y, float w, float h)
    { p.addRectangle (x, y, w, h); };
    const auto round = [&p] (float x, float y, float w, float h, float c)
    { p.addRoundedRectangle (x, y, w, h, c); };
    const auto ellipse = [&p] (float x, float y, float w, float h)
    { p.addEllipse (x, y, w, h); };
    // Starts a subpath of its own, so it does not join what came before, and a following lineTo
    // would continue from its second point.
    const auto line = [&p] (float x1, float y1, float x2, float y2)
    {
        p.startNewSubPath (x1, y1);
        p.lineTo (x2, y2);
    };
    // Angles run clockwise from twelve o'clock: -halfPi to halfPi is the upper half drawn left to
    // right, halfPi to 3 * halfPi the lower half drawn right to left. The arc begins a new
    // subpath, and a lineTo after it goes on from the arc's end.
    const auto arc = [&p] (float cx, float cy, float rx, float ry, float from, float to)
    {
        p.addCentredArc (cx, cy, rx, ry, 0.0f, from, to, true);
    };
    constexpr float halfPi = juce::MathConstants<float>::halfPi;

    // There is no default, so a compiler can warn about a missing enumerator; a value without a
    // case would give an empty path.
    switch (shape)
    {
        case Shape::cave:
            p.startNewSubPath (0.04f, 0.86f);
            p.cubicTo (0.08f, 0.55f, 0.2f, 0.4f, 0.35f, 0.42f);
            p.cubicTo (0.45f, 0.36f, 0.58f, 0.44f, 0.68f, 0.38f);
            p.cubicTo (0.82f, 0.36f, 0.94f, 0.55f, 0.96f, 0.86f);
            line (0.02f, 0.86f, 0.98f, 0.86f);
            for (float x : { 0.3f, 0.42f, 0.55f, 0.7f })
            {
                p.startNewSubPath (x - 0.02f, 0.43f);
                // Varies the length of the spikes without random numbers, so the drawing is the
                // same on each run: x = 0.3 gives a remainder of 0.1 and a tip at 0.503, x = 0.42
                // gives 0.94 and about 0.528.
                p.lineTo (x, 0.5f + 0.03f * std::fmod (x * 7.0f, 1.0f));
                p.lineTo (x + 0.02f, 0.42f);
            }
            break;
        case Shape::cathedral:
            p.startNewSubPath (0.18f, 0.9f);
            p.lineTo (0.18f, 0.45f);
            p.quadraticTo (0.2f, 0.18f, 0.5f, 0.06f);
            p.quadraticTo (0.8f, 0.18f, 0.82f, 0.45f);
            p.lineTo (0.82f, 0.9f);
            p.startNewSubPath (0.4f, 0.9f);
            p.lineTo (0.4f, 0.62f);
            p.quadraticTo (0.41f, 0.52f, 0.5f, 0.47f);
            p.quadraticTo (0.59f, 0.52f, 0.6f, 0.62f);
            p.lineTo (0.6f, 0.9f);
            // Centred at (0.5, 0.34), on the axis about which both outlines above are mirrored.
            ellipse (0.43f, 0.27f, 0.14f, 0.14f);
            line (0.1f, 0.9f, 0.9f, 0.9f);
            break;
        case Shape::shipyard:
            p.startNewSubPath (0.06f, 0.88f);
            p.lineTo (0.06f, 0.42f);
            p.lineTo (0.4f, 0.28f);
            p.lineTo (0.74f, 0.42f);
            p.lineTo (0.74f, 0.88f);
            line (0.84f, 0.88f, 0.84f, 0.12f);
            line (0.92f, 0.88f, 0.92f, 0.12f);
            line (0.5f, 0.14f, 0.97f, 0.14f);
            // The line hangs from the beam at 0.14 and stops at 0.3, just above the sloping roof,
            // which is at about 0.354 there.
            line (0.58f, 0.14f, 0.58f, 0.3f);
            p.startNewSubPath (0.14f, 0.72f);
            p.lineTo (0.66f, 0.72f);
            p.lineTo (0.6f, 0.84f);
            p.lineTo (0.2f, 0.84f);
            // Closing adds the fourth side, from (0.2, 0.84) back to (0.14, 0.72).
            p.closeSubPath();
            line (0.02f, 0.88f, 0.98f, 0.88f);
            break;
        case Shape::hangar:
            // The half ellipse spans x = 0.05 to 0.95 and its crown is at 0.86 - 0.62 = 0.24,
            // where the vertical line below begins. That line ends at 0.45, the top of the flat
            // ellipse.
            arc (0.5f, 0.86f, 0.45f, 0.62f, -halfPi, halfPi);
            line (0.03f, 0.86f, 0.97f, 0.86f);
            ellipse (0.2f, 0.45f, 0.6f, 0.2f);
            rect (0.45f, 0.65f, 0.1f, 0.04f);
            line (0.5f, 0.24f, 0.5f, 0.45f);
            break;
        case Shape::church:
            rect (0.12f, 0.48f, 0.56f, 0.4f);
            p.startNewSubPath (0.34f, 0.88f);
            p.lineTo (0.34f, 0.7f);
            // The arc starts at (0.34, 0.7), exactly where the left side ended, and finishes at
            // (0.46, 0.7), from where the right side goes down. The doorway looks continuous
            // although it consists of two subpaths.
            arc (0.4f, 0.7f, 0.06f, 0.06f, -halfPi, halfPi);
            p.lineTo (0.46f, 0.88f);
            rect (0.7f, 0.3f, 0.16f, 0.58f);
            // Its radius of 0.08 is half the tower's width, so it sits flush on the rectangle; the
            // top at 0.2 is the foot of the cross.
            arc (0.78f, 0.3f, 0.08f, 0.1f, -halfPi, halfPi);
            line (0.78f, 0.2f, 0.78f, 0.1f);
            line (0.75f, 0.13f, 0.81f, 0.13f);
            line (0.04f, 0.88f, 0.96f, 0.88f);
            break;
        case Shape::subway:
            arc (0.5f, 0.62f, 0.42f, 0.42f, -halfPi, halfPi);
            line (0.08f, 0.62f, 0.08f, 0.88f);
            line (0.92f, 0.62f, 0.92f, 0.88f);
            rect (0.08f, 0.7f, 0.32f, 0.06f);
            p.startNewSubPath (0.4f, 0.8f);
            // Even steps lie at 0.785 and odd ones at 0.815, which makes a zigzag. Eight steps of
            // 0.065 end at 0.92, on the right wall.
            for (int i = 0; i <= 8; ++i)
                p.lineTo (0.4f + 0.065f * (float) i, 0.8f + ((i % 2) ? 0.015f : -0.015f));
            break;
        case Shape::silo:
            p.startNewSubPath (0.34f, 0.9f);
            p.lineTo (0.34f, 0.24f);
            p.quadraticTo (0.5f, 0.06f, 0.66f, 0.24f);
            p.lineTo (0.66f, 0.9f);
            // The horizontal radius of 0.16 equals half the distance between the walls at 0.34 and
            // 0.66, so the hoops end on them. The lower half alone suggests the near side of a
            // round body.
            for (float y : { 0.36f, 0.5f, 0.64f, 0.78f })
                arc (0.5f, y, 0.16f, 0.025f, halfPi, 3 * halfPi);
            line (0.2f, 0.9f, 0.8f, 0.9f);
            break;
        case Shape::reservoir:
            for (int i = 0; i < 4; ++i)
            {
                // The spacing of 0.22 is twice the arc's radius, so one arch ends where the next
                // begins: pillars stand at 0.06, 0.28, 0.5, 0.72 and 0.94.
                const float x0 = 0.06f + 0.22f * (float) i;
                p.startNewSubPath (x0, 0.82f);
                p.lineTo (x0, 0.48f);
                arc (x0 + 0.11f, 0.48f, 0.11f, 0.13f, -halfPi, halfPi);
                p.lineTo (x0 + 0.22f, 0.82f);
            }
            line (0.06f, 0.3f, 0.94f, 0.3f);
            p.startNewSubPath (0.04f, 0.86f);
            for (int i = 0; i <= 10; ++i)
                p.lineTo (0.04f + 0.092f * (float) i, 0.86f + ((i % 2) ? 0.012f : -0.012f));
            break;
        case Shape::tunnel:
            // The four lines join the corners of the near rectangle to those of the far one, whose
            // right and bottom edges are at 0.58 and 0.56. Moving either rectangle means moving
            // the line ends.
            rect (0.08f, 0.12f, 0.84f, 0.76f);
            rect (0.42f, 0.42f, 0.16f, 0.14f);
            line (0.08f, 0.12f, 0.42f, 0.42f);
            line (0.92f, 0.12f, 0.58f, 0.42f);
            line (0.08f, 0.88f, 0.42f, 0.56f);
            line (0.92f, 0.88f, 0.58f, 0.56f);
            break;
        case Shape::bowl:
            p.startNewSubPath (0.06f, 0.36f);
            p.lineTo (0.12f, 0.36f);
            p.cubicTo (0.14f, 0.8f, 0.3f, 0.84f, 0.5f, 0.84f);
            p.cubicTo (0.7f, 0.84f, 0.86f, 0.8f, 0.88f, 0.36f);
            p.lineTo (0.94f, 0.36f);
            // The small circles are centred at (0.12, 0.36) and (0.88, 0.36), the points where the
            // rim meets the curve.
            ellipse (0.1f, 0.34f, 0.04f, 0.04f);
            ellipse (0.86f, 0.34f, 0.04f, 0.04f);
            break;
        case Shape::alley:
            p.startNewSubPath (0.06f, 0.04f);
            p.lineTo (0.4f, 0.3f);
            p.lineTo (0.4f, 0.74f);
            p.lineTo (0.06f, 0.96f);
            p.startNewSubPath (0.94f, 0.04f);
            p.lineTo (0.6f, 0.3f);
            p.lineTo (0.6f, 0.74f);
            p.lineTo (0.94f, 0.96f);
            for (int i = 1; i < 6; ++i)
            {
                // Interpolates along the receding wall, whose top goes from 0.04 to 0.3 and bottom
                // from 0.96 to 0.74. Halfway, at i = 3, the left line is at x = 0.23 and runs from
                // 0.17 to 0.85. The far edge, t = 1, is already part of the outline.
                const float t = (float) i / 6.0f;
                line (0.06f + 0.34f * t, 0.04f + 0.26f * t, 0.06f + 0.34f * t, 0.96f - 0.22f * t);
                line (0.94f - 0.34f * t, 0.04f + 0.26f * t, 0.94f - 0.34f * t, 0.96f - 0.22f * t);
            }
            break;
        case Shape::atrium:
            rect (0.12f, 0.44f, 0.76f, 0.46f);
            p.startNewSubPath (0.08f, 0.44f);
            p.lineTo (0.5f, 0.1f);
            p.lineTo (0.92f, 0.44f);
            // Divides the base of 0.84 into five parts of 0.168; the loop draws the four inner
            // ribs, as the outer two are the roof itself.
            for (int i = 1; i < 5; ++i)
                line (0.5f, 0.1f, 0.08f + 0.168f * (float) i, 0.44f);
            // Halfway up the roof, y = (0.1 + 0.44) / 2 = 0.27, where its edges are at x = 0.29
            // and 0.71.
            line (0.29f, 0.27f, 0.71f, 0.27f);
            break;
        case Shape::carriage:
            round (0.04f, 0.3f, 0.92f, 0.44f, 0.06f);
            for (int i = 0; i < 6; ++i)
                round (0.09f + 0.145f * (float) i, 0.38f, 0.1f, 0.12f, 0.02f);
            // The wheels touch the lower edge of the body at 0.3 + 0.44 = 0.74.
            ellipse (0.16f, 0.74f, 0.1f, 0.1f);
            ellipse (0.28f, 0.74f, 0.1f, 0.1f);
            ellipse (0.62f, 0.74f, 0.1f, 0.1f);
            ellipse (0.74f, 0.74f, 0.1f, 0.1f);
            line (0.02f, 0.86f, 0.98f, 0.86f);
            break;
        case Shape::container:
            rect (0.08f, 0.3f, 0.84f, 0.44f);
            // Thirteen lines split the width of 0.84 into fourteen parts of 0.06, and stop 0.03
            // short of the top and bottom edges.
            for (int i = 1; i < 14; ++i)
                line (0.08f + 0.06f * (float) i, 0.33f, 0.08f + 0.06f * (float) i, 0.71f);
            rect (0.08f, 0.26f, 0.84f, 0.04f);
            break;
        case Shape::boiler:
            round (0.1f, 0.36f, 0.62f, 0.36f, 0.16f);
            ellipse (0.32f, 0.44f, 0.14f, 0.14f);
            // The needle starts at the dial's centre, (0.39, 0.51).
            line (0.39f, 0.51f, 0.43f, 0.47f);
            // The two polylines are the outer and inner edge of one bent pipe 0.06 wide, which
            // leaves the top of the body at 0.36 and ends on the floor at 0.9.
            p.startNewSubPath (0.6f, 0.36f);
            p.lineTo (0.6f, 0.16f);
            p.lineTo (0.9f, 0.16f);
            p.lineTo (0.9f, 0.9f);
            p.startNewSubPath (0.66f, 0.36f);
            p.lineTo (0.66f, 0.22f);
            p.lineTo (0.84f, 0.22f);
            p.lineTo (0.84f, 0.9f);
            line (0.04f, 0.9f, 0.96f, 0.9f);
            line (0.2f, 0.72f, 0.2f, 0.9f);
            line (0.62f, 0.72f, 0.62f, 0.9f);
            break;
        case Shape::shaft:
            rect (0.32f, 0.04f, 0.36f, 0.92f);
            line (0.42f, 0.04f, 0.42f, 0.96f);
            line (0.58f, 0.04f, 0.58f, 0.96f);
            // The rungs span the rails at 0.42 and 0.58; the last is at 0.09 + 11 * 0.075 = 0.915,
            // inside the shaft's lower end at 0.96.
            for (int i = 0; i < 12; ++i)
                line (0.42f, 0.09f + 0.075f * (float) i, 0.58f, 0.09f + 0.075f * (float) i);
            break;
        case Shape::booth:
            rect (0.16f, 0.14f, 0.68f, 0.76f);
            rect (0.24f, 0.22f, 0.52f, 0.3f);
            // Both ellipses are centred at (0.5, 0.71), so a change to one should move the other.
            ellipse (0.32f, 0.58f, 0.36f, 0.26f);
            ellipse (0.46f, 0.68f, 0.08f, 0.06f);
            break;
        case Shape::bathroom:
            rect (0.1f, 0.1f, 0.8f, 0.8f);
            // One loop serves both directions with different steps: 0.8 / 6 across and 0.42 / 5
            // down. The fifth horizontal line thus falls at 0.52, where the vertical ones end.
            for (int i = 1; i < 6; ++i)
            {
                line (0.1f + 0.1333f * (float) i, 0.1f, 0.1f + 0.1333f * (float) i, 0.52f);
                line (0.1f, 0.1f + 0.084f * (float) i, 0.9f, 0.1f + 0.084f * (float) i);
            }
            round (0.16f, 0.56f, 0.68f, 0.24f, 0.08f);
            line (0.26f, 0.8f, 0.24f, 0.88f);
            line (0.74f, 0.8f, 0.76f, 0.88f);
            break;
        case Shape::closet:
            rect (0.2f, 0.06f, 0.6f, 0.88f);
            line (0.24f, 0.22f, 0.76f, 0.22f);
            for (int i = 0; i < 4; ++i)
            {
                // Spacing of 0.13 against a width of 0.1 leaves a gap of 0.03 between garments;
                // the rectangle continues from the hanger's base with the same width.
                const float x = 0.31f + 0.13f * (float) i;
                p.startNewSubPath (x, 0.22f);
                p.lineTo (x - 0.05f, 0.3f);
                p.lineTo (x + 0.05f, 0.3f);
                p.closeSubPath();
                rect (x - 0.05f, 0.3f, 0.1f, 0.34f);
            }
            ellipse (0.72f, 0.52f, 0.03f, 0.03f);
            break;
        case Shape::foam:
            for (int row = 0; row < 6; ++row)
            {
                const float y = 0.14f + 0.13f * (float) row;
                p.startNewSubPath (0.08f, y + 0.06f);
                for (int i = 0; i < 12; ++i)
                {
                    const float x = 0.08f + 0.07f * (float) i;
                    // Peaks appear where row + i is even; elsewhere the line stays flat. Row 0 has
                    // them at 0, 2, 4 and row 1 at 1, 3, 5, so neighbouring rows are staggered.
                    const bool across = (row + i) % 2 == 0;
                    p.lineTo (x + 0.035f, across ? y : y + 0.06f);
                    p.lineTo (x + 0.07f, y + 0.06f);
                }
            }
            break;
        case Shape::boxFort:
            rect (0.08f, 0.52f, 0.4f, 0.36f);
            rect (0.52f, 0.52f, 0.4f, 0.36f);
            // The bottom edge, 0.2 + 0.32 = 0.52, rests on the tops of the two lower boxes and
            // bridges the gap between them.
            rect (0.28f, 0.2f, 0.44f, 0.32f);
            line (0.28f, 0.2f, 0.2f, 0.1f);
            line (0.72f, 0.2f, 0.8f, 0.1f);
            rect (0.42f, 0.66f, 0.16f, 0.22f);
            line (0.08f, 0.62f, 0.48f, 0.62f);
            line (0.52f, 0.62f, 0.92f, 0.62f);
            break;
        case Shape::amp:
            round (0.1f, 0.2f, 0.8f, 0.68f, 0.04f);
            // This ellipse and the next share the centre (0.5, 0.56). The knobs further down are
            // centred at y = 0.28, the middle of the strip that holds them.
            ellipse (0.3f, 0.36f, 0.4f, 0.4f);
            ellipse (0.44f, 0.5f, 0.12f, 0.12f);
            rect (0.14f, 0.24f, 0.72f, 0.08f);
            for (int i = 0; i < 5; ++i)
                ellipse (0.2f + 0.1f * (float) i, 0.265f, 0.03f, 0.03f);
            arc (0.5f, 0.2f, 0.14f, 0.07f, -halfPi, halfPi);
            break;
        case Shape::can:
            // The rim's centre is at y = 0.19, where the sides begin. The arcs below reuse its
            // radii, 0.2 and 0.05, so the ribs run parallel to its near edge.
            ellipse (0.3f, 0.14f, 0.4f, 0.1f);
            line (0.3f, 0.19f, 0.3f, 0.84f);
            line (0.7f, 0.19f, 0.7f, 0.84f);
            arc (0.5f, 0.84f, 0.2f, 0.05f, halfPi, 3 * halfPi);
            for (float y : { 0.32f, 0.46f, 0.6f, 0.74f })
                arc (0.5f, y, 0.2f, 0.05f, halfPi, 3 * halfPi);
            break;
        case Shape::pail:
            round (0.14f, 0.36f, 0.72f, 0.48f, 0.04f);
            p.startNewSubPath (0.14f, 0.4f);
            // A quadratic curve gets only halfway to its control point here: the crest is at (0.4
            // + 0.16) / 2 = 0.28, not 0.16.
            p.quadraticTo (0.5f, 0.16f, 0.86f, 0.4f);
            arc (0.5f, 0.3f, 0.14f, 0.14f, -halfPi, halfPi);
            rect (0.46f, 0.5f, 0.08f, 0.08f);
            break;
        case Shape::bucket:
            ellipse (0.18f, 0.2f, 0.64f, 0.12f);
            line (0.18f, 0.26f, 0.28f, 0.86f);
            line (0.82f, 0.26f, 0.72f, 0.86f);
            arc (0.5f, 0.86f, 0.22f, 0.05f, halfPi, 3 * halfPi);
            // The handle shares the rim's half width of 0.32 and rises to y = 0, so half the
            // thickness of a stroke there falls outside the unit square.
            arc (0.5f, 0.26f, 0.32f, 0.26f, -halfPi, halfPi);
            line (0.22f, 0.44f, 0.78f, 0.44f);
            break;
        case Shape::pitcher:
            p.startNewSubPath (0.36f, 0.14f);
            p.lineTo (0.24f, 0.08f);
            p.cubicTo (0.3f, 0.24f, 0.2f, 0.4f, 0.22f, 0.6f);
            p.cubicTo (0.24f, 0.82f, 0.34f, 0.9f, 0.5f, 0.9f);
            p.cubicTo (0.66f, 0.9f, 0.76f, 0.82f, 0.78f, 0.6f);
            p.cubicTo (0.8f, 0.4f, 0.68f, 0.24f, 0.7f, 0.12f);
            // Returns to the starting point without closing the subpath, so a stroke has two ends
            // there rather than a joined corner.
            p.lineTo (0.36f, 0.14f);
            p.startNewSubPath (0.76f, 0.26f);
            p.cubicTo (0.96f, 0.24f, 0.98f, 0.56f, 0.78f, 0.64f);
            break;
        case Shape::vase:
            // The right side mirrors the left about x = 0.5 with the control points in reverse
            // order, so an edit on one side needs its counterpart. The mouth stays open.
            p.startNewSubPath (0.4f, 0.06f);
            p.quadraticTo (0.46f, 0.12f, 0.44f, 0.3f);
            p.cubicTo (0.2f, 0.44f, 0.2f, 0.8f, 0.36f, 0.92f);
            p.lineTo (0.64f, 0.92f);
            p.cubicTo (0.8f, 0.8f, 0.8f, 0.44f, 0.56f, 0.3f);
            p.quadraticTo (0.54f, 0.12f, 0.6f, 0.06f);
            break;
        case Shape::telephone:
            round (0.06f, 0.5f, 0.16f, 0.24f, 0.02f);
            round (0.78f, 0.5f, 0.16f, 0.24f, 0.02f);
            ellipse (0.06f, 0.47f, 0.16f, 0.06f);
            ellipse (0.78f, 0.47f, 0.16f, 0.06f);
            p.startNewSubPath (0.22f, 0.62f);
            // The string leaves the inner edges of the two cans, at 0.22 and 0.78, and sags to
            // 0.71, halfway to its control point.
            p.quadraticTo (0.5f, 0.8f, 0.78f, 0.62f);
            break;
        case Shape::tin:
            round (0.1f, 0.3f, 0.8f, 0.44f, 0.1f);
            // Inset by 0.04 on all four sides, with a slightly smaller corner radius to follow the
            // outer edge.
            round (0.14f, 0.34f, 0.72f, 0.36f, 0.08f);
            line (0.1f, 0.66f, 0.9f, 0.66f);
            rect (0.46f, 0.74f, 0.08f, 0.03f);
            break;
        case Shape::matchbox:
            rect (0.1f, 0.42f, 0.56f, 0.3f);
            rect (0.44f, 0.46f, 0.46f, 0.22f);
            for (int i = 0; i < 4; ++i)
            {
                const float y = 0.5f + 0.045f * (float) i;
                line (0.5f, y, 0.82f, y);
                // Subtracting half the height of 0.024 centres the head on its stick, and it
                // begins at 0.82, where the stick ends.
                ellipse (0.82f, y - 0.012f, 0.03f, 0.024f);
            }
            line (0.18f, 0.3f, 0.2f, 0.1f);
            ellipse (0.185f, 0.07f, 0.03f, 0.035f);
            break;
    }
    return p;
}
} // namespace brakvel
