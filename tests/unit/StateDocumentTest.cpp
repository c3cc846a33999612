/*
 * Tests writing and parsing of state blocks in memory, without a processor. A block is four
 * identifying bytes, a length with its lowest byte first, the XML text and one closing byte.
 * written takes a block from the real writer, while blockOf wraps whatever text it is given, so
 * broken documents can be tried too. parsed uses the plain parse, which gives a document or null;
 * parseChecked also names the reason for a refusal and lets the caller choose whether text is
 * kept.
 */
#include "state/StateDocument.h"

#include <gtest/gtest.h>

namespace
{
juce::MemoryBlock written (const juce::ValueTree& tree)
{
    juce::MemoryBlock block;
    brakvel::state::write (tree, block);
    return block;
}

juce::MemoryBlock blockOf (const std::string& text)
{
    juce::MemoryBlock block ("VC2!", 4);
    const auto length = (juce::uint32) text.size();
    // Shifting fixes the byte order whatever the machine's own is: a length of 300 is stored as
    // 44, 1, 0, 0.
    const juce::uint8 lengthBytes[] = { (juce::uint8) length, (juce::uint8) (length >> 8), (juce::uint8) (length >> 16), (juce::uint8) (length >> 24) };
    block.append (lengthBytes, 4);
    block.append (text.data(), text.size());
    // The length doesn't count this last byte, just as in the blocks a processor saves.
    block.append ("", 1);
    return block;
}

std::unique_ptr<juce::XmlElement> parsed (const juce::MemoryBlock& block)
{
    return brakvel::state::parse (block.getData(), (int) block.getSize());
}
} // namespace

// Whatever tree the plug-in writes, the parser reads back into the same tree:
// written again, it gives the same bytes (names, order, nesting, every value).
TEST (StateDocument, WrittenTreesComeBackByteForByte)
{
    juce::ValueTree nested ("PARAMS");
    nested.appendChild (juce::ValueTree ("PARAM", { { "id", "reverb" }, { "value", 12.5 } }), nullptr);
    // The attributes are deliberately out of alphabetical order, so a writer or parser that sorted
    // them would change the bytes.
    juce::ValueTree unknown ("x", { { "b", "2" }, { "a", "1" } });
    // Quotes and markup characters need escaping. Line breaks and tabs in an attribute must be
    // written as character references, because an XML parser turns bare ones into spaces.
    unknown.appendChild (juce::ValueTree ("y", { { "quoted", "&<>\"'" }, { "lines", "one\ntwo\tthree" } }), nullptr);
    // The escapes spell characters of two, three and four UTF-8 bytes.
    unknown.appendChild (juce::ValueTree ("y", { { "unicode", juce::String (juce::CharPointer_UTF8 ("\xc3\xbcml\xc3\xa4ut \xe2\x82\xac \xf0\x9d\x84\x9e")) } }), nullptr);
    nested.appendChild (unknown, nullptr);
    nested.appendChild (juce::ValueTree ("PARAM", { { "id", "space" }, { "value", 27.0 } }), nullptr);

    const juce::ValueTree trees[] = { nested, juce::ValueTree ("OTHER"), juce::ValueTree ("PARAMS", { { "attribute", "on the root" } }) };

    for (const auto& tree : trees)
    {
        const auto block = written (tree);
        const auto document = parsed (block);
        ASSERT_NE (document, nullptr) << tree.toXmlString();
        // Values come back from XML as strings, even where the tree held a number, so the written
        // bytes are compared and not the trees.
        EXPECT_EQ (written (juce::ValueTree::fromXml (*document)), block) << tree.toXmlString();
    }
}

// Text and CDATA have no place in the parameter tree: they are passed over,
// and the elements around them stay in order.
TEST (StateDocument, TextBetweenElementsIsPassedOver)
{
    // The element with id b stands inside CDATA and is therefore mere text; it must not turn up as
    // a child.
    const auto document = parsed (blockOf ("<PARAMS>text<PARAM id=\"a\"/><![CDATA[<PARAM id=\"b\"/>]]><!-- c --><PARAM id=\"d\"/>\n</PARAMS>"));
    ASSERT_NE (document, nullptr);

    juce::StringArray ids;
    for (const auto* child : document->getChildIterator())
        ids.add (child->getTagName() + ":" + child->getStringAttribute ("id"));

    EXPECT_EQ (ids.joinIntoString (","), "PARAM:a,PARAM:d");
}

// The header decides how much text there is; the text ends at its first 0 byte.
TEST (StateDocument, TheHeaderBoundsTheText)
{
    const std::string text = "<PARAMS><PARAM id=\"a\"/></PARAMS>";
    // blockOf counts the whole string, so here the length covers the junk as well and only the 0
    // byte can end the text.
    auto block = blockOf (text + std::string (1, '\0') + "junk after the terminator");
    EXPECT_NE (parsed (block), nullptr);

    block = blockOf (text);
    // 0 leaves no text, 5 leaves an unfinished opening tag, and 0xffffffff is -1 when taken as a
    // signed number.
    for (juce::uint32 length : { 0u, 5u, 0xffffffffu })
    {
        // Each length is written into a fresh copy, at bytes 4 to 7.
        auto cut = block;
        for (int i = 0; i < 4; ++i)
            static_cast<juce::uint8*> (cut.getData())[4 + i] = (juce::uint8) (length >> (8 * i));
        EXPECT_EQ (parsed (cut), nullptr) << length;
    }

    EXPECT_EQ (brakvel::state::parse (nullptr, 100), nullptr);
    // Eight bytes hold the header and no text at all.
    EXPECT_EQ (brakvel::state::parse (block.getData(), 8), nullptr);
}

// The variant a host's wrapper needs keeps the text (split across expat's
// pieces and around child elements, in order), and every refusal says why.
TEST (StateDocument, KeptTextAndReasonsForRefusal)
{
    using brakvel::state::Refusal;
    using brakvel::state::Text;

    const auto longText = std::string (100000, 'A'); // expat hands it over in several pieces
    const auto wrapper = blockOf ("<W><C>" + longText + "</C>one<X/>two &amp; three</W>");
    const auto kept = brakvel::state::parseChecked (wrapper.getData(), (int) wrapper.getSize(), Text::kept);
    ASSERT_NE (kept.document, nullptr);
    EXPECT_EQ (kept.document->getChildByName ("C")->getAllSubText(), juce::String (longText));
    EXPECT_EQ (kept.document->getAllSubText(), juce::String (longText) + "onetwo & three");
    // Text is split up around the escaped ampersand as well. Pieces that no element separates must
    // be joined into one child, or the count would be higher.
    EXPECT_EQ (kept.document->getNumChildElements(), 4); // C, "one", X, "two & three"

    // each limit on both sides of its boundary
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("<a>", depth).toStdString() + juce::String::repeatedString ("</a>", depth).toStdString(); };
    const auto withAttributes = [] (int count)
    {
        std::string element = "<PARAMS><PARAM";
        // Numbered names keep the attributes distinct; a repeated name would make the XML
        // malformed and give notXml before the limit could be tested.
        for (int i = 0; i < count; ++i)
            element += " a" + std::to_string (i) + "=\"1\"";
        return element + "/></PARAMS>";
    };
    using brakvel::state::deepestNesting;
    using brakvel::state::mostAttributes;

    // The root counts as a level, so the deepest accepted text is the root with deepestNesting - 1
    // elements inside it.
    const struct
    {
        std::string text;
        Refusal refusal;
    } cases[] = {
        { "<PARAMS><PARAM id=\"reverb\" value=\"1\"/></PARAMS>", Refusal::none },
        { "<PARAMS>", Refusal::notXml },
        { std::string (2000, '<'), Refusal::notXml },
        { nested (deepestNesting), Refusal::none },
        { nested (deepestNesting + 1), Refusal::tooDeep },
        { withAttributes (mostAttributes), Refusal::none },
        { withAttributes (mostAttributes + 1), Refusal::tooManyAttributes },
        { "<PARAMS>text<?pi data?></PARAMS>", Refusal::processingInstruction },
        { "<!DOCTYPE r [<!ENTITY a \"b\">]><r>&a;</r>", Refusal::doctype },
    };

    // Keeping text must not change what is refused, so each case runs both ways. A document is
    // returned exactly when the refusal is none.
    for (const auto& c : cases)
        for (const auto text : { Text::dropped, Text::kept })
        {
            const auto block = blockOf (c.text);
            const auto result = brakvel::state::parseChecked (block.getData(), (int) block.getSize(), text);
            // The message shows just the start of the text, as the generated cases can be very
            // long.
            EXPECT_EQ (result.refusal, c.refusal) << c.text.substr (0, 60);
            EXPECT_EQ (result.document != nullptr, c.refusal == Refusal::none) << c.text.substr (0, 60);
        }

    // The 13 bytes are the wrong identifier, the length field, a four-character element and the
    // literal's closing 0. Well-formed XML behind a wrong identifier is still notABlock, not
    // notXml.
    EXPECT_EQ (brakvel::state::parseChecked ("XXXX\x10\0\0\0<a/>", 13, Text::kept).refusal, Refusal::notABlock);
}
