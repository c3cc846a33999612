// docs/adding-a-parameter.md kept true: the files it names exist, and it names
// every file of the plug-in and its tools that lists all the parameters.

#include "Parameters.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace
{
const juce::File sourceRoot { BRAKVEL_SOURCE_ROOT };

juce::String recipe() { return sourceRoot.getChildFile ("docs/adding-a-parameter.md").loadFileAsString(); }

// The paths the recipe names: text in backquotes with a slash and no space.
juce::StringArray pathsIn (const juce::String& text)
{
    juce::StringArray paths;
    const auto quoted = juce::StringArray::fromTokens (text, "`", "");

    for (int i = 1; i < quoted.size(); i += 2)
        if (quoted[i].contains ("/") && ! quoted[i].containsChar (' '))
            paths.addIfNotAlreadyThere (quoted[i]);

    return paths;
}

bool namesEveryParameter (const juce::String& text)
{
    const auto content = text.toStdString();

    for (const auto& spec : brakvel::parameterSpecs)
        if (! std::regex_search (content, std::regex (std::string ("\\b") + spec.id + "\\b")))
            return false;

    return true;
}
} // namespace

TEST (AddingAParameter, EveryFileTheRecipeNamesExists)
{
    const auto paths = pathsIn (recipe());
    ASSERT_GT (paths.size(), 5) << "the recipe is missing or names no files";

    for (const auto& path : paths)
        EXPECT_TRUE (sourceRoot.getChildFile (path).exists()) << path;
}

TEST (AddingAParameter, TheRecipeNamesEveryFileThatListsAllParameters)
{
    const auto paths = pathsIn (recipe());
    int listing = 0;

    for (const auto* folder : { "source", "tools" })
    {
        for (const auto& file : sourceRoot.getChildFile (folder).findChildFiles (juce::File::findFiles, true, "*.h;*.cpp;*.in;*.1"))
        {
            if (! namesEveryParameter (file.loadFileAsString()))
                continue;

            ++listing;
            const auto path = file.getRelativePathFrom (sourceRoot);
            EXPECT_TRUE (paths.contains (path)) << path << " lists every parameter but the recipe does not name it";
        }
    }

    // the table itself is one of them
    EXPECT_GT (listing, 0);
}
