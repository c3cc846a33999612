/*
 * Drives one processor from three threads at once for six seconds: one renders noise blocks, one
 * writes random space and length values, and the test's own thread polls the loader and now and
 * then sets the space too. They share the processor, a stop flag and a block counter. Both workers
 * are joined before the loader is waited for and the resources are released, so nothing renders
 * during teardown.
 */
#include "EngineTestUtils.h"

using namespace brakvel;
using namespace brakvel::test;

// A processing thread, the message thread with the loader's poller, and a host
// thread that changes space and length at random, for a bounded time. Run under
// ThreadSanitizer in CI.
TEST (ThreadStress, ProcessingPollingAndAutomationTogether)
{
    BrakvelAudioProcessor processor;
    setPlain (processor, ID::lofi, 30.0f);
    setPlain (processor, ID::noise, 10.0f);
    setPlain (processor, ID::flutter, 50.0f);
    processor.prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           juce::Random random (1);
                           while (running)
                           {
                               // processBlock writes its output into this buffer, so each pass
                               // refills it with noise from -0.5 to just under 0.5.
                               for (int channel = 0; channel < 2; ++channel)
                                   for (int i = 0; i < 256; ++i)
                                       buffer.setSample (channel, i, random.nextFloat() - 0.5f);
                               processor.processBlock (buffer, midi);
                               for (int channel = 0; channel < 2; ++channel)
                                   ASSERT_TRUE (std::isfinite (buffer.getMagnitude (channel, 0, 256)));
                               ++blocks;
                               // A block of 256 samples lasts about 5.3 ms at 48 kHz, so a pause
                               // of 0.5 ms lets blocks come faster than real time.
                               std::this_thread::sleep_for (std::chrono::microseconds (500));
                           } });

    std::thread automation ([&]
                            {
                                juce::Random random (2);
                                // short spaces keep each build quick under the sanitizer
                                const int spaces[] = { 27, 20, 16, 14, 17 };
                                while (running)
                                {
                                    if (random.nextBool())
                                        setPlain (processor, ID::space, (float) spaces[random.nextInt (5)]);
                                    else
                                        setPlain (processor, ID::length, 10.0f + 90.0f * random.nextFloat());
                                    std::this_thread::sleep_for (std::chrono::milliseconds (random.nextInt (30)));
                                } });

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (6);
    int polls = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        processor.getSpaceLoader().pollLoader();
        ++polls;
        // a few synchronous builds on the message thread as well, as the editor's selector does
        if (polls % 25 == 0)
            setPlain (processor, ID::space, 27.0f);
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    // The flag has to fall before the joins, which would otherwise wait forever on loops still
    // running.
    running = false;
    automation.join();
    audio.join();
    ASSERT_TRUE (waitForLoader (processor));
    processor.getSpaceLoader().pollLoader();
    processor.releaseResources();
    // A failed ASSERT inside the audio lambda leaves only that lambda, so this count also shows
    // that rendering got past its first blocks.
    EXPECT_GT (blocks.load(), 10);
}
