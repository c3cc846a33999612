// The built Brakvel.lv2 as an LV2 host reads it: its Turtle files loaded with
// lilv (Debian's liblilv), checked against the processor's own parameters.

#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
// Prefix of the LV2 core vocabulary; core ("Plugin") appends the name after the #.
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";

// Nodes that lilv creates or returns from a query belong to the caller, so each is held in a Node
// that frees it at the end of its scope.
struct NodeFree
{
    void operator() (LilvNode* node) const { lilv_node_free (node); }
};
using Node = std::unique_ptr<LilvNode, NodeFree>;

// Frees a whole collection. The nodes read from it belong to it and must not be freed one by one
// or used after it.
struct NodesFree
{
    void operator() (LilvNodes* nodes) const { lilv_nodes_free (nodes); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesFree>;

// One lilv world holding only the bundle this tree built.
class Bundle : public ::testing::Test
{
protected:
    // The order matters: the bundle must be loaded before the plug-in can be found, and the
    // plug-in found before its further data is read. A failed assertion here keeps the test body
    // from running.
    void SetUp() override
    {
        world = lilv_world_new();
        // A bundle is a directory, and lilv expects its URI to end in a slash.
        const Node bundle (lilv_new_file_uri (world, nullptr, BRAKVEL_LV2_BUNDLE "/"));
        lilv_world_load_bundle (world, bundle.get());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri (BRAKVEL_LV2_URI).get());
        ASSERT_NE (plugin, nullptr) << "no plug-in " << BRAKVEL_LV2_URI << " in " << BRAKVEL_LV2_BUNDLE;
        // the manifest names dsp.ttl; lilv reads it on demand
        ASSERT_GT (lilv_world_load_resource (world, lilv_plugin_get_uri (plugin)), 0);
    }

    // Runs after the test body, whose local nodes are gone by then, so nothing made from the world
    // outlives it. It also runs when SetUp fails.
    void TearDown() override { lilv_world_free (world); }

    Node uri (const std::string& text) const { return Node (lilv_new_uri (world, text.c_str())); }
    Node core (const std::string& name) const { return uri (lv2Core + name); }

    // The one object of (subject, predicate), or null.
    Node get (const LilvNode* subject, const std::string& predicate) const
    {
        return Node (lilv_world_get (world, subject, uri (predicate).get(), nullptr));
    }

    // A missing or non-numeric value fails the test. When the value is missing, -1.0e9 is returned
    // instead of reading a null node, so the caller can go on to its own comparison. Integers are
    // accepted because Turtle may write a whole number without a decimal point.
    float number (const LilvNode* subject, const std::string& predicate) const
    {
        const auto node = get (subject, predicate);
        EXPECT_TRUE (node != nullptr && (lilv_node_is_float (node.get()) || lilv_node_is_int (node.get()))) << predicate;
        return node == nullptr ? -1.0e9f : lilv_node_as_float (node.get());
    }

    std::string text (const LilvNode* subject, const std::string& predicate) const
    {
        const auto node = get (subject, predicate);
        return node == nullptr ? std::string ("<none>") : std::string (lilv_node_as_string (node.get()));
    }

    int countPorts (const char* kind, const char* direction) const
    {
        // Counts the ports that belong to both classes at once; the null ends lilv's variable
        // argument list.
        return (int) lilv_plugin_get_num_ports_of_class (plugin, core (kind).get(), core (direction).get(), nullptr);
    }

    LilvWorld* world = nullptr;
    // Owned by the world, so it is never freed here and is valid only as long as the world is.
    const LilvPlugin* plugin = nullptr;
};

// The LV2 unit of a parameter's label as the processor declares it.
std::string unitOf (const juce::String& label)
{
    const std::map<juce::String, std::string> units { { "dB", "http://lv2plug.in/ns/extensions/units#db" },
                                                      { "ms", "http://lv2plug.in/ns/extensions/units#ms" },
                                                      { "%", "http://lv2plug.in/ns/extensions/units#pc" },
                                                      { "", "<none>" } };
    // An unknown label gives a text that matches no unit, so the comparison fails and names the
    // label.
    const auto unit = units.find (label);
    return unit != units.end() ? unit->second : "no LV2 unit for " + label.toStdString();
}
} // namespace

TEST_F (Bundle, NamesTheReverbUnderItsOwnUriWithStereoPortsStateAndNoLatency)
{
    const Node name (lilv_plugin_get_name (plugin));
    EXPECT_STREQ (lilv_node_as_string (name.get()), "Brakvel");

    // The plug-in has more than one type, so all of them are fetched; get would return just one.
    const Nodes types (lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin),
                                              uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type").get(), nullptr));
    EXPECT_TRUE (lilv_nodes_contains (types.get(), core ("ReverbPlugin").get()));
    EXPECT_TRUE (lilv_nodes_contains (types.get(), core ("Plugin").get()));

    EXPECT_EQ (countPorts ("AudioPort", "InputPort"), 2);
    EXPECT_EQ (countPorts ("AudioPort", "OutputPort"), 2);

    // latency reported through a designated port, which the plug-in holds at 0
    ASSERT_TRUE (lilv_plugin_has_latency (plugin));
    // The port index has a meaning only when the plug-in has a latency port, which is why the
    // check before it is fatal.
    const auto* latency = lilv_plugin_get_port_by_index (plugin, lilv_plugin_get_latency_port_index (plugin));
    EXPECT_TRUE (lilv_port_is_a (plugin, latency, core ("OutputPort").get()));

    EXPECT_TRUE (lilv_plugin_has_extension_data (plugin, uri ("http://lv2plug.in/ns/ext/state#interface").get()));

    const auto* binary = lilv_plugin_get_library_uri (plugin);
    // The parsed path is allocated by lilv and is released with lilv_free once it has been used in
    // the failure message.
    char* path = lilv_file_uri_parse (lilv_node_as_uri (binary), nullptr);
    EXPECT_TRUE (juce::File (path).existsAsFile()) << path;
    lilv_free (path);
}

// Walks the processor's parameters and looks each one up in the bundle, so the processor's
// declarations are the reference for names, ranges, defaults and units.
TEST_F (Bundle, DescribesEveryParameterAsTheProcessorDeclaresIt)
{
    BrakvelAudioProcessor processor;
    const Nodes writable (lilv_world_find_nodes (world, lilv_plugin_get_uri (plugin),
                                                 uri ("http://lv2plug.in/ns/ext/patch#writable").get(), nullptr));
    // The loop below would not notice a parameter that only the bundle has; this count does.
    ASSERT_EQ (lilv_nodes_size (writable.get()), 11u);

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        const auto id = ranged->getParameterID();
        SCOPED_TRACE (id);

        // A parameter's URI is the plug-in's own, a colon and the parameter ID.
        const auto subject = uri (std::string (BRAKVEL_LV2_URI) + ":" + id.toStdString());
        EXPECT_TRUE (lilv_nodes_contains (writable.get(), subject.get()));
        EXPECT_EQ (text (subject.get(), "http://www.w3.org/2000/01/rdf-schema#label"), ranged->getName (64).toStdString());
        EXPECT_EQ (text (subject.get(), "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"), std::string (lv2Core) + "Parameter");

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (number (subject.get(), std::string (lv2Core) + "minimum"), range.start);
        EXPECT_FLOAT_EQ (number (subject.get(), std::string (lv2Core) + "maximum"), range.end);
        // The processor gives its default normalised to 0..1, while the bundle states it in the
        // parameter's units, so it is converted first.
        EXPECT_FLOAT_EQ (number (subject.get(), std::string (lv2Core) + "default"), ranged->convertFrom0to1 (ranged->getDefaultValue()));
        EXPECT_EQ (text (subject.get(), "http://lv2plug.in/ns/extensions/units#unit"), unitOf (ranged->getLabel()));
    }
}

// Checks the range, then that the scale points cover each index once, then their labels in the
// processor's order.
TEST_F (Bundle, SpaceIsAnEnumerationOfTheThirtyNamesWithValuesInItsRange)
{
    const auto space = uri (std::string (BRAKVEL_LV2_URI) + ":" + brakvel::ID::space);
    const auto minimum = number (space.get(), std::string (lv2Core) + "minimum");
    const auto maximum = number (space.get(), std::string (lv2Core) + "maximum");
    EXPECT_EQ (minimum, 0.0f);
    EXPECT_EQ (maximum, (float) (brakvel::numSpaces - 1));
    EXPECT_EQ (text (space.get(), std::string (lv2Core) + "portProperty"), std::string (lv2Core) + "enumeration");

    const Nodes points (lilv_world_find_nodes (world, space.get(), core ("scalePoint").get(), nullptr));
    ASSERT_EQ (lilv_nodes_size (points.get()), (unsigned) brakvel::numSpaces);

    // Keyed by index, so two points with the same value fall into one entry.
    std::map<int, std::string> labelAt;

    LILV_FOREACH (nodes, i, points.get())
    {
        const auto* point = lilv_nodes_get (points.get(), i);
        const auto value = number (point, "http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
        EXPECT_GE (value, minimum);
        EXPECT_LE (value, maximum);
        EXPECT_EQ (value, std::floor (value)) << "not a space index";
        labelAt[(int) value] = text (point, "http://www.w3.org/2000/01/rdf-schema#label");
    }

    // With numSpaces points, all whole numbers from 0 to numSpaces - 1, a full map means that no
    // index is doubled or left out. It also ensures that the lookups below find real entries, as
    // operator[] would add an empty label for a missing one.
    ASSERT_EQ (labelAt.size(), (size_t) brakvel::numSpaces);

    for (int index = 0; index < brakvel::numSpaces; ++index)
        EXPECT_EQ (labelAt[index], BrakvelAudioProcessor::spaceNames[index].toStdString()) << index;
}
