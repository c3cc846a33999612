// The built Brakvel.lv2 run the way an LV2 host runs it (lilv, with its own URID
// map, atom sequences and the state interface): what it tells the host about
// its parameters on the notify port, after instantiation, after a restore and
// when the host asks with patch:Get.

#include "ExpectedParameters.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <lilv/lilv.h>
// the LV2 headers' own inline functions declare with parentheses GCC warns about
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace
{
using Values = std::map<std::string, float>; // parameter ID -> plain value

// The host's URID map.
class Urids
{
public:
    // URIDs are handed out from 1 upwards, as LV2 keeps 0 for "no URID". The first URI is stored
    // at uris[0] and gets 1, the second gets 2. A URI seen before gets its old number back, so
    // comparing two URIDs is the same as comparing their URIs.
    LV2_URID map (const std::string& uri)
    {
        const auto found = ids.find (uri);
        if (found != ids.end())
            return found->second;

        uris.push_back (uri);
        return ids[uri] = (LV2_URID) uris.size();
    }

    // Undoes map(): URID 1 reads uris[0]. For 0 the subtraction wraps to the largest unsigned
    // value, so at() throws, as it does for a number that was never handed out.
    const std::string& unmap (LV2_URID urid) const { return uris.at (urid - 1); }

    // The handle is this object's own address, so a copy of a Urids would still map through the
    // one it was copied from. Keep one object and pass it by reference.
    LV2_URID_Map mapFeatureData { this, [] (LV2_URID_Map_Handle self, const char* uri)
                                  { return static_cast<Urids*> (self)->map (uri); } };

private:
    std::map<std::string, LV2_URID> ids;
    std::vector<std::string> uris;
};

// The saved state: property -> (type, bytes).
using SavedState = std::map<LV2_URID, std::pair<LV2_URID, std::string>>;

// One instance of the bundle this tree built, its ports connected as a host connects them.
class Lv2Instance
{
public:
    // Instantiates, connects each port, then activates, in that order. If instantiation fails the
    // constructor returns with instance still null, which the tests check through isValid() before
    // calling anything else.
    Lv2Instance (LilvWorld* worldIn, const LilvPlugin* pluginIn, Urids& uridsIn) : world (worldIn), plugin (pluginIn), urids (uridsIn)
    {
        // The option holds a pointer to maxBlock, not its value, which is why both are members and
        // live as long as the instance. The zeroed entry ends the array.
        options = { LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), urids.map (LV2_ATOM__Int), &maxBlock },
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
        const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeatureData };
        const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
        const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] { &mapFeature, &optionsFeature, &boundedFeature, nullptr };

        instance = lilv_plugin_instantiate (plugin, 48000.0, features);
        if (instance == nullptr)
            return;

        const auto is = [this] (const LilvPort* port, const char* kind)
        {
            LilvNode* node = lilv_new_uri (world, kind);
            const bool result = lilv_port_is_a (plugin, port, node);
            lilv_node_free (node);
            return result;
        };

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // Both vectors get their final size before the loop hands out pointers into them. Resizing
        // either one later would leave the plug-in with dangling port pointers.
        controls.resize (numPorts, 0.0f);
        audio.assign (numPorts, std::vector<float> ((size_t) maxBlock, 0.0f));

        for (uint32_t index = 0; index < numPorts; ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index (plugin, index);

            // A port that is neither audio nor atom is taken for a control port and gets one
            // float. Atom inputs are connected to control and atom outputs to notify, so this
            // layout serves one port in each direction.
            if (is (port, LV2_CORE__AudioPort))
                lilv_instance_connect_port (instance, index, audio[index].data());
            else if (is (port, LV2_ATOM__AtomPort))
                lilv_instance_connect_port (instance, index, is (port, LV2_CORE__InputPort) ? (void*) control.data() : (void*) notify.data());
            else
                lilv_instance_connect_port (instance, index, &controls[index]);
        }

        // The switch is found by position: it has to be the plug-in's last port. The other
        // controls stay at 0. If a port were added after it, that port would get the 1 instead.
        controls[numPorts - 1] = 1.0f; // enabled
        lilv_instance_activate (instance);
    }

    ~Lv2Instance()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
    }

    bool isValid() const { return instance != nullptr; }

    // What the host sends with the next run: patch:Set, and patch:Get for one parameter or all.
    void set (const std::string& id, float value) { messages.push_back ({ urids.map (LV2_PATCH__Set), id, value }); }
    // No ID is stored as an empty string, for which run() leaves out patch:property. A patch:Get
    // without a property asks for all the parameters.
    void get (std::optional<std::string> id) { messages.push_back ({ urids.map (LV2_PATCH__Get), id.value_or (""), 0.0f }); }

    // Runs one block with the messages given since the last; returns the values
    // the plug-in reported, each as often as it was reported (a second report of
    // one parameter in a block fails the test).
    Values run()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapFeatureData);
        // The forge writes straight into the memory the atom input port is connected to, so
        // nothing has to be copied before the run. It has room for 4096 * 8 = 32768 bytes.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (control.data()), sizeof (uint64_t) * control.size());
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);

        for (const auto& message : messages)
        {
            // Each message is stamped with frame 0, so the plug-in gets them all at the start of
            // the block, in the order they were given.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, message.kind);

            if (! message.id.empty())
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (BRAKVEL_LV2_URI ":" + message.id));
            }

            if (message.kind == urids.map (LV2_PATCH__Set))
            {
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, message.value);
            }

            lv2_atom_forge_pop (&forge, &object);
        }

        lv2_atom_forge_pop (&forge, &sequence);
        // Messages are sent once. A run with nothing new sends an empty sequence, which is how the
        // tests see whether the plug-in reports anything unasked.
        messages.clear();

        auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notify.data());
        // Before a run, the output atom tells the plug-in how much room it has: 32768 bytes less
        // the 8 of the atom header, so 32760. The plug-in overwrites type and size with those of
        // its sequence, so both have to be set again for each block.
        out->atom.type = urids.map (LV2_ATOM__Chunk);
        out->atom.size = (uint32_t) (sizeof (uint64_t) * notify.size() - sizeof (LV2_Atom));

        // 256 frames is within the maxBlock of 512 that was announced to the plug-in and that the
        // audio buffers are sized for.
        lilv_instance_run (instance, 256);

        Values reported;
        EXPECT_EQ (out->atom.type, urids.map (LV2_ATOM__Sequence));
        const std::string prefix = BRAKVEL_LV2_URI ":";

        for (auto* event = lv2_atom_sequence_begin (&out->body); ! lv2_atom_sequence_is_end (&out->body, out->atom.size, event); event = lv2_atom_sequence_next (event))
        {
            if (event->body.type != urids.map (LV2_ATOM__Object))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urids.map (LV2_PATCH__Set))
                continue;

            const LV2_Atom *property = nullptr, *value = nullptr;
            // The 0 ends the variable argument list. A key the object lacks leaves its pointer
            // null.
            lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value), &value, 0);
            EXPECT_TRUE (property != nullptr && property->type == urids.map (LV2_ATOM__URID));
            EXPECT_TRUE (value != nullptr && value->type == urids.map (LV2_ATOM__Float));
            // The EXPECTs above record a failure but carry on, so a missing property or value has
            // to be skipped here before it is read.
            if (property == nullptr || value == nullptr)
                continue;

            // Turns the URID back into the parameter's URI and cuts off the plug-in's part:
            // BRAKVEL_LV2_URI ":predelay" becomes "predelay".
            auto uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            EXPECT_EQ (uri.rfind (prefix, 0), 0u) << uri;
            const auto id = uri.substr (prefix.size());
            // Checked before the value is stored, because the map would overwrite the first report
            // and hide the second.
            EXPECT_EQ (reported.count (id), 0u) << id << " reported twice in one block";
            reported[id] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }

        return reported;
    }

    SavedState save()
    {
        SavedState state;
        const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        EXPECT_NE (interface, nullptr);
        // The lambda captures nothing, so it can serve as the C callback; the map reaches it
        // through the handle. The bytes are copied into a string, so the saved state can outlive
        // the instance it came from.
        interface->save (
            lilv_instance_get_handle (instance), [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type, uint32_t)
            {
                (*static_cast<SavedState*> (handle))[key] = { type, std::string (static_cast<const char*> (value), size) };
                return LV2_STATE_SUCCESS; },
            &state,
            LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
            nullptr);
        return state;
    }

    void restore (const SavedState& state)
    {
        const auto* interface = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (instance, LV2_STATE__interface));
        ASSERT_NE (interface, nullptr);
        const auto status = interface->restore (
            lilv_instance_get_handle (instance), [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
            {
                // The handle has to be a non-const pointer, hence the const_cast below, but the
                // state is only read. The pointer returned leads into the map itself, so the state
                // must stay unchanged until restore returns. A null return tells the plug-in that
                // the property was not saved.
                const auto& saved = *static_cast<const SavedState*> (handle);
                const auto found = saved.find (key);
                if (found == saved.end())
                    return nullptr;
                *size = found->second.second.size();
                *type = found->second.first;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return found->second.second.data(); },
            const_cast<SavedState*> (&state),
            0,
            nullptr);
        EXPECT_EQ (status, LV2_STATE_SUCCESS);
    }

private:
    // A message waiting for the next run(). An empty id means all parameters, and value is written
    // out only for patch:Set.
    struct Message
    {
        LV2_URID kind;
        std::string id;
        float value;
    };

    LilvWorld* world;
    const LilvPlugin* plugin;
    // Shared by all instances of a test: the keys in a SavedState are URIDs, so they mean the same
    // to a second instance only if both use one map.
    Urids& urids;
    int32_t maxBlock = 512;
    std::vector<LV2_Options_Option> options;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<std::vector<float>> audio;
    // Elements of 64 bits give the buffers the 8-byte alignment that atoms need.
    std::vector<uint64_t> control = std::vector<uint64_t> (4096), notify = std::vector<uint64_t> (4096);
    std::vector<Message> messages;
};

// The same parameters with the same values, within the rounding of a value's
// trip through the parameter's normalised range.
void expectValues (const Values& actual, const Values& expected)
{
    // The loop looks only for the expected IDs, so this comparison is what catches a value
    // reported beyond them.
    EXPECT_EQ (actual.size(), expected.size());

    for (const auto& [id, value] : expected)
    {
        const auto found = actual.find (id);
        if (found == actual.end())
            ADD_FAILURE() << id << " not reported";
        else
            EXPECT_NEAR (found->second, value, 1.0e-4f) << id;
    }
}

// Loads the built bundle for each test and collects the default values the reports are compared
// with. Instances are locals of the test bodies, so they are gone before TearDown() frees the
// world they use.
class Lv2Reports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = lilv_world_new();
        LilvNode* bundle = lilv_new_file_uri (world, nullptr, BRAKVEL_LV2_BUNDLE "/");
        lilv_world_load_bundle (world, bundle);
        lilv_node_free (bundle);
        LilvNode* uri = lilv_new_uri (world, BRAKVEL_LV2_URI);
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        lilv_node_free (uri);
        // A fatal failure here keeps the test body from running with a null plugin.
        ASSERT_NE (plugin, nullptr);

        // The defaults come from a processor made in the test itself, not from the bundle, so the
        // reports are checked against a second source. They are converted from the normalised
        // range to plain values, the form the notify port reports.
        BrakvelAudioProcessor processor;
        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                defaults[ranged->getParameterID().toStdString()] = ranged->convertFrom0to1 (ranged->getDefaultValue());
        ASSERT_EQ ((int) defaults.size(), brakvel::test::expectedParameterCount);
    }

    void TearDown() override { lilv_world_free (world); }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    Urids urids;
    Values defaults;
};

// A new instance tells the host all eleven values once, with its first block;
// patch:Get for all of them or for one is answered with the current values, and
// nothing more is sent while nothing changes.
TEST_F (Lv2Reports, EveryValueOnceAfterInstantiationAndOnEachGet)
{
    Lv2Instance instance (world, plugin, urids);
    ASSERT_TRUE (instance.isValid());

    expectValues (instance.run(), defaults);
    EXPECT_EQ (instance.run(), Values {});

    instance.get (std::nullopt);
    expectValues (instance.run(), defaults);

    instance.get (brakvel::ID::predelay);
    expectValues (instance.run(), { { brakvel::ID::predelay, defaults[brakvel::ID::predelay] } });

    // what the host set, read back: the value in use, not the default
    instance.set (brakvel::ID::predelay, 75.0f);
    instance.set (brakvel::ID::space, 12.0f);
    // Delivers the two sets. What this block reports is not checked; the values are asked for in
    // the next one.
    instance.run();
    instance.get (brakvel::ID::predelay);
    instance.get (brakvel::ID::space);
    // An unknown parameter must get no answer: with one, the size comparison in expectValues would
    // find three values instead of two.
    instance.get ("nosuchparameter");
    expectValues (instance.run(), { { brakvel::ID::predelay, 75.0f }, { brakvel::ID::space, 12.0f } });
    EXPECT_EQ (instance.run(), Values {});
}

// After a restore the instance tells the host every value it now holds (the
// restored ones, not what the host last knew), with the next block.
TEST_F (Lv2Reports, EveryRestoredValueAfterARestore)
{
    const Values chosen { { "reverb", 80.0f }, { "lofi", 35.0f }, { "input", -4.5f }, { "predelay", 120.0f }, { "length", 40.0f }, { "width", 30.0f }, { "preamp", 6.0f }, { "noise", 10.0f }, { "flutter", 65.0f }, { "space", 21.0f }, { "output", -3.0f } };
    // Fails when a parameter is added to the plug-in but not to the list above, which would
    // otherwise leave it untested.
    ASSERT_EQ (chosen.size(), defaults.size());

    SavedState saved;
    {
        Lv2Instance source (world, plugin, urids);
        ASSERT_TRUE (source.isValid());
        for (const auto& [id, value] : chosen)
            source.set (id, value);
        // set() only queues the messages. Without this run the plug-in would save its defaults.
        source.run();
        saved = source.save();
    }

    Lv2Instance restored (world, plugin, urids);
    ASSERT_TRUE (restored.isValid());
    // Takes the report that follows instantiation first, so that the values seen after the restore
    // can only come from the restore.
    expectValues (restored.run(), defaults);

    restored.restore (saved);
    expectValues (restored.run(), chosen);

    EXPECT_EQ (restored.run(), Values {});
}
} // namespace
