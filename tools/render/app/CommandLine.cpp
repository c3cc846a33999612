/*
 * Turns the argument list into an Options in one left-to-right pass, then checks how the options
 * fit together. The pass sorts file names from options, stores each value and judges it alone.
 * Rules that involve two options wait until the pass is over, since options and files may come in
 * any order. Each check answers with a string: empty lets parsing go on, and the first non-empty
 * one is returned at once as the reason.
 */
#include "CommandLine.h"

#include "PluginLoader.h"
#include "Parameters.h"
#include "Presets.h"

#include <sys/stat.h>

namespace brakvel::render
{
namespace
{
// The parameter an option names, in any case ("--Reverb"), or empty.
juce::String parameterIdOf (const juce::String& name)
{
    // The returned spelling is the one in parameterOrder, not the user's, so `--Reverb` and
    // `--reverb` are stored under one ID and can be compared with ==.
    for (const auto* id : parameterOrder)
        if (name.equalsIgnoreCase (id))
            return id;

    return {};
}

// A parameter is given one way: a fixed value (the last one counts) or one automation lane.
juce::String checkParameterSources (const Options& options)
{
    // Lane IDs met so far. Only lanes are checked for repeats: a fixed value given twice passes,
    // as each is compared with lanes alone.
    juce::StringArray automated;

    for (const auto& lane : options.automation)
    {
        // "Reverb=0:20,4:60" gives "reverb". A lane without "=" gives its whole text; whether the
        // ID exists or the points make sense is not judged here.
        const auto id = lane.upToFirstOccurrenceOf ("=", false, false).trim().toLowerCase();

        if (automated.contains (id))
            return "--automate " + id + " is given twice: one lane per parameter, with all its points";

        for (const auto& [fixed, text] : options.parameterValues)
            if (fixed == id)
                return "--" + id + " " + text + " and --automate " + id + " both set " + id + ": give one of them";

        automated.add (id);
    }

    return {};
}

// Digits alone, so a sign, a space, a decimal point or an empty text fails. getIntValue by itself
// would read "12abc" as 12.
bool isWholeNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

// Accepts "2", "2.5" and ".5". Without a sign or exponent in the allowed set, "-1" and "1e3" fail;
// the last test turns down a lone ".".
bool isPlainNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789");
}

// The long name a short option stands for.
juce::String longNameOf (const juce::String& shortOption)
{
    // Matches the whole argument, so short options cannot be bundled: "-qv" gets an empty name and
    // is reported as unknown.
    if (shortOption == "-h")
        return "help";
    if (shortOption == "-q")
        return "quiet";
    if (shortOption == "-v")
        return "verbose";
    if (shortOption == "-n")
        return "no-clobber";
    return {};
}

// Settles outputType by precedence: standard output is WAV, then --type decides, then an existing
// path that is no regular file counts as WAV, and last the extension. It reads output,
// outputIsStandardOutput, bits and plot, so these must be filled in first. `type` arrives in lower
// case, and is empty when --type was not given.
juce::String checkOutputType (Options& options, const std::optional<juce::String>& type)
{
    if (type.has_value() && *type != "wav" && *type != "flac")
        return "--type must be wav or flac (got '" + *type + "')";

    if (options.outputIsStandardOutput)
    {
        // An explicit `--type wav` is allowed here, being what standard output gets anyway.
        if (type.has_value() && *type != "wav")
            return "standard output takes WAV only (--type " + *type + ")";

        options.outputType = OutputType::wav;
    }
    else if (type.has_value())
    {
        options.outputType = *type == "flac" ? OutputType::flac : OutputType::wav;
    }
    else if (struct stat info {}; stat (options.output.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISREG (info.st_mode))
    {
        options.outputType = OutputType::wav; // a device, a pipe or a folder: the path check refuses it
    }
    else
    {
        // The extension keeps its dot, and lower case makes "Take.WAV" a WAV. Only this branch can
        // fail for lack of a known extension; with --type any name will do.
        const auto extension = options.output.getFileExtension().toLowerCase();

        if (extension == ".wav" || extension == ".wave")
            options.outputType = OutputType::wav;
        else if (extension == ".flac")
            options.outputType = OutputType::flac;
        else
            return "cannot write " + (extension.isEmpty() ? juce::String ("a file without an extension") : "'" + extension + "' files")
                   + ": name the output .wav or .flac, or give --type wav|flac (" + options.output.getFileName() + ")";
    }

    // Comes after the type is settled, so it covers a FLAC chosen by --type as well as by
    // extension. Without --bits the depth is still 0, meaning the input's, and passes here.
    if (options.outputType == OutputType::flac && options.bits == 32)
        return "FLAC holds 16 or 24 bits, not 32 (--bits 32 needs a WAV output)";

    // A default-constructed File stands for "no --plot given".
    if (options.plot != juce::File() && options.plot.getFileExtension().toLowerCase() != ".png")
        return "--plot writes PNG: name it .png (got '" + options.plot.getFileName() + "')";

    if (options.plot != juce::File() && options.outputIsStandardOutput)
        return "--plot reads the output back: it needs an output file, not standard output";

    return {};
}
} // namespace

juce::String usage()
{
    // Built from parameterOrder, the list the parser matches against, so the help text and the
    // accepted parameter options cannot drift apart.
    juce::String parameterOptions;

    for (const auto* id : parameterOrder)
        parameterOptions << " [--" << id << " V]";

    // The last space index and the default bundle path are put in when the text is made. Indices
    // start at 0, hence numSpaces - 1.
    return "brakvel-render: renders audio through the built Brakvel.vst3, loaded as a DAW loads it\n"
           "\n"
           "usage:\n"
           "  brakvel-render [options] IN OUT\n"
           "  brakvel-render --list-spaces | --list-parameters | --list-presets | --version\n"
           "  brakvel-render --demo [DIR]      renders the built-in demo phrase through five spaces\n"
           "                                   (into out/demo/ unless DIR is given)\n"
           "\n"
           "IN is WAV, AIFF, FLAC or Ogg Vorbis, mono or stereo; OUT is WAV or FLAC, chosen by its extension.\n"
           "Either may be - for standard input or output (WAV); IN may be a pipe or <(...) too. Options may\n"
           "come before or after the files; after -- everything is a file name.\n"
           "\n"
           "parameters, in plain units (see --list-parameters):\n"
           " "
           + parameterOptions
           + "\n"
             "  --space NAME|INDEX            a space by name (any case, '_' for ' ') or index 0-"
           + juce::String (brakvel::numSpaces - 1)
           + "\n"
             "  values may carry their unit (--reverb 50%, --predelay \"40 ms\"); IDs take any case\n"
             "\n"
             "options:\n"
             "  --preset NAME                 starts from a factory preset (see --list-presets)\n"
             "  --automate ID=T:V,T:V,...     automates a parameter (T seconds, V plain units; one lane per\n"
             "                                parameter, not with a fixed value for it); values ramp, space steps\n"
             "  --bits 16|24|32               output bit depth (default: the input's; 32 is float, WAV only)\n"
             "  --no-dither                   16- and 24-bit output rounded without the default TPDF dither\n"
             "  --type wav|flac               output format, whatever OUT's extension\n"
             "  --block N                     processing block size (default 512)\n"
             "  --tail SECONDS                tail after the input (default: what the plug-in reports)\n"
             "  --state FILE                  restores a saved plug-in state before the options above\n"
             "  --save-state FILE             saves the plug-in's state as set up for this render\n"
             "  --response FILE               renders through an impulse response from a file (WAV, AIFF,\n"
             "                                FLAC, Ogg Vorbis; up to 30 s), imported as the plug-in does\n"
             "  --reverse                     plays the --response backwards\n"
             "  --plot FILE.png               waveforms and spectrograms of input and output\n"
             "  -n, --no-clobber              refuses to replace an existing output, plot or state file\n"
             "  --strict                      warnings (a header that disagrees with the data, clipping, a\n"
             "                                damaged state) fail the run\n"
             "                                and nothing is written\n"
             "  -q, --quiet                   no progress bar and no summary (warnings and errors still show)\n"
             "  -v, --verbose                 says what was read, loaded and decided, and the values in effect\n"
             "  --plugin PATH                 the Brakvel.vst3 bundle to load (default: "
           + brakvel::host::defaultBundle().getFullPathName()
           + ")\n"
             "  --version                     the version of this tool and of the plug-in it loads\n"
             "  -h, --help                    this text\n"
             "\n"
             "The output gets the input's sample rate; mono input goes through the mono-in, stereo-out layout.\n"
             "The input's length is what its data holds, whatever its header says (a mismatch is a warning).\n"
             "Progress, warnings and the summary go to standard error.\n"
             "Exit status: 0 done (warnings on stderr), 1 a failure or a refused file, 2 a bad command line.\n";
}

// Expects a freshly constructed Options, since it sets only what the arguments mention, apart from
// the plug-in default. After an error the struct may be half filled and is not to be used.
juce::String parseCommandLine (const juce::StringArray& arguments, Options& options)
{
    // Set before the loop so that --plugin can replace it.
    options.plugin = brakvel::host::defaultBundle();
    juce::StringArray positional;
    // Kept as text until the files are known: whether a type is acceptable depends on where the
    // output goes.
    std::optional<juce::String> type;
    // demoExtra records that some option was seen that --demo does not accept; filesOnly is set by
    // "--".
    bool demoExtra = false, filesOnly = false;

    for (int i = 0; i < arguments.size(); ++i)
    {
        // A copy, because a short option is rewritten to its long form below.
        auto argument = arguments[i];

        // A lone "-" is a file argument, meaning a standard stream. After "--" even "-x.wav" is
        // taken as a name, while "-" keeps its stream meaning, since the test further down looks
        // only at the text.
        if (filesOnly || argument == "-" || ! argument.startsWith ("-"))
        {
            positional.add (argument);
            continue;
        }

        if (argument == "--")
        {
            filesOnly = true;
            continue;
        }

        if (! argument.startsWith ("--"))
        {
            const auto longName = longNameOf (argument);

            if (longName.isEmpty())
                return "unknown option " + argument + " (see --help)";

            // From here "-q" is handled exactly as "--quiet", including the --demo check.
            argument = "--" + longName;
        }

        // --name=value and --name value both work
        auto name = argument.substring (2).upToFirstOccurrenceOf ("=", false, false);
        // Optional rather than empty, to tell `--name=` (an empty value) from `--name` (none yet).
        // The split is at the first "=", so `--automate=reverb=0:10` gives the name "automate" and
        // the value "reverb=0:10".
        std::optional<juce::String> inlineValue;

        if (argument.contains ("="))
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);

        // Fetches the option's value and returns an error text. It may advance i, so a branch must
        // call it no more than once per option.
        auto takesValue = [&] (juce::String& value) -> juce::String
        {
            if (inlineValue.has_value())
            {
                value = *inlineValue;
                return {};
            }

            if (i + 1 >= arguments.size())
                return "--" + name + " needs a value";

            // Moves the loop past the value, whatever it looks like: in `--tail -1` the "-1" is
            // consumed here and refused by the range check, not mistaken for a short option.
            value = arguments[++i];
            return {};
        };

        // Refuses a value on a switch, so `--quiet=no` is an error instead of turning quiet on.
        auto isFlag = [&]() -> juce::String
        {
            return inlineValue.has_value() ? "--" + name + " takes no value" : juce::String();
        };

        juce::String value, error;
        // The options that may stand beside --demo. Any other is only noted, because --demo itself
        // may come later on the line.
        const bool demoMayTake = name == "plugin" || name == "quiet" || name == "verbose" || name == "demo";

        if (! demoMayTake)
            demoExtra = true;

        if (name == "help" || name == "list-spaces" || name == "list-parameters" || name == "version")
        {
            // The switch is set even if this fails; the error return at the end of the loop body
            // keeps that from mattering.
            error = isFlag();
            (name == "help"          ? options.help
             : name == "version"     ? options.version
             : name == "list-spaces" ? options.listSpaces
                                     : options.listParameters) = true;
        }
        else if (name == "list-presets")
        {
            error = isFlag();
            options.listPresets = true;
        }
        else if (name == "preset")
        {
            // The second check runs only if a value was found. Only a known name is stored, which
            // applyPreset relies on.
            if ((error = takesValue (value)).isEmpty() && (error = checkPresetName (value)).isEmpty())
                options.preset = value;
        }
        else if (name == "quiet" || name == "verbose" || name == "no-clobber" || name == "strict")
        {
            error = isFlag();
            (name == "quiet"        ? options.quiet
             : name == "verbose"    ? options.verbose
             : name == "no-clobber" ? options.noClobber
                                    : options.strict) = true;
        }
        else if (name == "reverse")
        {
            error = isFlag();
            options.reverse = true;
        }
        else if (name == "no-dither")
        {
            error = isFlag();
            options.dither = false;
        }
        else if (name == "demo")
        {
            // The folder cannot be given as `--demo=DIR`, only as the next argument. In `--demo -q
            // DIR` the folder is no longer next, so it counts as a file and is refused after the
            // loop.
            error = isFlag();
            options.demo = true;

            // the folder is optional: take the next argument only if it is not an option
            if (error.isEmpty() && i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("-"))
                options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
        }
        else if (const auto id = parameterIdOf (name); id.isNotEmpty())
        {
            // Order and repeats are kept, since the last value for an ID counts. The text, unit
            // included, is not interpreted here.
            if ((error = takesValue (value)).isEmpty())
                options.parameterValues.emplace_back (id, value);
        }
        else if (name == "automate")
        {
            if ((error = takesValue (value)).isEmpty())
                options.automation.add (value);
        }
        else if (name == "bits")
        {
            // Compared as text, so "24.0" or "024" is refused though its number would fit.
            if ((error = takesValue (value)).isEmpty() && value != "16" && value != "24" && value != "32")
                error = "--bits must be 16, 24 or 32 (got '" + value + "')";
            options.bits = value.getIntValue();
        }
        else if (name == "type")
        {
            // Lower case here lets `--type FLAC` match; the value itself is judged in
            // checkOutputType.
            if ((error = takesValue (value)).isEmpty())
                type = value.toLowerCase();
        }
        else if (name == "block")
        {
            // A missing value keeps its own message, as the range is tested only when takesValue
            // succeeded. Both limits, 16 and 65536, are allowed.
            if ((error = takesValue (value)).isEmpty()
                && (! isWholeNumber (value) || value.getIntValue() < 16 || value.getIntValue() > 65536))
                error = "--block must be a whole number from 16 to 65536 (got '" + value + "')";
            options.blockSize = value.getIntValue();
        }
        else if (name == "tail")
        {
            if ((error = takesValue (value)).isEmpty() && (! isPlainNumber (value) || value.getDoubleValue() > 600.0))
                error = "--tail must be a number of seconds from 0 to 600 (got '" + value + "')";
            // Gives the optional a value even for 0, so `--tail 0` stays distinct from leaving the
            // tail to the plug-in.
            options.tailSeconds = value.getDoubleValue();
        }
        else if (name == "state" || name == "save-state" || name == "plot" || name == "plugin" || name == "response")
        {
            // The plug-in is exempt from this test: for it, "-" is just a relative path.
            if ((error = takesValue (value)).isEmpty() && value == "-" && name != "plugin")
                error = "--" + name + " takes a file name: standard input and output (-) are for the audio only";

            if (error.isEmpty())
            {
                // getChildFile resolves a relative path against the working directory and leaves
                // an absolute one as it is.
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                (name == "state"        ? options.stateIn
                 : name == "save-state" ? options.stateOut
                 : name == "plot"       ? options.plot
                 : name == "response"   ? options.response
                                        : options.plugin) = file;
            }
        }
        else
        {
            // Names other than parameter IDs are matched by exact case, so `--Quiet` ends up here.
            error = "unknown option --" + name + " (see --help)";
        }

        if (error.isNotEmpty())
            return error;
    }

    // These two need no files and skip every later check. An error inside the loop still wins:
    // `--help --bogus` reports the unknown option.
    if (options.help || options.version)
        return {};

    if (options.demo)
    {
        // List options set demoExtra too, so combining one with --demo is refused here rather than
        // ignored.
        if (demoExtra || ! positional.isEmpty())
            return "--demo takes only an optional output folder";

        if (options.demoFolder == juce::File())
            options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("out/demo");

        return {};
    }

    // Only stray files are refused; other options given with a list are accepted and play no part
    // in this check.
    if (options.listSpaces || options.listParameters || options.listPresets)
        return positional.isEmpty() ? juce::String() : "--list-spaces, --list-parameters and --list-presets take no files";

    // Needs the whole command line, since the fixed value may come before or after the lane it
    // conflicts with.
    if (const auto conflict = checkParameterSources (options); conflict.isNotEmpty())
        return conflict;

    if (options.reverse && options.response == juce::File())
        return "--reverse plays a --response backwards: give the response too";

    // Exactly two, in the order input, output: a single "a.wav" is reported as 1 file argument.
    if (positional.size() != 2)
        return positional.isEmpty() ? "missing IN.wav and OUT.wav (see --help)"
                                    : "expected IN.wav and OUT.wav, got " + juce::String (positional.size()) + " file argument(s)";

    options.inputIsStandardInput = positional[0] == "-";
    options.outputIsStandardOutput = positional[1] == "-";

    // For a standard stream the File stays empty, so the flag must be looked at before the path.
    if (! options.inputIsStandardInput)
        options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);

    if (! options.outputIsStandardOutput)
        options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);

    // Last, because it needs the output path and the stream flag set just above.
    return checkOutputType (options, type);
}
} // namespace brakvel::render
