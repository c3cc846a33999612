// The bundle's factory read the way a VST3 host reads it: dlopen the module,
// call GetPluginFactory, query the newer factory interfaces.

#include "HostFixture.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>

#include <cstring>
#include <iostream>

#include <dlfcn.h>

namespace
{
using GetFactory = Steinberg::IPluginFactory* (*) ();

// The module stays loaded for the whole run, as hosts keep it.
struct Module
{
    // RTLD_NOW resolves the module's undefined symbols during dlopen, so a missing library
    // function shows up here as a null handle and not later, at the first call. RTLD_LOCAL keeps
    // the module's symbols out of the lookup for others.
    Module() : handle (dlopen (brakvel::test::bundleBinary().getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        using ModuleEntry = bool (*) (void*);

        // The entry function runs before the factory is asked for and receives the dlopen handle.
        // A module without this export skips the call and still gets its factory read.
        if (auto entry = (ModuleEntry) dlsym (handle, "ModuleEntry"))
            entry (handle);

        if (auto getFactory = (GetFactory) dlsym (handle, "GetPluginFactory"))
            factory = getFactory();
    }

    // Both pointers stay null until their step succeeds, so the tests check them before use. A
    // null factory beside a valid handle means that GetPluginFactory was not exported or returned
    // null.
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};

// The function-local static loads the module on the first call, and later calls in the same
// process get the same handle and factory.
Module& module()
{
    static Module loaded;
    return loaded;
}

// Gives an empty pointer for a null object as well as for an interface the object does not offer.
// A successful queryInterface has already added a reference; `owned` adopts it without adding
// another, so the IPtr's release balances it.
template <typename Interface>
Steinberg::IPtr<Interface> query (Steinberg::FUnknown* object)
{
    Interface* result = nullptr;

    if (object != nullptr && object->queryInterface (Interface::iid, (void**) &result) == Steinberg::kResultOk)
        return Steinberg::owned (result);

    return nullptr;
}

juce::String fromUtf16 (const Steinberg::char16* text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}

// Without IPluginFactory3 the list comes back empty, which the caller's size check turns into a
// failure. A class that cannot be read is reported but still pushed, zeroed, so that indices keep
// matching the factory's.
std::vector<Steinberg::PClassInfoW> allClassesW()
{
    std::vector<Steinberg::PClassInfoW> classes;

    if (auto factory3 = query<Steinberg::IPluginFactory3> (module().factory))
    {
        for (Steinberg::int32 i = 0; i < factory3->countClasses(); ++i)
        {
            Steinberg::PClassInfoW info {};
            EXPECT_EQ (factory3->getClassInfoUnicode (i, &info), Steinberg::kResultOk);
            classes.push_back (info);
        }
    }

    return classes;
}

// Bytes 0 to 3 and 8 to 15 recur in the controller's ID; bytes 4 to 7 tell the two apart.
const unsigned char audioComponentId[16] = { 0xAB, 0xCD, 0xEF, 0x01, 0x91, 0x82, 0xFA, 0xEB, 'Q', 'e', 'l', 'm', 'Z', 'u', 'p', 't' };
} // namespace

TEST (Factory, ModuleExportsAFactory)
{
    ASSERT_NE (module().handle, nullptr) << dlerror();
    ASSERT_NE (module().factory, nullptr);
    EXPECT_NE (query<Steinberg::IPluginFactory2> (module().factory), nullptr);
    EXPECT_NE (query<Steinberg::IPluginFactory3> (module().factory), nullptr);
}

TEST (Factory, VendorInformation)
{
    ASSERT_NE (module().factory, nullptr);
    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (module().factory->getFactoryInfo (&info), Steinberg::kResultOk);

    EXPECT_STREQ (info.vendor, "Quellmark");
    // Equality, not a bit test: one more flag beside kUnicode fails too.
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);
}

// JUCE 7.0.5's client registers the component and its controller; no
// compatibility class (that arrived with later JUCE versions).
TEST (Factory, ListsTheAudioComponentAndItsController)
{
    ASSERT_NE (module().factory, nullptr);
    const auto classes = allClassesW();
    // An assertion, because the next lines index both entries.
    ASSERT_EQ (classes.size(), 2u);

    EXPECT_STREQ (classes[0].category, "Audio Module Class");
    EXPECT_STREQ (classes[1].category, "Component Controller Class");

    for (const auto& info : classes)
    {
        SCOPED_TRACE (info.category);
        EXPECT_EQ (fromUtf16 (info.name), "Brakvel");
        EXPECT_EQ (fromUtf16 (info.vendor), "Quellmark");
        EXPECT_EQ (fromUtf16 (info.version), BRAKVEL_TEST_VERSION);
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        // the SDK JUCE 7.0.5 carries
        EXPECT_TRUE (fromUtf16 (info.sdkVersion).startsWith ("VST 3.7")) << fromUtf16 (info.sdkVersion);
    }
}

// Hosts store the class ID in their projects: it must never move.
TEST (Factory, AudioComponentClassIdIsStable)
{
    ASSERT_NE (module().factory, nullptr);
    Steinberg::PClassInfo info {};
    ASSERT_EQ (module().factory->getClassInfo (0, &info), Steinberg::kResultOk);
    ASSERT_STREQ (info.category, "Audio Module Class");

    // `cid` holds plain char, which is signed on x86-64: 0xAB would read as -85 and never equal
    // 171, hence the cast.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ ((unsigned char) info.cid[i], audioComponentId[i]) << "byte " << i;

    // the controller shares the codes, under its own second word
    Steinberg::PClassInfo controller {};
    ASSERT_EQ (module().factory->getClassInfo (1, &controller), Steinberg::kResultOk);
    EXPECT_EQ (std::memcmp (controller.cid, audioComponentId, 4), 0);
    EXPECT_EQ (std::memcmp (controller.cid + 8, audioComponentId + 8, 8), 0);
    // With the first four and the last eight bytes equal, this inequality can only come from bytes
    // 4 to 7.
    EXPECT_NE (std::memcmp (controller.cid, audioComponentId, 16), 0);
}

TEST (Factory, AnswersInOldAndNewInterfacesAlike)
{
    ASSERT_NE (module().factory, nullptr);
    auto factory2 = query<Steinberg::IPluginFactory2> (module().factory);
    ASSERT_NE (factory2, nullptr);

    Steinberg::PClassInfo2 info {};
    ASSERT_EQ (factory2->getClassInfo2 (0, &info), Steinberg::kResultOk);
    EXPECT_STREQ (info.name, "Brakvel");
    EXPECT_STREQ (info.vendor, "Quellmark");
    EXPECT_STREQ (info.version, BRAKVEL_TEST_VERSION);
    EXPECT_STREQ (info.subCategories, "Fx");
    EXPECT_EQ (std::memcmp (info.cid, audioComponentId, 16), 0);

    // what a host records about the SDK the plug-in was built with
    ::testing::Test::RecordProperty ("sdkVersion", info.sdkVersion);
    std::cout << "[ factory ] " << module().factory->countClasses() << " classes, SDK " << info.sdkVersion << std::endl;
}

// The same identity through JUCE's hosting, as a DAW's plug-in list shows it.
TEST (Factory, JuceHostingDescribesBrakvel)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, brakvel::host::defaultBundle().getFullPathName());
    // The factory lists two classes, yet hosting reports one type: the controller is no plug-in of
    // its own.
    ASSERT_EQ (types.size(), 1);

    const auto& description = *types[0];
    EXPECT_EQ (description.name, "Brakvel");
    EXPECT_EQ (description.manufacturerName, "Quellmark");
    EXPECT_EQ (description.version, BRAKVEL_TEST_VERSION);
    EXPECT_EQ (description.category, "Fx");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}
