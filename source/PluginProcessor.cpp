#include "PluginProcessor.h"

#include "dsp/Drive.h"
#include "dsp/Mix.h"
#include "gui/PluginEditor.h"
#include "spaces/SpaceCatalogue.h"
#include "state/StateDocument.h"

#include <algorithm>

namespace
{
// Pre-delay plus the deepest flutter, on top of the response itself.
constexpr double maximumPreDelaySeconds = 0.22;
// Before preparation: the longest response, at the lowest common rate.
constexpr double longestResponseSeconds = 421596.0 / 44100.0;
constexpr int preparedScratchLength = 2048;
} // namespace

BrakvelAudioProcessor::BrakvelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", brakvel::createParameterLayout (spaceNames))
{
    apvts.addParameterListener (brakvel::ID::space, this);
    // Background builds advance whether or not an editor is open.
    poller.startTimer (200);
}

BrakvelAudioProcessor::~BrakvelAudioProcessor()
{
    poller.stopTimer();
    apvts.removeParameterListener (brakvel::ID::space, this);
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    engineSlots.clearAll();
    retiredEngines.drain();
}

//==============================================================================
bool BrakvelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainOutput = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                          : layouts.outputBuses.getReference (0);
    if (mainOutput != juce::AudioChannelSet::stereo())
        return false;

    const auto mainInput = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                        : layouts.inputBuses.getReference (0);
    return mainInput == juce::AudioChannelSet::mono() || mainInput == juce::AudioChannelSet::stereo();
}

double BrakvelAudioProcessor::getTailLengthSeconds() const
{
    const auto responseLength = engineSlots.getActiveResponseLength();
    const auto rate = getSampleRate();

    if (responseLength <= 0 || rate <= 0.0)
        return longestResponseSeconds + maximumPreDelaySeconds;

    return (double) responseLength / rate + maximumPreDelaySeconds;
}

juce::AudioProcessorEditor* BrakvelAudioProcessor::createEditor()
{
    return new BrakvelAudioProcessorEditor (*this, apvts);
}

//==============================================================================
void BrakvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    brakvel::state::write (apvts.copyState(), destData);
}

void BrakvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto document = brakvel::state::parse (data, sizeInBytes))
    {
        // a restored space switches at once: hosts restore before they play
        // and expect the state in effect when this call returns
        restoringState = true;
        apvts.replaceState (brakvel::state::toRestore (*document, apvts));
        restoringState = false;
    }
}

//==============================================================================
void BrakvelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID != brakvel::ID::space)
        return;

    const int index = (int) newValue;

    if (! brakvel::isValidSpaceIndex (index))
        return;

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    const bool preparedOnMessageThread = isPrepared.load() && messageManager != nullptr
                                         && messageManager->isThisTheMessageThread();

    // A restored state is in effect when the host's call returns: hosts restore
    // before they play, so switching at once cuts no sound.
    if (preparedOnMessageThread && restoringState.load())
    {
        if (auto engine = tryLoadIR (index))
            swapInNewConv (std::move (engine), true);
        return;
    }

    // Everywhere else the index is parked: the audio thread only stores it. A
    // pick on the message thread (the editor, the host's own controls) starts
    // the loader at once, and the engine comes in with the crossfade; offline
    // the next block builds it, so a bounce changes at the same block every time.
    pendingIR.store (index);

    if (preparedOnMessageThread && ! isNonRealtime())
    {
        buildNextAtOnce = true;

        // a host preparing or releasing on another thread holds the loader:
        // the poller starts the request once it is done
        const std::unique_lock<std::recursive_mutex> lock (loaderMutex, std::try_to_lock);

        if (lock.owns_lock())
            startParkedRequest();
    }
}

std::unique_ptr<brakvel::SpaceEngine> BrakvelAudioProcessor::loadIRSync (int spaceIndex)
{
    if (! brakvel::isValidSpaceIndex (spaceIndex))
        return {};

    const auto spec = engineSlots.currentSpec();

    if (spec.sampleRate <= 0.0 || spec.maximumBlockSize == 0)
        return {};

    const auto serial = ++buildCounter;
    return engineFactory.build (spaceIndex, lengthFraction.load(), spec, serial);
}

std::unique_ptr<brakvel::SpaceEngine> BrakvelAudioProcessor::tryLoadIR (int spaceIndex) noexcept
{
    try
    {
        return loadIRSync (spaceIndex);
    }
    catch (...)
    {
        return {};
    }
}

void BrakvelAudioProcessor::swapInNewConv (std::unique_ptr<brakvel::SpaceEngine> engine, bool immediate)
{
    // whatever the slots let go of dies here, outside the lock
    auto displaced = engineSlots.swapInNewConv (std::move (engine), immediate, getSampleRate());
    juce::ignoreUnused (displaced);
}

void BrakvelAudioProcessor::retire (std::unique_ptr<brakvel::SpaceEngine> engine) noexcept
{
    if (engine == nullptr || retiredEngines.tryPush (engine))
        return;

    // Only offline: in real time nothing is retired without room (see processBlock).
    // Offline there is no deadline, and the bounce must not wait for the message thread.
    jassert (isNonRealtime());
    BRAKVEL_ALLOCATES_BY_DESIGN;
    retiredEngines.push (std::move (engine));
}

void BrakvelAudioProcessor::requestIR (int spaceIndex)
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    irLoading = true;

    try
    {
        loaderThread = std::thread ([weakThis = juce::WeakReference<BrakvelAudioProcessor> (this), spaceIndex]
                                    {
                                        if (auto* self = weakThis.get())
                                            self->runLoader (spaceIndex);
                                    });
    }
    catch (const std::system_error&)
    {
        // no thread to be had now: keep the request for the next poll
        irLoading = false;
        int expected = -1;
        pendingIR.compare_exchange_strong (expected, spaceIndex);
    }
}

void BrakvelAudioProcessor::runLoader (int spaceIndex)
{
    for (int index = spaceIndex;;)
    {
        if (stopLoader.load())
            break;

        if (auto engine = tryLoadIR (index))
        {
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

        index = pendingIR.exchange (-1);

        if (! brakvel::isValidSpaceIndex (index))
            break;
    }

    irLoading = false;
}

void BrakvelAudioProcessor::startParkedRequest()
{
    // a running build takes the request when it ends
    bool idle = false;
    if (! irLoading.compare_exchange_strong (idle, true))
        return;

    const int index = pendingIR.exchange (-1);

    if (! brakvel::isValidSpaceIndex (index))
    {
        irLoading = false;
        return;
    }

    requestIR (index);
}

void BrakvelAudioProcessor::stopLoaderThread()
{
    stopLoader = true;

    if (loaderThread.joinable())
        loaderThread.join();

    stopLoader = false;
}

void BrakvelAudioProcessor::pollLoader()
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    retiredEngines.drain();

    // A request waits for preparation: only then is there a spec to build with.
    // Offline the processing thread builds it before its next block.
    if (! isPrepared.load() || isNonRealtime() || pendingIR.load() < 0)
        return;

    startParkedRequest();
}

void BrakvelAudioProcessor::buildParkedRequestNow()
{
    const int index = pendingIR.exchange (-1);

    if (! brakvel::isValidSpaceIndex (index))
        return;

    // Offline there is no deadline: build here, so the change lands on this block.
    // Only called when the host says it is not real-time, hence no real-time check.
    BRAKVEL_ALLOCATES_BY_DESIGN;

    if (auto engine = tryLoadIR (index))
        retire (engineSlots.swapInNewConv (std::move (engine), false, getSampleRate()));
}

//==============================================================================
void BrakvelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate <= 0.0)
        return;

    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);

    const int maximumBlock = juce::jmax (1, samplesPerBlock);
    // The chain reads the rate back through getSampleRate(); a caller that prepares
    // us directly (a tool, a test) has not set it, as the framework's wrappers do.
    setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlock, (juce::uint32) getTotalNumOutputChannels() };

    // a build still running was made for the old spec
    stopLoaderThread();
    engineSlots.setSpec (spec);

    // The first build already has the current length, which the length watch
    // then compares against: the first block convolves with the cut response
    // and rebuilds nothing.
    const float fraction = parameters.read().length * 0.01f;
    lengthFraction = fraction;
    lastLengthFraction = fraction;

    // An engine that cannot be built leaves the one in use playing.
    const int index = (int) apvts.getRawParameterValue (brakvel::ID::space)->load();

    if (auto engine = tryLoadIR (index))
    {
        engineSlots.installAtRest (std::move (engine));
        currentSpace = index;
    }

    // the output gain ramps over two blocks, as the pre-delay's input gain does
    outputGain.reset (sampleRate, 2.0 * maximumBlock / sampleRate);

    preDelay.prepare (spec);
    noise.reseed (juce::Random::getSystemRandom().nextInt64());
    lofiPath.prepare (sampleRate);

    isPrepared = true;
    stagesPrepared = true;

    int parked = pendingIR.load();

    if (brakvel::isValidSpaceIndex (parked) && parked != currentSpace)
    {
        if (auto engine = tryLoadIR (parked))
        {
            engineSlots.installAtRest (std::move (engine));
            currentSpace = parked;
        }
    }

    // A parked request for the space just built is already met: left parked, the
    // poller would rebuild it and crossfade at an unpredictable block.
    pendingIR.compare_exchange_strong (parked, -1);

    resizeScratch ((int) spec.numChannels, juce::jmax (preparedScratchLength, maximumBlock));
}

void BrakvelAudioProcessor::releaseResources()
{
    const std::lock_guard<std::recursive_mutex> lock (loaderMutex);
    stopLoaderThread();
    engineSlots.clearAll();
    retiredEngines.drain();
    isPrepared = false;
}

void BrakvelAudioProcessor::resizeScratch (int numChannels, int numSamples)
{
    const auto buffers = { &dryBuffer, &lofiBuffer, &wetBuffer, &retiredWetBuffer };

    if (numChannels > scratchChannelCapacity || numSamples > scratchSampleCapacity)
    {
        // A block longer than prepared: the one place processing allocates by design.
        // The buffers grow to the bounding shape, so any shape within it fits later.
        BRAKVEL_ALLOCATES_BY_DESIGN;
        scratchChannelCapacity = juce::jmax (scratchChannelCapacity, numChannels);
        scratchSampleCapacity = juce::jmax (scratchSampleCapacity, numSamples);

        for (auto* buffer : buffers)
            buffer->setSize (scratchChannelCapacity, scratchSampleCapacity, false, false, true);
    }

    for (auto* buffer : buffers)
        if (buffer->getNumChannels() != numChannels || buffer->getNumSamples() != numSamples)
            buffer->setSize (numChannels, numSamples, false, false, true);
}

//==============================================================================
void BrakvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) BRAKVEL_NONBLOCKING
{
    juce::ignoreUnused (midi);
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples == 0 || numChannels == 0 || ! stagesPrepared.load())
        return;

    // offline the audio thread computes the late part of the response itself,
    // and waits for the engines' lock rather than skip a block
    const bool offline = isNonRealtime();
    engineFactory.setNonRealtime (offline);
    engineSlots.setNonRealtime (offline);

    resizeScratch (numChannels, numSamples);
    engineSlots.guardBlockSize (numSamples);

    if (getTotalNumInputChannels() == 1 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    brakvel::zeroNonFinite (buffer, numSamples);

    const auto values = parameters.read();
    const float inputGain = juce::Decibels::decibelsToGain (values.input);
    preDelay.setInputGain (inputGain);
    outputGain.setTargetValue (juce::Decibels::decibelsToGain (values.output));

    // a new length rebuilds the current space
    const float fraction = values.length * 0.01f;
    lengthFraction = fraction;
    if (std::abs ((double) fraction - lastLengthFraction) > 0.001)
        pendingIR = (int) values.space;
    lastLengthFraction = fraction;

    if (offline)
        buildParkedRequestNow();

    // the dry path gets the new input gain at once; the reverb path gets it again,
    // ramped, as it enters the pre-delay
    buffer.applyGain (0, numSamples, inputGain);

    for (int channel = 0; channel < numChannels; ++channel)
        dryBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);

    preDelay.process (juce::dsp::AudioBlock<float> (buffer), values.predelay, values.flutter * 0.01f);
    brakvel::applyDrive (buffer, numSamples, values.preamp);
    lofiPath.process (buffer, lofiBuffer, numSamples, values.lofi * 0.01f);

    // A swap lets go of at most one engine. With no room to retire it, the
    // parked engine waits: nothing is destroyed on this thread.
    if (offline || retiredEngines.hasRoom())
        retire (engineSlots.pickUpParked (getSampleRate()));

    for (auto* wet : { &wetBuffer, &retiredWetBuffer })
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::clear (wet->getWritePointer (channel), numSamples);

    engineSlots.process (buffer, wetBuffer, retiredWetBuffer, numSamples, retiredEngines);

    for (int channel = 0; channel < numChannels; ++channel)
        buffer.copyFrom (channel, 0, wetBuffer, channel, 0, numSamples);

    brakvel::applyWidth (buffer, numSamples, values.width * 0.01f);
    brakvel::mixDryWet (buffer, dryBuffer, numSamples, values.reverb * 0.01f);
    noise.process (buffer, numSamples, values.noise * 0.01f);

    if (outputGain.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const float gain = outputGain.getNextValue();

            for (int channel = 0; channel < numChannels; ++channel)
                buffer.getWritePointer (channel)[i] *= gain;
        }
    }
    else
    {
        buffer.applyGain (0, numSamples, outputGain.getTargetValue());
    }
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrakvelAudioProcessor();
}
