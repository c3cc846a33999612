#include "PluginProcessor.h"

#include "dsp/Drive.h"
#include "dsp/Mix.h"
#include "gui/PluginEditor.h"
#include "spaces/SpaceCatalogue.h"

#include <algorithm>
#include <cstring>

namespace
{
// Pre-delay plus the deepest flutter, on top of the response itself.
constexpr double maximumPreDelaySeconds = 0.22;
// Before preparation: the longest response, at the lowest common rate.
constexpr double longestResponseSeconds = 421596.0 / 44100.0;
constexpr int preparedScratchLength = 2048;

// Our state documents nest two deep. JUCE's XML parser recurses once per level,
// so a hostile block nested a hundred thousand deep would overflow the stack of
// whichever host thread restores it: such blocks are refused before parsing.
constexpr int deepestStateNesting = 64;

// JUCE's parser loops for ever on a processing instruction inside an element
// that text follows: it skips the instruction as white space, then rolls back
// to read the text as a character block and meets the instruction again. Our
// documents have processing instructions only before the root element (the
// XML declaration), and never a bare "<" in a value, so any "<?" after the
// first element's start refuses the block, whatever quotes or comments seem to
// surround it.
bool hasProcessingInstructionAfterTheRootStarts (const char* text, size_t length)
{
    size_t i = 0;

    // the root starts at the first '<' that opens neither "<?" nor "<!"
    while (i < length && ! (text[i] == '<' && i + 1 < length && text[i + 1] != '?' && text[i + 1] != '!'))
        ++i;

    for (; i + 1 < length; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return true;

    return false;
}

// A cheap, conservative count of element nesting in the XML text of a state
// block: it may overcount (and refuse) odd documents, never undercount.
bool isNestingWithinBound (const char* text, size_t length)
{
    int depth = 0;
    size_t i = 0;

    auto startsWith = [&] (const char* token)
    {
        const auto tokenLength = std::strlen (token);
        return length - i >= tokenLength && std::memcmp (text + i, token, tokenLength) == 0;
    };

    auto skipPast = [&] (const char* terminator)
    {
        while (i < length && ! startsWith (terminator))
            ++i;
        i += std::strlen (terminator);
    };

    while (i < length && text[i] != 0)
    {
        if (text[i] != '<')
        {
            ++i;
        }
        else if (startsWith ("<!--"))
        {
            skipPast ("-->");
        }
        else if (startsWith ("<![CDATA["))
        {
            skipPast ("]]>");
        }
        else if (startsWith ("<?"))
        {
            skipPast ("?>");
        }
        else if (startsWith ("</"))
        {
            --depth;
            skipPast (">");
        }
        else
        {
            if (++depth > deepestStateNesting)
                return false;

            // through the opening tag, quotes and all: "/>" closes it at once
            char quote = 0;

            for (++i; i < length && text[i] != 0; ++i)
            {
                if (quote != 0)
                {
                    if (text[i] == quote)
                        quote = 0;
                }
                else if (text[i] == '"' || text[i] == '\'')
                {
                    quote = text[i];
                }
                else if (text[i] == '>')
                {
                    if (text[i - 1] == '/')
                        --depth;
                    break;
                }
            }

            ++i;
        }
    }

    return true;
}

// JUCE's parser takes a text cut off inside the root's start tag ("<PARAMS")
// for a whole, empty document, which would reset every parameter: a state
// document is only whole when its last character closes a tag. `length` ends
// at the text's terminator.
bool endsWithClosedTag (const char* text, size_t length)
{
    while (length > 0 && juce::CharacterFunctions::isWhitespace (text[length - 1]))
        --length;

    return length > 0 && text[length - 1] == '>';
}

// JUCE reads the text "nan" as a NaN, which the parameters would take as their
// value: a value text that is not a number is read as 0, as any other is.
void readNonNumbersAsZero (juce::XmlElement& state)
{
    for (auto* child : state.getChildIterator())
        if (child->hasAttribute ("value") && std::isnan (child->getDoubleAttribute ("value")))
            child->setAttribute ("value", 0.0);
}
} // namespace

void BrakvelAudioProcessor::keepParametersTheDocumentLacks (juce::XmlElement& state)
{
    // The framework would return a parameter that the document does not mention
    // to its default; it keeps its current value, written after the document's
    // own children in ID order.
    juce::StringArray missing;

    for (const auto* id : brakvel::parameterOrder)
        if (state.getChildByAttribute ("id", id) == nullptr)
            missing.add (id);

    missing.sort (false);

    for (const auto& id : missing)
    {
        auto* child = state.createNewChildElement ("PARAM");
        child->setAttribute ("id", id);
        child->setAttribute ("value", (double) apvts.getRawParameterValue (id)->load());
    }
}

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
    if (mainInput != juce::AudioChannelSet::mono() && mainInput != juce::AudioChannelSet::stereo())
        return false;

    if (layouts.inputBuses.size() >= 2)
    {
        const auto second = layouts.inputBuses.getReference (1);
        if (! second.isDisabled() && second != juce::AudioChannelSet::mono() && second != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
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
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void BrakvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    constexpr int headerSize = 8; // magic number and text length

    if (data == nullptr || sizeInBytes <= headerSize)
        return;

    const auto* bytes = static_cast<const char*> (data);
    const auto declaredLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto textLength = (size_t) juce::jlimit (0, sizeInBytes - headerSize, declaredLength);

    // JUCE's XML parser steps over a broken UTF-8 sequence by its lead byte's
    // length and can read past the end of the text: only valid UTF-8 goes in.
    const auto* text = bytes + headerSize;
    const auto validLength = (size_t) (std::find (text, text + textLength, '\0') - text);

    if (! juce::CharPointer_UTF8::isValidString (text, (int) validLength)
        || ! endsWithClosedTag (text, validLength) || ! isNestingWithinBound (text, textLength)
        || hasProcessingInstructionAfterTheRootStarts (text, textLength))
        return;

    if (const auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        readNonNumbersAsZero (*xml);
        keepParametersTheDocumentLacks (*xml);
        restoringState = true;
        apvts.replaceState (juce::ValueTree::fromXml (*xml));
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

    // ramps of twice the block size; the framework floors seconds x rate, which can
    // fall one step short (959 for 480-sample blocks at 44.1 kHz)
    const double rampSeconds = 2.0 * maximumBlock / sampleRate;
    inputGain.reset (sampleRate, rampSeconds);
    outputGain.reset (sampleRate, rampSeconds);
    inputRampLength = (int) std::floor (rampSeconds * sampleRate);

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
    inputGain.setTargetValue (juce::Decibels::decibelsToGain (values.input));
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
    buffer.applyGain (0, numSamples, inputGain.getTargetValue());

    for (int channel = 0; channel < numChannels; ++channel)
        dryBuffer.copyFrom (channel, 0, buffer, channel, 0, numSamples);

    preDelay.process (buffer, numSamples, getSampleRate(), values.predelay, values.flutter * 0.01f, inputGain);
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
