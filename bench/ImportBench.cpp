// Importing a response file: a 10 s stereo 96 kHz 24-bit FLAC into a 48 kHz
// session. What the importer's thread does (decode and check, the lossless
// block and its reading back, the picture), what the loader's thread does
// (resample, cut and normalise, the engine), and what the message thread does
// when the user drops the file (hands it over), and a host's restore of a
// project that holds it — medians of five.
#include "BlockTiming.h"

#include "PluginProcessor.h"
#include "responses/PreparedResponse.h"
#include "responses/ResponsePicture.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace brakvel;
using namespace brakvel::bench;

namespace
{
double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

juce::File writeTenSecondFlac()
{
    constexpr double rate = 96000.0;
    juce::AudioBuffer<float> audio (2, (int) (10 * rate));
    juce::Random random (5);

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (channel, i, 0.9f * (random.nextFloat() * 2.0f - 1.0f) * std::exp (-(float) i / (float) (1.5 * rate)));

    const auto file = juce::File::createTempFile (".flac");
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 5));
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

void runImport (benchmark::State& state)
{
    const auto file = writeTenSecondFlac();
    std::vector<double> import, picture, prepare, build, handOver, restore;
    EngineFactory factory;
    const juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };

    for (auto _ : state)
    {
        for (int run = 0; run < 5; ++run)
        {
            auto start = Clock::now();
            const auto imported = importResponseFile (file, false);
            import.push_back (millisecondsSince (start));

            start = Clock::now();
            benchmark::DoNotOptimize (drawResponsePicture (*imported.response));
            picture.push_back (millisecondsSince (start));

            start = Clock::now();
            auto response = prepareImportedResponse (*imported.response, spec.sampleRate, 1.0f);
            prepare.push_back (millisecondsSince (start));

            start = Clock::now();
            auto engine = factory.build (std::move (response), SpaceLoader::importedSpace, spec, 1);
            build.push_back (millisecondsSince (start));
            benchmark::DoNotOptimize (engine.get());

            // the message thread's part of a drop: the file handed to the importer's thread
            BrakvelAudioProcessor processor;
            processor.prepareToPlay (spec.sampleRate, 512);
            start = Clock::now();
            processor.getResponseImporter().importFile (file);
            handOver.push_back (millisecondsSince (start));

            while (processor.getResponseImporter().isImporting())
                juce::Thread::sleep (5);

            // a host restoring a project that holds the response (decoded and built on its thread)
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            BrakvelAudioProcessor restoring;
            restoring.prepareToPlay (spec.sampleRate, 512);
            start = Clock::now();
            restoring.setStateInformation (saved.getData(), (int) saved.getSize());
            restore.push_back (millisecondsSince (start));
        }
    }

    file.deleteFile();
    state.counters["import_ms"] = percentile (import, 0.5);
    state.counters["picture_ms"] = percentile (picture, 0.5);
    state.counters["resample_cut_normalise_ms"] = percentile (prepare, 0.5);
    state.counters["engine_build_ms"] = percentile (build, 0.5);
    state.counters["message_thread_ms"] = percentile (handOver, 0.5);
    state.counters["state_restore_ms"] = percentile (restore, 0.5);
}
} // namespace

BENCHMARK (runImport)->Name ("ImportFlac10sStereo96kInto48k")->Iterations (1)->Unit (benchmark::kMillisecond);
