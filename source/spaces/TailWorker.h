#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace brakvel
{
class SpaceTail;

// The one thread that computes the late part of every engine's response ahead
// of time. It polls with a short sleep, so the audio thread never wakes it and
// never touches a lock of its own. Tails register when their engine is built
// and leave when it is destroyed (never on the audio thread by design).
class TailWorker
{
public:
    TailWorker() = default;
    ~TailWorker();

    void add (SpaceTail& tail);
    void remove (SpaceTail& tail);

    // Offline bounces: the audio thread computes every tail itself, so the
    // worker stands aside and costs nothing.
    void setNonRealtime (bool isNonRealtime) noexcept { nonRealtime.store (isNonRealtime); }
    bool isNonRealtime() const noexcept { return nonRealtime.load(); }

    // One FFT per size for the worker's transforms in every tail (and for the
    // builds): setting up a large transform is a good share of an engine build.
    // Never used by the audio thread: the framework's FFT locks inside a transform.
    std::shared_ptr<const juce::dsp::FFT> getFft (int order);

private:
    void run();

    std::mutex tailsMutex, fftMutex;
    std::map<int, std::shared_ptr<const juce::dsp::FFT>> ffts;
    std::vector<SpaceTail*> tails;
    std::thread thread;
    std::atomic<bool> stopping { false }, nonRealtime { false };
};
} // namespace brakvel
