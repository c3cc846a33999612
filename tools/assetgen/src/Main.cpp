// brakvel-assetgen: writes the plug-in's impulse responses and artwork (see Generator.h).
#include "Generator.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    std::vector<std::string> args (argv + 1, argv + argc);
    const int result = brakvel::runCommandLine (args, std::cout, std::cerr);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
