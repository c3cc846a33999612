#pragma once

#include "EngineSlots.h"
#include "RealtimeChecks.h"
#include "RetiredEngines.h"
#include "SpaceEngine.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace brakvel
{
// Loads the spaces: builds engines for the picked space on a loader thread,
// parks them for the audio thread, which swaps them in with a crossfade, and
// destroys the engines the audio thread lets go of on the message thread (the
// poller, every 200 ms). Offline, where a bounce must change at the same block
// every time, the audio thread builds a picked space itself.
class SpaceLoader
{
public:
    // What the loader asks of the plug-in hosting it: the rate the host runs at
    // and whether it renders offline. Both may change between any two calls.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual double getHostSampleRate() const noexcept = 0;
        virtual bool isHostNonRealtime() const noexcept = 0;
    };

    // Starts the poller.
    explicit SpaceLoader (const Host& host);
    // Stops the poller and the loader thread; destroys every engine.
    ~SpaceLoader();

    //==============================================================================
    // Preparation and release (the host processes no block meanwhile; any thread).

    // Builds the space for the spec at the given length (0..1) and installs it
    // at rest; then a space picked before preparation, if it is another.
    void prepare (const juce::dsp::ProcessSpec& spec, int spaceIndex, float lengthFraction);
    // Stops the loader thread and destroys every engine.
    void release();

    //==============================================================================
    // Message thread.

    // A space picked (by the editor, the host or a restored state). While a state
    // is restored it switches at once; otherwise the index is parked, and a pick
    // on the message thread starts the loader at once.
    void spacePicked (int spaceIndex, bool restoringState);

    // A ready engine for a space at the current length and spec; empty for an
    // index outside the catalogue, unreadable data or before the first preparation.
    std::unique_ptr<SpaceEngine> loadIRSync (int spaceIndex);

    // Installs an engine: at once, or with the 20 ms crossfade. Off the audio
    // thread only when immediate (the audio thread goes through the pick-up).
    void swapInNewConv (std::unique_ptr<SpaceEngine> engine, bool immediate);

    // Starts the loader thread for a space.
    void requestIR (int spaceIndex);

    // One turn of the poller: destroys retired engines and starts a parked
    // request. Runs every 200 ms on its own.
    void pollLoader();

    //==============================================================================
    // Audio thread.

    // Before the block's reverb path: takes the host's offline flag, makes room
    // for the block, parks a rebuild when the length (0..1) moved, and offline
    // builds a parked request here, so the change lands on this block.
    void beginBlock (int numSamples, float lengthFraction, int spaceIndex, bool offline);

    // Swaps in the engine the loader parked, if any (and if what it displaces can be retired).
    void pickUpParked (bool offline) noexcept;

    // Convolves input into wet (see EngineSlots::process).
    void process (const juce::AudioBuffer<float>& input,
                  juce::AudioBuffer<float>& wet,
                  juce::AudioBuffer<float>& retiredWet,
                  int numSamples) noexcept;

    //==============================================================================
    // Any thread.

    int getPendingIR() const noexcept { return pendingIR.load(); }
    bool isLoading() const noexcept { return irLoading.load(); }
    bool isPreparedForPlayback() const noexcept { return isPrepared.load(); }
    // The space the last preparation installed (-1 before any).
    int getCurrentSpace() const noexcept { return currentSpace; }
    const EngineSlots& getEngineSlots() const noexcept { return engineSlots; }
    int getRetiredEnginesWaiting() const noexcept { return retiredEngines.getNumWaiting(); }

private:
    class IRPoller : public juce::Timer
    {
    public:
        explicit IRPoller (SpaceLoader& l) : loader (l) {}
        ~IRPoller() override { stopTimer(); }
        void timerCallback() override { loader.pollLoader(); }

    private:
        SpaceLoader& loader;
    };

    // loadIRSync for the threads a failure must not escape from: an engine
    // that cannot be built (memory exhausted) is no engine, and the one in use stays.
    std::unique_ptr<SpaceEngine> tryBuildEngine (int spaceIndex) noexcept;
    // Hands an engine that the audio thread lets go of to the message thread.
    void retire (std::unique_ptr<SpaceEngine> engine) noexcept;
    // Offline bounces: builds a parked request before the block is processed.
    void buildParkedRequestNow();
    // Starts the loader on the parked request unless a build is running (message thread).
    void startParkedRequest();
    // The loader thread's body: builds, parks, and goes on with a request
    // picked on the message thread meanwhile.
    void runLoader (int spaceIndex);
    void stopLoaderThread();

    const Host& host;

    std::atomic<int> pendingIR { -1 };
    std::atomic<bool> irLoading { false };
    // a space picked on the message thread waits for no poll: the loader takes
    // it as soon as the build in progress ends
    std::atomic<bool> buildNextAtOnce { false };
    std::atomic<juce::uint64> buildCounter { 0 };
    std::atomic<bool> isPrepared { false };
    int currentSpace = -1;

    std::atomic<float> lengthFraction { 1.0f };
    double lastLengthFraction = 1.0;

    // Declared before the engines: every engine uses the factory's queue.
    EngineFactory engineFactory;
    RetiredEngines retiredEngines;
    EngineSlots engineSlots;

    std::thread loaderThread;
    std::atomic<bool> stopLoader { false };
    // A host may prepare or release on its own thread while the plug-in's message
    // thread polls: the loader thread and the retired engines have one owner at a
    // time. Never taken on the audio thread.
    std::recursive_mutex loaderMutex;

    IRPoller poller { *this };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SpaceLoader)
    JUCE_DECLARE_NON_COPYABLE (SpaceLoader)
};
} // namespace brakvel
