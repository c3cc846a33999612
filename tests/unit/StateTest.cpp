/*
 * Saves and restores whole processors by the calls a host makes, and checks the effect on
 * parameter values, on the saved XML and on the space in use. makeBlock builds blocks by hand,
 * with a false length if wanted, and restore passes them to setStateInformation. save asks the
 * processor for its own block, xmlOf takes the text out of it, and value and allValues read the
 * live parameters. Each test makes its own processors, so it starts from the defaults.
 */
#include "PluginProcessor.h"
#include "ProcessorDriver.h"

#include <gtest/gtest.h>

using brakvel::test::setPlain;

namespace
{
// Compared character for character: the children stand in alphabetical order of their IDs, numbers
// carry one decimal, and a blank follows the XML declaration.
const char* const freshXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>"
    "<PARAM id=\"flutter\" value=\"0.0\"/><PARAM id=\"input\" value=\"0.0\"/>"
    "<PARAM id=\"length\" value=\"100.0\"/><PARAM id=\"lofi\" value=\"0.0\"/>"
    "<PARAM id=\"noise\" value=\"0.0\"/><PARAM id=\"output\" value=\"0.0\"/>"
    "<PARAM id=\"preamp\" value=\"0.0\"/><PARAM id=\"predelay\" value=\"20.0\"/>"
    "<PARAM id=\"reverb\" value=\"50.0\"/><PARAM id=\"space\" value=\"0.0\"/>"
    "<PARAM id=\"width\" value=\"100.0\"/></PARAMS>";

// The length is written as given, so a test can state one that doesn't fit the text.
juce::MemoryBlock makeBlock (const juce::String& xml, int lengthField)
{
    juce::MemoryOutputStream out;
    // writeInt puts the lowest byte first, so this number comes out as the characters VC2!.
    out.writeInt (0x21324356);
    out.writeInt (lengthField);
    out.write (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock makeBlock (const juce::String& xml)
{
    // The length is in UTF-8 bytes, which can be more than the number of characters.
    return makeBlock (xml, (int) xml.getNumBytesAsUTF8());
}

juce::MemoryBlock save (BrakvelAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (BrakvelAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

// Gives the plain value, such as 50 for half the reverb range, not the position from 0 to 1.
float value (BrakvelAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue (id)->load();
}

juce::String xmlOf (const juce::MemoryBlock& block)
{
    // Skips the 8 header bytes and drops the closing byte, 9 in all, so the block must be at least
    // that long.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

std::vector<float> allValues (BrakvelAudioProcessor& processor)
{
    std::vector<float> values;
    // The fixed order lets two results be compared place by place, also between two processors.
    for (const auto* id : brakvel::parameterOrder)
        values.push_back (value (processor, id));
    return values;
}
} // namespace

TEST (State, FreshInstanceSavesTheExactBlock)
{
    BrakvelAudioProcessor processor;
    const auto block = save (processor);
    const auto* bytes = static_cast<const unsigned char*> (block.getData());

    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length counts the text alone, so it is 9 less than the size of the block.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);
    EXPECT_EQ (xmlOf (block), freshXml);
}

TEST (State, RoundTripOfAllElevenValues)
{
    BrakvelAudioProcessor processor;
    // Matched to parameterOrder by position, so a change in that order or its length has to be
    // made here too.
    const float changed[] = { 12.5f, 33.0f, -7.25f, 150.0f, 40.0f, 10.0f, 18.0f, 5.5f, 77.0f, 21.0f, 3.5f };
    for (size_t i = 0; i < brakvel::parameterOrder.size(); ++i)
        setPlain (processor, brakvel::parameterOrder[i], changed[i]);

    const auto saved = save (processor);
    // Taken from the processor and not from the list above, so rounding while the values were set
    // can't upset the exact comparison.
    const auto expected = allValues (processor);

    // Moves the parameters away from what was saved; otherwise a restore that did nothing would
    // pass.
    for (const auto* id : brakvel::parameterOrder)
        setPlain (processor, id, processor.apvts.getParameter (id)->convertFrom0to1 (0.9f));

    // A second processor, still at its defaults, shows that the block alone carries the values.
    BrakvelAudioProcessor other;
    restore (processor, saved);
    restore (other, saved);
    EXPECT_EQ (allValues (processor), expected);
    EXPECT_EQ (allValues (other), expected);
}

TEST (State, RejectedBlocksChangeNothing)
{
    BrakvelAudioProcessor processor;
    // 70 is neither the default of 50 nor the 10 in the blocks, so a reset and a wrongly accepted
    // block would both be seen.
    setPlain (processor, "reverb", 70.0f);
    const auto before = allValues (processor);
    const auto good = makeBlock ("<PARAMS><PARAM id=\"reverb\" value=\"10.0\"/></PARAMS>");

    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';

    // In turn: a header without text, a header cut short, a wrong first byte, lengths of 0 and -5,
    // XML that breaks off, and text that is no XML.
    const juce::MemoryBlock cases[] = {
        juce::MemoryBlock (good.getData(), 8),
        juce::MemoryBlock (good.getData(), 3),
        wrongMagic,
        makeBlock ("<PARAMS><PARAM id=\"reverb\" value=\"10.0\"/></PARAMS>", 0),
        makeBlock ("<PARAMS><PARAM id=\"reverb\" value=\"10.0\"/></PARAMS>", -5),
        makeBlock ("<PARAMS><PARAM id=\"reverb\" value=\"10.0\"/"),
        makeBlock ("not xml at all"),
    };

    for (const auto& block : cases)
    {
        restore (processor, block);
        // The processor is not renewed between cases, so any change one block made would also show
        // in the cases after it.
        EXPECT_EQ (allValues (processor), before);
    }

    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (allValues (processor), before);
}

TEST (State, LengthFieldPastTheDataReadsWhatIsThere)
{
    BrakvelAudioProcessor processor;
    // Unlike the lengths 0 and -5, one that is too large is accepted: the text ends where the data
    // does.
    restore (processor, makeBlock ("<PARAMS><PARAM id=\"reverb\" value=\"10.0\"/></PARAMS>", 100000));
    EXPECT_FLOAT_EQ (value (processor, "reverb"), 10.0f);
}

TEST (State, ForeignRootTagIsAcceptedAndKept)
{
    BrakvelAudioProcessor processor;
    restore (processor, makeBlock ("<OTHER><PARAM id=\"lofi\" value=\"25.0\"/></OTHER>"));
    EXPECT_FLOAT_EQ (value (processor, "lofi"), 25.0f);
    // The foreign tag becomes the root of the processor's own tree, so the next save writes it
    // again.
    EXPECT_TRUE (xmlOf (save (processor)).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <OTHER>"));
}

TEST (State, MissingChildrenKeepTheirValuesAndAreAppended)
{
    BrakvelAudioProcessor processor;
    setPlain (processor, "noise", 40.0f);
    // Width comes before input here, against the order of the IDs, so the list below can tell the
    // document's order from a sorted one.
    restore (processor, makeBlock ("<PARAMS><PARAM id=\"width\" value=\"30.0\"/><PARAM id=\"input\" value=\"-3.0\"/></PARAMS>"));

    EXPECT_FLOAT_EQ (value (processor, "width"), 30.0f);
    EXPECT_FLOAT_EQ (value (processor, "input"), -3.0f);
    EXPECT_FLOAT_EQ (value (processor, "noise"), 40.0f);

    // the document's children first, then the ones it lacked, in ID order
    const auto saved = juce::parseXML (xmlOf (save (processor)));
    ASSERT_NE (saved, nullptr);
    juce::StringArray ids;
    for (auto* child : saved->getChildIterator())
        ids.add (child->getStringAttribute ("id"));
    EXPECT_EQ (ids.joinIntoString (","), "width,input,flutter,length,lofi,noise,output,preamp,predelay,reverb,space");
    const auto xml = xmlOf (save (processor));
    // The restored document had no noise child, yet the 40 set before it is saved with the rest.
    EXPECT_TRUE (xml.contains ("<PARAM id=\"noise\" value=\"40.0\"/>")) << xml;
}

TEST (State, ChildrenWithoutValueUnknownIdsAndOutOfRange)
{
    BrakvelAudioProcessor processor;
    setPlain (processor, "reverb", 80.0f);
    restore (processor,
             makeBlock ("<PARAMS><PARAM id=\"reverb\"/><PARAM id=\"mystery\" value=\"7.0\"/>"
                        "<PARAM id=\"predelay\" value=\"500\"/><PARAM id=\"length\" value=\"abc\"/></PARAMS>"));

    // A child without a value differs from a missing child: here 80 falls back to 50, while a
    // parameter that the document leaves out keeps its value.
    EXPECT_FLOAT_EQ (value (processor, "reverb"), 50.0f); // no value: back to the default
    EXPECT_FLOAT_EQ (value (processor, "predelay"), 200.0f); // limited to the range
    EXPECT_FLOAT_EQ (value (processor, "length"), 1.0f); // not a number: 0, limited
    // No parameter answers to this ID, but its child stays in the tree and is saved again
    // unchanged.
    EXPECT_TRUE (xmlOf (save (processor)).contains ("<PARAM id=\"mystery\" value=\"7.0\"/>"));
}

TEST (State, RestoredSpaceIsParkedBeforePreparationAndSwitchedAtOnceAfter)
{
    BrakvelAudioProcessor processor;
    restore (processor, makeBlock ("<PARAMS><PARAM id=\"space\" value=\"27.0\"/></PARAMS>"));
    // Before preparation the index just waits in the loader; prepareToPlay then builds that space,
    // so it is current without any block being processed.
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), 27);

    processor.prepareToPlay (44100.0, 512);
    EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace, 27);

    restore (processor, makeBlock ("<PARAMS><PARAM id=\"space\" value=\"20.0\"/></PARAMS>"));
    EXPECT_EQ (processor.getSpaceLoader().getPendingIR(), -1); // built by the restore, not left to the loader
    brakvel::test::processSilence (processor, 1, 512); // the next block plays it
    const auto slots = processor.getSpaceLoader().getEngineSlots().snapshot();
    // The restore has built the engine, but the slots make it current only when a block is
    // processed, so this check has to follow processSilence.
    EXPECT_EQ (slots.currentSpace, 20);
    EXPECT_EQ (slots.xfadeCountdown, 0); // no crossfade
}
