/*
 * Turns the catalogue of spaces into files on disk, or into a Markdown page of measurements. For a
 * space the path is: synthesise, build the WAV, check it, write it, then draw, check and write its
 * picture; generateAll adds the background and a list of WAV sizes. spacesDocument runs the same
 * synthesis but measures the quantised response and writes no file. Failures travel as exceptions
 * up to runCommandLine, which turns them into one error line and an exit code.
 */
#include "Generator.h"

#include "Background.h"
#include "Measure.h"
#include "PngFile.h"
#include "SpacePicture.h"
#include "Synth.h"
#include "Verify.h"
#include "WavFile.h"

#include <juce_core/juce_core.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace brakvel
{
namespace
{
// Writes under a temporary name in the same directory and renames once the data is complete, so a
// failure while writing leaves no partial file under the final name. For ir_01.wav the temporary
// is .ir_01.wav.part.
void writeAtomically (const juce::File& dir, const std::string& name, const std::vector<std::uint8_t>& bytes)
{
    const auto target = dir.getChildFile (juce::String (name));
    const auto temp = dir.getChildFile ("." + juce::String (name) + ".part");
    // juce::FileOutputStream appends to an existing file, so a leftover from an interrupted run
    // has to go first.
    temp.deleteFile();
    {
        // The enclosing braces close the stream before the rename below, because Windows refuses
        // to rename a file that is still open for writing.
        juce::FileOutputStream out (temp);
        if (out.failedToOpen() || ! out.write (bytes.data(), bytes.size()))
        {
            temp.deleteFile();
            throw std::runtime_error ("cannot write " + temp.getFullPathName().toStdString() + ": "
                                      + out.getStatus().getErrorMessage().toStdString());
        }
        // The stream buffers its data, so a full disk may show up only at the flush; hence the
        // second status check.
        out.flush();
        if (out.getStatus().failed())
        {
            temp.deleteFile();
            throw std::runtime_error ("cannot write " + temp.getFullPathName().toStdString());
        }
    }
    if (! temp.moveFileTo (target))
    {
        temp.deleteFile();
        throw std::runtime_error ("cannot rename " + temp.getFullPathName().toStdString() + " to " + name);
    }
}

/** What the plug-in will actually play: the response after quantisation. */
std::vector<std::vector<double>> quantised (const Space& s, const Response& r)
{
    // The size of one quantisation step: with 16 bits it is 1 / 2^15 = 1 / 32768, so a quantised
    // value of 16384 becomes 0.5.
    const double scale = 1.0 / (double) (1u << (s.bits - 1));
    std::vector<std::vector<double>> out;
    for (const auto& ch : r.channels)
    {
        std::vector<double> q (ch.size());
        for (std::size_t i = 0; i < ch.size(); ++i)
            q[i] = quantise (ch[i], s.bits) * scale;
        out.push_back (std::move (q));
    }
    return out;
}

// Two decimals below ten seconds and one from there on: 1.234 gives 1.23 and 12.34 gives 12.3.
// NaN, which stands for a decay that could not be measured, becomes a dash.
std::string seconds (double t)
{
    if (std::isnan (t))
        return "–";
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), t < 10.0 ? "%.2f" : "%.1f", t);
    return buffer;
}

// The format must take exactly one double. NaN becomes a dash, which lets the table code pass
// unmeasurable values straight through.
std::string formatted (const char* format, double v)
{
    if (std::isnan (v))
        return "–";
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), format, v);
    return buffer;
}

std::string decibels (double db) { return formatted ("%+.1f", db); }
std::string ratio (double r) { return formatted ("%.2f", r); }
// The share is a fraction, not a percentage. Small ones get a second decimal: 0.0004 prints as
// 0.04 %, where one decimal would show 0.0 %.
std::string percent (double share) { return formatted (share < 0.001 ? "%.2f %%" : "%.1f %%", 100.0 * share); }
std::string volumeText (double v) { return formatted (v < 10.0 ? "%.1f" : "%.0f", v); }
} // namespace

// Produces one row of a C++ initialiser list, so the name goes between quotes unescaped and must
// hold no quote or backslash itself.
std::string spaceFileRow (const std::string& wavFile, int frames, std::size_t bytes)
{
    return "{ \"" + wavFile + "\", " + std::to_string (frames) + ", " + std::to_string (bytes) + " },\n";
}

// Does the same synthesis and WAV check as the loop in generateAll, but keeps the bytes in memory
// and skips the acoustic check and the picture.
Asset makeImpulseResponse (const Space& s)
{
    const Response r = synthesise (s);
    Asset a { s.wavFile, buildWav (s, r.channels, r.markers) };
    verifyWav (s, a.bytes);
    return a;
}

std::int64_t generateAll (const std::string& outDirName, std::ostream& log)
{
    const auto start = std::chrono::steady_clock::now();
    // A relative name is resolved against the working directory; getChildFile takes an absolute
    // path as it is.
    const juce::File dir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (outDirName));
    if (dir.existsAsFile())
        throw std::runtime_error ("output path is a file: " + dir.getFullPathName().toStdString());
    if (! dir.createDirectory())
        throw std::runtime_error ("cannot create directory " + dir.getFullPathName().toStdString());

    // Fonts, background layout and palettes come before the loop, so an exception from them is
    // raised before the first file is written.
    const Fonts fonts = loadFonts();
    checkBackgroundLayout (fonts);

    verifyPalettes (catalogue());

    std::int64_t total = 0;
    int files = 0;
    // Counts a file after its write has succeeded, so the totals cover completed files.
    const auto emit = [&] (const std::string& name, const std::vector<std::uint8_t>& bytes)
    {
        writeAtomically (dir, name, bytes);
        total += (std::int64_t) bytes.size();
        ++files;
    };

    std::string fileFacts = spaceFilesHeader;
    for (const auto& s : catalogue())
    {
        const Response r = synthesise (s);
        auto wav = buildWav (s, r.channels, r.markers);
        verifyWav (s, wav);
        // The acoustics are checked on the rounded samples rather than the synthesiser's doubles,
        // so rounding to the file's bit depth is part of what is tested.
        verifyAcoustics (s, quantised (s, r));
        emit (s.wavFile, wav);
        fileFacts += spaceFileRow (s.wavFile, s.frames, wav.size());

        juce::Rectangle<float> marks;
        // The drawing fills marks through the pointer, so verifyPicture has to come after it.
        const auto picture = renderSpacePicture (s, r, &marks);
        verifyPicture (s, marks);
        const auto png = encodePng (picture);
        verifyPng (png, s.pictureSide, s.pictureSide, s.pictureFile.c_str());
        emit (s.pictureFile, png);
    }

    const auto background = encodePng (renderBackground (fonts));
    verifyPng (background, 1600, 1200, "background.png");
    emit ("background.png", background);
    // The list goes last: an exception earlier in the run leaves a previous list untouched,
    // although WAV files written before the failure have already been replaced.
    emit (spaceFilesName, std::vector<std::uint8_t> (fileFacts.begin(), fileFacts.end()));

    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    log << "brakvel-assetgen: wrote " << files << " files (" << total << " bytes) to "
        << dir.getFullPathName().toStdString() << " in " << seconds (elapsed) << " s\n";
    return total;
}

// Synthesises the whole catalogue afresh and reads no generated file; the quantised copy takes the
// place of the WAV content.
std::string spacesDocument()
{
    std::ostringstream md;
    md << "# Spaces\n\n"
          "Brakvel ships thirty impulse responses (\"spaces\"). None of them is a recording: each is\n"
          "computed at build time by `brakvel-assetgen` (tools/assetgen) from a physical sketch of the\n"
          "place or object: image-source early reflections from its size and shape (1/r spreading, wall\n"
          "losses that darken every bounce), a diffuse tail of noise whose echo density grows with time and\n"
          "whose third-octave bands each decay at their own rate, flutter echoes between parallel surfaces,\n"
          "and for small objects their modal ringing (plate, shell, air-column and cavity modes at\n"
          "frequencies that follow from the object's size and material). Every room has air of its own\n"
          "temperature and humidity, absorbing as ISO 9613-1 gives (about 0.1 dB per metre at 8 kHz at\n"
          "20 °C and 50 %), on top of its surfaces' absorption (Sabine: the air adds 4 m V to the absorption\n"
          "area). A large room's surfaces absorb little, so there the air sets the high-band decay: its tail\n"
          "darkens as it dies while its early reflections stay bright. Every response then passes what a\n"
          "measurement chain passes: nothing below 20 Hz, and in the 96 kHz file nothing above 20 kHz.\n"
          "Stereo spaces use two spaced receivers with independent noise, so the channels are decorrelated.\n\n"
          "The reverberation times below are measured on the generated files themselves (after 16/24-bit\n"
          "quantisation): Schroeder backward integration of the squared response, a least-squares line\n"
          "through the -5 to -35 dB part of the curve, extrapolated to 60 dB (T30). Octave bands use\n"
          "sixth-order Butterworth edges (-18 dB an octave away, like a measuring instrument's filters).\n"
          "A dash marks a band whose decay never falls 35 dB inside the file. The curve starts at the\n"
          "direct sound, so a strong direct sound and early reflections pull the broadband figure below\n"
          "the band figures of a large room.\n\n"
          "Reading the numbers: rooms decay faster in the high bands (air and wall absorption); in the\n"
          "rooms above 5,000 m³ the 8 kHz T30 is under half the 500 Hz T30. Long for the cathedral and\n"
          "hangar, longest for the shipyard, a few tenths of a second for the closet, foam room, booth\n"
          "and cardboard fort. For the small objects the figure is the ring time\n"
          "of their modes: glass and metal (vase, mint tin, coffee can, lunch pail) ring for seconds,\n"
          "ceramic less, the plastic bucket least; the tin-can telephone is gone within 50 ms.\n\n"
          "Regenerate this page after changing the generator:\n\n"
          "```sh\n"
          "cmake --build build --target brakvel-assetgen\n"
          "build/tools/assetgen/brakvel-assetgen --measure > docs/spaces.md\n"
          "```\n\n"
          "(The executable's location depends on the build directory layout.)\n\n"
          "## Character and length\n\n"
          "| # | Space | Character | Length (s) | Format |\n"
          "|---:|---|---|---:|---|\n";
    for (const auto& s : catalogue())
    {
        // Dividing by 1000.0 keeps the fraction, so 44100 prints as 44.1 and 96000 as 96.
        md << "| " << s.index << " | " << s.name << " | " << s.character << " | " << seconds (s.durationSeconds())
           << " | " << (s.channels == 1 ? "mono" : "stereo") << ", " << s.sampleRate / 1000.0 << " kHz, " << s.bits
           << "-bit |\n";
    }

    // Both tables are filled in one loop, so a response is synthesised once for the two of them,
    // and they are joined to the page afterwards.
    std::ostringstream t30Table, balanceTable;
    t30Table << "\n## Measured reverberation time T30 (seconds)\n\n"
                "| # | Space | Broadband | 125 Hz | 250 Hz | 500 Hz | 1 kHz | 2 kHz | 4 kHz | 8 kHz |\n"
                "|---:|---|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    balanceTable << "\n## Where the energy sits\n\n"
                    "Balance is the energy at 4-8 kHz against 250-1,000 Hz in dB (white noise reads +7.3 dB), over\n"
                    "the first 80 ms from the direct sound (onset) and from there to the end (late tail). The share\n"
                    "columns give the part of the whole response's energy above 16 kHz and above 20 kHz.\n\n"
                    "| # | Space | Volume (m³) | Onset (dB) | Late tail (dB) | Late minus onset (dB) "
                    "| 8 kHz / 500 Hz T30 | Above 16 kHz | Above 20 kHz |\n"
                    "|---:|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const auto& s : catalogue())
    {
        const Response r = synthesise (s);
        const auto played = quantised (s, r);
        const auto m = measure (played, s.sampleRate);
        t30Table << "| " << s.index << " | " << s.name << " | " << seconds (m.broadband);
        // The heading above has seven fixed band columns, 125 Hz to 8 kHz, so the number and order
        // of the bands must stay in step with it.
        for (double b : m.bands)
            t30Table << " | " << seconds (b);
        t30Table << " |\n";

        const auto b = spectralBalance (played, s.sampleRate);
        // Here bands[6] is 8 kHz and bands[2] is 500 Hz: 0.8 s against 2.0 s gives 0.40. If either
        // is NaN the ratio is NaN too and prints as a dash, as does a missing late tail.
        balanceTable << "| " << s.index << " | " << s.name << " | " << (isRoom (s) ? volumeText (s.volume()) : "–")
                     << " | " << decibels (b.onsetDb) << " | " << decibels (b.lateDb) << " | "
                     << decibels (b.lateDb - b.onsetDb) << " | " << ratio (m.bands[6] / m.bands[2]) << " | "
                     << percent (b.above16kShare) << " | " << percent (b.above20kShare) << " |\n";
    }
    md << t30Table.str() << balanceTable.str();
    return md.str();
}

// Exit codes are 0 for success or help, 1 for a failure during the work and 2 for wrong usage.
int runCommandLine (const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Exception messages may contain line breaks; turning them into spaces keeps the promise of
    // one line per error.
    const auto oneLine = [] (std::string s)
    {
        for (auto& c : s)
            if (c == '\n' || c == '\r')
                c = ' ';
        return s;
    };
    try
    {
        if (args.size() == 1 && args[0] == "--measure")
        {
            out << spacesDocument();
            // A stream that went bad while taking the page throws nothing by default, so its state
            // decides the exit code.
            return out.good() ? 0 : 1;
        }
        if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))
        {
            out << "usage: brakvel-assetgen OUTDIR | --measure\n";
            return 0;
        }
        // A leading dash is refused so that a mistyped option does not become a directory name; a
        // directory that really starts with one can be given as ./-name.
        if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        {
            err << "brakvel-assetgen: error: usage: brakvel-assetgen OUTDIR | --measure\n";
            return 2;
        }
        generateAll (args[0], out);
        return 0;
    }
    catch (const std::exception& e)
    {
        err << "brakvel-assetgen: error: " << oneLine (e.what()) << "\n";
        return 1;
    }
}
} // namespace brakvel
