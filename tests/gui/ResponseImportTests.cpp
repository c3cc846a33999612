/*
 * Drives the editor through importing a response file by drop, chooser or restored state, and
 * checks the selector, the message line, the frame's drawing and the space that plays. Each import
 * starts from a FLAC written on the spot, goes through the editor to the processor's importer, and
 * counts as done once the engine slots report the imported space. No host runs here, so the waits
 * pump messages and push silent audio blocks in turn. An observer of engine construction tells
 * which thread did the building.
 */
#include "EditorFixture.h"
#include "PixelProbes.h"
#include "Screenshots.h"
#include "responses/ResponseState.h"
#include "spaces/SpaceEngine.h"

#include <atomic>

using namespace brakvel;
using namespace brakvel::test;

namespace
{
// A short stereo FLAC of decaying noise, written for one test.
struct ResponseFile
{
    // The file is deleted along with this object, so a ResponseFile has to stay in scope until its
    // import is over.
    juce::TemporaryFile file { ".flac" };

    // Half a second at 48 kHz; at the last sample the envelope is down to exp (-24000 / 5000),
    // about 0.8 %.
    explicit ResponseFile (int seed = 7) { write (file.getFile(), seed, 24000, 5000.0f); }

    // A stereo noise of `frames` at 48 kHz decaying by e every `decay` samples, as a 24-bit FLAC.
    static void write (const juce::File& target, int seed, int frames, float decay)
    {
        juce::AudioBuffer<float> audio (2, frames);
        // One generator fills both channels in turn, so left and right differ, while the same seed
        // gives the same samples again.
        juce::Random random (seed);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                audio.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / decay));

        juce::FlacAudioFormat flac;
        // The writer takes over the released stream; its destruction at the end of this function
        // finishes the file, so readers may open it only after write() returns.
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (target.createOutputStream().release(), 48000.0, 2, 24, {}, 5));
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    juce::String path() const { return file.getFile().getFullPathName(); }
};

// Records the threads that build engines.
struct BuildThreads : EngineLifeObserver
{
    // Atomic because engines may be built on another thread while the test reads these on its own.
    std::atomic<bool> builtOnMessageThread { false };
    std::atomic<int> builds { 0 };
    void buildStarting (int) override
    {
        ++builds;
        // The flag is only ever raised: one build on the message thread is enough to fail the
        // test, whatever builds follow.
        if (juce::MessageManager::getInstance()->isThisTheMessageThread())
            builtOnMessageThread = true;
    }
    void engineDestroyed (int) override {}
};

class ResponseImportEditor : public EditorFixture
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (48000.0, 256);
        EditorFixture::SetUp();
    }

    juce::Point<int> frameCentre() const { return editor->pictureFrame().getCentre().toInt(); }

    // Runs the message loop and the audio blocks until the imported response plays.
    bool waitUntilImportedPlays()
    {
        // All four conditions must hold in the same poll, since the importer can be finished
        // before the engine is swapped in or the selector has caught up. A failed import leaves a
        // message, so the wait then runs to its limit and returns false.
        return pumpMessagesUntil ([this]
                                  {
                                      processSilence (processor, 1, 256);
                                      return ! processor.getResponseImporter().isImporting()
                                             && currentSpace() == SpaceLoader::importedSpace
                                             && editor->getResponseMessage().isEmpty()
                                             && spaceBox().getSelectedId() == BrakvelAudioProcessorEditor::importedItem; },
                                  20000);
    }

    int currentSpace() const { return processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace; }

    const juce::Rectangle<int> frameInterior { 250, 190, 300, 296 };
};
} // namespace

TEST_F (ResponseImportEditor, AFileDroppedOnThePictureIsImportedOffTheMessageThreadAndDrawn)
{
    ResponseFile response;
    BuildThreads threads;
    EngineLifeObserver::install (&threads);
    pumpMessages (50);
    const auto before = snapshot();

    ASSERT_TRUE (editor->isInterestedInFileDrag ({ response.path() }));
    editor->filesDropped ({ response.path() }, frameCentre().x, frameCentre().y);
    // Kept in a variable and asserted after the observer is taken out: ASSERT_TRUE leaves the test
    // at once, which would keep a pointer to the dead local installed.
    const bool plays = waitUntilImportedPlays();
    EngineLifeObserver::install (nullptr);
    ASSERT_TRUE (plays);

    EXPECT_GT (threads.builds.load(), 0);
    EXPECT_FALSE (threads.builtOnMessageThread.load());
    EXPECT_EQ (spaceBox().getText(), response.file.getFile().getFileName());

    // the frame shows the response's drawing, not the space's picture and not a blank
    pumpMessages (50);
    const auto after = snapshot();
    EXPECT_GT (largestDifference (meanColour (before, frameInterior), meanColour (after, frameInterior)), 0.1f);
    // Two strips 60 pixels wide at the frame's ends, x 250 to 310 here and 490 to 550 below.
    const auto left = meanColour (after, frameInterior.withWidth (60));
    const auto right = meanColour (after, frameInterior.withTrimmedLeft (240));
    EXPECT_GT (largestDifference (left, right), 0.05f); // the decay: energy early, little late
}

TEST_F (ResponseImportEditor, AFileDroppedBesideThePictureIsIgnored)
{
    ResponseFile response;
    editor->filesDropped ({ response.path() }, 20, 20);
    EXPECT_FALSE (processor.getResponseImporter().isImporting());
    EXPECT_EQ (processor.getResponseImporter().getResponse(), nullptr);
}

TEST_F (ResponseImportEditor, TheChoosersFileIsImportedAndTheListOffersItAndReverse)
{
    ResponseFile response;
    editor->responseChosen (response.file.getFile());
    ASSERT_TRUE (waitUntilImportedPlays());

    auto* menu = spaceBox().getRootMenu();
    juce::StringArray entries;
    // Starts as true so that the later check also fails if the menu has no Reverse item.
    bool reverseTicked = true;
    for (juce::PopupMenu::MenuItemIterator it (*menu); it.next();)
    {
        const auto& item = it.getItem();
        entries.add (item.isSeparator ? "---" : item.text);
        if (item.itemID == BrakvelAudioProcessorEditor::reverseItem)
            reverseTicked = item.isTicked;
    }
    ASSERT_EQ (entries.size(), numSpaces + 4);
    EXPECT_EQ (entries[numSpaces], "---");
    EXPECT_EQ (entries[numSpaces + 1], juce::String::fromUTF8 ("Load a response\xe2\x80\xa6"));
    EXPECT_EQ (entries[numSpaces + 2], response.file.getFile().getFileName());
    EXPECT_EQ (entries[33], "Reverse");
    EXPECT_FALSE (reverseTicked);

    spaceBox().setSelectedId (BrakvelAudioProcessorEditor::reverseItem, juce::sendNotificationSync);
    // Read without pumping messages, so the flag must flip within the selection call itself. The
    // entry acts as a toggle, and the selector returns to the imported item.
    EXPECT_TRUE (processor.getResponseImporter().getResponse()->reversed);
    EXPECT_EQ (spaceBox().getSelectedId(), BrakvelAudioProcessorEditor::importedItem);
}

TEST_F (ResponseImportEditor, PickingASpaceSwitchesAwayAndTheImportedEntryBack)
{
    ResponseFile response;
    editor->responseChosen (response.file.getFile());
    ASSERT_TRUE (waitUntilImportedPlays());

    // the space the parameter already holds
    spaceBox().setSelectedId (1, juce::sendNotificationSync);
    // Item ids are one above the space index, so id 1 is space 0. The parameter does not change
    // here, so the switch has to come from the pick itself.
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    {
                                        processSilence (processor, 1, 256);
                                        return currentSpace() == 0; },
                                    20000));
    EXPECT_EQ (spaceBox().getSelectedId(), 1);
    // Switching away keeps the response loaded, which lets the imported entry bring it back
    // without a new import.
    EXPECT_NE (processor.getResponseImporter().getResponse(), nullptr);

    spaceBox().setSelectedId (BrakvelAudioProcessorEditor::importedItem, juce::sendNotificationSync);
    ASSERT_TRUE (waitUntilImportedPlays());
}

TEST_F (ResponseImportEditor, ABadFileIsOneLineInTheFrameAndTheResponseKeepsPlaying)
{
    ResponseFile response;
    editor->responseChosen (response.file.getFile());
    ASSERT_TRUE (waitUntilImportedPlays());
    // Held to compare identity later: the failed import must leave this very object in place, not
    // an equal copy.
    const auto playing = processor.getResponseImporter().getResponse();

    // The name has an audio suffix, so it is the contents that make the import fail.
    juce::TemporaryFile text (".wav");
    text.getFile().replaceWithText ("this is not a sound");
    editor->filesDropped ({ text.getFile().getFullPathName() }, frameCentre().x, frameCentre().y);
    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return editor->getResponseMessage().isNotEmpty(); },
                                    20000));
    EXPECT_TRUE (editor->getResponseMessage().contains ("not a readable audio file"));
    EXPECT_FALSE (editor->getResponseMessage().containsAnyOf ("\r\n"));
    EXPECT_EQ (processor.getResponseImporter().getResponse(), playing);
    processSilence (processor, 1, 256);
    EXPECT_EQ (currentSpace(), SpaceLoader::importedSpace);
}

TEST_F (ResponseImportEditor, ADamagedResponseInARestoredStateIsSaidInTheEditor)
{
    // The state asks for the imported response to play, but its audio cannot be read, so the
    // selector falls to the stored space: value 5 is item id 6.
    const juce::String xml = "<PARAMS><PARAM id=\"space\" value=\"5.0\"/>"
                             "<RESPONSE name=\"hall.flac\" rate=\"48000\" reverse=\"0\" playing=\"1\" audio=\"AAAA\"/></PARAMS>";
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), state);
    processor.setStateInformation (state.getData(), (int) state.getSize());

    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return editor->getResponseMessage().isNotEmpty(); }));
    EXPECT_TRUE (editor->getResponseMessage().contains ("could not be read"));
    EXPECT_EQ (spaceBox().getSelectedId(), 6);
}

TEST_F (ResponseImportEditor, WritesAScreenshotWithAnImportedResponse)
{
    // a file named as a user's own recording would be, longer than the others
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto file = folder.getFile().getChildFile ("Stairwell.flac");
    // Two seconds, decaying to exp (-6), about 0.25 %, by the end.
    ResponseFile::write (file, 11, 96000, 16000.0f);

    setParameter (brakvel::ID::reverb, 65.0f);
    editor->responseChosen (file);
    ASSERT_TRUE (waitUntilImportedPlays());
    pumpMessages (50);

    const auto picture = snapshot();
    EXPECT_EQ (spaceBox().getText(), "Stairwell.flac");

    const auto directory = screenshotDirectory();
    ASSERT_TRUE (directory.createDirectory());
    ASSERT_TRUE (writePng (picture, directory.getChildFile ("editor-response.png")));
    // The folder still holds the FLAC, and a plain delete removes only a file or an empty folder.
    folder.getFile().deleteRecursively();
}
