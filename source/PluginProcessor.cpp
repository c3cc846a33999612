#include "PluginProcessor.h"

#include "gui/PluginEditor.h"
#include "responses/ResponseState.h"
#include "spaces/SpaceCatalogue.h"
#include "state/StateDocument.h"

#include <algorithm>
#include <cmath>

namespace
{
// Before preparation: the longest response, at the lowest rate of any space.
double longestResponseSeconds() noexcept
{
    return (double) brakvel::spaceFacts[brakvel::longestSpace()].frames / (double) brakvel::lowestSpaceRate();
}

juce::StringArray makeSpaceNames()
{
    juce::StringArray names;

    for (const auto& facts : brakvel::spaceFacts)
        names.add (juce::String (facts.name));

    return names;
}
} // namespace

const juce::StringArray BrakvelAudioProcessor::spaceNames = makeSpaceNames();

BrakvelAudioProcessor::BrakvelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", brakvel::createParameterLayout (spaceNames))
{
    apvts.addParameterListener (brakvel::ID::space, this);
}

BrakvelAudioProcessor::~BrakvelAudioProcessor()
{
    apvts.removeParameterListener (brakvel::ID::space, this);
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

    // We declare no second input bus; a layout a host proposes with one is
    // accepted only when that bus is off, mono or stereo.
    if (layouts.inputBuses.size() >= 2)
    {
        const auto second = layouts.inputBuses.getReference (1);
        return second == juce::AudioChannelSet::disabled() || second == juce::AudioChannelSet::mono()
               || second == juce::AudioChannelSet::stereo();
    }

    return true;
}

double BrakvelAudioProcessor::getTailLengthSeconds() const
{
    const auto responseLength = spaceLoader.getEngineSlots().getActiveResponseLength();
    const auto rate = getSampleRate();

    if (responseLength <= 0 || rate <= 0.0)
        return longestResponseSeconds() + tailMarginSeconds;

    return (double) responseLength / rate + tailMarginSeconds;
}

juce::AudioProcessorEditor* BrakvelAudioProcessor::createEditor()
{
    return new BrakvelAudioProcessorEditor (*this, apvts);
}

//==============================================================================
void BrakvelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // a state with no imported response is the parameter tree alone
    const auto response = responseImporter.stateElement();
    brakvel::state::write (apvts.copyState(), response.get(), destData);
}

void BrakvelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto document = brakvel::state::parse (data, sizeInBytes))
    {
        // the imported response is not a parameter: it leaves the tree before the restore
        std::unique_ptr<juce::XmlElement> response (document->getChildByName (brakvel::responses::elementName));
        if (response != nullptr)
            document->removeChildElement (response.get(), false);

        // Hosts restore before they play and expect the state in effect from the
        // next block: the restored space is built here, at the restored length,
        // once every value is in place, and switched to at once.
        restoringState = true;
        apvts.replaceState (brakvel::state::toRestore (*document, apvts));
        restoringState = false;

        // a damaged response leaves the Space parameter's space playing
        const bool importedPlays = responseImporter.restore (response.get());
        const auto restored = parameters.read();
        spaceLoader.stateRestored (importedPlays ? brakvel::SpaceLoader::importedSpace : (int) restored.space, restored.length * 0.01f);
    }
}

//==============================================================================
void BrakvelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // may run on the audio thread: the loader only records the pick there
    if (parameterID == brakvel::ID::space && std::isfinite (newValue))
        spaceLoader.spacePicked ((int) newValue, restoringState.load());
}

void BrakvelAudioProcessor::pickSpace (int spaceIndex)
{
    auto* parameter = apvts.getParameter (brakvel::ID::space);

    if (parameter == nullptr || ! brakvel::isValidSpaceIndex (spaceIndex))
        return;

    // the parameter holds it already: no change would reach the loader
    if ((int) apvts.getRawParameterValue (brakvel::ID::space)->load() == spaceIndex)
    {
        if (spaceLoader.isImportedRequested())
            spaceLoader.spacePicked (spaceIndex, false);
        return;
    }

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) spaceIndex));
    parameter->endChangeGesture();
}

//==============================================================================
void BrakvelAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    if (sampleRate <= 0.0)
        return;

    const int maximumBlock = juce::jmax (1, samplesPerBlock);
    // The loader reads the rate back through getSampleRate(); a caller that prepares
    // us directly (a tool, a test) has not set it, as the framework's wrappers do.
    setRateAndBufferSizeDetails (sampleRate, maximumBlock);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) maximumBlock, (juce::uint32) getTotalNumOutputChannels() };

    const int space = spaceLoader.isImportedRequested() ? brakvel::SpaceLoader::importedSpace
                                                        : (int) apvts.getRawParameterValue (brakvel::ID::space)->load();
    spaceLoader.prepare (spec, space, parameters.read().length * 0.01f);
    chain.prepare (spec);
}

void BrakvelAudioProcessor::releaseResources()
{
    spaceLoader.release();
}

//==============================================================================
void BrakvelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) BRAKVEL_NONBLOCKING
{
    juce::ignoreUnused (midi);
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();

    if (numSamples == 0 || numChannels == 0 || ! chain.isPrepared())
        return;

    if (getTotalNumInputChannels() == 1 && numChannels >= 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, numSamples);

    chain.setTransport (readTransport());
    chain.process (buffer, parameters.read(), spaceLoader, isNonRealtime());
}

brakvel::PreDelay::Transport BrakvelAudioProcessor::readTransport() const noexcept
{
    brakvel::PreDelay::Transport transport;

    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto samples = position->getTimeInSamples())
                transport = { true, position->getIsPlaying(), *samples };

    return transport;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new BrakvelAudioProcessor();
}
