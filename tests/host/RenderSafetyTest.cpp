// brakvel-render against hostile state files, and against a disk that fills
// while the plot or the state is written: one line, exit 1, old files kept.

#include "AudioFiles.h"
#include "HostFixture.h"

using namespace brakvel;

namespace
{
// The frame the plug-in and the host put around a state document.
juce::MemoryBlock block (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

// A host's state around a plug-in block, as the VST3 host writes it.
juce::MemoryBlock hosted (const juce::MemoryBlock& pluginBlock)
{
    return block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VST3PluginState><IComponent>" + pluginBlock.toBase64Encoding()
                  + "</IComponent></VST3PluginState>");
}

juce::String nested (const juce::String& tag, int depth)
{
    return juce::String::repeatedString ("<" + tag + ">", depth) + juce::String::repeatedString ("</" + tag + ">", depth);
}

juce::StringArray visibleFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (entry.getFileName());
    names.sort (false);
    return names;
}

struct StateCase
{
    const char* description;
    juce::MemoryBlock bytes;
    int exitCode;
    const char* message;
};
} // namespace

TEST (RenderSafety, HostileAndForeignStatesAreRefusedInOneLine)
{
    test::ScratchFolder folder;
    test::writeTestWav (folder.file ("in.wav"), test::sineBursts (2, 0.2), 44100.0, 16);

    const juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]><PARAMS>&d;&d;&d;</PARAMS>";
    const auto ours = block ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS><PARAM id=\"reverb\" value=\"12.0\"/></PARAMS>");
    const auto foreign = block ("<?xml version=\"1.0\"?> <PARAMS><PARAM id=\"cutoff\" value=\"800.0\"/><PARAM id=\"gain\" value=\"0.5\"/></PARAMS>");
    juce::String manyAttributes ("<PARAMS><PARAM");
    for (int i = 0; i < 300; ++i)
        manyAttributes << " a" << i << "=\"1\"";
    manyAttributes << "/></PARAMS>";

    const StateCase cases[] = {
        { "deep nesting in the host's document", block (nested ("a", 100000)), 1, "is refused (elements nested deeper than 64)" },
        { "deep nesting in the plug-in's block", hosted (block (nested ("PARAMS", 5000))), 1, "the plug-in's settings in the state file are refused (elements nested deeper than 64)" },
        { "a processing instruction after text", block ("<PARAMS>text<?pi data?></PARAMS>"), 1, "is refused (a processing instruction inside the document)" },
        { "entity expansion", block (laughs), 1, "is refused (a document type declaration (entities))" },
        { "too many attributes", block (manyAttributes), 1, "is refused (an element with more than 256 attributes)" },
        { "another product's parameters", foreign, 1, "not a Brakvel state (it names none of Brakvel's parameters)" },
        { "another product's parameters in a host's state", hosted (foreign), 1, "not a Brakvel state (it names none of Brakvel's parameters)" },
        { "not a state at all", juce::MemoryBlock ("hello", 5), 1, "not a Brakvel state file" },
        { "a bare plug-in block of ours", ours, 0, "wrote " },
        { "a host's state around a block of ours", hosted (ours), 0, "wrote " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        ASSERT_TRUE (folder.file ("hostile.state").replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        folder.file ("out.wav").deleteFile();

        // verbose where the run goes on, to see the values it took
        juce::StringArray arguments { "in.wav", "out.wav", "--tail", "0", "--state", "hostile.state" };
        if (c.exitCode == 0)
            arguments.add ("-v");

        const auto result = test::runRender (arguments, folder.get());
        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;

        if (c.exitCode != 0)
        {
            EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
            EXPECT_FALSE (folder.file ("out.wav").exists());
        }
        else
        {
            // the state's value reached the render (-v lists the values in effect)
            EXPECT_TRUE (result.output.contains ("reverb 12 %")) << result.output;
        }
    }

    // a file past the largest state a response could make (sparse: its size is all it has)
    folder.file ("out.wav").deleteFile();
    {
        folder.file ("huge.state").deleteFile();
        juce::FileOutputStream huge (folder.file ("huge.state"));
        ASSERT_TRUE (huge.setPosition (((juce::int64) 1 << 28)));
        huge.writeByte (0);
    }
    const auto result = test::runRender ({ "in.wav", "out.wav", "--tail", "0", "--state", "huge.state" }, folder.get());
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (result.output.contains ("(refused above 262144 KiB)")) << result.output;
    EXPECT_FALSE (folder.file ("out.wav").exists());
}

// A file-size limit stands in for a full disk: a write past it fails (EFBIG) as
// one on a full disk does (ENOSPC). The audio is small enough to fit, the plot
// and the state are not.
TEST (RenderSafety, AFailedWriteOfThePlotOrTheStateKeepsEveryOldFile)
{
    test::ScratchFolder folder;
    test::writeTestWav (folder.file ("in.wav"), test::sineBursts (2, 0.02), 44100.0, 16);

    for (const auto* name : { "out.wav", "plot.png", "saved.state" })
        ASSERT_TRUE (folder.file (name).replaceWithText (juce::String ("old ") + name));

    // bash, for its limit in KiB and its PIPESTATUS
    const auto runBash = [&] (const juce::String& script)
    {
        EXPECT_TRUE (folder.file ("run.sh").replaceWithText (script));
        return test::runShell ("exec bash run.sh", folder.get());
    };
    ASSERT_TRUE (folder.file ("run.sh").replaceWithText ({}));

    const auto before = visibleFiles (folder.get());
    const auto unchanged = [&]
    {
        for (const auto* name : { "out.wav", "plot.png", "saved.state" })
            EXPECT_EQ (folder.file (name).loadFileAsString(), juce::String ("old ") + name) << name;

        // nothing left under a temporary name either
        EXPECT_EQ (visibleFiles (folder.get()), before);
    };

    // the plot: bash counts the limit in KiB; the audio is about 4 KiB, the plot far more
    auto result = runBash ("ulimit -f 32; exec " + test::renderCommand() + " in.wav out.wav --tail 0 --bits 16 --plot plot.png");
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("cannot write the plot to " + folder.file ("plot.png").getFullPathName() + ": File too large; nothing was written"))
        << result.output;
    EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
    unchanged();

    // the state, with the audio on standard output (a pipe, which the limit does not touch)
    result = runBash ("ulimit -f 0; " + test::renderCommand() + " in.wav - --tail 0 --save-state saved.state | cat > /dev/null; exit ${PIPESTATUS[0]}");
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("cannot write the state to " + folder.file ("saved.state").getFullPathName() + ": File too large; nothing was written"))
        << result.output;
    unchanged();

    // and without the limit both are written
    result = test::runRender ({ "in.wav", "out.wav", "--tail", "0", "--plot", "plot.png", "--save-state", "saved.state" }, folder.get());
    EXPECT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.file ("plot.png")).isValid());
    EXPECT_EQ (folder.file ("saved.state").loadFileAsString().substring (0, 4), "VC2!");
}
