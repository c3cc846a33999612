#include "EditorFixture.h"
#include "PixelProbes.h"
#include "spaces/SpaceCatalogue.h"

#include <thread>

namespace brakvel::test
{
namespace
{
const juce::Rectangle<float> frame { 237.05f, 174.55f, 325.95f, 325.95f };
const juce::Rectangle<int> frameInterior { 250, 190, 300, 296 };

juce::Image artworkOf (int index)
{
    int size = 0;
    const auto* data = brakvel::findArtwork (index, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// Whether the window shows the picture of `index` in its frame.
bool showsArtwork (BrakvelAudioProcessorEditor& editor, int index)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    return worstBlockDifference (image, frameInterior, artworkOf (index), frame, 12) < 0.06f;
}

// A listener that counts the changes of `space` it hears.
struct CountingListener : juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float) override { ++calls; }
    std::atomic<int> calls { 0 };
};
} // namespace

TEST_F (EditorFixture, ArtworksDifferSoThePictureTestsMeanSomething)
{
    ASSERT_TRUE (showsArtwork (*editor, 0));
    EXPECT_FALSE (showsArtwork (*editor, 7));
    EXPECT_FALSE (showsArtwork (*editor, 22));
}

TEST_F (EditorFixture, SpaceChangedOnAnotherThreadUpdatesTheArtworkOnTheMessageThread)
{
    ASSERT_TRUE (showsArtwork (*editor, 0));

    std::thread automation ([this]
                            { setParameter (brakvel::ID::space, 7.0f); });
    automation.join();

    // Nothing has been dispatched yet: the other thread must not have touched the picture.
    EXPECT_TRUE (showsArtwork (*editor, 0));

    ASSERT_TRUE (pumpMessagesUntil ([this]
                                    { return spaceBox().getSelectedId() == 8; }));
    pumpMessages (20);
    EXPECT_TRUE (showsArtwork (*editor, 7));
}

TEST_F (EditorFixture, QuickChangesEndOnTheLastSpace)
{
    std::thread automation (
        [this]
        {
            for (int index : { 3, 9, 14, 22 })
                setParameter (brakvel::ID::space, (float) index);
        });
    automation.join();

    pumpMessages (100);
    EXPECT_TRUE (showsArtwork (*editor, 22));
    EXPECT_EQ (spaceBox().getSelectedId(), 23);
}

TEST_F (EditorFixture, PickingASpaceInTheSelectorShowsItAfterTheNextMessageLoopTurn)
{
    spaceBox().setSelectedId (15, juce::sendNotificationSync);
    EXPECT_TRUE (showsArtwork (*editor, 0)) << "the parameter is the only path: posted, not immediate";

    pumpMessages (20);
    EXPECT_TRUE (showsArtwork (*editor, 14));
}

TEST_F (EditorFixture, UpdatePostedJustBeforeClosingDoesNothing)
{
    editor->parameterChanged (brakvel::ID::space, 5.0f);
    editor.reset();

    // The next editor most likely reuses the memory of the closed one: a posted
    // update that kept a plain pointer would land on it.
    openEditor();
    pumpMessages (50);

    EXPECT_TRUE (showsArtwork (*editor, 0));
}

// No fixture editor here: every editor of this test lives in the storage below.
TEST (EditorReopening, LeavesTheSpaceListenersAsTheyWere)
{
    BrakvelAudioProcessor processor;
    auto setSpace = [&processor] (float index)
    {
        auto* space = processor.apvts.getParameter (brakvel::ID::space);
        space->setValueNotifyingHost (space->convertTo0to1 (index));
    };

    CountingListener alwaysThere;
    processor.apvts.addParameterListener (brakvel::ID::space, &alwaysThere);

    // Every editor lives in the same storage, so a registration one of them left
    // behind has a known address: the address of its listener base.
    alignas (BrakvelAudioProcessorEditor) static std::byte storage[sizeof (BrakvelAudioProcessorEditor)];
    std::ptrdiff_t listenerOffset = 0;

    for (int opening = 0; opening < 3; ++opening)
    {
        auto* opened = new (storage) BrakvelAudioProcessorEditor (processor, processor.apvts);
        auto* asListener = static_cast<juce::AudioProcessorValueTreeState::Listener*> (opened);
        listenerOffset = reinterpret_cast<std::byte*> (asListener) - storage;
        pumpMessages (10);
        opened->~BrakvelAudioProcessorEditor();
    }

    // Put a live probe where a forgotten registration would point.
    ASSERT_EQ (listenerOffset % (std::ptrdiff_t) alignof (CountingListener), 0);
    ASSERT_LE (listenerOffset + (std::ptrdiff_t) sizeof (CountingListener), (std::ptrdiff_t) sizeof (storage));
    auto* leftBehind = new (storage + listenerOffset) CountingListener();

    setSpace (4.0f);
    std::thread automation ([&setSpace]
                            { setSpace (9.0f); });
    automation.join();
    pumpMessages (20);

    EXPECT_EQ (alwaysThere.calls.load(), 2);
    EXPECT_EQ (leftBehind->calls.load(), 0) << "an editor stayed registered after closing";

    processor.apvts.removeParameterListener (brakvel::ID::space, leftBehind);
    processor.apvts.removeParameterListener (brakvel::ID::space, &alwaysThere);
    leftBehind->~CountingListener();
}
} // namespace brakvel::test
