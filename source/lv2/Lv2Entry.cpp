// The LV2 plug-in's entry point: the framework's LV2 client, plus the values it
// does not report by itself. The client sends a parameter's value to the host
// (patch:Set on the notify port) only when the value changes after the instance
// exists, and ignores the host's patch:Get: a host then shows its own guess for
// every control. Here every value is sent after instantiation and after each
// state restore, and a patch:Get is answered, for one parameter or for all.
//
// The framework's descriptor and its call of createPluginFilter() are renamed
// where the client is compiled (cmake/Formats.cmake), so this file can wrap both.

#include <juce_audio_processors/juce_audio_processors.h>

// the LV2 headers' own inline functions declare with parentheses GCC warns about
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
#include <lv2/core/lv2.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// the framework's descriptor under the name the build gives it, and the name
// under which its client asks for a processor
extern "C" const LV2_Descriptor* brakvel_framework_lv2_descriptor (uint32_t index);
juce::AudioProcessor* JUCE_CALLTYPE brakvelLv2CreatePluginFilter();

namespace
{
// The processor the framework's last instantiation on this thread created.
thread_local juce::AudioProcessor* createdProcessor = nullptr;

// What one instance needs to report its values.
struct Reporter
{
    juce::AudioProcessor* processor = nullptr;
    std::vector<LV2_URID> parameterUrids; // by parameter index
    LV2_URID atomSequence = 0, atomObject = 0, atomBlank = 0, atomUrid = 0;
    LV2_URID patchGet = 0, patchSet = 0, patchProperty = 0, patchValue = 0;
    LV2_URID_Map map {};
    uint32_t controlPort = 0, notifyPort = 0;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    std::atomic<uint64_t> pending { 0 }; // a bit per parameter still to report

    uint64_t all() const noexcept { return parameterUrids.size() >= 64 ? ~uint64_t {} : (uint64_t { 1 } << parameterUrids.size()) - 1; }

    // The parameters the host asks for in this run's patch:Get messages.
    uint64_t requested() const noexcept
    {
        uint64_t bits = 0;

        if (control == nullptr || control->atom.type != atomSequence)
            return bits;

        for (auto* event = lv2_atom_sequence_begin (&control->body); ! lv2_atom_sequence_is_end (&control->body, control->atom.size, event); event = lv2_atom_sequence_next (event))
        {
            if (event->body.type != atomObject && event->body.type != atomBlank)
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != patchGet)
                continue;

            const LV2_Atom* property = nullptr;
            lv2_atom_object_get (object, patchProperty, &property, 0);

            if (property == nullptr)
                return all();

            bits |= bitOf (property);
        }

        return bits;
    }

    // The bit of the parameter a property names, or none.
    uint64_t bitOf (const LV2_Atom* property) const noexcept
    {
        if (property == nullptr || property->type != atomUrid)
            return 0;

        const auto urid = reinterpret_cast<const LV2_Atom_URID*> (property)->body;
        for (size_t i = 0; i < parameterUrids.size(); ++i)
            if (parameterUrids[i] == urid)
                return uint64_t { 1 } << i;

        return 0;
    }

    // The parameter a patch:Set of the client's reports, as a bit, or none.
    uint64_t reportedBy (const LV2_Atom_Event* event) const noexcept
    {
        if (event->body.type != atomObject && event->body.type != atomBlank)
            return 0;

        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != patchSet)
            return 0;

        const LV2_Atom* property = nullptr;
        lv2_atom_object_get (object, patchProperty, &property, 0);
        return bitOf (property);
    }

    // Appends a patch:Set for each pending parameter to the sequence the client
    // wrote, as far as the host's buffer holds them (the rest go with the next run).
    void report (uint32_t capacity) noexcept
    {
        auto bits = pending.exchange (0);
        if (bits == 0 || notify == nullptr || notify->atom.type != atomSequence)
        {
            pending.fetch_or (bits);
            return;
        }

        // after the client's events, at the time of its last one; what the client
        // reported itself needs no second report
        int64_t time = 0;
        for (auto* event = lv2_atom_sequence_begin (&notify->body); ! lv2_atom_sequence_is_end (&notify->body, notify->atom.size, event); event = lv2_atom_sequence_next (event))
        {
            time = event->time.frames;
            bits &= ~reportedBy (event);
        }

        // the client writes each patch:Set in these many bytes; ours are alike
        constexpr uint32_t bytesPerSet = 72;
        const uint32_t total = (uint32_t) sizeof (LV2_Atom) + capacity;
        const uint32_t used = (uint32_t) sizeof (LV2_Atom) + notify->atom.size;

        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &map);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notify), total);
        forge.offset = used;
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_push (&forge, &sequence, (LV2_Atom_Forge_Ref) notify);

        const auto& parameters = processor->getParameters();

        for (size_t i = 0; i < parameterUrids.size() && (int) i < parameters.size(); ++i)
        {
            const auto bit = uint64_t { 1 } << i;
            if ((bits & bit) == 0)
                continue;

            if (forge.offset + bytesPerSet > forge.size)
                break;

            const auto* parameter = parameters[(int) i];
            const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
            const float value = ranged != nullptr ? ranged->convertFrom0to1 (ranged->getValue()) : parameter->getValue();

            lv2_atom_forge_frame_time (&forge, time);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, patchSet);
            lv2_atom_forge_key (&forge, patchProperty);
            lv2_atom_forge_urid (&forge, parameterUrids[i]);
            lv2_atom_forge_key (&forge, patchValue);
            lv2_atom_forge_float (&forge, value);
            lv2_atom_forge_pop (&forge, &object);
            bits &= ~bit;
        }

        lv2_atom_forge_pop (&forge, &sequence);
        pending.fetch_or (bits); // those that did not fit
    }
};

// The instances, found by the framework's handle (which the host also hands to
// the editor, so it cannot be replaced by one of ours). Looked up on the audio
// thread without a lock; changed under `slotsMutex` at instantiation and clean-up.
struct Slot
{
    std::atomic<LV2_Handle> handle { nullptr };
    std::atomic<Reporter*> reporter { nullptr };
};

constexpr size_t maximumInstances = 256; // beyond these, an instance only reports changes
std::array<Slot, maximumInstances> slots;
std::mutex slotsMutex;

Reporter* find (LV2_Handle handle) noexcept
{
    for (auto& slot : slots)
        if (slot.handle.load (std::memory_order_acquire) == handle)
            return slot.reporter.load (std::memory_order_acquire);

    return nullptr;
}

const LV2_Descriptor& framework() { return *brakvel_framework_lv2_descriptor (0); }

LV2_Handle instantiate (const LV2_Descriptor*, double rate, const char* bundle, const LV2_Feature* const* features)
{
    createdProcessor = nullptr;
    auto* handle = framework().instantiate (&framework(), rate, bundle, features);

    const LV2_URID_Map* map = nullptr;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, LV2_URID__map) == 0)
            map = static_cast<const LV2_URID_Map*> ((*feature)->data);

    if (handle == nullptr || createdProcessor == nullptr || map == nullptr)
        return handle;

    auto reporter = std::make_unique<Reporter>();
    reporter->processor = createdProcessor;
    reporter->map = *map;
    auto mapUri = [map] (const char* uri)
    { return map->map (map->handle, uri); };
    reporter->atomSequence = mapUri (LV2_ATOM__Sequence);
    reporter->atomObject = mapUri (LV2_ATOM__Object);
    reporter->atomBlank = mapUri (LV2_ATOM__Blank);
    reporter->atomUrid = mapUri (LV2_ATOM__URID);
    reporter->patchGet = mapUri (LV2_PATCH__Get);
    reporter->patchSet = mapUri (LV2_PATCH__Set);
    reporter->patchProperty = mapUri (LV2_PATCH__property);
    reporter->patchValue = mapUri (LV2_PATCH__value);

    // the client names a parameter <plug-in URI>:<escaped ID>
    for (auto* parameter : createdProcessor->getParameters())
    {
        const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
        const auto id = withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
        const auto uri = juce::String (JucePlugin_LV2URI) + ":" + juce::URL::addEscapeChars (id, true);
        reporter->parameterUrids.push_back (mapUri (uri.toRawUTF8()));
    }

    // the client's ports: the audio inputs and outputs, then its control and notify sequences
    const auto audioPorts = (uint32_t) (createdProcessor->getTotalNumInputChannels() + createdProcessor->getTotalNumOutputChannels());
    reporter->controlPort = audioPorts;
    reporter->notifyPort = audioPorts + 1;
    reporter->pending = reporter->parameterUrids.size() <= 64 ? reporter->all() : 0;

    if (reporter->parameterUrids.size() > 64)
        return handle;

    const std::scoped_lock lock (slotsMutex);

    for (auto& slot : slots)
    {
        if (slot.handle.load() == nullptr)
        {
            slot.reporter.store (reporter.release(), std::memory_order_release);
            slot.handle.store (handle, std::memory_order_release);
            break;
        }
    }

    return handle;
}

void cleanup (LV2_Handle handle)
{
    {
        const std::scoped_lock lock (slotsMutex);

        for (auto& slot : slots)
        {
            if (slot.handle.load() == handle)
            {
                slot.handle.store (nullptr);
                delete slot.reporter.exchange (nullptr);
            }
        }
    }

    framework().cleanup (handle);
}

void connectPort (LV2_Handle handle, uint32_t port, void* data)
{
    if (auto* reporter = find (handle))
    {
        if (port == reporter->controlPort)
            reporter->control = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == reporter->notifyPort)
            reporter->notify = static_cast<LV2_Atom_Sequence*> (data);
    }

    framework().connect_port (handle, port, data);
}

void run (LV2_Handle handle, uint32_t numSamples)
{
    auto* reporter = find (handle);
    // the host gives the notify port's capacity in its size; the client overwrites it
    const uint32_t capacity = reporter != nullptr && reporter->notify != nullptr ? reporter->notify->atom.size : 0;

    if (reporter != nullptr)
        reporter->pending.fetch_or (reporter->requested());

    framework().run (handle, numSamples);

    if (reporter != nullptr)
        reporter->report (capacity);
}

LV2_State_Status restore (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    const auto* frameworkState = static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    const auto status = frameworkState->restore (handle, retrieve, state, flags, features);

    if (auto* reporter = find (handle))
        reporter->pending = reporter->all();

    return status;
}

LV2_State_Status save (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags, const LV2_Feature* const* features)
{
    const auto* frameworkState = static_cast<const LV2_State_Interface*> (framework().extension_data (LV2_STATE__interface));
    return frameworkState->save (handle, store, state, flags, features);
}

const void* extensionData (const char* uri)
{
    static const LV2_State_Interface stateInterface { save, restore };

    if (std::strcmp (uri, LV2_STATE__interface) == 0 && framework().extension_data (uri) != nullptr)
        return &stateInterface;

    return framework().extension_data (uri);
}
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE brakvelLv2CreatePluginFilter()
{
    createdProcessor = createPluginFilter();
    return createdProcessor;
}

// LV2_SYMBOL_EXPORT gives it C linkage and default visibility
LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    if (index != 0 || brakvel_framework_lv2_descriptor (0) == nullptr)
        return nullptr;

    static const LV2_Descriptor descriptor { JucePlugin_LV2URI, instantiate, connectPort,
                                             [] (LV2_Handle handle)
                                             { framework().activate (handle); },
                                             run,
                                             [] (LV2_Handle handle)
                                             { framework().deactivate (handle); },
                                             cleanup,
                                             extensionData };
    return &descriptor;
}
