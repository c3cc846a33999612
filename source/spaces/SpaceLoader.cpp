#include "SpaceLoader.h"

#include "SpaceCatalogue.h"

#include <cmath>

namespace brakvel
{
SpaceLoader::SpaceLoader (const Host& h) : host (h)
{
    // Background builds advance whether or not an editor is open.
    poller.startTimer (200);
}

SpaceLoader::~SpaceLoader()
{
    poller.stopTimer();
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    engineSlots.clearAll();
    retiredEngines.drain();
}

//==============================================================================
void SpaceLoader::prepare (const juce::dsp::ProcessSpec& spec, int spaceIndex, float fraction)
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);

    // a build still running was made for the old spec
    stopLoaderThread();
    engineSlots.setSpec (spec);

    // The first build already has the current length, which the length watch
    // then compares against: the first block convolves with the cut response
    // and rebuilds nothing.
    lengthFraction = fraction;
    lastLengthFraction = fraction;

    // An engine that cannot be built leaves the one in use playing.
    if (auto engine = tryBuildEngine (spaceIndex))
    {
        engineSlots.installAtRest (std::move (engine));
        currentSpace = spaceIndex;
    }

    isPrepared = true;

    int parked = pendingIR.load();

    if (isValidSpaceIndex (parked) && parked != currentSpace)
    {
        if (auto engine = tryBuildEngine (parked))
        {
            engineSlots.installAtRest (std::move (engine));
            currentSpace = parked;
        }
    }

    // A parked request for the space just built is already met: left parked, the
    // poller would rebuild it and crossfade at an unpredictable block.
    pendingIR.compare_exchange_strong (parked, -1);
}

void SpaceLoader::release()
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    engineSlots.clearAll();
    retiredEngines.drain();
    isPrepared = false;
}

//==============================================================================
void SpaceLoader::spacePicked (int index, bool restoringState)
{
    if (! isValidSpaceIndex (index))
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool preparedOnMessageThread = isPrepared.load() && messageManager != nullptr
                                         && messageManager->isThisTheMessageThread();

    // A restored state is in effect when the host's call returns: hosts restore
    // before they play, so switching at once cuts no sound.
    if (preparedOnMessageThread && restoringState)
    {
        if (auto engine = tryBuildEngine (index))
            swapInNewConv (std::move (engine), true);
        return;
    }

    // Everywhere else the index is parked: the audio thread only stores it. A
    // pick on the message thread (the editor, the host's own controls) starts
    // the loader at once, and the engine comes in with the crossfade; offline
    // the next block builds it, so a bounce changes at the same block every time.
    pendingIR.store (index);

    if (preparedOnMessageThread && ! host.isHostNonRealtime())
    {
        buildNextAtOnce = true;

        // a host preparing or releasing on another thread holds the loader:
        // the poller starts the request once it is done
        const std::unique_lock<std::recursive_mutex> lock (loaderMutex, std::try_to_lock);

        if (lock.owns_lock())
            startParkedRequest();
    }
}

std::unique_ptr<SpaceEngine> SpaceLoader::loadIRSync (int spaceIndex)
{
    if (! isValidSpaceIndex (spaceIndex))
        return {};

    const auto spec = engineSlots.currentSpec();

    if (spec.sampleRate <= 0.0 || spec.maximumBlockSize == 0)
        return {};

    const auto serial = ++buildCounter;
    return engineFactory.build (spaceIndex, lengthFraction.load(), spec, serial);
}

std::unique_ptr<SpaceEngine> SpaceLoader::tryBuildEngine (int spaceIndex) noexcept
{
    try
    {
        return loadIRSync (spaceIndex);
    }
    catch (...)
    {
        return {};
    }
}

void SpaceLoader::swapInNewConv (std::unique_ptr<SpaceEngine> engine, bool immediate)
{
    // whatever the slots let go of dies here, outside the lock
    auto displaced = engineSlots.swapInNewConv (std::move (engine), immediate, host.getHostSampleRate());
    juce::ignoreUnused (displaced);
}

void SpaceLoader::retire (std::unique_ptr<SpaceEngine> engine) noexcept
{
    if (engine == nullptr || retiredEngines.tryPush (engine))
        return;

    // Only offline: in real time nothing is retired without room (see pickUpParked).
    // Offline there is no deadline, and the bounce must not wait for the message thread.
    jassert (host.isHostNonRealtime());
    BRAKVEL_ALLOCATES_BY_DESIGN;
    retiredEngines.push (std::move (engine));
}

void SpaceLoader::requestIR (int spaceIndex)
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    irLoading = true;

    try
    {
        loaderThread = std::thread ([weakThis = juce::WeakReference<SpaceLoader> (this), spaceIndex]
                                    {
                                        if (auto* self = weakThis.get())
                                            self->runLoader (spaceIndex); });
    }
    catch (const std::system_error&)
    {
        // no thread to be had now: keep the request for the next poll
        irLoading = false;
        int expected = -1;
        pendingIR.compare_exchange_strong (expected, spaceIndex);
    }
}

void SpaceLoader::runLoader (int spaceIndex)
{
    for (int index = spaceIndex;;)
    {
        if (stopLoader.load())
            break;

        if (auto engine = tryBuildEngine (index))
        {
            auto displaced = engineSlots.park (std::move (engine));
            juce::ignoreUnused (displaced); // destroyed here, on the loader thread
        }

        irLoading = false;

        if (stopLoader.load() || ! buildNextAtOnce.exchange (false))
            return;

        // The message thread starts a request itself when it finds no build
        // running: whichever side claims the loader first takes the request.
        bool idle = false;
        if (! irLoading.compare_exchange_strong (idle, true))
            return;

        index = pendingIR.exchange (-1);

        if (! isValidSpaceIndex (index))
            break;
    }

    irLoading = false;
}

void SpaceLoader::startParkedRequest()
{
    // a running build takes the request when it ends
    bool idle = false;
    if (! irLoading.compare_exchange_strong (idle, true))
        return;

    const int index = pendingIR.exchange (-1);

    if (! isValidSpaceIndex (index))
    {
        irLoading = false;
        return;
    }

    requestIR (index);
}

void SpaceLoader::stopLoaderThread()
{
    stopLoader = true;

    if (loaderThread.joinable())
        loaderThread.join();

    stopLoader = false;
}

void SpaceLoader::pollLoader()
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    retiredEngines.drain();

    // A request waits for preparation: only then is there a spec to build with.
    // Offline the processing thread builds it before its next block.
    if (! isPrepared.load() || host.isHostNonRealtime() || pendingIR.load() < 0)
        return;

    startParkedRequest();
}

//==============================================================================
void SpaceLoader::beginBlock (int numSamples, float fraction, int spaceIndex, bool offline)
{
    // offline the audio thread computes the late part of the response itself,
    // and waits for the engines' lock rather than skip a block
    engineFactory.setNonRealtime (offline);
    engineSlots.setNonRealtime (offline);
    engineSlots.guardBlockSize (numSamples);

    // a new length rebuilds the current space
    lengthFraction = fraction;
    if (std::abs ((double) fraction - lastLengthFraction) > 0.001)
        pendingIR = spaceIndex;
    lastLengthFraction = fraction;

    if (offline)
        buildParkedRequestNow();
}

void SpaceLoader::buildParkedRequestNow()
{
    const int index = pendingIR.exchange (-1);

    if (! isValidSpaceIndex (index))
        return;

    // Offline there is no deadline: build here, so the change lands on this block.
    // Only called when the host says it is not real-time, hence no real-time check.
    BRAKVEL_ALLOCATES_BY_DESIGN;

    if (auto engine = tryBuildEngine (index))
        retire (engineSlots.swapInNewConv (std::move (engine), false, host.getHostSampleRate()));
}

void SpaceLoader::pickUpParked (bool offline) noexcept
{
    // A swap lets go of at most one engine. With no room to retire it, the
    // parked engine waits: nothing is destroyed on this thread.
    if (offline || retiredEngines.hasRoom())
        retire (engineSlots.pickUpParked (host.getHostSampleRate()));
}

void SpaceLoader::process (const juce::AudioBuffer<float>& input,
                           juce::AudioBuffer<float>& wet,
                           juce::AudioBuffer<float>& retiredWet,
                           int numSamples) noexcept
{
    engineSlots.process (input, wet, retiredWet, numSamples, retiredEngines);
}
} // namespace brakvel
