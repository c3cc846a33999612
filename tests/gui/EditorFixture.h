#pragma once

#include "PluginProcessor.h"
#include "ProcessorDriver.h"
#include "gui/PluginEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

// JUCE_MODAL_LOOPS_PERMITTED is 0, so MessageManager::runDispatchLoopUntil does not
// exist. JUCE's own Linux plug-in message thread pumps through this function.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace brakvel::test
{
// Runs the message loop on this (the message) thread for a while.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Runs the message loop until the condition holds or the time is up.
inline bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// The parameter names, which the knobs carry as accessible titles, in knob order.
inline const juce::StringArray knobTitles { "Reverb", "Lo-Fi", "Input", "PreDelay", "Length",
                                            "Width", "Preamp", "Noise", "Flutter", "Output" };

inline constexpr std::array<const char*, 10> knobParameterIDs { ID::reverb, ID::lofi, ID::input, ID::predelay,
                                                                ID::length, ID::width, ID::preamp, ID::noise,
                                                                ID::flutter, ID::output };

// An editor on a fresh processor. The editor's children come in a fixed order:
// the ten knobs, their ten labels, then the space selector.
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override { openEditor(); }
    void TearDown() override { editor.reset(); }

    void openEditor() { editor = std::make_unique<BrakvelAudioProcessorEditor> (processor, processor.apvts); }

    juce::Slider& knob (int index) { return childAs<juce::Slider> (index); }
    juce::Label& label (int index) { return childAs<juce::Label> (10 + index); }
    juce::ComboBox& spaceBox() { return childAs<juce::ComboBox> (20); }

    int knobIndex (const juce::String& title) const { return knobTitles.indexOf (title); }

    juce::Image snapshot (float scale = 1.0f)
    {
        return editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    }

    void setParameter (const char* id, float plainValue)
    {
        setPlain (processor, id, plainValue);
    }

    BrakvelAudioProcessor processor;
    std::unique_ptr<BrakvelAudioProcessorEditor> editor;

private:
    template <typename ComponentType>
    ComponentType& childAs (int index)
    {
        auto* child = dynamic_cast<ComponentType*> (editor->getChildComponent (index));
        if (child == nullptr)
            throw std::runtime_error ("unexpected child order at " + std::to_string (index));
        return *child;
    }
};
} // namespace brakvel::test
