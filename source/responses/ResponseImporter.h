#pragma once

#include "ImportedResponse.h"
#include "spaces/SpaceLoader.h"

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brakvel
{
// The imported response of one plug-in instance: imports a file the user
// picked or dropped on a thread of its own (decoding, checking and encoding
// never run on the message thread), hands the response to the space loader,
// which builds and crossfades it in like a pick; keeps the line the editor
// shows about the last import or restore; and writes and reads the state's
// element for it.
class ResponseImporter
{
public:
    explicit ResponseImporter (SpaceLoader& loader);
    // Waits for an import in progress.
    ~ResponseImporter();

    // Message thread: imports the file on the importer's thread; once read it
    // plays, or the message says why not (the engine in use keeps playing).
    // A file asked for while another is read is imported after it.
    void importFile (const juce::File& file);

    // Any thread but the audio thread: the same, here and now; nothing changes
    // when it is refused. For the render tool and tests.
    ImportResult importFileNow (const juce::File& file);

    // Whether an import is waiting or running.
    bool isImporting() const noexcept { return importing.load(); }

    // Message thread: the imported response picked in the editor (plays it again).
    void pickImported();
    // Message thread: plays the imported response backwards or forwards.
    void setReversed (bool reversed);

    std::shared_ptr<const ImportedResponse> getResponse() const { return loader.getImportedResponse(); }
    bool isPlaying() const noexcept { return loader.isImportedRequested(); }

    // The picture of the imported response, drawn when it was imported or
    // restored (null when there is none).
    juce::Image getPicture() const;

    // The one line about the last import or restore (empty when it went well
    // with nothing to say), and a number that changes with every import or restore.
    juce::String getMessage() const;
    int getChangeCount() const noexcept { return changeCount.load(); }

    // The state's element for the imported response; nullptr when there is none.
    std::unique_ptr<juce::XmlElement> stateElement() const;
    // Takes a restored state's element (nullptr: the state has none, and the
    // imported response is forgotten). Returns whether the imported response
    // is the one to play. A damaged element is forgotten too, and the message says so.
    bool restore (const juce::XmlElement* element);

private:
    void install (const ImportResult& result);
    void setPicture (const std::shared_ptr<const ImportedResponse>& response);
    void setMessage (const juce::String& message);
    void run();

    SpaceLoader& loader;

    mutable std::mutex mutex;
    juce::String message;
    juce::Image picture;
    juce::File wanted;
    bool stopping = false;
    std::condition_variable wake;
    std::atomic<bool> importing { false };
    std::atomic<int> changeCount { 0 };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (ResponseImporter)
};
} // namespace brakvel
