// brakvel-render --response: a response file imported by the plug-in's own
// code, handed to the built VST3 inside its state, saved with --save-state and
// rendered again from that state; and the files it refuses.

#include "AudioFiles.h"
#include "HostFixture.h"
#include "StateReading.h"
#include "../responses/ResponseFiles.h"

using namespace brakvel;

namespace
{
// The rate of in.wav only. The response in SetUp is written at 48000, so importing it always
// involves two different rates.
constexpr double rate = 44100.0;

// GoogleTest builds a new fixture for each test, so each one starts from its own folder holding
// just in.wav and room.wav. The commands get that folder and name their files without a path; the
// checks find the same files through file().
class RenderResponse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        test::writeTestWav (file ("in.wav"), test::sineBursts (2, 0.4), rate, 24);

        // the response: 0.3 s of decaying noise at another rate
        juce::AudioBuffer<float> response (2, 14400);
        // A fixed seed makes the same noise on each run, so a failure can be repeated. The
        // generator runs on from one channel to the next, which gives left and right different
        // noise.
        juce::Random random (11);
        // nextFloat's 0 to 1 becomes -1 to 1 under a falling envelope: full level at the first
        // sample, exp (-4.8) or about 0.8 % at the last. That lopsided shape is what playing the
        // response backwards changes.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < response.getNumSamples(); ++i)
                response.setSample (channel, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / 3000.0f));
        test::writeTestWav (file ("room.wav"), response, 48000.0, 24);
    }

    juce::File file (const juce::String& name) const { return folder.file (name); }

    // readWav answers with an error text, empty on success. The check is an EXPECT because ASSERT
    // needs a function returning void; after a failure the test goes on with whatever audio holds.
    host::AudioFile read (const juce::String& name) const
    {
        host::AudioFile audio;
        EXPECT_TRUE (host::readWav (file (name), audio).isEmpty());
        return audio;
    }

    test::ScratchFolder folder;
};
} // namespace

TEST_F (RenderResponse, TheSavedStateRendersTheSameToTheBit)
{
    // At 32 bits the file holds floating-point samples, so no rounding to integer steps comes
    // between the render and the comparison.
    const juce::StringArray common { "in.wav", "--tail", "0.5", "--bits", "32", "--reverb", "100" };
    auto withResponse = common;
    withResponse.addArray ({ "imported.wav", "--response", "room.wav", "--save-state", "room.state" });
    const auto first = test::runRender (withResponse, folder.get());
    ASSERT_EQ (first.exitCode, 0) << first.output;

    // There is no --response here: what this run knows of the response it has from room.state.
    auto fromState = common;
    fromState.addArray ({ "restored.wav", "--state", "room.state" });
    const auto second = test::runRender (fromState, folder.get());
    ASSERT_EQ (second.exitCode, 0) << second.output;

    // The control: if both runs above ignored the response they would still match each other, but
    // they would then match this one too.
    auto plainSpace = common;
    plainSpace.add ("space.wav");
    ASSERT_EQ (test::runRender (plainSpace, folder.get()).exitCode, 0);

    const auto imported = read ("imported.wav");
    EXPECT_TRUE (test::sameSamples (imported.samples, read ("restored.wav").samples));
    EXPECT_FALSE (test::sameSamples (imported.samples, read ("space.wav").samples)); // it is not the space

    // the plug-in's block in the state carries the response
    juce::MemoryBlock saved;
    ASSERT_TRUE (file ("room.state").loadFileAsData (saved));
    const auto contents = host::readState (saved.getData(), saved.getSize(), "room.state");
    // The frame is eight bytes, the magic and a length, before the text. Checking the size first
    // keeps the unsigned subtraction below from wrapping round on a short block.
    ASSERT_GT (contents.pluginBlock.getSize(), 8u) << contents.error;
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (contents.pluginBlock.getData()) + 8, (int) contents.pluginBlock.getSize() - 8);
    EXPECT_TRUE (text.contains ("<RESPONSE name=\"room.wav\""));
}

TEST_F (RenderResponse, ReverseRendersTheResponseBackwards)
{
    // Everything but --reverse and the output's name is shared, so a difference between the
    // renders comes from the reversal.
    const juce::StringArray common { "in.wav", "--tail", "0.5", "--bits", "32", "--reverb", "100", "--response", "room.wav" };
    auto forwards = common;
    forwards.add ("forwards.wav");
    auto backwards = common;
    backwards.addArray ({ "backwards.wav", "--reverse" });
    ASSERT_EQ (test::runRender (forwards, folder.get()).exitCode, 0);
    ASSERT_EQ (test::runRender (backwards, folder.get()).exitCode, 0);
    EXPECT_FALSE (test::sameSamples (read ("forwards.wav").samples, read ("backwards.wav").samples));
}

TEST_F (RenderResponse, ABadResponseIsOneLineExitOneAndNothingWritten)
{
    ASSERT_TRUE (file ("words.wav").replaceWithText ("no sound in here"));
    ASSERT_TRUE (file ("empty.flac").replaceWithText (""));
    // A well-formed WAV with nothing in it: it gets past the reader and has to be refused for its
    // content.
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    test::writeTestWav (file ("silent.wav"), silence, 48000.0, 16);

    const std::pair<const char*, const char*> cases[] = {
        { "words.wav", "not a readable audio file" },
        { "empty.flac", "not a readable audio file" },
        { "silent.wav", "silent" },
        { "missing.wav", "" },
    };

    for (const auto& [name, saying] : cases)
    {
        SCOPED_TRACE (name);
        // Both an audio file and a state are asked for, so the checks below cover each output.
        // Neither is deleted between cases, so a file left by one case would fail the next ones as
        // well.
        const auto result = test::runRender ({ "in.wav", "out.wav", "--response", name, "--save-state", "out.state", "-q" }, folder.get());
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains (saying)) << result.output;
        // Output that is empty after trimming counts as no lines, so this asks for a message as
        // well as for a short one.
        EXPECT_EQ (juce::StringArray::fromLines (result.output.trim()).size(), 1) << result.output;
        EXPECT_FALSE (file ("out.wav").exists());
        EXPECT_FALSE (file ("out.state").exists());
    }

    // Exit 2 sets a wrong combination of options apart from the 1 of a response that cannot be
    // used.
    const auto reverseAlone = test::runRender ({ "in.wav", "out.wav", "--reverse" }, folder.get());
    EXPECT_EQ (reverseAlone.exitCode, 2);
}
