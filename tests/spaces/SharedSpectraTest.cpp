#include "EngineTestUtils.h"

#include "spaces/ImpulseResponse.h"

using namespace brakvel;
using namespace brakvel::test;

// Engines of the same space, cut, rate and block size share one set of response
// spectra, whichever factory builds them (one per plug-in instance); anything
// that changes the spectra gets a set of its own. The set goes with the last
// engine that uses it.
TEST (SharedSpectra, SameSpaceCutRateAndBlockShareOneSetThatGoesWithTheLastEngine)
{
    struct Case
    {
        const char* name;
        int space;
        float length;
        double rate;
        int block;
        bool shares;
    };

    const std::vector<Case> cases {
        { "the same settings", cardboard, 1.0f, 48000.0, 512, true },
        { "another space", closet, 1.0f, 48000.0, 512, false },
        { "another length", cardboard, 0.5f, 48000.0, 512, false },
        { "another rate", cardboard, 1.0f, 44100.0, 512, false },
        { "another block size", cardboard, 1.0f, 48000.0, 64, false },
    };

    EngineFactory first, second;
    auto reference = first.build (cardboard, 1.0f, makeSpec (48000.0, 512), 1);
    ASSERT_NE (reference, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = second.build (c.space, c.length, makeSpec (c.rate, c.block), 2);
        ASSERT_NE (engine, nullptr);
        EXPECT_EQ (engine->getSpectra() == reference->getSpectra(), c.shares);
    }

    auto other = second.build (cardboard, 1.0f, makeSpec (48000.0, 512), 3);
    const std::weak_ptr<const ResponseSpectra> watch = reference->getSpectra();
    reference.reset();
    EXPECT_FALSE (watch.expired()) << "still used by the other engine";
    other.reset();
    EXPECT_TRUE (watch.expired());

    // a build after that makes a new set, as the first one did
    auto again = first.build (cardboard, 1.0f, makeSpec (48000.0, 512), 4);
    ASSERT_NE (again, nullptr);
    EXPECT_GT (again->getSpectra()->getNumNearPartitions(), 0);
}

// Engines built from a response the caller decoded never share: the factory
// cannot tell what it holds.
TEST (SharedSpectra, ResponsesHandedInAreNotShared)
{
    EngineFactory factory;
    auto response = prepareResponse (cardboard, 1.0f);
    ASSERT_TRUE (response.has_value());

    auto a = factory.build (juce::AudioBuffer<float> (*response), cardboard, makeSpec (48000.0, 512), 1);
    auto b = factory.build (juce::AudioBuffer<float> (*response), cardboard, makeSpec (48000.0, 512), 2);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_NE (a->getSpectra(), b->getSpectra());
}
