/*
 * Bounces audio through a plug-in instance. For each block, a render thread sends changed
 * automation, reads input, runs the plug-in and writes the output, while the calling thread turns
 * the message loop until the finished flag is set and then joins. Play-head position, progress and
 * that flag cross between the threads as atomics; the plain result fields are read only after the
 * join. renderOffline wraps its buffers in read and write callbacks and hands them to
 * renderOfflineStream.
 */
#include "OfflineRender.h"

#include "MessageLoop.h"

#include <atomic>
#include <thread>

namespace brakvel::host
{
namespace
{
// A transport that is playing: the plug-in then takes parameter changes only
// from the processing calls, as it does during a DAW's bounce.
class RenderPlayHead : public juce::AudioPlayHead
{
public:
    explicit RenderPlayHead (double rate) : sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto samples = position.load();
        info.setIsPlaying (true);
        info.setTimeInSamples (samples);
        info.setTimeInSeconds ((double) samples / sampleRate);
        return info;
    }

    // Atomic because the render thread moves it while another thread may ask for the position.
    std::atomic<juce::int64> position { 0 };

private:
    double sampleRate;
};

// Beyond this the plug-in's reported tail is taken as "infinite".
constexpr double longestTailSeconds = 60.0;
} // namespace

void applyAutomationStart (const std::vector<AutomationLane>& automation)
{
    for (const auto& lane : automation)
        HostedParameters::set (*lane.parameter, lane.valueAt (0.0));
}

StreamResult renderOfflineStream (juce::AudioPluginInstance& instance,
                                  const RenderStream& stream,
                                  double sampleRate,
                                  const RenderSettings& settings,
                                  const std::function<void (float)>& progress)
{
    StreamResult result;
    const int blockSize = juce::jmax (1, settings.blockSize);
    const juce::int64 inputLength = stream.inputLength;

    RenderPlayHead playHead (sampleRate);
    instance.setPlayHead (&playHead);

    std::atomic<bool> finished { false };
    std::atomic<float> fraction { 0.0f };
    const auto started = juce::Time::getMillisecondCounterHiRes();

    std::thread renderThread ([&]
                              {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        // -1 lies outside the normalised range, so the first block sends every lane's value; later
        // blocks send only changes.
        std::vector<float> lastSent (settings.automation.size(), -1.0f);

        auto tailSamples = [&]
        {
            const double tail = settings.tailSeconds.has_value() ? *settings.tailSeconds : instance.getTailLengthSeconds();
            // The limits apply to a tail from the settings too, and a negative one becomes 0.
            // Rounding up keeps a last partial sample.
            return (juce::int64) std::ceil (juce::jlimit (0.0, longestTailSeconds, tail) * sampleRate);
        };

        juce::int64 total = inputLength + tailSamples();
        bool ok = true;

        for (juce::int64 start = 0; start < total && ok; start += blockSize)
        {
            // The last block may be short: a total of 1000 samples in blocks of 512 gives 512 and
            // 488.
            const int length = (int) juce::jmin ((juce::int64) blockSize, total - start);
            const double time = (double) start / sampleRate;

            // A lane is read once per block, at its start, so a ramp reaches the plug-in as steps:
            // at 48 kHz with 512 samples, one about every 10.7 ms.
            for (size_t i = 0; i < settings.automation.size(); ++i)
            {
                const auto& lane = settings.automation[i];
                const auto normalised = lane.parameter->toNormalised (lane.valueAt (time));

                if (normalised != lastSent[i])
                {
                    lane.parameter->parameter->setValueNotifyingHost (normalised);
                    lastSent[i] = normalised;
                }
            }

            // The last argument lets a shorter block reuse the memory it has. Clearing matters
            // because read may fill only part of the block: a mono input leaves the second channel
            // silent, and tail blocks are not read at all.
            block.setSize (2, length, false, false, true);
            block.clear();

            // In the block where the input ends, only the rest is asked for: with 1000 input
            // samples, the second block of 512 reads 488 and the other 24 stay silent.
            if (start < inputLength)
                ok = stream.read (block, (int) juce::jmin ((juce::int64) length, inputLength - start));

            if (! ok)
                break;

            // Set before processBlock, since the plug-in may ask for the position during the call.
            playHead.position = settings.startPosition + start;
            instance.processBlock (block, midi);
            ok = stream.write (block, length);

            if (ok)
                result.outputLength = start + length;

            // the tail that counts is the one of the space the input ended in
            if (start < inputLength && start + length >= inputLength && ! settings.tailSeconds.has_value())
                total = juce::jmax (start + length, inputLength + tailSamples());

            // total may just have been recomputed, so the fraction can fall back if the new tail
            // is longer.
            fraction = (float) ((double) (start + length) / (double) total);
        }

        result.completed = ok;
        finished = true; });

    runMessageLoopUntil ([&]
                         { return finished.load(); },
                         [&]
                         {
                             if (progress)
                                 progress (fraction.load());
                         });
    renderThread.join();

    // playHead is a local, so the instance must let go of it before this function returns, and
    // after the join, when the render thread no longer uses it.
    instance.setPlayHead (nullptr);
    // A render that stopped before the input's end would give a negative tail, hence the floor of
    // 0.
    result.tailSeconds = (double) juce::jmax ((juce::int64) 0, result.outputLength - inputLength) / sampleRate;
    result.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    if (progress && result.completed)
        progress (1.0f);

    return result;
}

RenderResult renderOffline (juce::AudioPluginInstance& instance,
                            const juce::AudioBuffer<float>& input,
                            double sampleRate,
                            const RenderSettings& settings,
                            const std::function<void (float)>& progress)
{
    RenderResult result;
    const int inputLength = input.getNumSamples();
    // The callbacks below change these by reference on the render thread; this function waits
    // inside renderOfflineStream meanwhile, so it does not touch them at the same time.
    juce::int64 readPosition = 0;
    int outputLength = 0;

    RenderStream stream;
    stream.inputLength = inputLength;
    stream.inputChannels = juce::jmin (2, input.getNumChannels());
    stream.read = [&] (juce::AudioBuffer<float>& block, int length)
    {
        for (int channel = 0; channel < stream.inputChannels; ++channel)
            block.copyFrom (channel, 0, input, channel, (int) readPosition, length);

        readPosition += length;
        return true;
    };
    stream.write = [&] (const juce::AudioBuffer<float>& block, int length)
    {
        // Growing to at least double keeps copying rare when the tail's length is not known ahead.
        // With 1000 input samples and blocks of 512, the first write allocates 1000, and the
        // second needs 1024 and gets 2000.
        if (result.output.getNumSamples() < outputLength + length)
            result.output.setSize (2, juce::jmax (outputLength + length, 2 * result.output.getNumSamples(), inputLength), true, false, true);

        for (int channel = 0; channel < 2; ++channel)
            result.output.copyFrom (channel, outputLength, block, channel, 0, length);

        outputLength += length;
        return true;
    };

    const auto streamed = renderOfflineStream (instance, stream, sampleRate, settings, progress);
    // Cuts off the spare room left by the doubling and keeps the samples written.
    result.output.setSize (2, outputLength, true, false, false);
    result.tailSeconds = streamed.tailSeconds;
    result.wallSeconds = streamed.wallSeconds;
    return result;
}
} // namespace brakvel::host
