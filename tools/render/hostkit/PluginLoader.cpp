/*
 * Locates the plug-in's VST3 or LV2 bundle, creates a hosted instance from it and readies that
 * instance for rendering. The default-bundle functions supply a path, and the load functions turn
 * it into an instance owned by the caller, or null with a reason. The channel layout is then
 * chosen before the instance is prepared, because JUCE changes bus layouts on an instance that is
 * not running.
 */
#include "PluginLoader.h"

#include <cstdlib>

namespace brakvel::host
{
namespace
{
// A bundle named in the environment, else the one installed beside this program
// (PREFIX/bin/brakvel-render -> PREFIX/lib/<format>/<bundle>), else the build tree's.
juce::File findBundle (const char* variable, const char* installedPath, const juce::File& builtBundle)
{
    // An empty variable counts as unset. A relative name is taken from the working directory and
    // an absolute one as it stands. The path is returned even if nothing is there, so the loader
    // reports it instead of another copy being used silently.
    if (const auto* named = std::getenv (variable); named != nullptr && *named != 0)
        return juce::File::getCurrentWorkingDirectory().getChildFile (named);

    // For /opt/b/bin/brakvel-render this gives /opt/b/lib followed by the format's folder and the
    // bundle.
    const auto installed = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getSiblingFile (installedPath);

    if (installed.isDirectory())
        return installed;

    // The last resort is returned without a look at the disk; the load functions test for it.
    return builtBundle;
}
} // namespace

juce::File defaultBundle()
{
    // Brakvel.vst3/Contents/x86_64-linux -> Brakvel.vst3
    return findBundle ("BRAKVEL_VST3_BUNDLE", "lib/vst3/Brakvel.vst3",
                       juce::File (BRAKVEL_BUNDLE_BINARY_DIR).getParentDirectory().getParentDirectory());
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle,
                                                       double sampleRate,
                                                       int blockSize,
                                                       juce::String& error)
{
    // Tested separately so that a wrong path and a bundle that will not load give different
    // messages.
    if (! bundle.exists())
    {
        error = "plug-in bundle not found: " + bundle.getFullPathName();
        return {};
    }

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());

    if (types.isEmpty())
    {
        error = "no VST3 plug-in could be loaded from " + bundle.getFullPathName();
        return {};
    }

    juce::String loadError;
    // A bundle may describe several plug-ins; the first is the one created.
    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, loadError);

    // `error` is written on failure alone, so callers should test the returned pointer rather than
    // the text.
    if (instance == nullptr)
        error = "the plug-in in " + bundle.getFullPathName() + " failed to start: " + loadError;

    return instance;
}

juce::File defaultLv2Bundle()
{
    return findBundle ("BRAKVEL_LV2_BUNDLE", "lib/lv2/Brakvel.lv2", juce::File (BRAKVEL_LV2_BUNDLE_DIR));
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2Plugin (const juce::File& bundle,
                                                          const juce::String& uri,
                                                          double sampleRate,
                                                          int blockSize,
                                                          juce::String& error)
{
    // An LV2 bundle has a manifest.ttl at its top, so its absence means this folder is not one.
    if (! bundle.getChildFile ("manifest.ttl").existsAsFile())
    {
        error = "LV2 bundle not found: " + bundle.getFullPathName();
        return {};
    }

    // the instance shares the format's lilv world and outlives the format
    juce::LV2PluginFormat format;
    // LV2 search paths name folders that contain bundles, so the parent is passed, not the bundle
    // itself.
    const auto found = format.searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()), false, false);

    // The match is by URI, so it shows that the plug-in is known, not which folder it came from.
    if (! found.contains (uri))
    {
        error = "no LV2 plug-in " + uri + " in " + bundle.getParentDirectory().getFullPathName();
        return {};
    }

    juce::OwnedArray<juce::PluginDescription> types;
    // LV2 plug-ins are identified by URI where VST3 uses a path. The format object that ran the
    // search must also answer this.
    format.findAllTypesForFile (types, uri);

    if (types.isEmpty())
    {
        error = "the LV2 plug-in " + uri + " could not be described";
        return {};
    }

    juce::String loadError;
    auto instance = format.createInstanceFromDescription (*types.getFirst(), sampleRate, blockSize, loadError);

    if (instance == nullptr)
        error = "the LV2 plug-in " + uri + " failed to start: " + loadError;

    return instance;
}

bool setInputChannels (juce::AudioPluginInstance& instance, int numInputChannels)
{
    // Other counts are turned down before the instance is touched.
    if (numInputChannels != 1 && numInputChannels != 2)
        return false;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (numInputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return instance.setBusesLayout (layout);
}

// Any change of channel layout has to come before this call.
void prepareForOfflineRender (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    // before preparing: the plug-in learns the processing mode in its set-up call
    instance.setNonRealtime (true);
    instance.prepareToPlay (sampleRate, blockSize);
}
} // namespace brakvel::host
