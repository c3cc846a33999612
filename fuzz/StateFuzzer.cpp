// libFuzzer target: any bytes, as a host might hand them to setStateInformation
// (a damaged project, a preset from elsewhere), into a prepared processor, then
// one block. A crash, a sanitizer report, a parameter that is not finite or a
// block that is not finite is a finding; libFuzzer keeps the input.

#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <thread>

namespace
{
struct Fixture
{
    Fixture()
    {
        // The message thread is another one, so a restored space is parked for
        // the loader as under host automation, instead of being built on every
        // input: the fuzzer's time goes to the state path, not to convolution set-up.
        std::thread ([]
                     { juce::MessageManager::getInstance(); })
            .join();
        processor = std::make_unique<BrakvelAudioProcessor>();
        processor->prepareToPlay (48000.0, 256);
    }

    std::unique_ptr<BrakvelAudioProcessor> processor;
    juce::AudioBuffer<float> buffer { 2, 256 };
    juce::MidiBuffer midi;
};

bool allParametersFinite (BrakvelAudioProcessor& processor)
{
    for (const auto* id : brakvel::parameterOrder)
        if (! std::isfinite (processor.apvts.getRawParameterValue (id)->load()))
            return false;

    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static Fixture fixture;
    auto& processor = *fixture.processor;

    processor.setStateInformation (data, (int) std::min (size, (std::size_t) std::numeric_limits<int>::max()));

    if (! allParametersFinite (processor))
        __builtin_trap();

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 256; ++i)
            fixture.buffer.setSample (channel, i, std::sin (0.05f * (float) i));

    processor.processBlock (fixture.buffer, fixture.midi);

    for (int channel = 0; channel < 2; ++channel)
        if (! std::isfinite (fixture.buffer.getMagnitude (channel, 0, 256)))
            __builtin_trap();

    return 0;
}
