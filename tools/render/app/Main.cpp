#include "AudioOutput.h"
#include "CommandLine.h"
#include "Demo.h"
#include "Presets.h"
#include "RenderJob.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    using namespace brakvel::render;

    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    const auto parseError = parseCommandLine (arguments, options);

    if (parseError.isNotEmpty())
    {
        std::cerr << "brakvel-render: " << parseError << std::endl;
        return badUsage;
    }

    if (options.help)
    {
        std::cout << usage();
        return success;
    }

    // a closed pipe on standard output, or a file-size limit reached, is a write
    // error we report, not a silent death
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
    removeTemporaryFilesOnInterrupt();

    // this thread is the host's message thread; renders run on their own thread
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    try
    {
        if (options.version)
            printVersion (options);
        else if (options.demo)
            renderDemo (options);
        else if (options.listSpaces || options.listParameters)
            listPlugin (options);
        else if (options.listPresets)
            listPresets();
        else
            return renderFile (options);
    }
    catch (const RenderError& error)
    {
        std::cerr << "brakvel-render: " << error.message << std::endl;
        return error.code;
    }

    return success;
}
