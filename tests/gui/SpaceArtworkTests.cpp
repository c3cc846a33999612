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
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return showsArtwork (*editor, 7); }));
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
    EXPECT_TRUE (showsArtwork (*editor, 0)) << "the parameter is the only path: watched, not immediate";

    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return showsArtwork (*editor, 14); }));
}

// The editor watches the parameter from the message thread: a change on
// another thread reaches it without that thread posting anything, and an editor
// closed right after a change and opened again shows the space the parameter holds.
TEST_F (EditorFixture, EditorOpenedAfterAChangeShowsTheSpaceTheParameterHolds)
{
    std::thread automation ([this]
                            { setParameter (brakvel::ID::space, 5.0f); });
    automation.join();
    editor.reset();

    openEditor();
    EXPECT_TRUE (showsArtwork (*editor, 5));
    pumpMessages (50);
    EXPECT_TRUE (showsArtwork (*editor, 5));
}
} // namespace brakvel::test
