#pragma once

#include "Parameters.h"
#include "dsp/LofiPath.h"
#include "dsp/Noise.h"
#include "dsp/PreDelay.h"
#include "spaces/EngineSlots.h"
#include "spaces/RealtimeChecks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <mutex>
#include <thread>

class BrakvelAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener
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

    //==============================================================================
    // Engine building, public for the tools and tests that drive it.

    // A ready engine for a space at the current length and spec; empty for an
    // index outside the catalogue, unreadable data or before the first preparation.
    std::unique_ptr<brakvel::SpaceEngine> loadIRSync (int spaceIndex);

    // Installs an engine: at once, or with the 20 ms crossfade. Off the audio
    // thread only when immediate (the audio thread goes through the pick-up).
    void swapInNewConv (std::unique_ptr<brakvel::SpaceEngine> engine, bool immediate);

    // Starts the loader thread for a space (message thread).
    void requestIR (int spaceIndex);

    // One turn of the loader's poller (message thread): destroys retired
    // engines and starts a parked request. Runs every 200 ms on its own.
    void pollLoader();

    int getPendingIR() const noexcept { return pendingIR.load(); }
    bool isLoading() const noexcept { return irLoading.load(); }
    bool isPreparedForPlayback() const noexcept { return isPrepared.load(); }
    int getCurrentSpace() const noexcept { return currentSpace; }
    const brakvel::EngineSlots& getEngineSlots() const noexcept { return engineSlots; }
    const brakvel::PreDelay& getPreDelay() const noexcept { return preDelay; }
    int getRetiredEnginesWaiting() const noexcept { return retiredEngines.getNumWaiting(); }
    int getInputRampLength() const noexcept { return preDelay.getInputRampLength(); }

    // Gives all four scratch buffers this shape (allocates only when growing).
    void resizeScratch (int numChannels, int numSamples);

private:
    class IRPoller : public juce::Timer
    {
    public:
        explicit IRPoller (BrakvelAudioProcessor& p) : processor (p) {}
        ~IRPoller() override { stopTimer(); }
        void timerCallback() override { processor.pollLoader(); }

    private:
        BrakvelAudioProcessor& processor;
    };

    // loadIRSync for the threads a failure must not escape from: an engine
    // that cannot be built (memory exhausted) is no engine, and the one in use stays.
    std::unique_ptr<brakvel::SpaceEngine> tryLoadIR (int spaceIndex) noexcept;
    // Hands an engine that the audio thread lets go of to the message thread.
    void retire (std::unique_ptr<brakvel::SpaceEngine> engine) noexcept;
    // Offline bounces: builds a parked request before the block is processed.
    void buildParkedRequestNow();
    // Starts the loader on the parked request unless a build is running (message thread).
    void startParkedRequest();
    // The loader thread's body: builds, parks, and goes on with a request
    // picked on the message thread meanwhile.
    void runLoader (int spaceIndex);
    void stopLoaderThread();

    brakvel::ParameterReader parameters { apvts };

    std::atomic<int> pendingIR { -1 };
    std::atomic<bool> irLoading { false };
    // a space picked on the message thread waits for no poll: the loader takes
    // it as soon as the build in progress ends
    std::atomic<bool> buildNextAtOnce { false };
    // set while the host restores a state: its space is switched to at once
    std::atomic<bool> restoringState { false };
    std::atomic<juce::uint64> buildCounter { 0 };

    brakvel::LofiPath lofiPath;
    brakvel::PreDelay preDelay;
    brakvel::NoiseSource noise;
    int currentSpace = -1;
    juce::SmoothedValue<float> outputGain { 1.0f };

    std::atomic<float> lengthFraction { 1.0f };
    double lastLengthFraction = 1.0;

    // Declared before the engines: every engine uses the factory's queue.
    brakvel::EngineFactory engineFactory;
    brakvel::RetiredEngines retiredEngines;
    brakvel::EngineSlots engineSlots;

    std::atomic<bool> isPrepared { false };
    std::atomic<bool> stagesPrepared { false }; // the stages have been prepared at least once

    std::thread loaderThread;
    std::atomic<bool> stopLoader { false };
    // A host may prepare or release on its own thread while the plug-in's message
    // thread polls: the loader thread and the retired engines have one owner at a
    // time. Never taken on the audio thread.
    std::recursive_mutex loaderMutex;

    juce::AudioBuffer<float> dryBuffer, lofiBuffer, wetBuffer, retiredWetBuffer;
    // the largest shape the scratch buffers have held: anything within it reshapes without allocating
    int scratchChannelCapacity = 0, scratchSampleCapacity = 0;

    IRPoller poller { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (BrakvelAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrakvelAudioProcessor)
};
