// The standalone application: JUCE's standalone window around the processor
// and its editor, with the audio/MIDI settings under its Options button. When
// no audio device opens (none present, or the saved one gone) it says so
// instead of staying silent without a word.
//
// The plug-in's state is kept in the settings file: when the window closes,
// when the application is asked to quit, when it is ended by SIGTERM, SIGHUP or
// SIGINT (it then ends as that signal would have ended it), and every three
// seconds while it runs, so a crash loses at most the last three seconds.
//
// Only the standalone target uses this file (it builds with
// JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1); the plug-in binaries never reference it.

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>

#if JucePlugin_Build_Standalone

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>

namespace
{
// The signal that asked the application to end; the message thread acts on it.
volatile std::sig_atomic_t endingSignal = 0;

// C linkage, as a signal handler has; declared before it is defined, as a function with linkage is
extern "C" void noteEndingSignal (int signalNumber);

extern "C" void noteEndingSignal (int signalNumber)
{
    endingSignal = signalNumber;
}

// The framework's alert draws its icon partly above and left of the box, where
// the window clips it; this one draws the same icon whole, inside the box.
class WholeIconLookAndFeel : public juce::LookAndFeel_V4
{
public:
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout) override
    {
        constexpr float cornerSize = 4.0f;
        constexpr int iconWidth = 80; // the room the alert leaves for its icon
        g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
        g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

        const auto bounds = alert.getLocalBounds().reduced (1);
        g.reduceClipRegion (bounds);
        g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
        g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

        int iconSpaceUsed = 0;

        if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
        {
            const juce::Rectangle<float> area (14.0f, 18.0f, 56.0f, 56.0f);
            const bool warning = alert.getAlertType() == juce::MessageBoxIconType::WarningIcon;
            juce::Path icon;

            if (warning)
                icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            else
                icon.addEllipse (area);

            icon = icon.createPathWithRoundedCorners (warning ? 5.0f : 0.0f);

            juce::GlyphArrangement glyph;
            const auto character = warning ? '!' : (alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?');
            glyph.addFittedText ({ area.getHeight() * 0.9f, juce::Font::bold }, juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), area.getX(), area.getY(), area.getWidth(), area.getHeight(), juce::Justification::centred, false);
            glyph.createPath (icon);
            icon.setUsingNonZeroWinding (false);

            g.setColour (warning ? juce::Colour (0x66ff2a00) : juce::Colour (0xff00b0b9).withAlpha (0.4f));
            g.fillPath (icon);
            iconSpaceUsed = iconWidth;
        }

        g.setColour (alert.findColour (juce::AlertWindow::textColourId));
        textLayout.draw (g, juce::Rectangle<int> (bounds.getX() + iconSpaceUsed, 30, bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20).toFloat());
    }
};

constexpr int signalPollMilliseconds = 100;
constexpr int keepStateEveryPolls = 30; // three seconds
constexpr int lookForDeviceEveryPolls = 20; // two seconds, while no device is open

class BrakvelStandaloneApp : public juce::JUCEApplication,
                             private juce::Timer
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
        savedAudioSetup = settings.getUserSettings()->getXmlValue ("audioSetup");
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(),
                                                                 juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                                                 settings.getUserSettings(),
                                                                 false);
        window->setVisible (true);

        auto& devices = window->getDeviceManager();
        const auto savedDevice = deviceNameIn (savedAudioSetup.get());

        if (devices.getCurrentAudioDevice() == nullptr)
            openFirstWorkingDevice();

        if (auto* device = devices.getCurrentAudioDevice())
        {
            if (savedDevice.isNotEmpty() && savedDevice != device->getName())
                showMessage (juce::MessageBoxIconType::InfoIcon,
                             getApplicationName() + ": another audio device",
                             "The saved device \"" + savedDevice + "\" is not available, so Brakvel plays through \""
                                 + device->getName() + "\" (" + device->getTypeName() + ").");
        }
        else
        {
            showMessage (juce::MessageBoxIconType::WarningIcon,
                         getApplicationName() + ": no audio device",
                         "No audio device could be opened, so Brakvel is silent.\n"
                         "Choose one under Options > Audio/MIDI Settings.");
        }

        // after the framework's own SIGINT handler, which would end the run with status 0 and nothing saved
        for (const int signalNumber : { SIGTERM, SIGHUP, SIGINT })
        {
            struct sigaction action = {};
            action.sa_handler = noteEndingSignal;
            sigemptyset (&action.sa_mask);
            sigaction (signalNumber, &action, nullptr);
        }

        startTimer (signalPollMilliseconds);
    }

    void shutdown() override
    {
        stopTimer();
        message.deleteAndZero();
        window = nullptr;
        keepDeviceChoice();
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
    // A message over the window, with an OK button, drawn by alertLook.
    void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
    {
        message.deleteAndZero();
        auto* alert = new juce::AlertWindow (title, text, icon, window.get());
        alert->setLookAndFeel (&alertLook);
        alert->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress (juce::KeyPress::escapeKey));
        message = alert;
        alert->enterModalState (true, nullptr, true);
    }

    void timerCallback() override
    {
        if (const int signalNumber = endingSignal)
        {
            endOnSignal (signalNumber);
            return;
        }

        ++polls;
        refreshOpenedSettingsDialog();

        if (polls % keepStateEveryPolls == 0)
            keepState();

        // (not while the user chooses in the settings dialog)
        if (polls % lookForDeviceEveryPolls == 0 && settingsDialog == nullptr && window != nullptr
            && window->getDeviceManager().getCurrentAudioDevice() == nullptr)
            openFirstWorkingDevice();
    }

    // The output device a recorded set-up names, else its input device.
    static juce::String deviceNameIn (const juce::XmlElement* setup)
    {
        if (setup == nullptr)
            return {};

        const auto output = setup->getStringAttribute ("audioOutputDeviceName");
        return output.isNotEmpty() ? output : setup->getStringAttribute ("audioInputDeviceName");
    }

    // Scans every device type afresh (a JACK server may have started since the
    // last scan, a USB device been plugged in) and opens the default device of
    // the first type that has one. True if a device is open afterwards.
    bool openFirstWorkingDevice()
    {
        auto& devices = window->getDeviceManager();

        for (auto* type : devices.getAvailableDeviceTypes())
        {
            type->scanForDevices();
            const auto outputs = type->getDeviceNames (false), inputs = type->getDeviceNames (true);

            if (outputs.isEmpty())
                continue;

            devices.setCurrentAudioDeviceType (type->getTypeName(), true);
            auto setup = devices.getAudioDeviceSetup();
            setup.outputDeviceName = outputs[juce::jmax (0, type->getDefaultDeviceIndex (false))];
            setup.inputDeviceName = inputs.isEmpty() ? juce::String() : inputs[juce::jmax (0, type->getDefaultDeviceIndex (true))];

            if (devices.setAudioDeviceSetup (setup, true).isEmpty() && devices.getCurrentAudioDevice() != nullptr)
                return true;
        }

        // no type has a device: the settings dialog still shows a type, whose list can be opened
        if (devices.getCurrentAudioDeviceType().isEmpty() && ! devices.getAvailableDeviceTypes().isEmpty())
            devices.setCurrentAudioDeviceType (devices.getAvailableDeviceTypes().getFirst()->getTypeName(), false);

        return false;
    }

    static bool containsDeviceSelector (juce::Component& component)
    {
        if (dynamic_cast<juce::AudioDeviceSelectorComponent*> (&component) != nullptr)
            return true;

        for (auto* child : component.getChildren())
            if (containsDeviceSelector (*child))
                return true;

        return false;
    }

    // The settings dialog lists what each device type found at its last scan:
    // when the dialog opens, every type scans afresh and the dialog is refreshed.
    void refreshOpenedSettingsDialog()
    {
        juce::Component* dialog = nullptr;
        auto& modal = *juce::ModalComponentManager::getInstance();

        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* candidate = dynamic_cast<juce::DialogWindow*> (modal.getModalComponent (i)); candidate != nullptr && containsDeviceSelector (*candidate))
                dialog = candidate;

        if (dialog != nullptr && dialog != settingsDialog.getComponent() && window != nullptr)
        {
            auto& devices = window->getDeviceManager();
            for (auto* type : devices.getAvailableDeviceTypes())
                type->scanForDevices();

            devices.sendChangeMessage();
        }

        settingsDialog = dialog;
    }

    // A run that ends without a device records its device type with no device
    // names, and the next start would open nothing: the set-up this run started
    // with is kept instead (or none, if it named no device either).
    void keepDeviceChoice()
    {
        auto* file = settings.getUserSettings();
        const auto recorded = file->getXmlValue ("audioSetup");

        if (recorded == nullptr || deviceNameIn (recorded.get()).isNotEmpty())
            return;

        if (deviceNameIn (savedAudioSetup.get()).isNotEmpty())
            file->setValue ("audioSetup", savedAudioSetup.get());
        else
            file->removeValue ("audioSetup");
    }

    // Writes the plug-in's state to the settings file if it changed.
    void keepState()
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        settings.saveIfNeeded();
    }

    // Saves everything, then ends the process by the signal itself (its
    // conventional exit status, 128 + the signal's number in a shell).
    void endOnSignal (int signalNumber)
    {
        stopTimer();

        if (window != nullptr)
            window->pluginHolder->savePluginState();

        message.deleteAndZero();
        window = nullptr; // closes the device and records its set-up
        keepDeviceChoice();
        settings.saveIfNeeded();

        std::signal (signalNumber, SIG_DFL);
        std::raise (signalNumber);
    }

    juce::ApplicationProperties settings;
    WholeIconLookAndFeel alertLook; // outlives the message, deleted before it in shutdown
    juce::Component::SafePointer<juce::AlertWindow> message;
    juce::Component::SafePointer<juce::Component> settingsDialog; // the one last refreshed
    std::unique_ptr<juce::XmlElement> savedAudioSetup; // as the settings held it at start
    int polls = 0;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new BrakvelStandaloneApp();
}

#endif
