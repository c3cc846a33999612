// The standalone application: JUCE's standalone window around the processor
// and its editor, with the audio/MIDI settings under its Options button. When
// no audio device opens (none present, or the saved one gone) it says so
// instead of staying silent without a word.
//
// Only the standalone target uses this file (it builds with
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1); the plug-in binaries never reference it.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#if JucePlugin_Build_Standalone

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
class BrakvelStandaloneApp : public juce::JUCEApplication
{
public:
    BrakvelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        settings.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 settings.getUserSettings(),
                                                                 false);
        window->setVisible (true);

        if (window->getDeviceManager().getCurrentAudioDevice() == nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                    getApplicationName() + ": no audio device",
                                                    "No audio device could be opened, so Brakvel is silent.\n"
                                                    "Choose one under Options > Audio/MIDI Settings.",
                                                    "OK",
                                                    window.get());
    }

    void shutdown() override
    {
        window = nullptr;
        settings.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // a dialog still open (settings, the message above) is closed first
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        else
            quit();
    }

private:
    juce::ApplicationProperties settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new BrakvelStandaloneApp();
}

#endif
