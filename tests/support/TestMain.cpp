#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// One JUCE environment (message manager, fonts) for the whole run; this thread
// is its message thread.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
