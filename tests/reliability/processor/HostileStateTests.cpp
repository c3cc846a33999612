#include "StateFixtures.h"

using namespace brakvel;
using namespace brakvel::reliability;

namespace
{
// Built in a std::string: appending to a juce::String measures it every time.
juce::String repeated (const char* piece, int times)
{
    std::string text;
    text.reserve ((size_t) times * std::strlen (piece));

    for (int i = 0; i < times; ++i)
        text += piece;

    return juce::String (text);
}

// A document holding settingsA's children and `extra` inside the root.
juce::String documentWith (const juce::String& extra)
{
    juce::String children;

    for (size_t i = 0; i < parameterOrder.size(); ++i)
        children << "<PARAM id=\"" << parameterOrder[i] << "\" value=\"" << settingsA[i] << "\"/>";

    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>" + children + extra + "</PARAMS>";
}

// Every parameter's plain value for a document whose values all read `number`.
PlainValues limitedToRanges (BrakvelAudioProcessor& processor, double number)
{
    PlainValues values {};

    for (size_t i = 0; i < parameterOrder.size(); ++i)
    {
        const auto range = processor.apvts.getParameterRange (parameterOrder[i]);
        values[i] = (float) juce::jlimit ((double) range.start, (double) range.end, number);
    }

    return values;
}

juce::String documentWithEveryValue (const juce::String& valueText)
{
    juce::String children;

    for (const auto* id : parameterOrder)
        children << "<PARAM id=\"" << id << "\" value=\"" << valueText << "\"/>";

    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>" + children + "</PARAMS>";
}
} // namespace

// Cut a real block at every length: nothing may change until the document is
// whole (JUCE's parser alone would take "<PARAMS" for an empty document).
TEST (HostileState, TruncatedAtEveryLength)
{
    BrakvelAudioProcessor processor;
    writeAll (processor, settingsA);
    const auto full = savedState (processor);
    const auto wholeDocument = full.getSize() - 1; // without the trailing 0 byte

    for (size_t length = 0; length < full.getSize(); ++length)
    {
        writeAll (processor, settingsB);
        const auto before = readAll (processor);
        restore (processor, full, length);
        const auto values = readAll (processor);

        if (length < wholeDocument)
            EXPECT_EQ (values, before) << "cut to " << length << " of " << full.getSize() << " bytes";
        else
            EXPECT_PRED2 (nearlyEqual, values, settingsA) << "cut to " << length << " of " << full.getSize() << " bytes";
    }
}

TEST (HostileState, LengthFieldsThatLie)
{
    struct Case
    {
        const char* name;
        std::function<juce::uint32 (juce::uint32 textLength)> field;
        bool restores;
    };

    const Case cases[] = {
        { "exact", [] (juce::uint32 l)
          { return l; },
          true },
        { "one past the end", [] (juce::uint32 l)
          { return l + 2; },
          true },
        { "far past the end", [] (juce::uint32)
          { return 0x7fffffffu; },
          true },
        { "half the document", [] (juce::uint32 l)
          { return l / 2; },
          false },
        { "zero", [] (juce::uint32)
          { return 0u; },
          false },
        { "minus one", [] (juce::uint32)
          { return 0xffffffffu; },
          false },
        { "most negative", [] (juce::uint32)
          { return 0x80000000u; },
          false },
    };

    BrakvelAudioProcessor processor;
    writeAll (processor, settingsA);
    const auto saved = savedState (processor);

    for (const auto& c : cases)
    {
        auto block = saved;
        setLengthField (block, c.field ((juce::uint32) saved.getSize() - 9));
        writeAll (processor, settingsB);
        const auto before = readAll (processor);
        restore (processor, block);

        if (c.restores)
            EXPECT_PRED2 (nearlyEqual, readAll (processor), settingsA) << c.name;
        else
            EXPECT_EQ (readAll (processor), before) << c.name;
    }
}

// Whole, well-formed documents of our shape are taken; anything else is refused
// and changes nothing. The deep cases would overflow the stack of a parser that
// recurses per level; the tricks would fool a naive depth count; the processing
// instructions once looped a parser for ever (the fuzzer found one).
TEST (HostileState, DocumentsAreTakenWholeOrRefused)
{
    constexpr int deep = 100000;

    struct Case
    {
        const char* name;
        juce::String document;
        bool restores;
    };

    const juce::String declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    const auto plain = documentWith ({});
    const Case cases[] = {
        { "three levels", documentWith (repeated ("<x>", 3) + repeated ("</x>", 3)), true },
        { "within the bound", documentWith (repeated ("<x>", 60) + repeated ("</x>", 60)), true },
        { "wide, not deep", documentWith (repeated ("<x/>", deep)), true },
        { "deep, in a comment", documentWith ("<!--" + repeated ("<x>", deep) + "-->"), true },
        { "just past the bound", documentWith (repeated ("<x>", 70) + repeated ("</x>", 70)), false },
        { "deep and closed", documentWith (repeated ("<x>", deep) + repeated ("</x>", deep)), false },
        { "deep and never closed", documentWith (repeated ("<x>", deep)), false },
        { "deep, with bare close tags", documentWith (repeated ("<x><x></>", deep)), false },
        { "deep, with \"/>\" in the text", documentWith (repeated ("<x>/>", deep)), false },
        { "deep, with \"/>\" in attributes", documentWith (repeated ("<x a=\"/>\" b='/>'>", deep)), false },
        { "deep, with CDATA between", documentWith (repeated ("<x><![CDATA[</x>]]>", deep)), false },

        { "instruction before the root, after the declaration", plain.replace ("<PARAMS>", "<?app note?><PARAMS>"), true },
        { "instruction inside, followed by text", documentWith ("<?x?>text"), false },
        { "instruction inside, followed by an element", documentWith ("<?x?><y/>"), false },
        { "instruction inside a child, unterminated", documentWith ("<y><?x"), false },
        { "the fuzzer's finding, in short", declaration + "<PARAMS><PARAM id=\"reverb\" value=\"1\"/><?idth\"<P ?> \"</PARAMS>", false },
        { "instruction after the root", plain + "<?x?>", false },

        { "white space and a comment after the root", plain + " \n<!-- saved -->\n", true },
        { "white space before the declaration", " \n" + plain, true },
        { "text after the root", plain + "x", false },
        { "a second root", plain + "<PARAMS/>", false },
        { "a cut-off tag", plain.dropLastCharacters (1), false },
        { "a document type declaration", plain.replace ("<PARAMS>", "<!DOCTYPE PARAMS><PARAMS>"), false },
        { "an undefined entity", documentWith ("<x a=\"&bogus;\"/>"), false },
        { "a control character", documentWith (juce::String::charToString (1)), false },
        { "an element with too many attributes", documentWith ("<x" + []
                                                               {
                                                                   juce::String attributes;
                                                                   for (int i = 0; i < 300; ++i)
                                                                       attributes << " a" << i << "=\"\"";
                                                                   return attributes; }()
                                                               + "/>"),
          false },
    };

    BrakvelAudioProcessor processor;

    for (const auto& c : cases)
    {
        writeAll (processor, settingsB);
        const auto before = readAll (processor);
        restore (processor, stateBlock (c.document));

        if (c.restores)
            EXPECT_PRED2 (nearlyEqual, readAll (processor), settingsA) << c.name;
        else
            EXPECT_EQ (readAll (processor), before) << c.name;
    }
}

// Bytes that are not UTF-8 anywhere in the text refuse the block: the lead byte
// of a sequence cut short, a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a byte that UTF-8 never uses.
TEST (HostileState, TextThatIsNotUtf8IsRefused)
{
    const char* const sequences[] = { "\xc3", "\x80", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xff" };

    BrakvelAudioProcessor processor;

    for (const auto* sequence : sequences)
    {
        for (const auto* where : { "<x note=\"@\"/>", "<x/>@", "<x@/>" })
        {
            // spliced in as raw bytes: a juce::String would mend them
            auto text = documentWith (where).toStdString();
            text.replace (text.find ('@'), 1, sequence);

            juce::MemoryBlock block ("VC2!\0\0\0\0", 8);
            block.append (text.data(), text.size());
            block.append ("", 1);
            setLengthField (block, (juce::uint32) text.size());

            writeAll (processor, settingsB);
            const auto before = readAll (processor);
            restore (processor, block);
            EXPECT_EQ (readAll (processor), before) << where << ", " << juce::String::toHexString (sequence, (int) std::strlen (sequence));
        }
    }
}

TEST (HostileState, HugeAttributesAreReadAndLimited)
{
    BrakvelAudioProcessor processor;
    constexpr int megabyte = 1 << 20;

    // a value of a million nines reads as a huge number: every parameter at its top
    writeAll (processor, settingsB);
    restore (processor, stateBlock (documentWithEveryValue (repeated ("9", megabyte))));
    EXPECT_PRED2 (nearlyEqual, readAll (processor), limitedToRanges (processor, 1.0e300));

    // a million leading zeros do not change the number
    restore (processor, stateBlock (documentWithEveryValue (repeated ("0", megabyte) + "5")));
    EXPECT_PRED2 (nearlyEqual, readAll (processor), limitedToRanges (processor, 5.0));

    // an id that matches nothing and an attribute nobody reads change nothing
    writeAll (processor, settingsB);
    const auto before = readAll (processor);
    const auto noise = repeated ("q", megabyte);
    restore (processor, stateBlock ("<PARAMS><PARAM id=\"" + noise + "\" value=\"1\" " + noise + "=\"2\"/></PARAMS>"));
    EXPECT_EQ (readAll (processor), before);
}

// A value text that is not a number reads as 0, then is limited to the range;
// a NaN must never reach a parameter (it would reach the audio, and the space index).
TEST (HostileState, NonNumericValuesReadAsNumbersWithinRange)
{
    struct Case
    {
        const char* text;
        double readAs;
    };

    const Case cases[] = {
        { "abc", 0.0 },
        { "", 0.0 },
        { "nan", 0.0 },
        { "NaN", 0.0 },
        { "-nan", 0.0 },
        { "inf", 1e300 },
        { "-inf", -1e300 },
        { "1e999", 1e300 },
        { "-1e999", -1e300 },
        { "12abc", 12.0 },
        { " 7 ", 7.0 },
        { "0x1F", 0.0 },
        { "--3", 0.0 },
        { "1e-320", 0.0 },
    };

    BrakvelAudioProcessor processor;

    for (const auto& c : cases)
    {
        writeAll (processor, settingsB);
        restore (processor, stateBlock (documentWithEveryValue (c.text)));
        const auto values = readAll (processor);
        EXPECT_PRED2 (nearlyEqual, values, limitedToRanges (processor, c.readAs)) << '"' << c.text << '"';

        for (auto value : values)
            EXPECT_TRUE (std::isfinite (value)) << '"' << c.text << '"';
    }
}

// Whatever the fuzzer ever found, and the seed corpus, through a prepared
// processor: the state is taken or refused, and the next block is clean.
TEST (HostileState, FuzzFindingsAndSeedsProcessCleanly)
{
    juce::Array<juce::File> inputs;

    for (const auto* folder : { BRAKVEL_FUZZ_REGRESSIONS_DIR, BRAKVEL_FUZZ_CORPUS_DIR })
        inputs.addArray (juce::File (folder).findChildFiles (juce::File::findFiles, false));

    ASSERT_FALSE (inputs.isEmpty());

    BrakvelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (const auto& file : inputs)
    {
        juce::MemoryBlock block;
        ASSERT_TRUE (file.loadFileAsData (block));
        processor.setStateInformation (block.getData(), (int) block.getSize());

        for (auto value : readAll (processor))
            EXPECT_TRUE (std::isfinite (value)) << file.getFileName();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (channel, i, std::sin ((float) i * 0.1f));

        processor.processBlock (buffer, midi);

        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (std::isfinite (buffer.getMagnitude (channel, 0, 256))) << file.getFileName();
    }
}
