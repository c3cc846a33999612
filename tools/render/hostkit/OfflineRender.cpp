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

RenderResult renderOffline (juce::AudioPluginInstance& instance,
                            const juce::AudioBuffer<float>& input,
                            double sampleRate,
                            const RenderSettings& settings,
                            const std::function<void (float)>& progress)
{
    RenderResult result;
    const int blockSize = juce::jmax (1, settings.blockSize);
    const int inputLength = input.getNumSamples();
    const int inputChannels = juce::jmin (2, input.getNumChannels());

    RenderPlayHead playHead (sampleRate);
    instance.setPlayHead (&playHead);

    std::atomic<bool> finished { false };
    std::atomic<float> fraction { 0.0f };
    const auto started = juce::Time::getMillisecondCounterHiRes();

    std::thread renderThread ([&]
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> lastSent (settings.automation.size(), -1.0f);

        auto tailSamples = [&]
        {
            const double tail = settings.tailSeconds.has_value() ? *settings.tailSeconds : instance.getTailLengthSeconds();
            return (int) std::ceil (juce::jlimit (0.0, longestTailSeconds, tail) * sampleRate);
        };

        int total = inputLength + tailSamples();
        result.output.setSize (2, total);
        result.output.clear();

        for (int start = 0; start < total; start += blockSize)
        {
            const int length = juce::jmin (blockSize, total - start);
            const double time = (double) start / sampleRate;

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

            block.setSize (2, length, false, false, true);
            block.clear();

            for (int channel = 0; channel < inputChannels; ++channel)
                if (start < inputLength)
                    block.copyFrom (channel, 0, input, channel, start, juce::jmin (length, inputLength - start));

            playHead.position = start;
            instance.processBlock (block, midi);

            for (int channel = 0; channel < 2; ++channel)
                result.output.copyFrom (channel, start, block, channel, 0, length);

            // the tail that counts is the one of the space the input ended in
            if (start < inputLength && start + length >= inputLength && ! settings.tailSeconds.has_value())
            {
                const int newTotal = inputLength + tailSamples();

                if (newTotal != total)
                {
                    total = newTotal;
                    result.output.setSize (2, total, true, true);
                }
            }

            fraction = (float) (start + length) / (float) total;
        }

        finished = true;
    });

    runMessageLoopUntil ([&] { return finished.load(); },
                         [&]
                         {
                             if (progress)
                                 progress (fraction.load());
                         });
    renderThread.join();

    instance.setPlayHead (nullptr);
    result.tailSeconds = (double) (result.output.getNumSamples() - inputLength) / sampleRate;
    result.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    if (progress)
        progress (1.0f);

    return result;
}
} // namespace brakvel::host
