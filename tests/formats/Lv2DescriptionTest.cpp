// brakvel-lv2-fixup's mending of a description in the shape JUCE's LV2 client
// writes (a trimmed dsp.ttl: one float parameter, one three-step choice, a group).

#include "Lv2Description.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace
{
using brakvel::lv2::DescriptionFixes;
using brakvel::lv2::mendDescription;

// Mode's points are 0, 0.5 and 1 over a range of 0 to 2, so they are fractions of the range and
// not values in it. Several tests cut and replace exact pieces of this text, tabs and the stray
// blank after "maximum 2" included, so a change in spacing here must be repeated in their search
// strings.
const std::string written = R"(@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .
@prefix plug:  <https://example.org/fx:> .

plug:gain
	a lv2:Parameter ;
	rdfs:label "Gain" ;
	rdfs:range atom:Float ;
	lv2:default 0 ;
	lv2:minimum -24 ;
	lv2:maximum 24 .

plug:mode
	a lv2:Parameter ;
	rdfs:label "Mode" ;
	rdfs:range atom:Float ;
	lv2:default 0 ;
	lv2:minimum 0 ;
	lv2:maximum 2	 ;
	lv2:portProperty lv2:enumeration ;
	lv2:scalePoint [
		rdfs:label "Soft" ;
		rdf:value 0 ;
	], [
		rdfs:label "Mid" ;
		rdf:value 0.5 ;
	], [
		rdfs:label "Hard" ;
		rdf:value 1 ;
	] .

plug:input_group_1
	a pg:InputGroup ;
	lv2:name "Input" ;
	lv2:symbol "input_group_1" .

<https://example.org/fx>
	ui:ui <https://example.org/fx:UI> ;
	a lv2:Plugin ;
	doap:name "Fx" ;
	doap:maintainer [
		foaf:mbox <hello@example.org> ;
	] ;
	lv2:port [
		a lv2:InputPort , lv2:AudioPort ;
		lv2:index 0 ;
	] .
)";

// The unit's key is the part after "plug:" in the description, so "gain" matches plug:gain.
DescriptionFixes fixes()
{
    DescriptionFixes result;
    result.pluginUri = "https://example.org/fx";
    result.pluginClass = "lv2:ReverbPlugin";
    result.units = { { "gain", "units:db" } };
    return result;
}

// A failed mend is recorded with its error text, but the test goes on with whatever the output
// string holds.
std::string mend (const std::string& text, const DescriptionFixes& with = fixes())
{
    std::string mended, error;
    EXPECT_TRUE (mendDescription (text, with, mended, error)) << error;
    return mended;
}

// The output is filled beforehand to prove that a refusal leaves the caller's string alone. The
// error has to fit on one line.
std::string failure (const std::string& text, const DescriptionFixes& with = fixes())
{
    std::string mended = "untouched", error;
    EXPECT_FALSE (mendDescription (text, with, mended, error));
    EXPECT_EQ (mended, "untouched");
    EXPECT_EQ (error.find ('\n'), std::string::npos);
    return error;
}

// Changes the first occurrence only. If the piece is absent, the expectation names it and the
// replace call then throws std::out_of_range, so a stale search string cannot pass unnoticed.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return text.replace (at, from.size(), to);
}
} // namespace

TEST (Lv2Description, MendsClassScalePointsAndUnits)
{
    // The calls run from the inside out, and the order of the two scale point steps matters. Once
    // 0.5 has become 1, two points read 1; the closing "] ." picks out the last one, which becomes
    // 2. The points 0, 0.5 and 1 thus end as 0, 1 and 2.
    const auto expected = replaced (replaced (replaced (replaced (replaced (written, "<hello@", "<mailto:hello@"),
                                                                  "\ta lv2:Plugin ;", "\ta lv2:Plugin , lv2:ReverbPlugin ;"),
                                                        "\t\trdf:value 0.5 ;", "\t\trdf:value 1 ;"),
                                              "\t\trdf:value 1 ;\n\t] .", "\t\trdf:value 2 ;\n\t] ."),
                                    "plug:gain\n\ta lv2:Parameter ;\n", "plug:gain\n\ta lv2:Parameter ;\n\tunits:unit units:db ;\n");
    EXPECT_EQ (mend (written), expected);
}

TEST (Lv2Description, MendingTwiceChangesNothing)
{
    // The second pass meets points that already read 0, 1 and 2, a class and a unit already added,
    // and a mailto address; it must accept them without adding anything again.
    const auto once = mend (written);
    EXPECT_EQ (mend (once), once);
}

TEST (Lv2Description, ScalePointsOfAnOffsetRangeBecomePlainSteps)
{
    // With a range of -1 to 0.5, the middle point is -1 + 0.5 * 1.5 = -0.25 and the last is -1 + 1
    // * 1.5 = 0.5.
    const auto offset = replaced (replaced (written, "\tlv2:minimum 0 ;\n\tlv2:maximum 2", "\tlv2:minimum -1 ;\n\tlv2:maximum 0.5"),
                                  "plug:gain\n", "plug:level\n");
    auto with = fixes();
    // The parameter is now called level, and a unit for the absent gain would make the mending
    // fail.
    with.units.clear();
    const auto mended = mend (offset, with);
    EXPECT_NE (mended.find ("rdf:value -1 ;"), std::string::npos) << mended;
    EXPECT_NE (mended.find ("rdf:value -0.25 ;"), std::string::npos) << mended;
    EXPECT_NE (mended.find ("rdf:value 0.5 ;"), std::string::npos) << mended;
    EXPECT_EQ (mend (mended, with), mended);
}

TEST (Lv2Description, RefusesWhatItDoesNotRecognise)
{
    struct Case
    {
        const char* what;
        std::string text;
        DescriptionFixes with;
    };

    auto otherUri = fixes();
    otherUri.pluginUri = "https://example.org/other";
    auto unknownUnit = fixes();
    // The entry for gain stays valid, so drive alone causes the refusal.
    unknownUnit.units["drive"] = "units:db";

    // Each case spoils one thing. For the middle point, 0.5 would be the fraction and 1 the plain
    // step, so 0.7 fits neither form.
    const Case cases[] = {
        { "empty text", "", fixes() },
        { "another plug-in's description", written, otherUri },
        { "a unit for a parameter that is not there", written, unknownUnit },
        { "plug-in block without lv2:Plugin", replaced (written, "\ta lv2:Plugin ;", "\ta lv2:Bundle ;"), fixes() },
        { "scale points that are neither form", replaced (written, "rdf:value 0.5 ;", "rdf:value 0.7 ;"), fixes() },
        { "scale points without a range", replaced (written, "\tlv2:maximum 2\t ;\n", ""), fixes() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (failure (c.text, c.with).empty());
    }
}

namespace
{
struct ToolRun
{
    int exitCode = -1;
    std::string errors;
};

// Runs the built brakvel-lv2-fixup with a shell command line; stderr is collected.
ToolRun runTool (const std::string& arguments, const std::string& folder)
{
    const auto errorsFile = folder + "/stderr.txt";
    // The arguments go to the shell as they are, so callers put their own quotes around paths.
    const auto command = std::string ("'") + BRAKVEL_LV2_FIXUP + "' " + arguments + " 2>'" + errorsFile + "'";
    ToolRun run;
    const auto status = std::system (command.c_str());
    // std::system returns a wait status, which holds an exit code only if the process ended
    // normally; otherwise -1 is reported.
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    std::ifstream errors (errorsFile);
    run.errors.assign (std::istreambuf_iterator<char> (errors), {});
    return run;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

void writeFile (const std::string& path, const std::string& text)
{
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // tool starts.
    std::ofstream (path, std::ios::binary) << text;
}
} // namespace

TEST (Lv2DescriptionTool, MendsTheBundleInPlaceOrLeavesItUntouched)
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array.
    char pattern[] = "/tmp/brakvel-lv2-fixup-XXXXXX";
    const std::string folder = mkdtemp (pattern);
    const auto ttl = folder + "/dsp.ttl";
    const std::string base = "'" + folder + "' --uri https://example.org/fx --class lv2:ReverbPlugin";
    const std::string good = base + " --unit gain=units:db";
    const auto unitsFile = folder + "/units.txt", brokenUnitsFile = folder + "/broken-units.txt";
    writeFile (unitsFile, "gain=units:db\n");
    // The first line is valid, so the refusal has to come from the second, which has no "=".
    writeFile (brokenUnitsFile, "gain=units:db\nunits:pc\n");

    struct Case
    {
        const char* what;
        std::string arguments;
        std::string description;
    };

    const Case refused[] = {
        { "a description it cannot mend", good, replaced (written, "rdf:value 0.5 ;", "rdf:value 0.7 ;") },
        { "a missing --class", "'" + folder + "' --uri https://example.org/fx", written },
        { "a malformed unit", good + " --unit =units:db", written },
        { "an option without a value", good + " --unit", written },
        { "a missing units file", base + " --units-file '" + folder + "/none.txt'", written },
        { "a line of a units file without its ID", base + " --units-file '" + brokenUnitsFile + "'", written },
        { "no dsp.ttl", "'" + folder + "/missing' --uri u --class c", written },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        // Written anew for each case, so that no run depends on what an earlier one left behind.
        writeFile (ttl, c.description);
        const auto run = runTool (c.arguments, folder);
        EXPECT_NE (run.exitCode, 0);
        EXPECT_EQ (std::count (run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
        EXPECT_EQ (readFile (ttl), c.description);
    }

    for (const auto& arguments : { good, base + " --units-file '" + unitsFile + "'" })
    {
        SCOPED_TRACE (arguments);
        writeFile (ttl, written);
        const auto run = runTool (arguments, folder);
        EXPECT_EQ (run.exitCode, 0) << run.errors;
        // The arguments spell out the same URI, class and unit as fixes(), so tool and library
        // must agree to the byte.
        EXPECT_EQ (readFile (ttl), mend (written));
        // No file of this name may remain beside the description after a successful run.
        EXPECT_FALSE (std::ifstream (ttl + ".mending").good());
    }

    std::system (("rm -rf '" + folder + "'").c_str());
}
