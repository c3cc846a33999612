#include "StateFile.h"

#include "StateReading.h"

#include <sys/stat.h>

namespace brakvel::host
{
namespace
{
// The file's bytes, refused when it is not a readable file or too large to be a state.
juce::String readStateFile (const juce::File& file, juce::MemoryBlock& data)
{
    struct stat info
    {
    };

    if (stat (file.getFullPathName().toRawUTF8(), &info) != 0 || S_ISDIR (info.st_mode))
        return "state file not readable: " + file.getFullPathName();

    if (S_ISREG (info.st_mode) && info.st_size > largestStateFile)
        return "the state file holds " + juce::String ((juce::int64) info.st_size) + " bytes; a Brakvel state is a few kilobytes, or megabytes with an imported response (refused above "
               + juce::String (largestStateFile / 1024) + " KiB): " + file.getFullPathName();

    auto stream = file.createInputStream();

    if (stream == nullptr)
        return "state file not readable: " + file.getFullPathName();

    // a pipe has no size to check beforehand: read one byte past the limit at most
    stream->readIntoMemoryBlock (data, largestStateFile + 1);
    return {};
}
} // namespace

juce::String saveState (juce::AudioPluginInstance& instance, const juce::File& file)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);

    if (state.isEmpty())
        return "the plug-in returned an empty state";

    return writeFileChecked (file, state, "the state");
}

juce::String loadState (juce::AudioPluginInstance& instance, const juce::File& file)
{
    const auto loaded = loadStateChecked (instance, file);

    if (loaded.error.isNotEmpty())
        return loaded.error;

    return loaded.damage;
}

void restorePluginBlock (juce::AudioPluginInstance& instance, const juce::MemoryBlock& block)
{
    // the hosted instance takes a block wrapped the way the host stores it
    StateContents contents;
    contents.pluginBlock = block;
    const auto hosted = hostedStateFor (contents);
    instance.setStateInformation (hosted.getData(), (int) hosted.getSize());
}

StateLoad loadStateChecked (juce::AudioPluginInstance& instance, const juce::File& file)
{
    StateLoad result;
    juce::MemoryBlock data;
    result.error = readStateFile (file, data);

    if (result.error.isNotEmpty())
        return result;

    const auto contents = readState (data.getData(), data.getSize(), file.getFullPathName());
    result.error = contents.error;
    result.damage = contents.damage;

    if (result.error.isNotEmpty() || result.damage.isNotEmpty())
        return result;

    const auto hosted = hostedStateFor (contents);
    instance.setStateInformation (hosted.getData(), (int) hosted.getSize());

    // what the plug-in holds now, against what the file says
    juce::MemoryBlock now;
    instance.getStateInformation (now);
    juce::StringPairArray taken;

    if (! parametersOf (pluginBlockOf (now), taken))
        return result;

    juce::StringArray ignored;

    for (const auto& id : contents.values.getAllKeys())
    {
        if (! taken.containsKey (id))
            continue; // not one of the plug-in's parameters: it keeps it, and it changes nothing

        const auto fileText = contents.values[id].trim();
        const bool isNumber = fileText.isNotEmpty() && fileText.containsOnly ("0123456789.-+eE");

        if (! isNumber || std::abs (fileText.getDoubleValue() - taken[id].getDoubleValue()) > 1.0e-4 * (1.0 + std::abs (fileText.getDoubleValue())))
            ignored.add (id + "=" + (fileText.isEmpty() ? "(empty)" : fileText.quoted()));
    }

    if (! ignored.isEmpty())
        result.damage = "the plug-in's settings in " + file.getFullPathName() + " were not all taken as written (damaged?): "
                        + ignored.joinIntoString (", ");

    return result;
}

juce::MemoryBlock componentState (const juce::MemoryBlock& hostedState)
{
    return pluginBlockOf (hostedState);
}
} // namespace brakvel::host
