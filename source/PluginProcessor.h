#pragma once

#include "Parameters.h"
#include "dsp/ReverbChain.h"
#include "responses/ResponseImporter.h"
#include "RealtimeChecks.h"
#include "spaces/SpaceLoader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The host adapter: buses, parameters and state; preparation, processing and
// release go to the space loader and the block chain.
class BrakvelAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              private brakvel::SpaceLoader::Host
{
public:
    BrakvelAudioProcessor();
    ~BrakvelAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return JucePlugin_Name; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // The real-time entry point: checked by RealtimeSanitizer in its build.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) BRAKVEL_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;

    // The tail beyond the response in use: the longest pre-delay plus the
    // deepest flutter.
    static constexpr double tailMarginSeconds = 0.22;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int index) override { return index == 0 ? "Default" : juce::String(); }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // The names of the thirty spaces, in catalogue order.
    static const juce::StringArray spaceNames;

    juce::AudioProcessorValueTreeState apvts;

    // The two collaborators, for code that works with the plug-in as a whole
    // (its integration tests): the loader to pick and wait for spaces, the chain to inspect.
    brakvel::SpaceLoader& getSpaceLoader() noexcept { return spaceLoader; }
    const brakvel::SpaceLoader& getSpaceLoader() const noexcept { return spaceLoader; }
    const brakvel::ReverbChain& getChain() const noexcept { return chain; }

    // The imported response: the editor imports files through it and shows its messages.
    brakvel::ResponseImporter& getResponseImporter() noexcept { return responseImporter; }

    // A space picked in the editor (message thread): sets the Space parameter;
    // while the imported response plays, a pick of the space the parameter
    // already holds switches to that space too.
    void pickSpace (int spaceIndex);

private:
    double getHostSampleRate() const noexcept override { return getSampleRate(); }
    bool isHostNonRealtime() const noexcept override { return isNonRealtime(); }
    // The block's place on the host's timeline, if the host gives one.
    brakvel::PreDelay::Transport readTransport() const noexcept;

    brakvel::ParameterReader parameters { apvts };

    // set while the host restores a state: its space is switched to at once
    std::atomic<bool> restoringState { false };

    brakvel::SpaceLoader spaceLoader { static_cast<const brakvel::SpaceLoader::Host&> (*this) };
    brakvel::ReverbChain chain;
    brakvel::ResponseImporter responseImporter { spaceLoader };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakvelAudioProcessor)
};
