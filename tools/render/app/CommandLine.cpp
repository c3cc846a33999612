#include "CommandLine.h"

#include "PluginLoader.h"
#include "Parameters.h"

namespace brakvel::render
{
namespace
{
bool isParameterId (const juce::String& name)
{
    for (const auto* id : parameterOrder)
        if (name == id)
            return true;

    return false;
}

bool isWholeNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}

bool isPlainNumber (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789.") && text.containsAnyOf ("0123456789");
}
} // namespace

juce::String usage()
{
    juce::String parameterOptions;

    for (const auto* id : parameterOrder)
        parameterOptions << " [--" << id << " V]";

    return "brakvel-render: renders audio through the built Brakvel.vst3, loaded as a DAW loads it\n"
           "\n"
           "usage:\n"
           "  brakvel-render IN.wav OUT.wav [options]\n"
           "  brakvel-render --list-spaces | --list-parameters\n"
           "  brakvel-render --demo [DIR]      renders the built-in demo phrase through five spaces\n"
           "                                   (into out/demo/ unless DIR is given)\n"
           "\n"
           "parameters, in plain units (see --list-parameters):\n"
           " "
           + parameterOptions
           + "\n"
             "  --space NAME|INDEX            a space by name (any case, '_' for ' ') or index 0-29\n"
             "\n"
             "options:\n"
             "  --automate ID=T:V,T:V,...     automates a parameter (T seconds, V plain units; repeatable);\n"
             "                                values ramp between points, space steps\n"
             "  --bits 16|24|32               output bit depth (default: the input's)\n"
             "  --block N                     processing block size (default 512)\n"
             "  --tail SECONDS                tail after the input (default: what the plug-in reports)\n"
             "  --state FILE                  restores a saved plug-in state before the options above\n"
             "  --save-state FILE             saves the plug-in's state as set up for this render\n"
             "  --plot FILE.png               waveforms and spectrograms of input and output\n"
             "  --plugin PATH                 the Brakvel.vst3 bundle to load (default: "
           + brakvel::host::defaultBundle().getFullPathName()
           + ")\n"
             "  --help                        this text\n"
             "\n"
             "The output gets the input's sample rate; mono input goes through the mono-in, stereo-out layout.\n";
}

juce::String parseCommandLine (const juce::StringArray& arguments, Options& options)
{
    options.plugin = brakvel::host::defaultBundle();
    juce::StringArray positional;

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto argument = arguments[i];

        if (! argument.startsWith ("--") || argument == "--")
        {
            positional.add (argument);
            continue;
        }

        // --name=value and --name value both work
        auto name = argument.substring (2).upToFirstOccurrenceOf ("=", false, false);
        std::optional<juce::String> inlineValue;

        if (argument.contains ("="))
            inlineValue = argument.fromFirstOccurrenceOf ("=", false, false);

        auto takesValue = [&] (juce::String& value) -> juce::String
        {
            if (inlineValue.has_value())
            {
                value = *inlineValue;
                return {};
            }

            if (i + 1 >= arguments.size())
                return "--" + name + " needs a value";

            value = arguments[++i];
            return {};
        };

        auto isFlag = [&]() -> juce::String
        {
            return inlineValue.has_value() ? "--" + name + " takes no value" : juce::String();
        };

        juce::String value, error;

        if (name == "help" || name == "list-spaces" || name == "list-parameters")
        {
            error = isFlag();
            (name == "help" ? options.help : name == "list-spaces" ? options.listSpaces : options.listParameters) = true;
        }
        else if (name == "demo")
        {
            error = isFlag();
            options.demo = true;

            // the folder is optional: take the next argument only if it is not an option
            if (error.isEmpty() && i + 1 < arguments.size() && ! arguments[i + 1].startsWith ("--"))
                options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
        }
        else if (isParameterId (name))
        {
            if ((error = takesValue (value)).isEmpty())
                options.parameterValues.emplace_back (name, value);
        }
        else if (name == "automate")
        {
            if ((error = takesValue (value)).isEmpty())
                options.automation.add (value);
        }
        else if (name == "bits")
        {
            if ((error = takesValue (value)).isEmpty() && value != "16" && value != "24" && value != "32")
                error = "--bits must be 16, 24 or 32 (got '" + value + "')";
            options.bits = value.getIntValue();
        }
        else if (name == "block")
        {
            if ((error = takesValue (value)).isEmpty()
                && (! isWholeNumber (value) || value.getIntValue() < 16 || value.getIntValue() > 65536))
                error = "--block must be a whole number from 16 to 65536 (got '" + value + "')";
            options.blockSize = value.getIntValue();
        }
        else if (name == "tail")
        {
            if ((error = takesValue (value)).isEmpty() && (! isPlainNumber (value) || value.getDoubleValue() > 600.0))
                error = "--tail must be a number of seconds from 0 to 600 (got '" + value + "')";
            options.tailSeconds = value.getDoubleValue();
        }
        else if (name == "state" || name == "save-state" || name == "plot" || name == "plugin")
        {
            if ((error = takesValue (value)).isEmpty())
            {
                const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
                (name == "state" ? options.stateIn : name == "save-state" ? options.stateOut
                                                 : name == "plot"         ? options.plot
                                                                          : options.plugin) = file;
            }
        }
        else
        {
            error = "unknown option --" + name + " (see --help)";
        }

        if (error.isNotEmpty())
            return error;
    }

    if (options.help)
        return {};

    if (options.demo)
    {
        if (arguments.size() > (options.demoFolder == juce::File() ? 1 : 2))
            return "--demo takes only an optional output folder";

        if (options.demoFolder == juce::File())
            options.demoFolder = juce::File::getCurrentWorkingDirectory().getChildFile ("out/demo");

        return {};
    }

    if (options.listSpaces || options.listParameters)
        return positional.isEmpty() ? juce::String() : "--list-spaces and --list-parameters take no files";

    if (positional.size() != 2)
        return positional.isEmpty() ? "missing IN.wav and OUT.wav (see --help)"
                                    : "expected IN.wav and OUT.wav, got " + juce::String (positional.size()) + " file argument(s)";

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile (positional[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile (positional[1]);
    return {};
}
} // namespace brakvel::render
