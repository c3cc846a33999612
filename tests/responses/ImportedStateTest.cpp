/*
 * Follows an imported response through the whole processor: saving and restoring it, switching
 * between it and the built-in spaces, changing the session rate, refusing bad files, and sharing
 * spectra between instances. The tests drive the processor as a host would, with imports,
 * parameter changes and state calls in between blocks of audio. Comparisons of sound use offline
 * rendering, while the tests of crossfades and of threads run in real-time mode and wait for the
 * loader. A change of space becomes visible in the engine slots, not in the parameter, which is
 * why blocks are processed before many of the checks.
 */
#include "ProcessorDriver.h"
#include "ResponseFiles.h"
#include "responses/ResponseState.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

using namespace brakvel;
using namespace brakvel::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// Files written for one test, removed with it.
struct Files
{
    // Supplies an unused path; the constructor makes a directory there instead of a file.
    juce::TemporaryFile folder;

    Files() { folder.getFile().createDirectory(); }
    // Runs before the member's own destructor, which deletes a single file and could not remove a
    // directory with files in it. Tests declare Files ahead of their processors, so the processors
    // are destroyed first.
    ~Files() { folder.getFile().deleteRecursively(); }

    juce::File write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        const auto file = folder.getFile().getChildFile (name);
        file.replaceWithData (bytes.getData(), bytes.getSize());
        return file;
    }
};

// The seed varies the samples while the length stays the same, which lets a test tell two
// responses apart by content alone.
juce::MemoryBlock stereoFlac (double fileRate = 44100.0, int seed = 7)
{
    return makeFile ({ Container::flac, 24, false, fileRate, 2, 0.6 }, seed).bytes;
}

// An impulse, then a little noise: what the renders compare.
juce::AudioBuffer<float> probe (int frames)
{
    auto input = decayingNoise (rate, 2, frames, 3);
    input.applyGain (0.1f);
    // Set after the gain, so the impulse stands at full scale over noise reduced to a tenth.
    input.setSample (0, 0, 1.0f);
    input.setSample (1, 0, 1.0f);
    return input;
}

void prepareOffline (BrakvelAudioProcessor& processor, double sampleRate = rate)
{
    // offline: the tails are computed in the block, so two renders are comparable to the bit
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, block);
}

juce::MemoryBlock stateOf (BrakvelAudioProcessor& processor)
{
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    return saved;
}

// Reads which engine is in the slots and not the `space` parameter. The two differ while an import
// plays, and also after a pick until a block has taken the new engine in.
int currentSpace (const BrakvelAudioProcessor& processor)
{
    return processor.getSpaceLoader().getEngineSlots().snapshot().currentSpace;
}
} // namespace

TEST (ImportedState, AFreshInstanceRestoringTheStatePlaysTheSameToTheBit)
{
    Files files;
    const auto file = files.write ("hall.flac", stereoFlac());

    BrakvelAudioProcessor importing;
    ASSERT_TRUE (importing.getResponseImporter().importFileNow (file).error.isEmpty());
    // A parameter changed by hand, so the comparison covers the settings saved beside the response
    // as well as the response.
    setPlain (importing, ID::length, 70.0f);
    prepareOffline (importing);
    EXPECT_EQ (currentSpace (importing), SpaceLoader::importedSpace);

    const auto saved = stateOf (importing);
    BrakvelAudioProcessor restoring;
    // The state arrives before prepareToPlay, as when a host loads a session, so the response has
    // to be held until an engine can be built for the session rate.
    restoring.setStateInformation (saved.getData(), (int) saved.getSize());
    prepareOffline (restoring);
    EXPECT_EQ (currentSpace (restoring), SpaceLoader::importedSpace);
    EXPECT_TRUE (restoring.getResponseImporter().getMessage().isEmpty());
    EXPECT_EQ (restoring.getResponseImporter().getResponse()->name, "hall.flac");

    // Both instances receive the same input and block size, so any difference in the output comes
    // from what the state failed to carry.
    const auto input = probe (48000);
    EXPECT_TRUE (test::sameSamples (render (importing, input, block), render (restoring, input, block)));
    // and it saves the same block again
    EXPECT_EQ (stateOf (restoring), saved);
}

TEST (ImportedState, ReverseIsSavedAndRestored)
{
    Files files;
    BrakvelAudioProcessor importing;
    importing.getResponseImporter().importFileNow (files.write ("hall.flac", stereoFlac()));
    // Reversed after the import and before the save. Neither instance is ever prepared, so this
    // has to work without an engine.
    importing.getResponseImporter().setReversed (true);

    const auto saved = stateOf (importing);
    BrakvelAudioProcessor restoring;
    restoring.setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_NE (restoring.getResponseImporter().getResponse(), nullptr);
    EXPECT_TRUE (restoring.getResponseImporter().getResponse()->reversed);
    EXPECT_TRUE (restoring.getResponseImporter().isPlaying());
}

TEST (ImportedState, AStateWithoutOneIsWrittenAsBeforeAndForgetsTheImport)
{
    Files files;
    BrakvelAudioProcessor plain;
    // The state of an instance that never imported anything: the reference for what must be
    // written when there is no response.
    const auto before = stateOf (plain);

    BrakvelAudioProcessor processor;
    processor.getResponseImporter().importFileNow (files.write ("hall.flac", stereoFlac()));
    prepareOffline (processor);
    EXPECT_NE (stateOf (processor), before);

    processor.setStateInformation (before.getData(), (int) before.getSize());
    // The restored space is taken up by a block, so one is needed before the slots are read.
    processSilence (processor, 1, block);
    EXPECT_EQ (processor.getResponseImporter().getResponse(), nullptr);
    EXPECT_EQ (currentSpace (processor), 0);
    // Equal bytes mean that nothing of the import is left behind in the state, not even an empty
    // element.
    EXPECT_EQ (stateOf (processor), before);
}

TEST (ImportedState, ADamagedResponseRestoresEveryParameterAndTheSpaceAndSaysSo)
{
    // The text stops inside the open `audio` attribute; each damaged value is appended and the
    // element closed after it. `playing` is 1, so the state asks for the import to play, and the
    // fallback to space 20 has to come from the failure to read it.
    const juce::String xml = "<PARAMS><PARAM id=\"space\" value=\"20.0\"/><PARAM id=\"length\" value=\"55.0\"/>"
                             "<RESPONSE name=\"hall.flac\" rate=\"44100\" reverse=\"0\" playing=\"1\" audio=\"";
    const juce::String damaged[] = { "ZmxhY2J1dG5vdA==", "!!!not base 64!!!", "" };

    for (const auto& audio : damaged)
    {
        SCOPED_TRACE (audio.toStdString());
        const auto text = xml + audio + "\"/></PARAMS>";
        juce::MemoryBlock state;
        // Wraps the XML in the binary form JUCE uses for plug-in states, so that it takes the
        // ordinary path through setStateInformation.
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (text), state);

        BrakvelAudioProcessor processor;
        prepareOffline (processor);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        processSilence (processor, 1, block);

        EXPECT_EQ ((int) processor.apvts.getRawParameterValue (ID::space)->load(), 20);
        EXPECT_EQ (processor.apvts.getRawParameterValue (ID::length)->load(), 55.0f);
        EXPECT_EQ (currentSpace (processor), 20);
        EXPECT_EQ (processor.getResponseImporter().getResponse(), nullptr);
        EXPECT_TRUE (processor.getResponseImporter().getMessage().contains ("could not be read"));
    }
}

TEST (ImportedState, ChangingSpaceSwitchesToTheSpaceAndKeepsTheImportToGoBackTo)
{
    Files files;
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (rate, block);
    auto& importer = processor.getResponseImporter();
    importer.importFileNow (files.write ("hall.flac", stereoFlac()));
    // In real-time mode the engine is built in the background. Without this wait the single block
    // below might find nothing to switch to.
    ASSERT_TRUE (waitForLoader (processor));
    processSilence (processor, 1, block);
    EXPECT_EQ (currentSpace (processor), SpaceLoader::importedSpace);
    EXPECT_GT (processor.getSpaceLoader().getEngineSlots().snapshot().xfadeCountdown, 0); // crossfaded in like a pick

    // a change waits for the crossfade in progress to end, then comes in with its own
    const auto pickedUp = [&processor] (int space)
    {
        // 64 blocks of 256 samples are about 341 ms at 48 kHz, the time allowed for an earlier
        // crossfade to run out. It returns on the first block that shows the new space, so the new
        // crossfade can still be seen in progress by the check that follows.
        for (int blocks = 0; blocks < 64; ++blocks)
        {
            processSilence (processor, 1, block);
            if (currentSpace (processor) == space)
                return true;
        }
        return false;
    };

    setPlain (processor, ID::space, 4.0f);
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_TRUE (pickedUp (4));
    EXPECT_GT (processor.getSpaceLoader().getEngineSlots().snapshot().xfadeCountdown, 0);
    // The response is still in the state but marked as not playing, so a session saved now would
    // keep it without switching to it.
    const auto element = importer.stateElement();
    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("playing"), 0);

    importer.pickImported();
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_TRUE (pickedUp (SpaceLoader::importedSpace));

    // the space the parameter already holds, picked in the editor
    processor.pickSpace (4);
    // The parameter has held 4 since the earlier change, so setting it again would be no change at
    // all. The pick has to reach the loader by itself.
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_TRUE (pickedUp (4));
}

TEST (ImportedState, ANewSessionRateResamplesFromTheOriginal)
{
    Files files;
    BrakvelAudioProcessor processor;
    processor.getResponseImporter().importFileNow (files.write ("hall.flac", stereoFlac (44100.0)));
    const int frames = processor.getResponseImporter().getResponse()->audio->getNumSamples();

    // The order matters: after going up to 96 kHz, the last rate has to give the original length
    // back. A response of 26,460 frames gives 28,800, then 57,600, then 26,460 again.
    for (const double sessionRate : { 48000.0, 96000.0, 44100.0 })
    {
        processor.prepareToPlay (sessionRate, block);
        EXPECT_EQ (processor.getSpaceLoader().getEngineSlots().getActiveResponseLength(),
                   (int) std::llround (frames * sessionRate / 44100.0));
    }
}

TEST (ImportedState, ABadFileLeavesTheResponseInUsePlaying)
{
    Files files;
    BrakvelAudioProcessor processor;
    prepareOffline (processor);
    auto& importer = processor.getResponseImporter();
    importer.importFileNow (files.write ("hall.flac", stereoFlac()));
    processSilence (processor, 1, block);
    // Kept to compare identity: after each refusal the importer must hold this very object, not an
    // equal one read again.
    const auto playing = importer.getResponse();
    const auto saved = stateOf (processor);

    const auto wav = writeWav (decayingNoise (rate, 2, 4800), rate, 16, false);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
    } bad[] = {
        { "words.wav", juce::MemoryBlock ("just words", 10) },
        { "cut.wav", juce::MemoryBlock (wav.getData(), wav.getSize() - 999) },
        { "silent.wav", writeWav (silence, rate, 16, false) },
        { "empty.flac", {} },
    };

    for (const auto& file : bad)
    {
        SCOPED_TRACE (file.name);
        // Taken anew for each file, because a refusal has to raise the count too: the message
        // changes even though the response does not.
        const auto changes = importer.getChangeCount();
        EXPECT_TRUE (importer.importFileNow (files.write (file.name, file.bytes)).error.isNotEmpty());
        processSilence (processor, 1, block);
        EXPECT_GT (importer.getChangeCount(), changes);
        EXPECT_TRUE (importer.getMessage().isNotEmpty());
        EXPECT_EQ (importer.getResponse(), playing);
        EXPECT_EQ (currentSpace (processor), SpaceLoader::importedSpace);
        // The refused file must leave no trace in what a host would save.
        EXPECT_EQ (stateOf (processor), saved);
    }
}

TEST (ImportedState, InstancesWithTheSameResponseShareItsSpectra)
{
    Files files;
    const auto file = files.write ("hall.flac", stereoFlac());
    BrakvelAudioProcessor first, second;

    // Each instance imports the file for itself, so sharing has to follow from the content being
    // the same.
    for (auto* processor : { &first, &second })
    {
        processor->getResponseImporter().importFileNow (file);
        processor->prepareToPlay (rate, block);
    }

    // a further engine of each, as the loader builds them
    const auto spectraOf = [] (BrakvelAudioProcessor& processor)
    { return processor.getSpaceLoader().loadIRSync (SpaceLoader::importedSpace)->getSpectra(); };
    // Kept for both comparisons: equal to the second instance's spectra while both play forwards,
    // different once the second is reversed.
    const auto firstSpectra = spectraOf (first);
    EXPECT_EQ (firstSpectra, spectraOf (second));

    // backwards it is another response
    second.getResponseImporter().setReversed (true);
    EXPECT_NE (firstSpectra, spectraOf (second));
}

TEST (ImportedState, AnotherResponseRestoredOverTheOnePlayingIsTheOneThatPlays)
{
    Files files;
    BrakvelAudioProcessor other;
    other.getResponseImporter().importFileNow (files.write ("other.flac", stereoFlac (44100.0, 99)));
    const auto saved = stateOf (other);

    // the same space entry and length: only the response differs
    BrakvelAudioProcessor playing;
    playing.getResponseImporter().importFileNow (files.write ("hall.flac", stereoFlac()));
    prepareOffline (playing);
    // Restored over an engine that is already prepared and playing. If the loader judged by space
    // and length alone, it would see nothing to do and the old response would go on sounding.
    playing.setStateInformation (saved.getData(), (int) saved.getSize());

    // The reference has only ever known the restored response, so equal renders show that nothing
    // of the earlier one is heard.
    BrakvelAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    prepareOffline (fresh);

    const auto input = probe (24000);
    EXPECT_TRUE (test::sameSamples (render (playing, input, block), render (fresh, input, block)));
}

TEST (ImportedState, AnImportOnTheImportersThreadWhileBlocksPlayAndTheEditorLooks)
{
    Files files;
    const auto first = files.write ("hall.flac", stereoFlac());
    const auto second = files.write ("other.flac", stereoFlac (48000.0, 5));
    BrakvelAudioProcessor processor;
    processor.prepareToPlay (rate, block);
    auto& importer = processor.getResponseImporter();

    // two files in a row, as a user dropping one after the other; the second wins
    importer.importFile (first);
    importer.importFile (second);

    // Both conditions are needed: the importer may be done before an engine is in the slots, and
    // the first file's engine may be in while the second is still being read. The limit of 4,000
    // turns, each sleeping at least a millisecond, ends the test instead of hanging it.
    for (int turn = 0; turn < 4000 && (importer.isImporting() || currentSpace (processor) != SpaceLoader::importedSpace); ++turn)
    {
        // The audio and message thread roles take turns on this one thread; what really overlaps
        // with them is the importer's own thread.
        processSilence (processor, 1, block); // the audio thread
        processor.getSpaceLoader().pollLoader(); // the message thread's poller
        // what the editor and a host's save look at meanwhile
        juce::ignoreUnused (importer.getMessage(), importer.getPicture(), importer.getResponse(), stateOf (processor));
        juce::Thread::sleep (1);
    }

    // Fails here if the loop ran out of turns. The slots cannot tell the two files apart, as both
    // play as importedSpace, so the name is checked below.
    ASSERT_EQ (currentSpace (processor), SpaceLoader::importedSpace);
    ASSERT_TRUE (waitForLoader (processor));
    EXPECT_EQ (importer.getResponse()->name, "other.flac");
    EXPECT_TRUE (importer.getPicture().isValid());
}
