#include "SpaceLoader.h"

#include "SpaceCatalogue.h"
#include "responses/PreparedResponse.h"

#include <cmath>
#include <cstring>

namespace brakvel
{
namespace
{
// What a priming leaves of the recent input's ring for the audio thread to
// write meanwhile, unread.
constexpr juce::int64 recentInputWriterRoom = 1 << 17;

// The input a pick-up catches a primed engine up on at most (its cost on the
// audio thread is that of convolving this much).
constexpr juce::int64 catchUpLimit = 1 << 14;

// Whether the caller runs the message loop. The framework's own check takes a
// lock; this one reads the thread the message manager recorded, so the audio
// thread may ask too.
bool isMessageThread() noexcept
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && messageManager->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}
} // namespace

juce::uint64 SpaceLoader::pack (Request r) noexcept
{
    juce::uint32 lengthBits;
    std::memcpy (&lengthBits, &r.length, sizeof (lengthBits));
    return (juce::uint64) lengthBits | ((juce::uint64) (juce::uint16) (juce::int16) r.space << 32)
           | ((juce::uint64) (r.waiting ? 1 : 0) << 48);
}

SpaceLoader::Request SpaceLoader::unpack (juce::uint64 word) noexcept
{
    Request r;
    const auto lengthBits = (juce::uint32) (word & 0xffffffffu);
    std::memcpy (&r.length, &lengthBits, sizeof (lengthBits));
    r.space = (juce::int16) (juce::uint16) ((word >> 32) & 0xffffu);
    r.waiting = ((word >> 48) & 1u) != 0;
    return r;
}

template <typename Change>
void SpaceLoader::updateRequest (Change&& change) noexcept
{
    auto word = request.load();

    for (;;)
    {
        auto wanted = unpack (word);
        change (wanted);
        if (request.compare_exchange_weak (word, pack (wanted)))
            return;
    }
}

std::optional<SpaceLoader::Request> SpaceLoader::takeRequest() noexcept
{
    auto word = request.load();

    for (;;)
    {
        auto wanted = unpack (word);

        if (! wanted.waiting)
            return std::nullopt;

        auto taken = wanted;
        taken.waiting = false;

        if (request.compare_exchange_weak (word, pack (taken)))
            return taken;
    }
}

int SpaceLoader::getPendingIR() const noexcept
{
    const auto wanted = unpack (request.load());
    return wanted.waiting ? wanted.space : -1;
}

SpaceLoader::SpaceLoader (const Host& h) : host (h)
{
    // Background builds advance whether or not an editor is open.
    poller.startTimer (pollerPeriodMs);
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

    // the input played before this preparation is no engine's past
    recentInputCapacity = spaceFacts[longestSpace()].frames + recentInputWriterRoom;
    recentInput = std::make_unique<InputHistory> (2, (int) recentInputCapacity);

    // A space picked before preparation is the one to build; the first build
    // already has the current length, which the length watch then compares
    // against: the first block convolves with the cut response and rebuilds nothing.
    const auto waiting = unpack (request.load());
    const int space = waiting.waiting && isBuildable (waiting.space) ? waiting.space : spaceIndex;
    request = pack ({ space, fraction, false });

    // An engine that cannot be built leaves the one in use playing.
    if (auto engine = tryBuildEngine (space, fraction))
    {
        engineSlots.installAtRest (std::move (engine));
        currentSpace = space;
    }

    isPrepared = true;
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
    if (! isBuildable (index))
        return;

    // the audio thread only stores the request
    updateRequest ([index] (Request& wanted)
                   {
                       wanted.space = index;
                       wanted.waiting = true; });

    if (restoringState || ! isPrepared.load() || ! isMessageThread() || host.isHostNonRealtime())
        return;

    // A pick on the message thread (the editor, the host's own controls) starts
    // the loader at once; offline the next block builds it, so a bounce changes
    // at the same block every time.
    buildNextAtOnce = true;

    // a host preparing or releasing on another thread holds the loader:
    // the poller starts the request once it is done
    const std::unique_lock<std::recursive_mutex> lock (loaderMutex, std::try_to_lock);

    if (lock.owns_lock())
        startParkedRequest();
}

void SpaceLoader::stateRestored (int spaceIndex, float fraction)
{
    if (! isBuildable (spaceIndex))
        return;

    if (! isPrepared.load())
    {
        // the restored space too, which may be the imported response no Space value names
        updateRequest ([spaceIndex, fraction] (Request& wanted)
                       {
                           wanted.space = spaceIndex;
                           wanted.length = fraction; });
        return;
    }

    // A restore that changes neither the space nor the length (a host restoring
    // the state it already has) leaves the engine in use playing.
    const auto current = unpack (request.load());
    // (An imported response counts as the same only when its audio and direction are.)
    const bool sameResponse = spaceIndex != importedSpace || contentOf (getImportedResponse()) == builtImportedContent.load();
    if (! current.waiting && current.space == spaceIndex && std::abs (current.length - fraction) <= lengthChangeThreshold && sameResponse)
        return;

    // The restored space and length replace any request still waiting. Hosts
    // restore before they play and expect the state in effect from the next
    // block: no crossfade from the old setting.
    request = pack ({ spaceIndex, fraction, false });

    if (auto engine = tryBuildEngine (spaceIndex, fraction))
    {
        {
            // a preparation on a host thread replaces the recent input
            const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
            primeWithRecentInput (*engine);
        }

        swapInNewConv (std::move (engine), true);
    }
}

std::unique_ptr<SpaceEngine> SpaceLoader::loadIRSync (int spaceIndex)
{
    return buildEngine (spaceIndex, unpack (request.load()).length);
}

std::unique_ptr<SpaceEngine> SpaceLoader::buildEngine (int spaceIndex, float fraction)
{
    if (! isBuildable (spaceIndex))
        return {};

    const auto spec = engineSlots.currentSpec();

    if (spec.sampleRate <= 0.0 || spec.maximumBlockSize == 0)
        return {};

    const auto serial = ++buildCounter;

    if (spaceIndex == importedSpace)
        return buildImported (fraction, spec, serial);

    return engineFactory.build (spaceIndex, fraction, spec, serial);
}

std::unique_ptr<SpaceEngine> SpaceLoader::buildImported (float fraction, const juce::dsp::ProcessSpec& spec, juce::uint64 serial)
{
    const auto response = getImportedResponse();

    if (response == nullptr)
        return {};

    const auto content = contentOf (response);
    builtImportedContent = content;
    return engineFactory.build (
        importedSpace, content, fraction,
        [&response, &spec, fraction]
        { return prepareImportedResponse (*response, spec.sampleRate, fraction); },
        spec, serial);
}

juce::uint64 SpaceLoader::contentOf (const std::shared_ptr<const ImportedResponse>& response) noexcept
{
    if (response == nullptr)
        return 0;

    // the same file played backwards is another response
    return response->contentHash ^ (response->reversed ? 0x9e3779b97f4a7c15ull : 0ull);
}

bool SpaceLoader::isBuildable (int spaceIndex) noexcept
{
    return isValidSpaceIndex (spaceIndex) || spaceIndex == importedSpace;
}

void SpaceLoader::setImportedResponse (std::shared_ptr<const ImportedResponse> response)
{
    const std::lock_guard<std::mutex> lock (importedMutex);
    imported = std::move (response);
}

std::shared_ptr<const ImportedResponse> SpaceLoader::getImportedResponse() const
{
    const std::lock_guard<std::mutex> lock (importedMutex);
    return imported;
}

std::unique_ptr<SpaceEngine> SpaceLoader::tryBuildEngine (int spaceIndex, float fraction) noexcept
{
    try
    {
        return buildEngine (spaceIndex, fraction);
    }
    catch (...)
    {
        return {};
    }
}

void SpaceLoader::swapInNewConv (std::unique_ptr<SpaceEngine> engine, bool immediate)
{
    // whatever the hand-over lets go of dies here, off the audio thread
    auto displaced = engineSlots.park (std::move (engine), immediate);
    juce::ignoreUnused (displaced);
}

void SpaceLoader::primeWithRecentInput (SpaceEngine& engine) noexcept
{
    if (recentInput == nullptr)
        return;

    // what the audio thread has not overwritten, with room for what it writes while this reads
    const auto oldestKept = [this]
    { return recentInput->getNumWritten() - (recentInputCapacity - recentInputWriterRoom); };

    const auto closeEnough = 2 * (juce::int64) engineSlots.currentSpec().maximumBlockSize;

    for (int round = 0; round < 4; ++round)
    {
        const auto now = recentInput->getNumWritten();

        if (round > 0 && now - engine.getPrimedPosition() <= closeEnough)
            break;

        engine.prime (*recentInput, oldestKept(), now);
    }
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
    startLoader ({ spaceIndex, unpack (request.load()).length, false });
}

void SpaceLoader::startLoader (Request wanted)
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    irLoading = true;

    try
    {
        loaderThread = std::thread ([weakThis = juce::WeakReference<SpaceLoader> (this), wanted]
                                    {
                                        if (auto* self = weakThis.get())
                                            self->runLoader (wanted); });
    }
    catch (const std::system_error&)
    {
        // no thread to be had now: the request waits for the next poll
        irLoading = false;
        updateRequest ([] (Request& r)
                       { r.waiting = true; });
    }
}

void SpaceLoader::runLoader (Request wanted)
{
    for (;;)
    {
        if (stopLoader.load())
            break;

        if (auto engine = tryBuildEngine (wanted.space, wanted.length))
        {
            primeWithRecentInput (*engine);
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

        const auto next = takeRequest();

        if (! next.has_value() || ! isBuildable (next->space))
            break;

        wanted = *next;
    }

    irLoading = false;
}

void SpaceLoader::startParkedRequest()
{
    // a running build takes the request when it ends
    bool idle = false;
    if (! irLoading.compare_exchange_strong (idle, true))
        return;

    const auto wanted = takeRequest();

    if (! wanted.has_value() || ! isBuildable (wanted->space))
    {
        irLoading = false;
        return;
    }

    startLoader (*wanted);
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
    if (! isPrepared.load() || host.isHostNonRealtime() || getPendingIR() < 0)
        return;

    startParkedRequest();
}

//==============================================================================
void SpaceLoader::beginBlock (float fraction, bool offline)
{
    // offline the audio thread may wait for the worker's chunks, and wakes it
    engineFactory.setNonRealtime (offline);

    // A new length rebuilds the requested space: the one picked last, which
    // may be newer than the one this block's values name.
    if (std::abs (fraction - unpack (request.load()).length) > lengthChangeThreshold)
        updateRequest ([fraction] (Request& wanted)
                       {
                           wanted.length = fraction;
                           wanted.waiting = true; });

    if (offline)
        buildParkedRequestNow();
}

void SpaceLoader::buildParkedRequestNow()
{
    // a change waits for the crossfade in progress to end (see EngineSlots::pickUpParked)
    if (engineSlots.isFading())
        return;

    const auto wanted = takeRequest();

    if (! wanted.has_value() || ! isBuildable (wanted->space))
        return;

    // Offline there is no deadline: build here, so the change lands on this block.
    // Only called when the host says it is not real-time, hence no real-time check.
    BRAKVEL_ALLOCATES_BY_DESIGN;

    if (auto engine = tryBuildEngine (wanted->space, wanted->length))
    {
        primeWithRecentInput (*engine);
        retire (engineSlots.swapInNewConv (std::move (engine), false, host.getHostSampleRate()));
    }
}

void SpaceLoader::pickUpParked (bool offline) noexcept
{
    // A swap lets go of at most one engine. With no room to retire it, the
    // parked engine waits: nothing is destroyed on this thread.
    if (offline || retiredEngines.hasRoom())
        retire (engineSlots.pickUpParked (host.getHostSampleRate(), recentInput.get(), catchUpLimit));
}

void SpaceLoader::process (const juce::AudioBuffer<float>& input,
                           juce::AudioBuffer<float>& wet,
                           juce::AudioBuffer<float>& retiredWet,
                           int numSamples) noexcept
{
    engineSlots.process (input, wet, retiredWet, numSamples, retiredEngines);

    if (recentInput != nullptr && input.getNumChannels() > 0)
    {
        const juce::dsp::AudioBlock<const float> block (input.getArrayOfReadPointers(), (size_t) input.getNumChannels(), (size_t) numSamples);

        // a block longer than the ring leaves only its end in it
        const auto keep = (int) juce::jmin ((juce::int64) numSamples, recentInputCapacity / 2);
        for (int done = numSamples - keep; done < numSamples;)
        {
            const int piece = juce::jmin (numSamples - done, 1 << 16);
            recentInput->write (block, (size_t) done, (size_t) piece);
            done += piece;
        }
    }
}
} // namespace brakvel
