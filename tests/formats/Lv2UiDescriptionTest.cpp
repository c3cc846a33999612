// brakvel-lv2-fixup's mending of the editor's description, in the shape JUCE's
// LV2 client writes ui.ttl.

#include "Lv2UiDescription.h"

#include <gtest/gtest.h>

namespace
{
using brakvel::lv2::mendUiDescription;

// The start shared by all the texts below. It has to stay above written and expected, which are
// built from it when the program starts, in the order they are defined here.
const std::string head = "@prefix lv2:  <http://lv2plug.in/ns/lv2core#> .\n"
                         "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                         "@prefix ui:   <http://lv2plug.in/ns/extensions/ui#> .\n"
                         "\n"
                         "<https://example.org/fx:UI>\n";

// Two entries are in the wrong list: ui:noUserResize under lv2:extensionData and opts:interface
// under lv2:optionalFeature. Each of them also stands in the list where it belongs.
const std::string written = head
                            + "\tlv2:extensionData\n"
                              "\t\tui:idleInterface ,\n"
                              "\t\topts:interface ,\n"
                              "\t\tui:noUserResize ,\n"
                              "\t\tui:resize ;\n"
                              "\n"
                              "\tlv2:requiredFeature\n"
                              "\t\tui:idleInterface ,\n"
                              "\t\tui:parent ;\n"
                              "\n"
                              "\tlv2:optionalFeature\n"
                              "\t\tui:noUserResize ,\n"
                              "\t\topts:interface ,\n"
                              "\t\topts:options ;\n"
                              "\n"
                              "\topts:supportedOption\n"
                              "\t\tui:scaleFactor .\n";

// The same text without the two misplaced lines. Their counterparts, opts:interface under
// lv2:extensionData and ui:noUserResize under lv2:optionalFeature, stay, as do the order, tabs and
// blank lines.
const std::string expected = head
                             + "\tlv2:extensionData\n"
                               "\t\tui:idleInterface ,\n"
                               "\t\topts:interface ,\n"
                               "\t\tui:resize ;\n"
                               "\n"
                               "\tlv2:requiredFeature\n"
                               "\t\tui:idleInterface ,\n"
                               "\t\tui:parent ;\n"
                               "\n"
                               "\tlv2:optionalFeature\n"
                               "\t\tui:noUserResize ,\n"
                               "\t\topts:options ;\n"
                               "\n"
                               "\topts:supportedOption\n"
                               "\t\tui:scaleFactor .\n";
} // namespace

TEST (Lv2UiDescription, MovesNeitherMoreNorLessThanTheTwoMisplacedEntries)
{
    std::string mended, error;
    ASSERT_TRUE (mendUiDescription (written, mended, error)) << error;
    EXPECT_EQ (mended, expected);

    // mending again changes nothing
    std::string again;
    // The mended text has to be accepted as well, not refused for having nothing left to remove,
    // so that a bundle can go through the tool twice.
    ASSERT_TRUE (mendUiDescription (mended, again, error)) << error;
    EXPECT_EQ (again, expected);
}

// When the entry removed is the last of its list, the entry before it has to take over its
// terminator. In the first case "ui:resize ," becomes "ui:resize ;" and "opts:options ," becomes
// "opts:options .". With the comma left in place the text would no longer be valid Turtle.
TEST (Lv2UiDescription, AnEntryEndingItsListHandsTheTerminatorOn)
{
    struct Case
    {
        const char* what;
        std::string input, output;
    };

    // The second case has the same input and output: neither entry is present at all, and that
    // counts as success, not as an error.
    const Case cases[] = {
        { "last of the subject",
          head + "\tlv2:extensionData\n\t\tui:resize ,\n\t\tui:noUserResize ;\n\tlv2:optionalFeature\n\t\topts:options ,\n\t\topts:interface .\n",
          head + "\tlv2:extensionData\n\t\tui:resize ;\n\tlv2:optionalFeature\n\t\topts:options .\n" },
        { "already in place",
          head + "\tlv2:extensionData\n\t\tui:resize ;\n\tlv2:optionalFeature\n\t\topts:options .\n",
          head + "\tlv2:extensionData\n\t\tui:resize ;\n\tlv2:optionalFeature\n\t\topts:options .\n" },
    };

    for (const auto& c : cases)
    {
        std::string mended, error;
        ASSERT_TRUE (mendUiDescription (c.input, mended, error)) << c.what << ": " << error;
        EXPECT_EQ (mended, c.output) << c.what;
    }
}

TEST (Lv2UiDescription, RefusesTextOfAnotherShape)
{
    // Each text breaks one thing the mending relies on: both lists present, one entry a line, and
    // another entry left in the list after the removal. In the fourth, ui:noUserResize is the only
    // extension data, and Turtle allows no predicate without an object.
    const std::string cases[] = {
        "", // nothing
        head + "\tlv2:optionalFeature\n\t\topts:options .\n", // no extension data
        head + "\tlv2:extensionData\n\t\tui:resize ;\n", // no optional features
        head + "\tlv2:extensionData\n\t\tui:noUserResize ;\n\tlv2:optionalFeature\n\t\topts:options .\n", // would empty a list
        head + "\tlv2:extensionData ui:resize , ui:noUserResize ;\n\tlv2:optionalFeature opts:options .\n", // not one a line
    };

    for (const auto& text : cases)
    {
        std::string mended, error;
        // A refusal has two parts, the false result and a message saying why, and both are
        // required for each text.
        EXPECT_FALSE (mendUiDescription (text, mended, error)) << text;
        EXPECT_FALSE (error.empty());
    }
}
