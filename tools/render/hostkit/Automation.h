#pragma once

#include "HostedParameters.h"

#include <vector>

namespace brakvel::host
{
// One parameter's automation lane: breakpoints in seconds and plain units.
// Continuous parameters ramp linearly between breakpoints, `space` steps; before
// the first breakpoint the lane holds its first value, after the last its last.
struct AutomationLane
{
    struct Point
    {
        double time;
        float value;
    };

    const HostedParameter* parameter = nullptr;
    std::vector<Point> points;

    float valueAt (double seconds) const;
};

// Parses "ID=T:V,T:V,..." into a lane. Empty result on success, else the reason.
juce::String parseAutomation (const juce::String& text, const HostedParameters& parameters, AutomationLane& lane);
} // namespace brakvel::host
