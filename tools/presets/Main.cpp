// brakvel-presets lv2 BUNDLE --uri URI
//     writes BUNDLE/presets.ttl and announces its presets in BUNDLE/manifest.ttl
// brakvel-presets vst3 FOLDER --codes MANUFACTURER PLUGIN
//     writes FOLDER/<preset name>.vstpreset for every factory preset
//
// Each file is replaced only once its new content is written in full.

#include "PresetFiles.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace
{
// Returns the exit status, so callers can report and leave in one statement.
int fail (const std::string& message)
{
    std::cerr << "brakvel-presets: " << message << "\n";
    return 1;
}

bool isFolder (const std::string& path)
{
    struct stat info
    {
    };
    return stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

// Binary mode keeps the bytes as they are; text is left alone when the file can't be opened.
bool readFile (const std::string& path, std::string& text)
{
    std::ifstream input (path, std::ios::binary);

    if (! input)
        return false;

    std::ostringstream content;
    content << input.rdbuf();
    text = content.str();
    return true;
}

bool replaceFile (const std::string& path, const std::string& content, std::string& error)
{
    // The temporary file sits beside its target, so the rename stays within one file system and
    // readers never see a half-written file.
    const auto temporary = path + ".writing";
    {
        std::ofstream output (temporary, std::ios::binary | std::ios::trunc);
        output << content;
        // Closing flushes the buffered bytes, so a full disk shows up in the check below, before
        // the old file is replaced.
        output.close();

        if (! output)
        {
            std::remove (temporary.c_str());
            error = "cannot write " + temporary;
            return false;
        }
    }

    if (std::rename (temporary.c_str(), path.c_str()) != 0)
    {
        std::remove (temporary.c_str());
        error = "cannot replace " + path;
        return false;
    }

    return true;
}

// The manifest is read and must contain the URI in angle brackets before anything is written, so a
// wrong URI leaves the bundle unchanged. If the presets can't be written, the manifest is not
// touched.
int writeLv2 (const std::string& bundle, const std::string& uri)
{
    const auto manifestPath = bundle + "/manifest.ttl";
    std::string manifest, error;

    if (! readFile (manifestPath, manifest))
        return fail ("cannot read " + manifestPath);

    if (manifest.find ("<" + uri + ">") == std::string::npos)
        return fail (manifestPath + " does not describe " + uri);

    // the presets first: the manifest names them
    if (! replaceFile (bundle + "/presets.ttl", brakvel::presets::lv2PresetsTurtle (uri, uri + ":StateString"), error)
        || ! replaceFile (manifestPath, brakvel::presets::manifestWithPresets (manifest, uri), error))
        return fail (error);

    return 0;
}

int writeVst3 (const std::string& folder, const std::string& manufacturerCode, const std::string& pluginCode)
{
    if (manufacturerCode.size() != 4 || pluginCode.size() != 4)
        return fail ("--codes takes two four-character codes");

    // One class ID is computed from the two codes and shared by all the presets.
    const auto classId = brakvel::presets::componentClassId (manufacturerCode, pluginCode);

    for (const auto& preset : brakvel::factoryPresets)
    {
        const auto bytes = brakvel::presets::vstPresetFile (classId, preset);
        std::string error;

        // Building the string from iterators keeps zero bytes in the binary content. The first
        // failure ends the loop, and the files already written stay.
        if (! replaceFile (folder + "/" + preset.name + ".vstpreset", std::string (bytes.begin(), bytes.end()), error))
            return fail (error);
    }

    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string usage = "usage: brakvel-presets lv2 BUNDLE --uri URI | brakvel-presets vst3 FOLDER --codes MANUFACTURER PLUGIN";

    if (argc < 3)
        return fail (usage);

    const std::string kind = argv[1], folder = argv[2];

    if (! isFolder (folder))
        return fail ("no such folder: " + folder);

    // The argument counts are exact and include the program name, so extra arguments lead to the
    // usage message.
    if (kind == "lv2" && argc == 5 && std::string (argv[3]) == "--uri")
        return writeLv2 (folder, argv[4]);

    if (kind == "vst3" && argc == 6 && std::string (argv[3]) == "--codes")
        return writeVst3 (folder, argv[4], argv[5]);

    return fail (usage);
}
