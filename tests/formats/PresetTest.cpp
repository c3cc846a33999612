// The factory presets through the three routes users meet them by: the LV2
// bundle's presets, applied by JUCE's LV2 hosting as an LV2 host applies them
// (lilv lists them: Lv2PresetListTest.cpp); the .vstpreset files, read by the VST3 SDK's preset reader
// as a VST3 host reads them; and brakvel-render --preset. Every route restores
// every parameter to the list's value and renders the same audio.

#include "AudioFiles.h"
#include "HostFixture.h"
#include "Parameters.h"
#include "StateFile.h"
#include "presets/FactoryPresets.h"

#include <cstdlib>
#include <map>
#include <set>

namespace
{
using namespace brakvel;
using test::testRate;

// The component class ID as Part of the plug-in's identity fixes it: the words
// 0xABCDEF01 and 0x9182FAEB, then "Qelm" and "Zupt".
const juce::String componentClassId = "ABCDEF019182FAEB51656C6D5A757074";

juce::String nameOf (const FactoryPreset& preset)
{
    return preset.name;
}

juce::File vstPresetFile (const FactoryPreset& preset)
{
    return juce::File (BRAKVEL_VST3_PRESET_DIR).getChildFile (nameOf (preset) + ".vstpreset");
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2()
{
    // JUCE's LV2 hosting reads ~/.lv2 before the bundle's folder, and lilv keeps
    // the first bundle it meets for a URI: an installed copy must not stand in
    // for the one this tree built.
    static const bool homeIsolated = setenv ("HOME", "/nonexistent/brakvel-preset-tests", 1) == 0;
    EXPECT_TRUE (homeIsolated);

    juce::String error;
    auto instance = host::loadLv2Plugin (host::defaultLv2Bundle(), BRAKVEL_LV2_URI, testRate, test::testBlock, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// One run between a preparation and a release: what the LV2 host set reaches
// the plug-in, and what the plug-in restored reaches the host's parameters
// (patch messages on the atom ports travel with run()).
void exchangeWithLv2 (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (testRate, test::testBlock);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    instance.processBlock (empty, midi);
    instance.releaseResources();
}

// The noise stage is seeded afresh at every preparation, in every format: renders
// compared sample by sample switch it off after the preset is applied.
void silenceNoise (juce::AudioPluginInstance& instance)
{
    host::HostedParameters parameters (instance);
    host::HostedParameters::set (*parameters.find (ID::noise), 0.0f);

    if (instance.getPluginDescription().pluginFormatName == "LV2")
        exchangeWithLv2 (instance);
}

// Hands a .vstpreset file to the hosted VST3's own preset reader.
struct PresetFileReader : juce::ExtensionsVisitor
{
    explicit PresetFileReader (const juce::MemoryBlock& presetFile) : file (presetFile) {}

    void visitVST3Client (const VST3Client& client) override { read = client.setPreset (file); }

    const juce::MemoryBlock& file;
    bool read = false;
};

// Route 1: the .vstpreset file, read by the SDK's preset reader into the component
// and its controller.
std::unique_ptr<juce::AudioPluginInstance> vst3WithPresetFile (const FactoryPreset& preset)
{
    auto instance = test::loadBrakvel();

    if (instance == nullptr)
        return {};

    juce::MemoryBlock file;
    EXPECT_TRUE (vstPresetFile (preset).loadFileAsData (file)) << vstPresetFile (preset).getFullPathName();
    PresetFileReader reader (file);
    instance->getExtensions (reader);
    EXPECT_TRUE (reader.read) << preset.name;
    return instance;
}

// The preset's values set one by one through the LV2 host's parameters.
void setPresetValues (juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    host::HostedParameters parameters (instance);

    for (const auto* id : parameterOrder)
    {
        float value = 0.0f;
        presetValue (preset, id, value);
        host::HostedParameters::set (*parameters.find (id), value);
    }

    exchangeWithLv2 (instance);
}

// Route 2: the LV2 preset, picked from the programs JUCE's LV2 hosting makes of
// the presets lilv lists for the plug-in.
std::unique_ptr<juce::AudioPluginInstance> lv2WithPreset (const FactoryPreset& preset)
{
    auto instance = loadLv2();

    if (instance == nullptr)
        return {};

    for (int program = 0; program < instance->getNumPrograms(); ++program)
    {
        if (instance->getProgramName (program) == nameOf (preset))
        {
            instance->setCurrentProgram (program);
            exchangeWithLv2 (*instance);
            return instance;
        }
    }

    ADD_FAILURE() << "the LV2 host lists no preset " << preset.name;
    return {};
}

std::map<juce::String, float> plainValues (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;
    host::HostedParameters parameters (instance);

    for (const auto& parameter : parameters.all())
        values[parameter.id] = parameter.toPlain (parameter.parameter->getValue());

    return values;
}

void expectPresetValues (juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    const auto values = plainValues (instance);

    for (const auto* id : parameterOrder)
    {
        float expected = 0.0f;
        ASSERT_TRUE (presetValue (preset, id, expected)) << id;
        ASSERT_EQ (values.count (id), 1u) << id;
        // the host reads a normalised value back: float rounding of the range, no more
        EXPECT_NEAR (values.at (id), expected, 1.0e-4f) << preset.name << ": " << id;
    }
}

// An offline bounce on a render thread, told it is offline after a real-time
// set-up, as an LV2 plug-in learns it from its first block.
juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    EXPECT_TRUE (host::setInputChannels (instance, input.getNumChannels()));
    instance.setNonRealtime (false);
    instance.prepareToPlay (testRate, test::testBlock);
    instance.setNonRealtime (true);
    host::RenderSettings settings;
    settings.blockSize = test::testBlock;
    settings.tailSeconds = 0.5;
    auto result = host::renderOffline (instance, input, testRate, settings);
    instance.releaseResources();
    return std::move (result.output);
}

// As brakvel-render bounces: offline from the preparation on.
juce::AudioBuffer<float> renderAsTheTool (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input)
{
    EXPECT_TRUE (host::setInputChannels (instance, input.getNumChannels()));
    host::prepareForOfflineRender (instance, testRate, test::testBlock);
    host::RenderSettings settings;
    settings.blockSize = test::testBlock;
    settings.tailSeconds = 0.5;
    auto result = host::renderOffline (instance, input, testRate, settings);
    instance.releaseResources();
    return std::move (result.output);
}

// Past the LV2's crossfade into the preset's space after its preparation (20 ms at the test rate).
constexpr int crossfadeEnd = 1024;

// The first sample at or after `from` where two renders differ at all, or empty.
juce::String firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "the renders' shapes differ";

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = from; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return "channel " + juce::String (channel) + " sample " + juce::String (i) + ": " + juce::String (a.getSample (channel, i), 9) + " vs "
                       + juce::String (b.getSample (channel, i), 9);
    return {};
}

// The plug-in's own frame at the start of a component state ("VC2!", the
// length, the XML, the 0 byte): the framework's VST3 client appends its private
// data after it.
juce::MemoryBlock pluginFrameOf (const juce::MemoryBlock& component)
{
    if (component.getSize() < 9)
        return component;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt ((const char*) component.getData() + 4);
    return juce::MemoryBlock (component.getData(), juce::jmin (component.getSize(), 8 + length + 1));
}

// The XML document inside a state block, for messages.
juce::String xmlOf (const juce::MemoryBlock& block)
{
    return block.getSize() > 9 ? juce::String::fromUTF8 ((const char*) block.getData() + 8, (int) block.getSize() - 9) : juce::String();
}

std::uint64_t readLittleEndian (const juce::MemoryBlock& bytes, size_t offset, int size)
{
    std::uint64_t value = 0;

    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | (std::uint8_t) bytes[offset + (size_t) i];

    return value;
}
} // namespace

TEST (FactoryPresets, NamesAreUniqueAndEveryValueIsInsideItsParametersRange)
{
    auto instance = test::loadBrakvel();
    ASSERT_NE (instance, nullptr);
    host::HostedParameters parameters (*instance);
    std::set<std::string> names, slugs;

    for (const auto& preset : factoryPresets)
    {
        EXPECT_TRUE (names.insert (juce::String (preset.name).toLowerCase().toStdString()).second) << preset.name;
        EXPECT_TRUE (slugs.insert (presetSlug (preset)).second) << preset.name;
        EXPECT_EQ (findFactoryPreset (juce::String (preset.name).toUpperCase().replaceCharacter (' ', '_').toStdString()), &preset);

        for (const auto* id : parameterOrder)
        {
            float value = 0.0f;
            ASSERT_TRUE (presetValue (preset, id, value));
            const auto& parameter = *parameters.find (id);
            EXPECT_GE (value, parameter.minimum) << preset.name << ": " << id;
            EXPECT_LE (value, parameter.maximum) << preset.name << ": " << id;
        }
    }

    EXPECT_EQ (findFactoryPreset ("no such preset"), nullptr);
}

TEST (FactoryPresets, StateBlockIsTheOneThePlugInWritesForTheseValues)
{
    // the plug-in, set to a preset's values through a restore of its block, saves
    // the very same block back: the block is the plug-in's own format, to the byte
    for (const auto& preset : factoryPresets)
    {
        auto instance = test::loadBrakvel();
        ASSERT_NE (instance, nullptr);
        const auto block = presetStateBlock (preset);
        host::restorePluginBlock (*instance, juce::MemoryBlock (block.data(), block.size()));

        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto component = pluginFrameOf (host::componentState (saved));
        EXPECT_EQ (component, juce::MemoryBlock (block.data(), block.size())) << preset.name << "\nsaved:  " << xmlOf (component) << "\npreset: "
                                                                              << xmlOf (juce::MemoryBlock (block.data(), block.size()));
    }
}

TEST (FactoryPresets, VstPresetFilesHoldTheClassIdAndTheStateBlockAsAHostReadsThem)
{
    const auto files = juce::File (BRAKVEL_VST3_PRESET_DIR).findChildFiles (juce::File::findFiles, false, "*.vstpreset");
    EXPECT_EQ (files.size(), numFactoryPresets);

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (vstPresetFile (preset).loadFileAsData (file));
        ASSERT_GT (file.getSize(), 48u);

        // header: "VST3", version 1, the component's class ID, where the chunk list is
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) file.getData(), 4), "VST3");
        EXPECT_EQ (readLittleEndian (file, 4, 4), 1u);
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) file.getData() + 8, 32), componentClassId);
        const auto listOffset = (size_t) readLittleEndian (file, 40, 8);
        ASSERT_LT (listOffset + 8, file.getSize());
        EXPECT_EQ (juce::String::fromUTF8 ((const char*) file.getData() + listOffset, 4), "List");

        // the "Comp" chunk holds the plug-in's state block
        const auto entries = readLittleEndian (file, listOffset + 4, 4);
        bool foundComponentState = false;

        for (size_t entry = 0; entry < entries; ++entry)
        {
            const auto at = listOffset + 8 + entry * 20;
            ASSERT_LE (at + 20, file.getSize());

            if (juce::String::fromUTF8 ((const char*) file.getData() + at, 4) != "Comp")
                continue;

            const auto offset = (size_t) readLittleEndian (file, at + 4, 8);
            const auto size = (size_t) readLittleEndian (file, at + 12, 8);
            ASSERT_LE (offset + size, file.getSize());
            const auto block = presetStateBlock (preset);
            EXPECT_EQ (juce::MemoryBlock ((const char*) file.getData() + offset, size), juce::MemoryBlock (block.data(), block.size()));
            foundComponentState = true;
        }

        EXPECT_TRUE (foundComponentState);
    }
}

TEST (FactoryPresets, EveryRouteRestoresEveryParameter)
{
    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);

        auto vst3 = vst3WithPresetFile (preset);
        ASSERT_NE (vst3, nullptr);
        expectPresetValues (*vst3, preset);

        auto lv2 = lv2WithPreset (preset);
        ASSERT_NE (lv2, nullptr);
        expectPresetValues (*lv2, preset);
    }
}

TEST (FactoryPresets, EveryRouteRendersTheSame)
{
    test::ScratchFolder folder;
    test::writeTestWav (folder.file ("in.wav"), test::sineBursts (2, 0.5), testRate, 24);
    host::AudioFile input;
    ASSERT_EQ (host::readWav (folder.file ("in.wav"), input), juce::String());

    for (const auto& preset : factoryPresets)
    {
        SCOPED_TRACE (preset.name);

        // the .vstpreset and the LV2 preset, each in a host, and the LV2 set to the
        // preset's values one by one through the host
        auto vst3 = vst3WithPresetFile (preset);
        auto lv2 = lv2WithPreset (preset);
        auto lv2ByValues = loadLv2();
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (lv2, nullptr);
        ASSERT_NE (lv2ByValues, nullptr);
        silenceNoise (*vst3);
        silenceNoise (*lv2);
        setPresetValues (*lv2ByValues, preset);
        silenceNoise (*lv2ByValues);
        const auto fromVstPreset = renderThrough (*vst3, input.samples);
        const auto fromLv2Preset = renderThrough (*lv2, input.samples);
        const auto fromLv2Values = renderThrough (*lv2ByValues, input.samples);
        EXPECT_GT (fromVstPreset.getMagnitude (0, fromVstPreset.getNumSamples()), 1.0e-3f);

        EXPECT_EQ (firstDifference (fromLv2Preset, fromLv2Values), juce::String()) << "the LV2 preset against its values";
        // The LV2 client prepares the plug-in before the host's state reaches it, and
        // the preset's space comes in with the 20 ms crossfade after the preparation's
        // build (as it does for values set through the host): from there on the LV2
        // and the VST3 agree to the bit.
        EXPECT_EQ (firstDifference (fromLv2Preset, fromVstPreset, crossfadeEnd), juce::String()) << "the LV2 preset against the .vstpreset";

        // brakvel-render --preset against the .vstpreset bounced the tool's way
        const auto result = test::runRender ({ "--preset", presetSlug (preset), "--noise", "0", "--bits", "32", "--tail", "0.5", "-q", "in.wav", "out.wav" },
                                             folder.get());
        ASSERT_EQ (result.exitCode, 0) << result.output;
        host::AudioFile rendered;
        ASSERT_EQ (host::readWav (folder.file ("out.wav"), rendered), juce::String());

        auto again = vst3WithPresetFile (preset);
        ASSERT_NE (again, nullptr);
        silenceNoise (*again);
        const auto expected = renderAsTheTool (*again, input.samples);
        EXPECT_EQ (firstDifference (rendered.samples, expected), juce::String()) << "brakvel-render --preset against the .vstpreset";
    }
}
