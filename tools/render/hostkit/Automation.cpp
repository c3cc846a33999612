/*
 * Turns the text of an --automate argument into a lane of breakpoints and reads the lane's value
 * at a given time. parseAutomation keeps the times from going backwards and leaves the values to
 * HostedParameters::parseValue. valueAt relies on that order, on at least one point and on a
 * non-null parameter as it scans for the segment around the time.
 */
#include "Automation.h"

namespace brakvel::host
{
float AutomationLane::valueAt (double seconds) const
{
    jassert (! points.empty());

    if (seconds <= points.front().time)
        return points.front().value;

    for (size_t i = 1; i < points.size(); ++i)
    {
        const auto& from = points[i - 1];
        const auto& to = points[i];

        // Points at the same time make a jump: with 1:0,1:5,2:7, time 1.5 passes the second point
        // and ramps from 5 to 7, giving 6.
        if (seconds >= to.time)
            continue;

        // A choice holds its value up to the next breakpoint, since a ramp between two indices
        // would run through the choices between them.
        if (parameter->isChoice() || to.time <= from.time)
            return from.value;

        const auto position = (seconds - from.time) / (to.time - from.time);
        return from.value + (float) position * (to.value - from.value);
    }

    return points.back().value;
}

juce::String parseAutomation (const juce::String& text, const HostedParameters& parameters, AutomationLane& lane)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto body = text.fromFirstOccurrenceOf ("=", false, false);

    if (! text.contains ("=") || id.isEmpty() || body.trim().isEmpty())
        return "--automate wants ID=T:V,T:V,... (got '" + text + "')";

    lane.parameter = parameters.find (id);

    if (lane.parameter == nullptr)
        return "--automate: unknown parameter '" + id + "' (one of " + parameters.ids().joinIntoString (", ") + ")";

    // After a later error the lane holds the points read so far, so its contents count only when
    // the result is empty.
    lane.points.clear();

    for (const auto& item : juce::StringArray::fromTokens (body, ",", ""))
    {
        const auto timeText = item.upToFirstOccurrenceOf (":", false, false).trim();
        const auto valueText = item.fromFirstOccurrenceOf (":", false, false).trim();

        // A minus sign is not among the allowed characters, so a time cannot be negative.
        if (! item.contains (":") || ! timeText.containsOnly ("0123456789.") || ! timeText.containsAnyOf ("0123456789"))
            return "--automate " + id + ": '" + item + "' is not T:V (seconds:value)";

        const double time = timeText.getDoubleValue();

        if (! lane.points.empty() && time < lane.points.back().time)
            return "--automate " + id + ": times must not go backwards ('" + item + "')";

        float value = 0.0f;
        const auto error = parameters.parseValue (*lane.parameter, valueText, value);

        if (error.isNotEmpty())
            return "--automate: " + error;

        lane.points.push_back ({ time, value });
    }

    return {};
}
} // namespace brakvel::host
