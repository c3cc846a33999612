// The built bundle's factory presets as lilv lists them for the plug-in: every
// preset of the list, under its URI and its name.

#include "presets/FactoryPresets.h"

#include <juce_core/juce_core.h>
#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace brakvel;

const juce::String presetsUri = "http://lv2plug.in/ns/ext/presets#Preset";
const juce::String labelUri = "http://www.w3.org/2000/01/rdf-schema#label";
} // namespace

TEST (FactoryPresets, LilvListsEveryPresetAsAPresetOfThePlugIn)
{
    LilvWorld* world = lilv_world_new();
    const auto bundleUri = "file://" + juce::String (BRAKVEL_LV2_BUNDLE) + "/";
    LilvNode* bundle = lilv_new_uri (world, bundleUri.toRawUTF8());
    // Only this one bundle is loaded, not every bundle lilv can find, so an installed copy of the
    // plug-in can't add presets to the list or stand in for the built one.
    lilv_world_load_bundle (world, bundle);

    LilvNode* pluginUri = lilv_new_uri (world, BRAKVEL_LV2_URI);
    const auto* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), pluginUri);
    ASSERT_NE (plugin, nullptr);

    LilvNode* presetClass = lilv_new_uri (world, presetsUri.toRawUTF8());
    LilvNode* label = lilv_new_uri (world, labelUri.toRawUTF8());
    LilvNodes* related = lilv_plugin_get_related (plugin, presetClass);
    std::map<juce::String, juce::String> labels; // URI -> label

    LILV_FOREACH (nodes, i, related)
    {
        const auto* preset = lilv_nodes_get (related, i);
        // Reads the data files the preset points to. A label kept there is out of reach of
        // lilv_world_get until this has run.
        lilv_world_load_resource (world, preset);
        LilvNode* name = lilv_world_get (world, preset, label, nullptr);
        // A preset without a label is kept with an empty name, so it still counts towards the
        // total below and a factory preset fails on its name.
        labels[lilv_node_as_uri (preset)] = name != nullptr ? lilv_node_as_string (name) : "";
        lilv_node_free (name);
    }

    // The loop proves that each factory preset is there. Only the size check after it notices a
    // preset too many.
    for (const auto& preset : factoryPresets)
    {
        const auto uri = juce::String (BRAKVEL_LV2_URI) + "/presets/" + presetSlug (preset);
        ASSERT_EQ (labels.count (uri), 1u) << uri;
        EXPECT_EQ (labels.at (uri), juce::String (preset.name));
    }

    // the factory presets and the plug-in's one program, "Default"
    EXPECT_EQ ((int) labels.size(), numFactoryPresets + 1);

    // The nodes made here are freed before the world. The plugin pointer is borrowed from the
    // world and is not freed.
    lilv_nodes_free (related);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    lilv_node_free (pluginUri);
    lilv_node_free (bundle);
    lilv_world_free (world);
}
