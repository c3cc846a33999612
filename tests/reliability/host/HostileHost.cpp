/*
 * Puts a hosted plug-in under load from two threads: one feeds it noise in blocks of random size
 * and checks the output, the other writes random parameters at irregular intervals. Each thread
 * runs from its object's construction to its destruction, which joins it, so the plug-in,
 * parameters and figures passed by reference must outlive both objects. Counters are shared
 * through atomics, and the first fault through a mutex so that another thread can poll it.
 */
#include "HostileHost.h"

#include "../processor/OutputChecks.h"

namespace brakvel::reliability
{
StressSettings StressSettings::fromEnvironment()
{
    StressSettings settings;
    const auto seed = juce::SystemStats::getEnvironmentVariable ("BRAKVEL_STRESS_SEED", {});
    const auto seconds = juce::SystemStats::getEnvironmentVariable ("BRAKVEL_STRESS_SECONDS", {});

    if (seed.isNotEmpty())
        settings.seed = seed.getLargeIntValue();

    // At least one second, which is also what text that is not a number ends up as.
    if (seconds.isNotEmpty())
        settings.seconds = juce::jmax (1.0, seconds.getDoubleValue());

    return settings;
}

namespace
{
void writeRandomValue (const host::HostedParameter& parameter, juce::Random& random)
{
    parameter.parameter->setValueNotifyingHost (random.nextFloat());
}
} // namespace

HostileAudioThread::HostileAudioThread (juce::AudioPluginInstance& p,
                                        const host::HostedParameters& hosted,
                                        int maximum,
                                        juce::int64 seed,
                                        StressFigures& f)
    : plugin (p), parameters (hosted), maximumBlock (maximum), random (seed), figures (f), storage (2, maximum)
{
    // Started in the body, once the members run() uses have been initialised.
    thread = std::thread ([this]
                          { run(); });
}

HostileAudioThread::~HostileAudioThread()
{
    running = false;
    // Joined before any member is destroyed; run() may still be inside a block when the flag
    // drops.
    thread.join();
}

juce::String HostileAudioThread::firstFault() const
{
    const std::lock_guard<std::mutex> lock (faultLock);
    return fault;
}

int HostileAudioThread::nextBlockSize()
{
    static constexpr int fixedSizes[] = { 0, 1, 7, 64, 480, 512, 2048, 4096 };

    // Clamping favours the promised size: with a maximum of 480, the entries 512, 2048 and 4096
    // all become 480.
    if (random.nextBool())
        return juce::jmin (maximumBlock, fixedSizes[random.nextInt ((int) std::size (fixedSizes))]);

    // nextInt excludes its bound, so the + 1 makes the full promised size reachable; 0 is possible
    // too.
    return random.nextInt (maximumBlock + 1);
}

void HostileAudioThread::processChecked (juce::AudioBuffer<float>& block, const char* where)
{
    plugin.processBlock (block, midi);
    ++figures.blocks;

    // Clean blocks return before the lock, so the audio thread takes it only for a fault.
    if (isCleanOutput (block))
        return;

    const std::lock_guard<std::mutex> lock (faultLock);

    if (fault.isEmpty())
        fault << where << " of " << block.getNumSamples() << " samples at " << plugin.getSampleRate()
              << " Hz: " << describeOutput (block);
}

void HostileAudioThread::run()
{
    constexpr int subBlock = 32;

    while (running)
    {
        const int size = nextBlockSize();
        // Refers to the preallocated storage instead of owning samples, which is why size must not
        // exceed maximumBlock.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), 2, size);
        fillWithNoise (block, random);
        figures.samples += size;
        // A separate load and store is enough while one audio thread is the sole writer.
        figures.largestBlock = juce::jmax (figures.largestBlock.load(), size);

        if (size == 0)
            ++figures.emptyBlocks;

        // Blocks of up to 32 samples, empty ones included, go through whole; longer ones do so
        // about half the time.
        if (size <= subBlock || random.nextBool())
        {
            processChecked (block, "block");
            continue;
        }

        // sample-accurate automation the way some hosts do it: the block in
        // 32-sample pieces, every parameter moved between them
        for (int start = 0; start < size && running; start += subBlock)
        {
            for (const auto& parameter : parameters.all())
                writeRandomValue (parameter, random);

            figures.parameterWrites += (juce::int64) parameters.all().size();
            // A view into the block, with a shorter last piece: 100 samples become 32, 32, 32 and
            // 4. processChecked counts each piece in blocks as well, so subBlocks is a part of
            // that figure.
            juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, start, juce::jmin (subBlock, size - start));
            processChecked (piece, "sub-block");
            ++figures.subBlocks;
        }
    }
}

ParameterWriterThread::ParameterWriterThread (const host::HostedParameters& parameters, juce::int64 seed, StressFigures& figures)
{
    thread = std::thread ([this, &parameters, seed, &figures]
                          {
                              // The generator belongs to this thread, as juce::Random is not made
                              // for sharing between threads.
                              juce::Random random (seed);

                              while (running)
                              {
                                  const auto& all = parameters.all();
                                  // Needs at least one parameter, since nextInt requires a bound
                                  // above 0.
                                  writeRandomValue (all[(size_t) random.nextInt ((int) all.size())], random);
                                  ++figures.parameterWrites;
                                  std::this_thread::sleep_for (std::chrono::microseconds (200 + random.nextInt (3000)));
                              } });
}

ParameterWriterThread::~ParameterWriterThread()
{
    running = false;
    thread.join();
}
} // namespace brakvel::reliability
