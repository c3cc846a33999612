/*
 * Opens a plug-in together with its parameter table and refuses one whose parameter count differs
 * from parameterOrder.
 */
#include "Session.h"

#include "Parameters.h"
#include "PluginLoader.h"
#include "RenderJob.h"

namespace brakvel::render
{
Session openSession (const juce::File& bundle, double sampleRate, int blockSize)
{
    Session session;
    juce::String error;
    session.instance = host::loadPlugin (bundle, sampleRate, blockSize, error);

    if (session.instance == nullptr)
        throw RenderError { error };

    // Built on the instance, so it must not outlive it; the member order in Session destroys it
    // first.
    session.parameters = std::make_unique<host::HostedParameters> (*session.instance);

    if (session.parameters->all().size() != parameterOrder.size())
        throw RenderError { "the plug-in at " + bundle.getFullPathName() + " does not show Brakvel's "
                            + juce::String ((int) parameterOrder.size()) + " parameters" };

    return session;
}

// The value is in plain units, not normalised.
void Session::setValue (const juce::String& id, float plain) const
{
    host::HostedParameters::set (*parameters->find (id), plain);
}
} // namespace brakvel::render
