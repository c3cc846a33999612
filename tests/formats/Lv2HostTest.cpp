// The built Brakvel.lv2 hosted through JUCE's LV2 hosting, beside the built
// Brakvel.vst3 hosted through JUCE's VST3 hosting: the same parameters, the
// same audio bit for bit, and one state block that both formats restore.

#include "ExpectedParameters.h"
#include "HostFixture.h"
#include "Parameters.h"
#include "StateFile.h"
#include "AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdlib>

namespace
{
using namespace brakvel;
using test::testRate;

using Values = std::vector<std::pair<const char*, float>>;

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (int blockSize = test::testBlock)
{
    // JUCE's LV2 hosting reads ~/.lv2 before the bundle's folder, and lilv keeps
    // the first bundle it meets for a URI: an installed copy must not stand in
    // for the one this tree built.
    static const bool homeIsolated = setenv ("HOME", "/nonexistent/brakvel-lv2-tests", 1) == 0;
    EXPECT_TRUE (homeIsolated);

    juce::String error;
    auto instance = host::loadLv2Plugin (host::defaultLv2Bundle(), BRAKVEL_LV2_URI, testRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// An LV2 host hands the plug-in parameter changes and collects its own with
// the next run() (patch messages on the atom ports), and JUCE's LV2 hosting
// re-creates the plug-in in prepareToPlay from its saved state. One empty block
// between a preparation and a release is that run: what the host set reaches
// the plug-in (and its state), what the plug-in restored reaches the host.
void exchangeWithPlugIn (juce::AudioPluginInstance& instance)
{
    instance.prepareToPlay (testRate, test::testBlock);
    juce::AudioBuffer<float> empty (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 0);
    juce::MidiBuffer midi;
    instance.processBlock (empty, midi);
    instance.releaseResources();
}

// Through the host's parameters. The VST3's values reach the processor at
// once (JUCE's VST3 client shares it with the controller); the LV2's with a run.
void setValues (juce::AudioPluginInstance& instance, const Values& values)
{
    host::HostedParameters parameters (instance);

    for (const auto& [id, plain] : values)
    {
        const auto* parameter = parameters.find (id);
        ASSERT_NE (parameter, nullptr) << id;
        host::HostedParameters::set (*parameter, plain);
    }

    if (instance.getPluginDescription().pluginFormatName == "LV2")
        exchangeWithPlugIn (instance);
}

// An offline bounce on a render thread. An LV2 plug-in learns that it runs
// offline only with its first block (the host's free-wheeling port), after it
// was prepared: the VST3 is told the same way here (offline in every block's
// process data, after a real-time set-up), so both meet the same sequence.
juce::AudioBuffer<float> renderThrough (juce::AudioPluginInstance& instance, const juce::AudioBuffer<float>& input, int blockSize, juce::int64 startPosition = 0)
{
    EXPECT_TRUE (host::setInputChannels (instance, input.getNumChannels()));
    instance.setNonRealtime (false);
    instance.prepareToPlay (testRate, blockSize);
    instance.setNonRealtime (true);
    host::RenderSettings settings;
    settings.blockSize = blockSize;
    settings.tailSeconds = 1.0;
    settings.startPosition = startPosition;
    auto result = host::renderOffline (instance, input, testRate, settings);
    instance.releaseResources();
    return std::move (result.output);
}

// The first sample where two renders differ at all, or -1.
juce::String firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return "shapes differ: " + juce::String (a.getNumChannels()) + "x" + juce::String (a.getNumSamples()) + " and "
               + juce::String (b.getNumChannels()) + "x" + juce::String (b.getNumSamples());

    for (int channel = 0; channel < a.getNumChannels(); ++channel)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (channel, i) != b.getSample (channel, i))
                return "channel " + juce::String (channel) + " sample " + juce::String (i) + ": "
                       + juce::String (a.getSample (channel, i), 9) + " vs " + juce::String (b.getSample (channel, i), 9);

    return {};
}

// The largest |a - b| over both channels, in dB relative to full scale.
float largestDifferenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;

    for (int channel = 0; channel < juce::jmin (a.getNumChannels(), b.getNumChannels()); ++channel)
        for (int i = 0; i < juce::jmin (a.getNumSamples(), b.getNumSamples()); ++i)
            largest = juce::jmax (largest, std::abs (a.getSample (channel, i) - b.getSample (channel, i)));

    return juce::Decibels::gainToDecibels (largest, -400.0f);
}

bool hasSignal (const juce::AudioBuffer<float>& buffer)
{
    return buffer.getMagnitude (0, buffer.getNumSamples()) > 1.0e-3f;
}

// The plug-in's own block inside the LV2 state text JUCE's LV2 hosting saves:
// the value of the plug-in's StateString property (JUCE's base-64 of the block).
juce::Range<int> stateStringValue (const juce::String& lv2State)
{
    const auto key = lv2State.indexOf ("StateString");
    const auto open = key < 0 ? -1 : lv2State.indexOfChar (key, '"');
    const auto close = open < 0 ? -1 : lv2State.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

juce::MemoryBlock pluginBlockOfLv2State (const juce::MemoryBlock& lv2State)
{
    const auto text = lv2State.toString();
    const auto value = stateStringValue (text);
    juce::MemoryBlock block;
    EXPECT_FALSE (value.isEmpty()) << text;
    EXPECT_TRUE (block.fromBase64Encoding (text.substring (value.getStart(), value.getEnd())));
    return block;
}

// An LV2 state (as the host saves it) carrying `block` instead of the plug-in's own.
juce::MemoryBlock lv2StateWith (juce::AudioPluginInstance& lv2, const juce::MemoryBlock& block)
{
    juce::MemoryBlock saved;
    lv2.getStateInformation (saved);
    const auto text = saved.toString();
    const auto value = stateStringValue (text);
    EXPECT_FALSE (value.isEmpty()) << text;
    const auto replaced = text.replaceSection (value.getStart(), value.getLength(), block.toBase64Encoding());
    return { replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() };
}

juce::MemoryBlock vst3PluginBlock (juce::AudioPluginInstance& vst3)
{
    juce::MemoryBlock hosted;
    vst3.getStateInformation (hosted);
    return host::componentState (hosted);
}

std::map<juce::String, float> plainValues (juce::AudioPluginInstance& instance)
{
    std::map<juce::String, float> values;
    host::HostedParameters parameters (instance);

    for (const auto& parameter : parameters.all())
        values[parameter.id] = parameter.toPlain (parameter.parameter->getValue());

    return values;
}

const Values everyStageOn { { ID::reverb, 70.0f }, { ID::lofi, 45.0f }, { ID::input, -3.0f }, { ID::predelay, 35.0f }, { ID::length, 40.0f }, { ID::width, 60.0f }, { ID::preamp, 9.0f }, { ID::noise, 20.0f }, { ID::flutter, 50.0f }, { ID::space, 11.0f }, { ID::output, -2.0f } };

// The noise stage is seeded afresh at every preparation (no two renders with
// noise on are alike, in any format): renders compared sample by sample leave it off.
const Values everyStageOnButNoise = []
{
    auto values = everyStageOn;
    values.erase (std::remove_if (values.begin(), values.end(), [] (const auto& v)
                                  { return juce::String (v.first) == ID::noise; }),
                  values.end());
    return values;
}();
} // namespace

TEST (Lv2Host, FindsThePlugInByUriWithTheVst3sParameters)
{
    auto lv2 = loadLv2();
    auto vst3 = test::loadBrakvel();
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    EXPECT_EQ (lv2->getName(), "Brakvel");
    EXPECT_EQ (lv2->getLatencySamples(), 0);
    EXPECT_TRUE (lv2->hasEditor());

    host::HostedParameters lv2Parameters (*lv2), vst3Parameters (*vst3);
    // LV2 gives parameters no order: JUCE's LV2 hosting lists them by URI
    auto lv2Ids = lv2Parameters.ids(), vst3Ids = vst3Parameters.ids();
    lv2Ids.sort (false);
    vst3Ids.sort (false);
    ASSERT_EQ (lv2Ids.joinIntoString (","), vst3Ids.joinIntoString (","));
    ASSERT_EQ (lv2Ids.size(), test::expectedParameterCount);

    for (const auto* id : parameterOrder)
    {
        SCOPED_TRACE (id);
        const auto& a = *lv2Parameters.find (id);
        const auto& b = *vst3Parameters.find (id);
        EXPECT_EQ (a.name, b.name);
        EXPECT_FLOAT_EQ (a.minimum, b.minimum);
        EXPECT_FLOAT_EQ (a.maximum, b.maximum);
        EXPECT_FLOAT_EQ (a.defaultValue, b.defaultValue);
        EXPECT_EQ (a.choices, b.choices); // the thirty space names, each at its index
    }

    EXPECT_EQ (lv2Parameters.spaceNames().size(), numSpaces);
}

TEST (Lv2Host, StereoOnlyAndAMonoSourceOnBothInputsSoundsLikeTheVst3sMonoInput)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    EXPECT_EQ (lv2->getTotalNumInputChannels(), 2);
    EXPECT_EQ (lv2->getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (host::setInputChannels (*lv2, 1));

    const auto mono = test::sineBursts (1, 1.0);
    juce::AudioBuffer<float> both (2, mono.getNumSamples());
    both.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    both.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    auto vst3 = test::loadBrakvel();
    ASSERT_NE (vst3, nullptr);
    setValues (*vst3, everyStageOnButNoise);
    const auto expected = renderThrough (*vst3, mono, test::testBlock);

    setValues (*lv2, everyStageOnButNoise);
    const auto rendered = renderThrough (*lv2, both, test::testBlock);
    EXPECT_TRUE (hasSignal (expected));
    EXPECT_EQ (firstDifference (rendered, expected), juce::String());
}

TEST (Lv2Host, RendersEqualTheVst3sBitForBit)
{
    struct Case
    {
        const char* what;
        Values values;
        int blockSize;
        bool exact = true;
    };

    const Case cases[] = {
        { "defaults", {}, 512 },
        { "reverb", { { ID::reverb, 70.0f } }, 512 },
        { "lofi", { { ID::lofi, 45.0f } }, 512 },
        { "input", { { ID::input, -3.0f } }, 512 },
        { "predelay", { { ID::predelay, 35.0f } }, 512 },
        // the same order of events for a shortened response: the VST3 prepares with
        // the length already set, the LV2 rebuilds when the length arrives
        { "length", { { ID::length, 40.0f } }, 512, false },
        { "width", { { ID::width, 60.0f } }, 512 },
        { "preamp", { { ID::preamp, 9.0f } }, 512 },
        { "flutter", { { ID::flutter, 50.0f } }, 512 },
        // JUCE's LV2 client prepares the processor when the host instantiates it and
        // JUCE's LV2 hosting sets the values after that, so a full-length space
        // is built by a rebuild on the message thread, not by the preparation as in
        // the VST3: the two engines agree to FFT rounding, far below -200 dBFS
        { "space", { { ID::space, 11.0f } }, 512, false },
        { "output", { { ID::output, -2.0f } }, 512 },
        { "every stage on, a shortened space", everyStageOnButNoise, 512 },
        { "every stage on, odd blocks", everyStageOnButNoise, 480 },
        { "the last space, wide open", { { ID::space, (float) (numSpaces - 1) }, { ID::reverb, 100.0f }, { ID::width, 0.0f }, { ID::input, 24.0f }, { ID::output, -24.0f } }, 64 },
    };

    const auto input = test::sineBursts (2, 1.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto vst3 = test::loadBrakvel (testRate, c.blockSize);
        auto lv2 = loadLv2 (c.blockSize);
        ASSERT_NE (vst3, nullptr);
        ASSERT_NE (lv2, nullptr);

        setValues (*vst3, c.values);
        setValues (*lv2, c.values);
        const auto expected = renderThrough (*vst3, input, c.blockSize);
        const auto rendered = renderThrough (*lv2, input, c.blockSize);
        EXPECT_TRUE (hasSignal (expected));
        if (c.exact)
            EXPECT_EQ (firstDifference (rendered, expected), juce::String()) << largestDifferenceDb (rendered, expected) << " dB";
        else
            EXPECT_LT (largestDifferenceDb (rendered, expected), -200.0f);
    }
}

TEST (Lv2Host, TheVst3sStateBlockRestoredInTheLv2RendersLikeTheVst3)
{
    auto vst3 = test::loadBrakvel();
    ASSERT_NE (vst3, nullptr);
    setValues (*vst3, everyStageOnButNoise);
    const auto block = vst3PluginBlock (*vst3);
    ASSERT_GT (block.getSize(), 8u);

    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    const auto state = lv2StateWith (*lv2, block);
    lv2->setStateInformation (state.getData(), (int) state.getSize());
    exchangeWithPlugIn (*lv2);

    EXPECT_EQ (plainValues (*lv2), plainValues (*vst3));

    const auto input = test::sineBursts (2, 1.0);
    const auto rendered = renderThrough (*lv2, input, test::testBlock);
    const auto expected = renderThrough (*vst3, input, test::testBlock);
    EXPECT_EQ (firstDifference (rendered, expected), juce::String());
}

TEST (Lv2Host, AnLv2StateRestoresEveryParameterInAFreshInstanceAndInTheVst3)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    setValues (*lv2, everyStageOn);

    juce::MemoryBlock saved;
    lv2->getStateInformation (saved);
    const auto expected = plainValues (*lv2);

    for (const auto& [id, plain] : everyStageOn)
        EXPECT_FLOAT_EQ (expected.at (id), plain) << id;

    auto fresh = loadLv2();
    ASSERT_NE (fresh, nullptr);
    fresh->setStateInformation (saved.getData(), (int) saved.getSize());
    exchangeWithPlugIn (*fresh);
    EXPECT_EQ (plainValues (*fresh), expected);

    // the block inside the LV2 state is the one the VST3 stores for the same settings
    const auto block = pluginBlockOfLv2State (saved);
    auto vst3 = test::loadBrakvel();
    ASSERT_NE (vst3, nullptr);
    test::ScratchFolder folder;
    const auto file = folder.file ("lv2-block.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
    EXPECT_EQ (host::loadState (*vst3, file), juce::String());
    EXPECT_EQ (plainValues (*vst3), expected);
    // JUCE's VST3 client stores its own bypass and program data after the block
    const auto vst3Block = vst3PluginBlock (*vst3);
    ASSERT_GE (vst3Block.getSize(), block.getSize());
    EXPECT_EQ (juce::MemoryBlock (vst3Block.getData(), block.getSize()), block);
}

// Blocks through JUCE's LV2 client (the host's patch messages forged and the
// plug-in's run() reading them and processing) make no heap call on the audio
// thread: three parameters move through the host between blocks, and after a
// warm-up every processBlock is counted on this thread. (JUCE's LV2 hosting
// itself allocates in a parameter's setValue, which a host calls outside the
// block; that is left out.)
TEST (Lv2Host, BlocksThroughTheLv2ClientAllocateNothingWhilePlaying)
{
    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    setValues (*lv2, everyStageOn);
    lv2->setNonRealtime (false);
    lv2->prepareToPlay (testRate, test::testBlock);

    host::HostedParameters parameters (*lv2);
    const auto input = test::sineBursts (2, 0.5);
    juce::AudioBuffer<float> buffer (2, test::testBlock);
    juce::MidiBuffer midi;
    int position = 0;
    brakvel::test::AllocationTally total;

    // a transport playing from 2 s on, so the flutter follows the timeline (full flutter)
    struct PlayingHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setTimeInSamples (samples);
            return info;
        }

        juce::int64 samples = 2 * (juce::int64) testRate;
    } playHead;
    lv2->setPlayHead (&playHead);
    parameters.find (ID::flutter)->parameter->setValue (1.0f);

    const auto runBlock = [&] (int index, bool counted)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom (channel, 0, input, channel, position, test::testBlock);

        position = (position + test::testBlock) % (input.getNumSamples() - test::testBlock);
        const auto wave = 0.5f + 0.5f * std::sin ((float) index * 0.1f);
        parameters.find (ID::reverb)->parameter->setValue (wave);
        parameters.find (ID::input)->parameter->setValue (1.0f - wave);
        parameters.find (ID::width)->parameter->setValue (wave * 0.5f);

        playHead.samples += test::testBlock;

        if (! counted)
        {
            lv2->processBlock (buffer, midi);
            return;
        }

        brakvel::test::ScopedAllocationCount counter;
        lv2->processBlock (buffer, midi);
        total.allocations += counter.tally().allocations;
        total.deallocations += counter.tally().deallocations;
    };

    for (int block = 0; block < 50; ++block)
        runBlock (block, false);

    for (int block = 0; block < 400; ++block)
        runBlock (block, true);

    EXPECT_TRUE (brakvel::test::countsCAllocator());
    EXPECT_EQ (total.allocations, 0);
    EXPECT_EQ (total.deallocations, 0);
    EXPECT_GT (buffer.getMagnitude (0, test::testBlock), 0.0f);
    lv2->releaseResources();
    lv2->setPlayHead (nullptr);
}

// With full flutter, bounces repeat: the same instance bouncing a region twice
// gives the same audio to the bit, and the region bounced alone equals the
// same material bounced from an earlier place in the session (silence before
// it), in both formats. The noise stays off (it is seeded afresh each time).
TEST (Lv2Host, FlutterBouncesRepeatAndMatchPlaybackAtTheSamePlace)
{
    const Values fullFlutter { { ID::flutter, 100.0f }, { ID::predelay, 60.0f }, { ID::reverb, 80.0f }, { ID::lofi, 30.0f }, { ID::noise, 0.0f } };
    const auto material = test::sineBursts (2, 1.0);
    constexpr int lead = 64 * test::testBlock; // the region starts this far into the earlier bounce
    const juce::int64 regionStart = 10 * (juce::int64) testRate + lead;

    juce::AudioBuffer<float> withLead (2, lead + material.getNumSamples());
    withLead.clear();
    for (int channel = 0; channel < 2; ++channel)
        withLead.copyFrom (channel, lead, material, channel, 0, material.getNumSamples());

    for (const bool isLv2 : { false, true })
    {
        SCOPED_TRACE (isLv2 ? "LV2" : "VST3");
        auto instance = isLv2 ? loadLv2() : test::loadBrakvel();
        ASSERT_NE (instance, nullptr);
        setValues (*instance, fullFlutter);

        const auto alone = renderThrough (*instance, material, test::testBlock, regionStart);
        const auto again = renderThrough (*instance, material, test::testBlock, regionStart);
        const auto fromEarlier = renderThrough (*instance, withLead, test::testBlock, regionStart - lead);
        ASSERT_TRUE (hasSignal (alone));
        EXPECT_EQ (firstDifference (alone, again), "");

        juce::AudioBuffer<float> matchingPart (2, alone.getNumSamples());
        for (int channel = 0; channel < 2; ++channel)
            matchingPart.copyFrom (channel, 0, fromEarlier, channel, lead, alone.getNumSamples());
        EXPECT_EQ (firstDifference (alone, matchingPart), "");

        // and the flutter does move with the place: a bounce half a cycle on differs
        const auto elsewhere = renderThrough (*instance, material, test::testBlock, regionStart + (juce::int64) (testRate / 7.0));
        EXPECT_GT (largestDifferenceDb (alone, elsewhere), -60.0f);
    }
}

TEST (Lv2Host, AStateWithAnImportedResponseRendersTheSameInBothFormats)
{
    // a plug-in block as the plug-in writes one with an imported response: a
    // 24-bit FLAC of decaying noise at 48 kHz, playing
    juce::MemoryBlock flac;
    {
        juce::AudioBuffer<float> response (2, 9600);
        juce::Random random (3);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < response.getNumSamples(); ++i)
                response.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 2000.0f));
        juce::FlacAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (new juce::MemoryOutputStream (flac, false), 48000.0, 2, 24, {}, 5));
        writer->writeFromAudioSampleBuffer (response, 0, response.getNumSamples());
    }

    auto vst3 = test::loadBrakvel();
    ASSERT_NE (vst3, nullptr);
    setValues (*vst3, { { ID::reverb, 100.0f } });
    auto document = juce::AudioProcessor::getXmlFromBinary (vst3PluginBlock (*vst3).getData(), (int) vst3PluginBlock (*vst3).getSize());
    ASSERT_NE (document, nullptr);
    auto* element = document->createNewChildElement ("RESPONSE");
    element->setAttribute ("name", "room.flac");
    element->setAttribute ("rate", 48000.0);
    element->setAttribute ("reverse", 0);
    element->setAttribute ("playing", 1);
    element->setAttribute ("audio", juce::Base64::toBase64 (flac.getData(), flac.getSize()));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*document, block);

    host::restorePluginBlock (*vst3, block);
    // the VST3 keeps the response and gives it back
    const auto kept = vst3PluginBlock (*vst3);
    EXPECT_TRUE (juce::String::fromUTF8 (static_cast<const char*> (kept.getData()) + 8, (int) kept.getSize() - 8).contains ("<RESPONSE"));

    auto lv2 = loadLv2();
    ASSERT_NE (lv2, nullptr);
    const auto state = lv2StateWith (*lv2, block);
    lv2->setStateInformation (state.getData(), (int) state.getSize());
    exchangeWithPlugIn (*lv2);

    const auto input = test::sineBursts (2, 1.0);
    const auto rendered = renderThrough (*lv2, input, test::testBlock);
    const auto expected = renderThrough (*vst3, input, test::testBlock);
    EXPECT_TRUE (hasSignal (expected));
    EXPECT_EQ (firstDifference (rendered, expected), juce::String());

    // and it is not the default space
    auto plain = test::loadBrakvel();
    setValues (*plain, { { ID::reverb, 100.0f } });
    EXPECT_NE (firstDifference (renderThrough (*plain, input, test::testBlock), expected), juce::String());
}
