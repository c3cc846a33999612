/*
 * Runs one offline render from parsed options, and answers the version and listing requests.
 * renderFile settles paths, input and plug-in first, brings the instance to its starting values,
 * then lets host::renderOfflineStream pull blocks from the AudioInput and push them to the
 * AudioOutput. Audio, state and plot files are completed under temporary names and renamed one
 * after another at the end, so the order of the steps matters. Errors reported as text become a
 * thrown RenderError, while warnings gather in one list that --strict turns into a failure.
 */
#include "RenderJob.h"

#include "AudioFiles.h"
#include "AudioInput.h"
#include "CheckedWrite.h"
#include "OfflineRender.h"
#include "Plot.h"
#include "PluginLoader.h"
#include "Presets.h"
#include "ProgressBar.h"
#include "Response.h"
#include "StateFile.h"
#include "Session.h"

#include <iostream>

namespace brakvel::render
{
namespace
{
// Every value is checked before anything is set or written.
std::vector<std::pair<const host::HostedParameter*, float>> parseValues (const Options& options, const Session& session)
{
    // The pairs hold plain pointers obtained from session.parameters, so they are good only while
    // the session lives.
    std::vector<std::pair<const host::HostedParameter*, float>> values;

    for (const auto& [id, text] : options.parameterValues)
    {
        const auto* parameter = session.parameters->find (id);
        float plain = 0.0f;
        const auto error = session.parameters->parseValue (*parameter, text, plain);

        if (error.isNotEmpty())
            throw RenderError { error, badUsage };

        values.emplace_back (parameter, plain);
    }

    return values;
}

// Gives one lane per --automation text, in the order given; the first text that does not parse
// ends the run with badUsage.
std::vector<host::AutomationLane> parseLanes (const Options& options, const Session& session)
{
    std::vector<host::AutomationLane> lanes;

    for (const auto& text : options.automation)
    {
        host::AutomationLane lane;
        const auto error = host::parseAutomation (text, *session.parameters, lane);

        if (error.isNotEmpty())
            throw RenderError { error, badUsage };

        lanes.push_back (lane);
    }

    return lanes;
}

// Bridges functions that return an error text to exceptions: empty passes, anything else is thrown
// with the default code, failure. Errors that should exit with badUsage are thrown directly
// instead.
void check (const juce::String& error)
{
    if (error.isNotEmpty())
        throw RenderError { error };
}

// A space index the plug-in does not have, said as such (names are checked by the plug-in's list).
void checkSpaceIndex (const juce::String& text, const Session& session)
{
    const auto trimmed = text.trim();
    const int count = session.parameters->spaceNames().size();

    // Only plain digits count as an index, so a name, "-1" or an empty text passes on to the
    // parser. With 5 spaces "4" passes and "7" is refused with "indices run 0 to 4". The 64-bit
    // read keeps a number such as 4294967296 from wrapping round to a small index.
    if (trimmed.isNotEmpty() && trimmed.containsOnly ("0123456789") && trimmed.getLargeIntValue() >= count)
        throw RenderError { "space index " + trimmed + " is out of range: indices run 0 to " + juce::String (count - 1)
                                + " (see --list-spaces)",
                            badUsage };
}

// Has to run before parseValues and parseLanes, so that an index out of range gets the message
// above and not the parser's own.
void checkSpaceIndices (const Options& options, const Session& session)
{
    for (const auto& [id, text] : options.parameterValues)
        if (id == "space")
            checkSpaceIndex (text, session);

    // A lane such as "space=0:1,2.5:7" is cut at the commas and the part after each colon, here
    // "1" and "7", is checked. An item without a colon yields an empty text, which passes here and
    // is left to parseAutomation.
    for (const auto& lane : options.automation)
        if (lane.upToFirstOccurrenceOf ("=", false, false).trim() == "space")
            for (const auto& item : juce::StringArray::fromTokens (lane.fromFirstOccurrenceOf ("=", false, false), ",", ""))
                checkSpaceIndex (item.fromFirstOccurrenceOf (":", false, false), session);
}

// Warnings go to stderr at once; under --strict the run then fails.
struct Warnings
{
    // A reference, so the options must outlive the warnings.
    const Options& options;
    // Filled whether or not the text was printed: under --strict a non-empty list is what fails
    // the run.
    juce::StringArray said;

    // under --strict they are said once, in the failure that ends the run
    void add (const juce::String& text)
    {
        if (! options.strict)
            std::cerr << "brakvel-render: warning: " << text << std::endl;

        said.add (text);
    }
};

void verbose (const Options& options, const juce::String& text)
{
    if (options.verbose)
        std::cerr << "brakvel-render: " << text << std::endl;
}

// The duration is frames over rate, so 96000 frames at 48000 Hz read "2.00 s". For FLAC it is
// marked as the header's figure, which the data may not bear out.
juce::String describe (const AudioInput& input)
{
    return input.formatName() + ", " + juce::String (input.bitsPerSample()) + "-bit, " + juce::String (input.sampleRate(), 0)
           + " Hz, " + (input.channels() == 1 ? "mono" : "stereo") + ", "
           + juce::String ((double) input.expectedLength() / input.sampleRate(), 2) + " s"
           + (input.formatName() == "FLAC" ? " by its header" : "");
}

// A file read through once for the plot, a block at a time, as far as its data goes.
host::PlotSignal gatherForPlot (const juce::File& file, juce::int64 span)
{
    AudioReader reader;

    // A file that cannot be opened gives an empty one-channel signal, not an error, so the plot is
    // still drawn.
    if (reader.open (file.createInputStream(), file.getFullPathName()).isNotEmpty())
        return host::PlotSignal (span, 1);

    host::PlotSignal signal (span, reader.channels());
    constexpr int blockLength = 1 << 16;
    juce::AudioBuffer<float> block (2, blockLength);

    for (;;)
    {
        const int length = reader.read (block, blockLength);

        if (length > 0)
            signal.add (block, length);

        // A short block is the sign of the end. When the length is an exact multiple of 65536
        // frames, one more read is needed to see it.
        if (length < blockLength)
            break;
    }

    return signal;
}

// Every parameter as the render starts with it: after the state, the options
// and the first point of each automation lane.
juce::String valuesInEffect (const Session& session)
{
    juce::StringArray values;

    for (const auto& parameter : session.parameters->all())
    {
        // The hosted parameter reports its normalised value; toPlain brings it to the units the
        // user types and reads.
        const auto plain = parameter.toPlain (parameter.parameter->getValue());
        auto text = parameter.formatPlain (plain);

        // For a choice the plain value is an index carried as a float: 1.9996 rounds to 2 and
        // shows the third name. The clamp keeps a value just outside the range from indexing past
        // the list.
        if (parameter.isChoice())
            text = parameter.choices[juce::jlimit (0, parameter.choices.size() - 1, juce::roundToInt (plain))];
        else if (parameter.unit.isNotEmpty())
            text << " " << parameter.unit;

        values.add (parameter.id + " " + text);
    }

    return values.joinIntoString (", ");
}

juce::String nameOf (const juce::File& file)
{
    return file.getFullPathName();
}
} // namespace

juce::String speedText (double seconds, double wallSeconds)
{
    // A run too short for the clock to measure would otherwise divide by zero.
    if (wallSeconds <= 0.0)
        return juce::String::fromUTF8 ("\xe2\x88\x9e\xc3\x97 real time");

    const double speed = seconds / wallSeconds;
    // Precision grows as the speed falls: 30 s in 0.625 s gives "48", 10 s in 4 s gives "2.5" and
    // 10 s in 20 s gives "0.50".
    const auto number = speed >= 10.0 ? juce::String (juce::roundToInt (speed)) : juce::String (speed, speed >= 1.0 ? 1 : 2);
    return number + juce::String::fromUTF8 ("\xc3\x97 real time");
}

// The only value returned is success; every failure, a strict one included, leaves as a
// RenderError carrying its own exit code.
ExitCode renderFile (const Options& options)
{
    // everything that can be refused is refused before anything is rendered
    if (! options.inputIsStandardInput && ! options.input.exists())
        throw RenderError { "input not found: " + nameOf (options.input) };

    // The comparison resolves symbolic links, so an output that is a link to the input is caught
    // too. With a standard stream on either side there is no path to compare.
    if (! options.inputIsStandardInput && ! options.outputIsStandardOutput && host::isSameFile (options.input, options.output))
        throw RenderError { "the output would overwrite the input: " + nameOf (options.output), badUsage };

    // A default juce::File means the option was not given, here and in the tests below.
    for (const auto& other : { options.plot, options.stateOut, options.stateIn })
        if (other != juce::File()
            && ((! options.inputIsStandardInput && host::isSameFile (other, options.input))
                || (! options.outputIsStandardOutput && host::isSameFile (other, options.output))))
            throw RenderError { "--plot, --save-state and --state need files of their own: " + nameOf (other), badUsage };

    // --state and --save-state may name the same file: the old state is loaded before the render
    // and the new one is renamed into place after it.
    if (options.plot != juce::File() && options.stateOut != juce::File() && host::isSameFile (options.plot, options.stateOut))
        throw RenderError { "--plot and --save-state need files of their own: " + nameOf (options.plot), badUsage };

    // checkOutputPath fills these in, and the writing below goes to them, while the error texts
    // name the path the user gave.
    juce::File outputTarget, plotTarget, stateTarget;

    if (! options.outputIsStandardOutput)
        check (checkOutputPath (options.output, "output", options.noClobber, outputTarget));

    if (options.plot != juce::File())
        check (checkOutputPath (options.plot, "plot", options.noClobber, plotTarget));

    if (options.stateOut != juce::File())
        check (checkOutputPath (options.stateOut, "state file", options.noClobber, stateTarget));

    AudioInput input;
    // The input is opened before the plug-in because its sample rate is needed to load the plug-in
    // and its channel count to set the layout.
    check (input.open (options.input, options.inputIsStandardInput));
    verbose (options, "input: " + input.name() + " (" + describe (input) + ")");

    Warnings warnings { options, {} };

    // what the headers already give away fails a strict run before any rendering
    if (options.strict && ! input.notes().isEmpty())
        throw RenderError { "--strict: " + input.notes().joinIntoString ("; ") + "; nothing was written" };

    auto session = openSession (options.plugin, input.sampleRate(), options.blockSize);
    verbose (options, "plug-in: " + nameOf (options.plugin) + " (" + session.instance->getName() + " "
                          + session.instance->getPluginDescription().version + ")");
    checkSpaceIndices (options, session);
    const auto values = parseValues (options, session);

    host::RenderSettings settings;
    settings.blockSize = options.blockSize;
    settings.tailSeconds = options.tailSeconds;
    settings.automation = parseLanes (options, session);

    auto& instance = *session.instance;

    if (! host::setInputChannels (instance, input.channels()))
        throw RenderError { "the plug-in declined a " + juce::String (input.channels()) + "-channel input" };

    // preset, then state, then the options on top of them, then where the automation starts
    if (options.preset.isNotEmpty())
        applyPreset (instance, options.preset);

    if (options.stateIn != juce::File())
    {
        // Two outcomes are kept apart: an error means the state could not be used and ends the
        // run, while damage is a state that loaded with something wrong, which is a warning unless
        // --strict is on.
        const auto loaded = host::loadStateChecked (instance, options.stateIn);
        check (loaded.error);

        if (loaded.damage.isNotEmpty())
        {
            if (options.strict)
                throw RenderError { loaded.damage + " (--strict: nothing rendered)" };

            warnings.add (loaded.damage);
        }
    }

    // the response after the state, which may bring one of its own
    if (options.response != juce::File())
        check (applyResponse (instance, options.response, options.reverse));

    for (const auto& [parameter, plain] : values)
        host::HostedParameters::set (*parameter, plain);

    // Done before the values are listed and the state is captured, so both show where the
    // automation begins.
    host::applyAutomationStart (settings.automation);
    verbose (options, "values: " + valuesInEffect (session));

    // Captured before the first block runs, so the saved state holds the starting values and not
    // wherever the automation ended. The bytes wait in memory until the audio is complete.
    juce::MemoryBlock stateToSave;
    if (options.stateOut != juce::File())
        instance.getStateInformation (stateToSave);

    host::prepareForOfflineRender (instance, input.sampleRate(), options.blockSize);

    // Zero means "follow the input": an 8-bit input gives 16, a 20-bit one 24 and a 64-bit one 32.
    // FLAC then caps the result at 24, so a 32-bit float input becomes 24-bit there.
    int bits = options.bits != 0 ? options.bits : juce::jlimit (16, 32, input.bitsPerSample());
    if (bits != 16 && bits != 24 && bits != 32)
        bits = 24;
    if (options.outputType == OutputType::flac)
        bits = juce::jmin (bits, 24);

    AudioOutput output;

    if (options.outputIsStandardOutput)
    {
        // a FLAC's header may not be borne out: its streamed WAV says "length not known"
        std::optional<juce::int64> expected;

        if (input.formatName() != "FLAC")
        {
            // A plug-in may report an endless tail, so the figure is held to 60 s before it
            // becomes a frame count. At 48000 Hz, 96000 input frames and a 2.5 s tail give 96000 +
            // 120000 = 216000; a part of a frame is rounded up.
            const double tail = options.tailSeconds.has_value() ? *options.tailSeconds : instance.getTailLengthSeconds();
            expected = input.expectedLength() + (juce::int64) std::ceil (juce::jlimit (0.0, 60.0, tail) * input.sampleRate());
        }

        check (output.openStandardOutput (bits, input.sampleRate(), expected, options.dither));
    }
    else
    {
        check (output.openFile (outputTarget, options.outputType, bits, input.sampleRate(), options.dither));
    }

    verbose (options, "output: " + (options.outputIsStandardOutput ? juce::String ("standard output") : nameOf (outputTarget)) + " ("
                          + (options.outputType == OutputType::flac ? "FLAC" : "WAV") + ", " + juce::String (bits)
                          + (bits == 32 ? "-bit float)" : (options.dither ? "-bit, TPDF dither)" : "-bit, rounded, no dither)")));

    // The callbacks hold references to input and output, which must therefore outlive the render.
    // inputLength is only what is expected; the plot below uses the length that the result
    // reports.
    host::RenderStream stream;
    stream.inputLength = input.expectedLength();
    stream.inputChannels = input.channels();
    stream.read = [&input] (juce::AudioBuffer<float>& block, int length)
    { return input.readNext (block, length); };
    stream.write = [&output] (const juce::AudioBuffer<float>& block, int length)
    { return output.write (block, length); };

    host::StreamResult result;
    {
        // The inner scope destroys the bar as soon as the render ends, also when it throws, so the
        // warnings that follow do not mix with its line.
        ProgressBar progress ("rendering " + (options.inputIsStandardInput ? juce::String ("standard input") : options.input.getFileName()),
                              options.quiet);
        result = host::renderOfflineStream (instance, stream, input.sampleRate(), settings,
                                            [&progress] (float fraction)
                                            { progress.update (fraction); });
    }

    instance.releaseResources();

    // A stop without a write error is put down to the input, so the write error has to be asked
    // for first.
    if (! result.completed)
        throw RenderError { (output.writeError().isNotEmpty() ? output.writeError() : "reading " + input.name() + " failed")
                            + "; nothing was written" };

    // Asked for again after the render, because reading the data through can reveal what the
    // headers did not.
    for (const auto& note : input.notes())
        warnings.add (note);

    juce::String note;
    // Completes the data under its temporary name; the rename is left to commit. It must come
    // before the plot, which reads that file back.
    check (output.finish (note));

    if (note.isNotEmpty())
        warnings.add (note);

    verbose (options, "tail: " + juce::String (result.tailSeconds, 2) + " s");

    // The peak shows how far to turn down: a peak of 2.0 reads as 6.0 dBFS.
    if (output.clippedSamples() > 0)
        warnings.add (juce::String (output.clippedSamples()) + " samples clipped in the " + juce::String (bits) + "-bit output (peak "
                      + juce::String (juce::Decibels::gainToDecibels (output.peak()), 1)
                      + " dBFS); lower --output or write --bits 32");

    // The last gate for --strict, placed before any rename so that existing files stay as they
    // were.
    if (options.strict && ! warnings.said.isEmpty())
        throw RenderError { "--strict: " + warnings.said.joinIntoString ("; ") + "; nothing was written" };

    // the state and the plot are made under temporary names first; the renames come last
    std::unique_ptr<PendingFile> pendingState, pendingPlot;

    if (options.stateOut != juce::File())
    {
        pendingState = std::make_unique<PendingFile> (stateTarget);
        const auto error = host::writeAllChecked (pendingState->temporary(), stateToSave.getData(), stateToSave.getSize());

        if (error.isNotEmpty())
            throw RenderError { "cannot write the state to " + nameOf (options.stateOut) + ": " + error + "; nothing was written" };
    }

    if (options.plot != juce::File())
    {
        pendingPlot = std::make_unique<PendingFile> (plotTarget);
        // Both signals get the longer length, so they share one time axis: 96000 frames in and
        // 216000 out are both drawn over 216000, which leaves room for the tail.
        const auto span = juce::jmax (result.inputLength, result.outputLength);
        const auto in = gatherForPlot (input.source(), span);
        // Both signals are read again from disk, so the render need not keep its samples in
        // memory. The output is found under its temporary name, since commit has not run yet.
        const auto out = gatherForPlot (output.temporary(), span);
        const auto inputTitle = "Input: " + (options.inputIsStandardInput ? juce::String ("standard input") : options.input.getFileName());
        juce::MemoryBlock png;

        if (! host::encodePng (host::plotInputOutput ({ inputTitle, &in }, { "Output: " + options.output.getFileName(), &out }, input.sampleRate()), png))
            throw RenderError { "cannot encode the plot; nothing was written" };

        const auto error = host::writeAllChecked (pendingPlot->temporary(), png.getData(), png.getSize());

        if (error.isNotEmpty())
            throw RenderError { "cannot write the plot to " + nameOf (options.plot) + ": " + error + "; nothing was written" };
    }

    // the renames, audio first; a failure names what was and was not written
    std::vector<std::pair<std::function<juce::String()>, juce::File>> renames;

    // Each entry pairs a commit with the path to name if something fails. The lambdas capture by
    // reference, which is enough as they run within this function, and std::function could not
    // hold a captured unique_ptr because it must be copyable.
    if (! options.outputIsStandardOutput)
        renames.emplace_back ([&output]
                              { return output.commit(); },
                              options.output);

    if (pendingState != nullptr)
        renames.emplace_back ([&pendingState]
                              { return pendingState->commit(); },
                              options.stateOut);

    if (pendingPlot != nullptr)
        renames.emplace_back ([&pendingPlot]
                              { return pendingPlot->commit(); },
                              options.plot);

    for (size_t i = 0; i < renames.size(); ++i)
    {
        const auto error = renames[i].first();

        if (error.isEmpty())
            continue;

        juce::StringArray written, notWritten;

        // Renames already made are not undone. If the second of audio, state and plot fails, the
        // audio is listed as written, the state and the plot as not.
        for (size_t j = 0; j < renames.size(); ++j)
            (j < i ? written : notWritten).add (nameOf (renames[j].second));

        throw RenderError { error + "; written: " + (written.isEmpty() ? juce::String ("nothing") : written.joinIntoString (", "))
                            + "; not written: " + notWritten.joinIntoString (", ") };
    }

    // Counts the tail as well, so 216000 frames at 48000 Hz are 4.50 s, and the speed is worked
    // out from that length.
    const double seconds = (double) result.outputLength / input.sampleRate();

    // on standard error, like everything else the tool says: standard output may be the audio
    if (! options.quiet)
        std::cerr
            << "wrote " << (options.outputIsStandardOutput ? juce::String ("standard output") : nameOf (options.output)) << " ("
            << juce::String (seconds, 2) << " s, " << juce::String (result.tailSeconds, 2) << " s of it tail, " << bits << "-bit"
            << (bits == 32 ? " float" : "") << ", " << juce::String (input.sampleRate(), 0) << " Hz; rendered at "
            << speedText (seconds, result.wallSeconds) << ")" << std::endl;

    return success;
}

void printVersion (const Options& options)
{
    // Printed and flushed before the plug-in is loaded, so the tool's own version appears even
    // when loading fails and throws.
    std::cout << "brakvel-render " << BRAKVEL_VERSION << std::endl;
    juce::String error;
    const auto instance = host::loadPlugin (options.plugin, 48000.0, options.blockSize, error);

    if (instance == nullptr)
        throw RenderError { error };

    std::cout << "plug-in: " << instance->getName() << " " << instance->getPluginDescription().version << " at "
              << nameOf (options.plugin) << std::endl;
}

void listPlugin (const Options& options)
{
    // No input sets the rate here, so a fixed 48000 Hz serves for loading.
    const auto session = openSession (options.plugin, 48000.0, options.blockSize);

    if (options.listSpaces)
    {
        const auto names = session.parameters->spaceNames();

        // The number shown is the zero-based index that checkSpaceIndex accepts.
        for (int i = 0; i < names.size(); ++i)
            std::cout << juce::String (i).paddedLeft (' ', 2) << "  " << names[i] << "\n";
    }

    if (options.listParameters)
    {
        std::cout << juce::String ("id").paddedRight (' ', 10) << juce::String ("name").paddedRight (' ', 10)
                  << juce::String ("range").paddedRight (' ', 16) << juce::String ("default").paddedRight (' ', 20) << "unit\n";

        for (const auto& parameter : session.parameters->all())
        {
            const auto range = parameter.formatPlain (parameter.minimum) + " to " + parameter.formatPlain (parameter.maximum);
            auto defaultText = parameter.formatPlain (parameter.defaultValue);

            // A choice's default is an index, so its name follows in brackets.
            if (parameter.isChoice())
                defaultText << " (" << parameter.choices[juce::roundToInt (parameter.defaultValue)] << ")";

            // Padding widens short texts but does not cut long ones, so an overlong entry shifts
            // the columns after it.
            std::cout << parameter.id.paddedRight (' ', 10) << parameter.name.paddedRight (' ', 10)
                      << range.paddedRight (' ', 16) << defaultText.paddedRight (' ', 20) << parameter.unit << "\n";
        }
    }

    std::cout << std::flush;
}
} // namespace brakvel::render
