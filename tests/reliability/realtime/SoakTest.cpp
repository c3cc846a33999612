// A real-time soak: the plug-in driven as a host drives it, for as long as
// BRAKVEL_SOAK_SECONDS says (10 s by default; scripts/soak.sh runs an hour),
// with every parameter automated (values that are not finite, and values out
// of range, now and then), a space picked every few seconds, a state restored
// now and then, block sizes changing (one block far longer than prepared), and
// the editor opened and closed when there is a display. Under RealtimeSanitizer
// any allocation, lock or system call in a block aborts the run. It reports the
// blocks over their budget and the worst block; it asserts only what does not
// depend on the machine's load: the output stays finite.

#include "RealtimeHarness.h"

#include "gui/PluginEditor.h"

#include <cstdlib>
#include <limits>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace brakvel::realtime
{
namespace
{
// The host writing a value on its audio thread: into the parameter's atomic,
// and for `space` through the processor's listener, as the wrappers do.
void automateOnAudioThread (BrakvelAudioProcessor& processor,
                            std::atomic<float>& value,
                            const juce::String& id,
                            float plain) [[clang::nonblocking]]
{
    value.store (plain);
    if (id == ID::space)
        processor.parameterChanged (id, plain);
}

float awkwardValue (juce::Random& random, const ParameterSpec& spec)
{
    switch (random.nextInt (5))
    {
        case 0:
            return std::numeric_limits<float>::quiet_NaN();
        case 1:
            return std::numeric_limits<float>::infinity();
        case 2:
            return -std::numeric_limits<float>::infinity();
        case 3:
            return spec.maximum * 10.0f + 1.0f;
        default:
            return spec.minimum - 100.0f;
    }
}

double soakSeconds()
{
    if (const char* text = std::getenv ("BRAKVEL_SOAK_SECONDS"))
        return juce::jmax (1.0, juce::String (text).getDoubleValue());
    return 10.0;
}
} // namespace

TEST (RealtimeSanitizer, Soak)
{
    constexpr double rate = 48000.0;
    constexpr int preparedBlock = 512;
    const double seconds = soakSeconds();
    const bool withEditor = std::getenv ("DISPLAY") != nullptr;

    BrakvelAudioProcessor processor;
    setEveryStageActive (processor);
    processor.prepareToPlay (rate, preparedBlock);

    std::vector<std::atomic<float>*> values;
    std::vector<juce::String> ids;
    for (const auto& spec : parameterSpecs)
    {
        values.push_back (processor.apvts.getRawParameterValue (spec.id));
        ids.emplace_back (spec.id);
    }

    // one oversized block, once; the other sizes within the prepared one
    const int sizes[] = { 512, 256, 64, 500, 17, 128, 512, 333 };
    const juce::int64 oversizedAt = 2000;

    std::atomic<bool> stop { false };
    std::atomic<juce::int64> blocks { 0 }, overBudget { 0 };
    std::atomic<double> worstShare { 0.0 };
    std::atomic<bool> finite { true };

    std::thread host ([&]
                      {
                          juce::AudioBuffer<float> storage (2, 8192);
                          juce::MidiBuffer midi;
                          juce::Random random (2024);
                          auto next = std::chrono::steady_clock::now();

                          while (! stop.load())
                          {
                              const auto b = blocks.load();
                              const int size = b == oversizedAt ? 8192 : sizes[(size_t) (b % 8)];

                              // automation: most blocks move a value, some send an awkward one
                              const auto which = (size_t) random.nextInt ((int) parameterSpecs.size());
                              const auto& spec = parameterSpecs[which];
                              float plain = spec.minimum + random.nextFloat() * (spec.maximum - spec.minimum);
                              if (spec.value == &ParameterValues::space)
                                  plain = std::floor (plain);
                              if (random.nextInt (50) == 0)
                                  plain = awkwardValue (random, spec);
                              if (spec.value != &ParameterValues::space || random.nextInt (200) == 0)
                                  automateOnAudioThread (processor, *values[which], ids[which], plain);

                              juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, size);
                              for (int channel = 0; channel < 2; ++channel)
                                  for (int i = 0; i < size; ++i)
                                      block.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

                              const auto started = std::chrono::steady_clock::now();
                              processor.processBlock (block, midi);
                              const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();

                              const double budget = size / rate;
                              if (took > budget)
                                  ++overBudget;
                              if (took / budget > worstShare.load())
                                  worstShare = took / budget;

                              for (int channel = 0; channel < 2; ++channel)
                                  for (int i = 0; i < size; ++i)
                                      if (! std::isfinite (block.getSample (channel, i)))
                                          finite = false;

                              ++blocks;
                              next += std::chrono::microseconds ((juce::int64) (budget * 1e6));
                              std::this_thread::sleep_until (next);
                          } });

    // the message thread: the poller's timer, picks, restores and the editor
    juce::Random random (7);
    std::unique_ptr<BrakvelAudioProcessorEditor> editor;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    double lastPick = 0.0, lastRestore = 0.0, lastEditor = 0.0;
    int picks = 0, restores = 0, editorOpenings = 0;

    for (double elapsed = 0.0; elapsed < seconds; elapsed = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0)
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (2);

        if (elapsed - lastPick > 3.0)
        {
            setPlain (processor, ID::space, (float) random.nextInt (numSpaces));
            lastPick = elapsed;
            ++picks;
        }

        if (elapsed - lastRestore > juce::jmin (60.0, seconds / 3.0))
        {
            const auto state = stateWith (processor, random.nextInt (numSpaces), 60.0f);
            processor.setStateInformation (state.getData(), (int) state.getSize());
            lastRestore = elapsed;
            ++restores;
        }

        if (withEditor && elapsed - lastEditor > 5.0)
        {
            if (editor == nullptr)
            {
                editor = std::make_unique<BrakvelAudioProcessorEditor> (processor, processor.apvts);
                ++editorOpenings;
            }
            else
            {
                editor.reset();
            }
            lastEditor = elapsed;
        }
    }

    stop = true;
    host.join();
    editor.reset();

    std::cout << "soak: " << seconds << " s, " << blocks.load() << " blocks (one of 8,192 samples), " << picks
              << " picks, " << restores << " restores, " << editorOpenings << " editor openings; "
              << overBudget.load() << " blocks over their budget, worst block " << juce::roundToInt (worstShare.load() * 100.0)
              << " % of its budget; output " << (finite.load() ? "finite" : "NOT finite") << "\n";

    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), oversizedAt) << "the oversized block never came";
}
} // namespace brakvel::realtime
