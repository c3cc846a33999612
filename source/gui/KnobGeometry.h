#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace brakvel
{
// A knob angle is measured clockwise from 12 o'clock, so the point on the circle
// turns from the top (angle 0) to the right as the angle grows.
inline juce::Point<float> pointOnKnobCircle (juce::Point<float> centre, float radius, float angle) noexcept
{
    constexpr auto quarterTurn = juce::MathConstants<float>::halfPi;
    return { centre.x + radius * std::cos (angle - quarterTurn), centre.y + radius * std::sin (angle - quarterTurn) };
}
} // namespace brakvel
