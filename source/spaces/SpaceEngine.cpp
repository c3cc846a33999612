/*
 * Runs a response as a head followed by an optional tail, and builds the engines that do so. A
 * build looks for shared spectra by key; failing that it prepares the response, normalises it,
 * cuts it into pieces and stores the set, and assemble then gives the engine its own head and tail
 * over it. Before an engine joins in, prime replays recorded input through both parts, and catchUp
 * goes on from the position prime left.
 */
#include "SpaceEngine.h"

#include "ImpulseResponse.h"
#include "TailWorker.h"

#include <atomic>
#include <numeric>

namespace brakvel
{
namespace
{
// One for the process. Callers load it once into a local, so the null test and the call use the
// same pointer.
std::atomic<EngineLifeObserver*> lifeObserver { nullptr };
}

void EngineLifeObserver::install (EngineLifeObserver* observer) noexcept
{
    lifeObserver = observer;
}

SpaceEngine::SpaceEngine (int index, int length, juce::uint64 buildSerial)
    : spaceIndex (index),
      responseLength (length),
      serial (buildSerial)
{
}

// The tail leaves the worker before anything it reads is freed.
SpaceEngine::~SpaceEngine()
{
    // Members are destroyed after this body, in reverse order of declaration, so the tail goes
    // before the head and the spectra. Moving them around in the class would change that.
    if (auto* observer = lifeObserver.load())
        observer->engineDestroyed (spaceIndex);
}

void SpaceEngine::process (const juce::dsp::AudioBlock<const float>& input,
                           juce::dsp::AudioBlock<float>& output) noexcept
{
    const auto numSamples = juce::jmin (input.getNumSamples(), output.getNumSamples());
    // a mono input feeds the left response, copied to every output
    const auto numActive = (int) juce::jmin ((size_t) 2, input.getNumChannels(), output.getNumChannels());

    if (numSamples == 0 || numActive == 0)
        return;

    head->process (input, output, numSamples, numActive);

    if (tail != nullptr)
        tail->process (input, output);

    // Comes after the head and the tail so that the copy holds what both left in channel 0. With
    // one input and two outputs numActive is 1 and channel 1 is copied; with two inputs and four
    // outputs, channels 2 and 3 are.
    for (auto channel = (size_t) numActive; channel < output.getNumChannels(); ++channel)
        output.getSingleChannelBlock (channel).getSubBlock (0, numSamples).copyFrom (output.getSingleChannelBlock (0).getSubBlock (0, numSamples));
}

// Only exact zeros count as silence. primeInput must already have its size, since its length is
// the loop's step.
juce::int64 SpaceEngine::skipSilence (const InputHistory& recent, juce::int64 from, juce::int64 to) noexcept
{
    const auto pieceLength = (juce::int64) primeInput.getNumSamples();

    for (; from < to; from += pieceLength)
    {
        const auto piece = (int) juce::jmin (pieceLength, to - from);
        int first = piece;

        // Each channel narrows the search for the next: if the left first sounds at 300, only 300
        // samples of the right are read, and a sound there at 120 makes the result from + 120.
        // Setting first to i also ends the inner loop.
        for (int channel = 0; channel < recent.getNumChannels(); ++channel)
        {
            auto* samples = primeInput.getWritePointer (0);
            recent.read (channel, from, first, samples);

            for (int i = 0; i < first; ++i)
                if (samples[i] != 0.0f)
                    first = i;
        }

        if (first < piece)
            return from + first;
    }

    return to;
}

void SpaceEngine::prime (const InputHistory& recent, juce::int64 oldest, juce::int64 to) noexcept
{
    // The latest of the three bounds wins. For a first priming up to 100000 with a response of
    // 48000 samples, from is 52000, or 60000 if that is the oldest position allowed.
    auto from = juce::jmax (oldest, primedPosition >= 0 ? primedPosition : to - (juce::int64) responseLength, (juce::int64) 0);

    // Silence before the first sound leaves nothing in the output: an engine
    // that comes in after silence starts as a fresh one does, to the bit.
    if (primedPosition < 0)
        from = skipSilence (recent, from, to);

    if (to <= from)
    {
        // Silence still counts as heard: the engine is marked as primed, so a later catchUp does
        // its work. The position never moves back.
        primedPosition = juce::jmax (primedPosition, to);
        return;
    }

    // the head hears only as much as its own response reaches back, plus the
    // partition filling up: what came before leaves nothing in its output
    const auto headWindow = (juce::int64) (spectra->getPiece (0).end + head->getPartition());
    const auto pieceLength = (juce::int64) primeInput.getNumSamples();

    // With a head ending at 1024 and a partition of 256 the window is 1280, so a priming up to
    // 100000 starts the head at 98720 at the earliest. The tail below gets the whole range from
    // `from`.
    for (auto position = juce::jmax (from, to - headWindow); position < to;)
    {
        const auto piece = (int) juce::jmin (pieceLength, to - position);

        // A mono recording is read twice, so both sides of the head get the history.
        for (int channel = 0; channel < 2; ++channel)
            recent.read (juce::jmin (channel, recent.getNumChannels() - 1), position, piece, primeInput.getWritePointer (channel));

        const juce::dsp::AudioBlock<const float> in (primeInput.getArrayOfReadPointers(), 2, (size_t) piece);
        juce::dsp::AudioBlock<float> out (primeOutput.getArrayOfWritePointers(), 2, (size_t) piece);
        head->process (in, out, (size_t) piece, 2);
        position += piece;
    }

    if (tail != nullptr)
        tail->prime (recent, from, to - from, primeInput);

    primedPosition = to;
}

void SpaceEngine::catchUp (const InputHistory& recent, juce::int64 limit) noexcept
{
    // Without this, prime would take the engine for a new one and go back by a whole response
    // length on the audio thread.
    if (primedPosition < 0)
        return;

    const auto now = recent.getNumWritten();
    // Primed to 100000, with 110000 written and a limit of 4096, the engine resumes at 105904.
    prime (recent, now - limit, now);
}

void normaliseLikeFramework (juce::AudioBuffer<float>& response)
{
    // the same arithmetic, in the same order, as the framework's own normalisation
    const int numChannels = juce::jmin (2, response.getNumChannels());
    const int numSamples = response.getNumSamples();
    float largest = 0.0f;

    // The sum runs in float, sample by sample; a wider type or another order would round
    // differently and change the factor.
    for (int channel = 0; channel < numChannels; ++channel)
    {
        const auto* samples = response.getReadPointer (channel);
        largest = juce::jmax (largest, std::accumulate (samples, samples + numSamples, 0.0f,
                                                        [] (float sum, float sample)
                                                        { return sum + (sample * sample); }));
    }

    // the framework's figures: an energy below this stays as it is, any other
    // is scaled to this level over the square root of the larger side's energy
    constexpr float silentEnergy = 1e-8f;
    constexpr float normalisedLevel = 0.125f;
    // One factor for both channels keeps their balance: energies of 4 and 1 give 0.125 / 2 =
    // 0.0625. An empty or all-zero response gets 1, which avoids dividing by zero.
    const float factor = largest < silentEnergy ? 1.0f : normalisedLevel / std::sqrt (largest);

    for (int channel = 0; channel < numChannels; ++channel)
        juce::FloatVectorOperations::multiply (response.getWritePointer (channel), factor, numSamples);
}

//==============================================================================
EngineFactory::EngineFactory() : worker (std::make_shared<TailWorker>()) {}

EngineFactory::~EngineFactory() = default;

juce::int64 EngineFactory::getWorkerWakeUps() const noexcept
{
    return worker->getWakeUps();
}

void EngineFactory::setNonRealtime (bool isNonRealtime) noexcept
{
    worker->setNonRealtime (isNonRealtime);
}

namespace
{
// The pieces in which a warm start reads the recent input.
constexpr int primePiece = 4096;

bool isUsable (const juce::dsp::ProcessSpec& spec) noexcept
{
    return spec.sampleRate > 0.0 && spec.maximumBlockSize > 0;
}
} // namespace

// The lambda runs only when no shared set is found. A failed preparation becomes an empty buffer,
// for which the general build returns null.
std::unique_ptr<SpaceEngine> EngineFactory::build (int spaceIndex,
                                                   float lengthFraction,
                                                   const juce::dsp::ProcessSpec& spec,
                                                   juce::uint64 serial)
{
    // a space of the catalogue: its index alone tells its audio apart
    return build (
        spaceIndex, 0, lengthFraction,
        [spaceIndex, lengthFraction]
        { return prepareResponse (spaceIndex, lengthFraction).value_or (juce::AudioBuffer<float>()); },
        spec, serial);
}

// Goes past the cache, so no later build can find these spectra by key.
std::unique_ptr<SpaceEngine> EngineFactory::build (juce::AudioBuffer<float>&& response,
                                                   int spaceIndex,
                                                   const juce::dsp::ProcessSpec& spec,
                                                   juce::uint64 serial)
{
    if (! isUsable (spec) || response.getNumSamples() == 0)
        return {};

    return assemble (makeSpectra (std::move (response), spec), spaceIndex, spec, serial);
}

std::unique_ptr<SpaceEngine> EngineFactory::build (int spaceIndex,
                                                   juce::uint64 content,
                                                   float lengthFraction,
                                                   const std::function<juce::AudioBuffer<float>()>& prepare,
                                                   const juce::dsp::ProcessSpec& spec,
                                                   juce::uint64 serial)
{
    // Told before anything is checked or allocated, so a throw from here leaves nothing to undo.
    if (auto* observer = lifeObserver.load())
        observer->buildStarting (spaceIndex);

    if (! isUsable (spec))
        return {};

    SpectraKey key { spaceIndex, lengthFraction, spec.sampleRate, (int) spec.maximumBlockSize, firstPartition };
    key.content = content;

    // buildMutex is not held across find and store: makeSpectra and assemble each take it
    // themselves, and it is not recursive. Two builds may therefore both make a set for one key,
    // and store decides which one both use.
    if (auto shared = SpectraCache::find (key))
        return assemble (std::move (shared), spaceIndex, spec, serial);

    auto response = prepare();

    if (response.getNumSamples() == 0)
        return {};

    auto spectra = SpectraCache::store (key, makeSpectra (std::move (response), spec));
    return assemble (std::move (spectra), spaceIndex, spec, serial);
}

std::shared_ptr<ResponseSpectra> EngineFactory::makeSpectra (juce::AudioBuffer<float>&& response, const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock (buildMutex);

    // the stereo pair at most, as the framework's Stereo::yes keeps
    if (response.getNumChannels() > 2)
        response.setSize (2, response.getNumSamples(), true, false, true);

    normaliseLikeFramework (response);

    const int length = response.getNumSamples();
    const auto layout = chooseLayout (length, (int) spec.maximumBlockSize, firstPartition);
    // The block size rounded up to a power of two, but at least 32 and no larger than the rounded
    // head. With a head of 1024, blocks of 480 give 512, blocks of 4096 give 1024 and blocks of 16
    // give 32.
    const int headPartition = juce::jlimit (32, juce::jmax (32, juce::nextPowerOfTwo (layout.headLength)),
                                            juce::nextPowerOfTwo ((int) spec.maximumBlockSize));

    // The head must stay piece 0: prime takes its window from that piece, and assemble makes a
    // tail only when others follow.
    std::vector<ResponseSpectra::Piece> pieces { { 0, layout.headLength, headPartition } };

    for (const auto& stretch : layout.stretches)
        pieces.push_back ({ stretch.start, stretch.end, stretch.partition });

    return std::make_shared<ResponseSpectra> (std::move (response), std::move (pieces));
}

std::unique_ptr<SpaceEngine> EngineFactory::assemble (std::shared_ptr<ResponseSpectra> spectra, int spaceIndex,
                                                      const juce::dsp::ProcessSpec& spec, juce::uint64 serial)
{
    const std::lock_guard<std::mutex> lock (buildMutex);

    auto engine = std::make_unique<SpaceEngine> (spaceIndex, spectra->getLength(), serial);
    engine->spectra = spectra;
    engine->head = std::make_unique<HeadConvolution> (spectra);
    // Sized here so that prime and catchUp need not allocate on the audio thread.
    engine->primeInput.setSize (2, primePiece);
    engine->primeOutput.setSize (2, primePiece);

    if (spectra->getNumPieces() > 1)
        engine->tail = std::make_unique<SpaceTail> (spectra, (int) spec.maximumBlockSize, spec.sampleRate, worker);

    return engine;
}
} // namespace brakvel
