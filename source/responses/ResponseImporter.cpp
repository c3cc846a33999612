/*
 * Takes a file through decoding, drawing and handing over to the space loader, and keeps the
 * message and picture that go with it. importFile leaves the file in a single slot, and run, on
 * the worker thread, takes it out and passes it to importFileNow and install. The mutex guards the
 * slot, the stop flag, the message and the picture, and is not held during the slow work. The
 * response itself lives in the loader. The change count rises after the data it announces is in
 * place.
 */
#include "ResponseImporter.h"

#include "ResponsePicture.h"
#include "ResponseState.h"

namespace brakvel
{
ResponseImporter::ResponseImporter (SpaceLoader& l) : loader (l) {}

ResponseImporter::~ResponseImporter()
{
    {
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep.
        const std::lock_guard<std::mutex> lock (mutex);
        stopping = true;
    }

    wake.notify_all();

    // The thread exists only if importFile was called. Joining lets a running import finish, while
    // a file still waiting is dropped because run tests stopping first.
    if (thread.joinable())
        thread.join();
}

void ResponseImporter::importFile (const juce::File& file)
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // There is one slot, so a newer request replaces one still waiting: with A being read,
        // asking for B and then C imports A and C.
        wanted = file;
        importing = true;
    }

    // the thread starts with the first import and waits for the next ones
    if (! thread.joinable())
        thread = std::thread ([this]
                              { run(); });

    wake.notify_all();
}

void ResponseImporter::run()
{
    for (;;)
    {
        juce::File file;
        {
            std::unique_lock<std::mutex> lock (mutex);
            wake.wait (lock, [this]
                       { return stopping || wanted != juce::File(); });

            if (stopping)
                return;

            // Emptying the slot lets the next wait sleep, and leaving this scope frees the mutex
            // so importFile and the getters are not held up by the import.
            file = std::exchange (wanted, juce::File());
        }

        importFileNow (file);

        const std::lock_guard<std::mutex> lock (mutex);
        // Stays true when another file arrived during the import, so isImporting does not drop to
        // false between the two.
        importing = wanted != juce::File();
    }
}

ImportResult ResponseImporter::importFileNow (const juce::File& file)
{
    // Reverse stays as the user set it for the response before
    const auto current = loader.getImportedResponse();
    auto result = importResponseFile (file, current != nullptr && current->reversed);
    install (result);
    return result;
}

void ResponseImporter::install (const ImportResult& result)
{
    if (result.response == nullptr)
    {
        // A refusal changes only the message; the response and picture from before remain.
        setMessage (result.error);
        return;
    }

    setPicture (result.response);
    loader.setImportedResponse (result.response);
    // off the message thread the pick is recorded, and the poller starts the build
    loader.importedPicked();
    // Comes last because it raises the change count, so whoever sees the new number finds the new
    // picture and response. An empty remark also clears an older error.
    setMessage (result.remark);
}

void ResponseImporter::pickImported()
{
    if (loader.getImportedResponse() != nullptr)
        loader.importedPicked();
}

void ResponseImporter::setReversed (bool reversed)
{
    const auto current = loader.getImportedResponse();

    // The mirroring below is a plain flip, so it must run only when the direction really changes.
    if (current == nullptr || current->reversed == reversed)
        return;

    loader.setImportedResponse (current->withReversed (reversed));

    {
        // the picture of the response backwards is the picture mirrored
        const std::lock_guard<std::mutex> lock (mutex);

        if (picture.isValid())
        {
            // Images share their pixels between copies, so the flip goes into a new image and
            // those already handed out by getPicture stay as they were.
            juce::Image mirrored (picture.getFormat(), picture.getWidth(), picture.getHeight(), false, juce::SoftwareImageType());
            juce::Graphics g (mirrored);
            // Scaling by -1 puts the picture left of zero, and the shift by its width brings it
            // back: in a width of 320, x = 10 lands at 310.
            g.drawImageTransformed (picture, juce::AffineTransform::scale (-1.0f, 1.0f).translated ((float) picture.getWidth(), 0.0f));
            picture = mirrored;
        }
    }
    ++changeCount;

    // When another space is playing, the new direction is only stored and waits for the next pick.
    if (loader.isImportedRequested())
        loader.importedPicked();
}

juce::Image ResponseImporter::getPicture() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return picture;
}

void ResponseImporter::setPicture (const std::shared_ptr<const ImportedResponse>& response)
{
    // Drawn before the lock is taken, so getPicture does not wait for the transforms.
    auto drawn = response != nullptr ? drawResponsePicture (*response) : juce::Image();
    const std::lock_guard<std::mutex> lock (mutex);
    picture = drawn;
}

juce::String ResponseImporter::getMessage() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return message;
}

void ResponseImporter::setMessage (const juce::String& text)
{
    {
        // The mutex is not recursive, so callers must not hold it here.
        const std::lock_guard<std::mutex> lock (mutex);
        message = text;
    }
    ++changeCount;
}

std::unique_ptr<juce::XmlElement> ResponseImporter::stateElement() const
{
    const auto response = loader.getImportedResponse();
    return response != nullptr ? responses::toElement (*response, loader.isImportedRequested()) : nullptr;
}

bool ResponseImporter::restore (const juce::XmlElement* element)
{
    if (element == nullptr)
    {
        setPicture (nullptr);
        loader.setImportedResponse (nullptr);
        setMessage ({});
        return false;
    }

    const auto restored = responses::fromElement (*element);
    // After a failed read the response is null, which clears the picture and the loader's response
    // too, so nothing from the former state remains.
    setPicture (restored.response);
    loader.setImportedResponse (restored.response);
    setMessage (restored.error);
    // Nothing is started here; the caller acts on the answer. The stored playing flag counts only
    // if the audio could be read.
    return restored.response != nullptr && restored.playing;
}
} // namespace brakvel
