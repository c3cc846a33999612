// The space loader on its own, with a host that says what rate it runs at and
// whether it renders offline: no processor, no parameters.
#include "EngineTestUtils.h"

#include "spaces/SpaceLoader.h"

using namespace brakvel;
using namespace brakvel::test;

namespace
{
// Offline the message thread builds nothing: the pick waits, whatever the
// poller does, until the audio thread builds it in its next block and swaps it
// in with the crossfade, as long at the host's rate.
TEST (SpaceLoader, OfflineAPickIsBuiltByTheNextBlockWithTheHostsRate)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        FixedHost host;
        host.rate = rate;
        host.offline = true;
        SpaceLoader loader (host);
        loader.prepare (makeSpec (rate, 256), closet, 1.0f);
        ASSERT_EQ (loader.getEngineSlots().snapshot().currentSpace, closet);

        loader.spacePicked (tinCan, false);
        loader.pollLoader();
        EXPECT_FALSE (loader.isLoading()) << rate;
        EXPECT_EQ (loader.getPendingIR(), tinCan) << rate;

        loader.beginBlock (1.0f, true);
        const auto state = loader.getEngineSlots().snapshot();
        EXPECT_EQ (loader.getPendingIR(), -1) << rate;
        EXPECT_EQ (state.currentSpace, tinCan) << rate;
        EXPECT_EQ (state.retiredSpace, closet) << rate;
        EXPECT_EQ (state.xfadeSteps, crossfadeSamples (rate)) << rate;
    }
}

// In real time a pick on the message thread goes to the loader thread at once
// and is parked for the audio thread, which picks it up only when asked to.
TEST (SpaceLoader, InRealTimeAPickIsBuiltByTheLoaderAndParked)
{
    FixedHost host;
    host.rate = 48000.0;
    SpaceLoader loader (host);
    loader.prepare (makeSpec (48000.0, 256), closet, 1.0f);

    loader.spacePicked (tinCan, false);
    EXPECT_EQ (loader.getPendingIR(), -1);
    ASSERT_TRUE (waitForLoader (loader));

    auto state = loader.getEngineSlots().snapshot();
    EXPECT_TRUE (state.hasParked);
    EXPECT_EQ (state.currentSpace, closet);

    loader.beginBlock (1.0f, false);
    EXPECT_EQ (loader.getEngineSlots().snapshot().currentSpace, closet); // no build on this thread
    loader.pickUpParked (false);
    state = loader.getEngineSlots().snapshot();
    EXPECT_FALSE (state.hasParked);
    EXPECT_EQ (state.currentSpace, tinCan);
    EXPECT_EQ (state.xfadeSteps, crossfadeSamples (48000.0));
}

// A Length that moved by no more than the threshold from the requested one
// keeps the engine in use; one just beyond it requests the space again.
TEST (SpaceLoader, OnlyALengthMovedBeyondTheThresholdRequestsARebuild)
{
    constexpr float threshold = SpaceLoader::lengthChangeThreshold;
    const struct
    {
        float move;
        bool rebuilds;
    } cases[] = {
        { 0.8f * threshold, false },
        { -0.8f * threshold, false },
        { 1.25f * threshold, true },
        { -1.25f * threshold, true },
    };

    for (const auto& c : cases)
    {
        FixedHost host;
        host.rate = 48000.0;
        SpaceLoader loader (host);
        loader.prepare (makeSpec (48000.0, 256), closet, 0.5f);
        ASSERT_FLOAT_EQ (loader.getRequestedLength(), 0.5f);
        ASSERT_EQ (loader.getPendingIR(), -1);

        loader.beginBlock (0.5f + c.move, false);
        EXPECT_EQ (loader.getPendingIR(), c.rebuilds ? closet : -1) << c.move;
    }
}
} // namespace
