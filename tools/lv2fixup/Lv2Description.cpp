/*
 * Mends the text of an LV2 description line by line, without a Turtle parser, so it depends on
 * each statement part having its own line. The text is split into statements, and each subject
 * line picks the helper that edits its statement in place. Failures travel back as false plus a
 * reason. The statements are joined into the output only after every check has passed.
 */
#include "Lv2Description.h"

#include "TurtleLines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace brakvel::lv2
{
namespace
{
bool startsWith (const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return text.compare (0, prefix.size(), prefix) == 0;
}

// The number after `key` on a line like "\tlv2:maximum 29 ;", if any.
bool readNumber (const std::string& line, const std::string& key, double& value)
{
    const auto text = trimmed (line);

    // The space after the key stops a longer name that begins with the same letters from matching.
    if (! startsWith (text, key + " "))
        return false;

    const auto number = text.substr (key.size() + 1);
    // strtod stops at the first character that isn't part of a number, so the trailing " ;" does
    // no harm. An end pointer that has not moved means there were no digits.
    char* end = nullptr;
    value = std::strtod (number.c_str(), &end);
    return end != number.c_str() && std::isfinite (value);
}

// Whole numbers are written without decimals: 2.00000001 gives "2", while 0.25 stays "0.25". The
// magnitude limit keeps the rounded value well inside long long.
std::string formatNumber (double value)
{
    char text[32];

    if (std::abs (value - std::round (value)) < 1.0e-7 && std::abs (value) < 1.0e9)
        std::snprintf (text, sizeof (text), "%lld", (long long) std::llround (value));
    else
        std::snprintf (text, sizeof (text), "%.9g", value);

    return text;
}

// The tolerance grows with the scale but never drops below 1e-5: a range of 0 to 29 allows a
// difference of 0.00029, a range of 0 to 0.5 still allows 0.00001.
bool nearlyEqual (double a, double b, double scale)
{
    return std::abs (a - b) <= 1.0e-5 * std::max (1.0, std::abs (scale));
}

// One parameter statement: "plug:ID" up to the line that ends it with " .".
bool mendParameter (std::vector<std::string>& lines, const std::string& id, const DescriptionFixes& fixes, std::string& error)
{
    // The range and the scale points are gathered first, because a point can only be judged
    // against the range and the total number of points.
    double minimum = 0.0, maximum = 0.0;
    bool hasMinimum = false, hasMaximum = false;
    std::vector<std::size_t> valueLines;
    std::vector<double> values;

    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        double number = 0.0;

        if (readNumber (lines[i], "lv2:minimum", number))
            minimum = number, hasMinimum = true;
        else if (readNumber (lines[i], "lv2:maximum", number))
            maximum = number, hasMaximum = true;
        else if (readNumber (lines[i], "rdf:value", number))
            valueLines.push_back (i), values.push_back (number);
    }

    if (! values.empty())
    {
        // At least two points are required, which also keeps the step count below from being zero.
        if (! hasMinimum || ! hasMaximum || values.size() < 2)
        {
            error = "plug:" + id + " has scale points but no range";
            return false;
        }

        // The points must be evenly spaced and in ascending order. With minimum 0, maximum 4 and
        // the values 0, 0.5, 1, there are 2 steps: 0.5 is not the plain value 2 but matches the
        // normalised 1/2, so the values become 0, 2, 4.
        const auto steps = (double) (values.size() - 1);
        bool plain = true, normalised = true;

        for (std::size_t i = 0; i < values.size(); ++i)
        {
            plain = plain && nearlyEqual (values[i], minimum + (maximum - minimum) * (double) i / steps, maximum - minimum);
            normalised = normalised && nearlyEqual (values[i], (double) i / steps, 1.0);
        }

        if (! plain && ! normalised)
        {
            error = "the scale points of plug:" + id + " are neither plain nor normalised steps of its range";
            return false;
        }

        // Plain wins when both readings fit, as with a range of 0 to 1, and values that are
        // already plain keep their text untouched.
        if (! plain)
        {
            // from the step's index: the client's rounded decimals would not land on it
            for (std::size_t i = 0; i < values.size(); ++i)
            {
                auto& line = lines[valueLines[i]];
                const auto indent = line.substr (0, line.find_first_not_of (" \t"));
                line = indent + "rdf:value " + formatNumber (minimum + (maximum - minimum) * (double) i / steps) + " ;";
            }
        }
    }

    // The unit comes after the scale points because inserting its line shifts the indices held in
    // valueLines.
    const auto unit = fixes.units.find (id);

    if (unit != fixes.units.end())
    {
        const auto unitLine = "\tunits:unit " + unit->second + " ;";
        bool present = false;
        // The line count stands for "not found" here, and the search keeps the first match.
        std::size_t typeLine = lines.size();

        for (std::size_t i = 0; i < lines.size(); ++i)
        {
            present = present || startsWith (trimmed (lines[i]), "units:unit ");

            if (typeLine == lines.size() && trimmed (lines[i]) == "a lv2:Parameter ;")
                typeLine = i;
        }

        if (typeLine == lines.size())
        {
            error = "plug:" + id + " is not declared an lv2:Parameter";
            return false;
        }

        // The type line ends with ";", so another predicate can follow it directly. A unit that is
        // already there is kept, whichever it is.
        if (! present)
            lines.insert (lines.begin() + (std::ptrdiff_t) typeLine + 1, unitLine);
    }

    return true;
}

bool mendPlugin (std::vector<std::string>& lines, const DescriptionFixes& fixes, std::string& error)
{
    bool typed = false;

    for (auto& line : lines)
    {
        const auto text = trimmed (line);

        // The already mended form counts as typed too, so a second run succeeds.
        if (text == "a lv2:Plugin , " + fixes.pluginClass + " ;")
            typed = true;

        if (text == "a lv2:Plugin ;")
        {
            line = "\ta lv2:Plugin , " + fixes.pluginClass + " ;";
            typed = true;
        }

        // the maintainer's address is written bare, which Turtle reads as a
        // path relative to the bundle: it is a mailto: IRI
        if (startsWith (text, "foaf:mbox <") && text.find (':', 11) == std::string::npos)
            line.insert (line.find ('<') + 1, "mailto:");
    }

    if (! typed)
        error = "<" + fixes.pluginUri + "> is not declared an lv2:Plugin";

    return typed;
}
} // namespace

// Mends whole statements, then checks that the plug-in and every parameter named in the units were
// met. On failure the caller's mended text is left as it was.
bool mendDescription (const std::string& turtle, const DescriptionFixes& fixes, std::string& mended, std::string& error)
{
    const auto lines = splitLines (turtle);
    const auto pluginSubject = "<" + fixes.pluginUri + ">";

    // Statements start at column 0; directives (@prefix) and blank lines stand alone.
    std::vector<std::vector<std::string>> statements;

    for (const auto& line : lines)
    {
        // Indented lines continue the statement above them; a directive or blank line opens an
        // entry of its own.
        const bool opensStatement = ! line.empty() && line[0] != '\t' && line[0] != ' ' && line[0] != '@';

        if (opensStatement || statements.empty() || line.empty() || line[0] == '@')
            statements.emplace_back();

        // Every entry receives a line as soon as it is made, so front() below is always valid.
        statements.back().push_back (line);
    }

    bool pluginFound = false;
    std::set<std::string> parametersSeen;

    for (auto& statement : statements)
    {
        const auto& subject = statement.front();

        // The subject must stand alone on its line, since the whole line is compared.
        if (subject == pluginSubject)
        {
            if (! mendPlugin (statement, fixes, error))
                return false;

            pluginFound = true;
        }
        else if (startsWith (subject, "plug:"))
        {
            const auto id = subject.substr (5);

            if (std::find_if (statement.begin(), statement.end(), [] (const std::string& l)
                              { return trimmed (l) == "a lv2:Parameter ;"; })
                == statement.end())
                continue; // a group, a bus, ...

            if (! mendParameter (statement, id, fixes, error))
                return false;

            parametersSeen.insert (id);
        }
    }

    if (! pluginFound)
    {
        error = "the description has no block for " + pluginSubject;
        return false;
    }

    // A unit for an unknown parameter is an error, so a mistyped ID can't pass unnoticed.
    for (const auto& [id, unit] : fixes.units)
    {
        if (parametersSeen.count (id) == 0)
        {
            error = "the description has no parameter plug:" + id;
            return false;
        }
    }

    mended.clear();

    // Each line gets a newline, including a last one that had none.
    for (const auto& statement : statements)
        for (const auto& line : statement)
            mended += line + "\n";

    return true;
}
} // namespace brakvel::lv2
