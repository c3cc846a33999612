#pragma once

#include "EngineSlots.h"
#include "RealtimeChecks.h"
#include "RetiredEngines.h"
#include "SpaceEngine.h"
#include "responses/ImportedResponse.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace brakvel
{
// Loads the spaces: builds engines for the picked space on a loader thread,
// parks them for the audio thread, which swaps them in with a crossfade, and
// destroys the engines the audio thread lets go of on the message thread (the
// poller, every pollerPeriodMs). Offline, where a bounce must change at the same block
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

    // How often the poller destroys retired engines and starts a parked request.
    static constexpr int pollerPeriodMs = 200;

    // A Length that moved by at most this (as a fraction, 0..1) from the
    // requested one keeps the engine in use: no rebuild.
    static constexpr float lengthChangeThreshold = 0.001f;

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

    // A space picked (by the editor, the host or a restored state), on any
    // thread, the audio thread included. It becomes the requested space, and a
    // pick on the message thread while prepared starts the loader at once; the
    // engine comes in with the crossfade. While a state is restored the pick is
    // only recorded: stateRestored builds it.
    void spacePicked (int spaceIndex, bool restoringState);

    // After a state is restored (not on the audio thread): while prepared, builds
    // the restored space at the restored length (0..1) here and hands it to the
    // audio thread to switch to at once, so the next block plays it; before
    // preparation the request waits for it.
    void stateRestored (int spaceIndex, float lengthFraction);

    // A ready engine for a space at the requested length and the current spec;
    // empty for an index outside the catalogue, unreadable data or before the
    // first preparation.
    std::unique_ptr<SpaceEngine> loadIRSync (int spaceIndex);

    // Hands an engine to the audio thread, which installs it at its next block:
    // at once, or with the crossfade (EngineSlots::crossfadeSeconds).
    void swapInNewConv (std::unique_ptr<SpaceEngine> engine, bool immediate);

    // Starts the loader thread for a space at the requested length.
    void requestIR (int spaceIndex);

    // One turn of the poller: destroys retired engines and starts a parked
    // request. Runs every pollerPeriodMs on its own.
    void pollLoader();

    //==============================================================================
    // An imported response (not on the audio thread).

    // The space the request names while the imported response plays: outside
    // the catalogue, so no Space value means it.
    static constexpr int importedSpace = 100;

    // The response the imported entry plays (nullptr forgets it). Builds
    // nothing itself: importedPicked, prepare or stateRestored with importedSpace do.
    void setImportedResponse (std::shared_ptr<const ImportedResponse> response);
    std::shared_ptr<const ImportedResponse> getImportedResponse() const;

    // The imported response picked (or changed) on the message thread: the
    // loader builds it at the requested length and it comes in with the crossfade.
    void importedPicked() { spacePicked (importedSpace, false); }

    // Whether the loader builds or built last the imported response.
    bool isImportedRequested() const noexcept { return getRequestedSpace() == importedSpace; }

    //==============================================================================
    // Audio thread.

    // Before the block's reverb path: takes the host's offline flag, requests
    // the requested space again when the length (0..1) moved away from the
    // requested one, and offline builds a waiting request here, so the change
    // lands on this block.
    void beginBlock (float lengthFraction, bool offline);

    // Swaps in the engine the loader parked, if any (and if what it displaces can be retired).
    void pickUpParked (bool offline) noexcept;

    // Convolves input into wet (see EngineSlots::process).
    void process (const juce::AudioBuffer<float>& input,
                  juce::AudioBuffer<float>& wet,
                  juce::AudioBuffer<float>& retiredWet,
                  int numSamples) noexcept;

    //==============================================================================
    // Any thread.

    // The space of the request waiting for the loader; -1 when none waits.
    int getPendingIR() const noexcept;
    // The space and length the loader builds next or built last.
    int getRequestedSpace() const noexcept { return unpack (request.load()).space; }
    float getRequestedLength() const noexcept { return unpack (request.load()).length; }
    bool isLoading() const noexcept { return irLoading.load(); }
    bool isPreparedForPlayback() const noexcept { return isPrepared.load(); }
    // The space the last preparation installed (-1 before any).
    int getCurrentSpace() const noexcept { return currentSpace; }
    const EngineSlots& getEngineSlots() const noexcept { return engineSlots; }
    int getRetiredEnginesWaiting() const noexcept { return retiredEngines.getNumWaiting(); }

private:
    // What the loader is asked to build: the space and the length together, so
    // that neither is ever taken with a stale copy of the other, and whether
    // the request still waits for a build. One atomic word.
    struct Request
    {
        int space = 0;
        float length = 1.0f;
        bool waiting = false;
    };
    static juce::uint64 pack (Request r) noexcept;
    static Request unpack (juce::uint64 word) noexcept;
    // Changes the request's space or length (the other stays) and marks it waiting.
    template <typename Change>
    void updateRequest (Change&& change) noexcept;
    // Takes a waiting request and marks it taken; nullopt when none waits.
    std::optional<Request> takeRequest() noexcept;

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
    std::unique_ptr<SpaceEngine> tryBuildEngine (int spaceIndex, float lengthFraction) noexcept;
    std::unique_ptr<SpaceEngine> buildEngine (int spaceIndex, float lengthFraction);
    // Primes a built engine with the recent input (see SpaceEngine::prime), up
    // to the latest block; off the audio thread, again while the audio thread
    // moved on by more than a few blocks meanwhile, so that the pick-up has
    // little left to catch up.
    void primeWithRecentInput (SpaceEngine& engine) noexcept;
    std::unique_ptr<SpaceEngine> buildImported (float lengthFraction, const juce::dsp::ProcessSpec& spec, juce::uint64 serial);
    // a space of the catalogue or the imported response
    static bool isBuildable (int spaceIndex) noexcept;
    // what tells imported responses apart (their audio and direction); 0 for none
    static juce::uint64 contentOf (const std::shared_ptr<const ImportedResponse>& response) noexcept;
    // Hands an engine that the audio thread lets go of to the message thread.
    void retire (std::unique_ptr<SpaceEngine> engine) noexcept;
    // Offline bounces: builds a parked request before the block is processed.
    void buildParkedRequestNow();
    // Starts the loader on the waiting request unless a build is running (message thread).
    void startParkedRequest();
    void startLoader (Request wanted);
    // The loader thread's body: builds, parks, and goes on with a request
    // picked on the message thread meanwhile.
    void runLoader (Request wanted);
    void stopLoaderThread();

    const Host& host;

    std::atomic<juce::uint64> request { pack ({}) };
    std::atomic<bool> irLoading { false };
    // a space picked on the message thread waits for no poll: the loader takes
    // it as soon as the build in progress ends
    std::atomic<bool> buildNextAtOnce { false };
    std::atomic<juce::uint64> buildCounter { 0 };
    std::atomic<bool> isPrepared { false };
    int currentSpace = -1;

    // The convolution's input, recorded by the audio thread since the last
    // preparation, for the warm start of every engine built afterwards. Made
    // at preparation, long enough for the longest response and the input
    // recorded while a priming reads it.
    std::unique_ptr<InputHistory> recentInput;
    juce::int64 recentInputCapacity = 0;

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

    // set on the message thread or a host's restoring thread, read by the builds
    mutable std::mutex importedMutex;
    std::shared_ptr<const ImportedResponse> imported;
    // the imported response the last build of one was made from
    std::atomic<juce::uint64> builtImportedContent { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (SpaceLoader)
    JUCE_DECLARE_NON_COPYABLE (SpaceLoader)
};
} // namespace brakvel
