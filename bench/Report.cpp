// brakvel-bench-report RESULTS_DIR BUNDLE_BYTES PNG
// RESULTS_DIR holds results.json, memory-1/8/16.json and the alternating rounds
// round-N-ours.json and round-N-zita.json (scripts/bench.sh). Prints the figures
// as markdown and draws RTF and p99.9 against the block size, ours beside
// zita-convolver's (medians of the rounds), into PNG.
#include "spaces/SpaceFacts.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace
{
// One benchmark entry from the JSON: the numeric arguments cut out of its name, plus the whole
// entry, from which counters and the label are read by name.
struct Run
{
    // Holds every "key:value" part of the name, so Google Benchmark's own "iterations:1" lands
    // here beside space and block.
    std::map<std::string, int> args;
    // The complete JSON object. Google Benchmark writes user counters as plain properties of the
    // entry, so "rtf" or "build_ms" is looked up directly on it.
    juce::var fields;
    // A counter the entry lacks reads as 0.0, the same as a measured zero. Callers that divide by
    // a counter or judge a goal on it have to allow for that.
    double get (const char* counter) const { return (double) fields.getProperty (counter, 0.0); }
};

// "Chain/space:2/block:64/iterations:1" -> family "Chain", args space=2, block=64
std::multimap<std::string, Run> readRuns (const juce::File& file)
{
    // A multimap because a family such as "Chain" has one entry per combination of arguments, all
    // under the same key.
    std::multimap<std::string, Run> runs;
    const auto json = juce::JSON::parse (file);

    // A file that is absent or isn't valid JSON parses to a void value, which yields no array
    // here, so the result is an empty map and not an error.
    if (auto* list = json.getProperty ("benchmarks", {}).getArray())
    {
        for (const auto& entry : *list)
        {
            // Splits at "/" alone, with no quote characters. Part 0 is the family, and the
            // arguments start at part 1.
            const auto parts = juce::StringArray::fromTokens (entry.getProperty ("name", "").toString(), "/", "");
            Run run { {}, entry };
            // Parts without a colon are skipped. For "block:64" the text before the first colon
            // becomes the key and the text after it the integer 64.
            for (int i = 1; i < parts.size(); ++i)
                if (parts[i].contains (":"))
                    run.args[parts[i].upToFirstOccurrenceOf (":", false, false).toStdString()] =
                        parts[i].fromFirstOccurrenceOf (":", false, false).getIntValue();
            runs.emplace (parts[0].toStdString(), run);
        }
    }

    return runs;
}

// Returns the first entry of the family that has all the given arguments with these values, or
// null. Arguments left out of the request aren't compared: { block 64 } matches whatever the
// space, and an empty map matches the family's first entry. The pointer goes into the caller's
// map, so that map has to outlive it.
const Run* find (const std::multimap<std::string, Run>& runs, const std::string& family,
                 const std::map<std::string, int>& args)
{
    auto [begin, end] = runs.equal_range (family);
    for (auto it = begin; it != end; ++it)
    {
        bool matches = true;
        // The count() test comes first because at() throws for a key the run doesn't have. A run
        // lacking a requested argument is simply no match.
        for (const auto& [key, value] : args)
            matches = matches && it->second.args.count (key) > 0 && it->second.args.at (key) == value;
        if (matches)
            return &it->second;
    }
    return nullptr;
}

juce::String fixed (double value, int decimals)
{
    // Zero decimals goes through an integer because juce::String takes 0 to mean "as many places
    // as needed", not "none". So 12.6 gives "13" here, and with one decimal "12.6".
    return decimals == 0 ? juce::String (juce::roundToInt (value)) : juce::String (value, decimals);
}

// The columns and x positions of the whole report. The header rule in printTables counts seven
// columns, and xOf in drawPanel maps 32 to 2048 onto the plot's width, so a change to this list
// has to be carried through to both.
const int blocks[] = { 32, 64, 128, 256, 512, 1024, 2048 };

using Runs = std::multimap<std::string, Run>;

// One figure over the rounds: its median and its spread.
struct Spread
{
    double median = 0.0, lowest = 0.0, highest = 0.0;
    // Stays false when no round had the figure, which tells "not measured" from a measured zero.
    // Check it before using the other fields.
    bool valid = false;
};

// Takes the values by copy, since it sorts them and the caller's are in round order.
Spread spreadOf (std::vector<double> values)
{
    // Without this return, front() and back() below would read from an empty vector.
    if (values.empty())
        return {};
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    // An even count averages the two middle values: 1, 2, 3, 10 has middle = 2, so the median is
    // 0.5 * (2 + 3) = 2.5. An odd count takes the middle one.
    const double median = values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
    return { median, values.front(), values.back(), true };
}

juce::String show (const Spread& spread, int decimals)
{
    // A missing figure still fills its table cell, so the columns after it keep their places.
    if (! spread.valid)
        return "n/a";
    return fixed (spread.median, decimals) + " (" + fixed (spread.lowest, decimals) + "–" + fixed (spread.highest, decimals) + ")";
}

// The alternating rounds: ours (paced and offline) and zita-convolver's, round by round.
struct Rounds
{
    // Parallel lists: the same index in both is the same round. ratios() pairs by that index, so
    // both have to be appended together.
    std::vector<Runs> ours, zita;

    // a counter of one family at one block size, round by round
    std::vector<double> values (const std::vector<Runs>& side, const char* family, int block, const char* counter) const
    {
        // Rounds without a matching run are left out, so the result can be shorter than the number
        // of rounds and its index no longer names the round. That is fine for a median, but not
        // for pairing the two sides.
        std::vector<double> result;
        for (const auto& runs : side)
            if (const auto* run = find (runs, family, { { "block", block } }))
                result.push_back (run->get (counter));
        return result;
    }

    // ours / zita's, taken pair by pair (each round's runs ran back to back)
    std::vector<double> ratios (const char* family, const char* zitaFamily, int block, const char* counter = "rtf") const
    {
        // Dividing within a round keeps slow changes in the machine's speed out of the figure, and
        // the median of the ratios is not the ratio of the medians. Ours 300 and 200 against 200
        // and 100 gives 1.5 and 2.0, median 1.75, while the medians alone would give 250 / 150 =
        // 1.67.
        std::vector<double> result;
        for (size_t round = 0; round < std::min (ours.size(), zita.size()); ++round)
        {
            const auto* a = find (ours[round], family, { { "block", block } });
            const auto* b = find (zita[round], zitaFamily, { { "block", block } });
            // A round counts only if both sides have the run. The test above zero also drops a run
            // of zita's without this counter, which would otherwise be a division by zero.
            if (a != nullptr && b != nullptr && b->get (counter) > 0.0)
                result.push_back (a->get (counter) / b->get (counter));
        }
        return result;
    }
};

// Writes one table row per block size, each cell a median with its spread. The space and sample
// rate in the heading are fixed text, and the lookups go by block size alone, so the heading holds
// only if the round files were recorded with that space and rate.
void printRounds (const Rounds& rounds)
{
    std::cout << "### Longest space (Abandoned Shipyard, 421,596 frames), whole chain, 48 kHz, beside zita-convolver\n\n"
              << "Medians of " << rounds.ours.size() << " alternating rounds (ours, zita-convolver, ours, …), with the lowest and "
                                                        "highest in brackets. Paced: blocks at a host's pace, the speed from the time of the "
                                                        "process calls; all threads: seconds of audio per second of the process's CPU time, "
                                                        "every thread's (our tail worker, zita-convolver's own threads). Offline: blocks back "
                                                        "to back, as a bounce, wall-clock; zita-convolver in its synchronous mode (each call "
                                                        "waits for its threads, so no partition is late). Engine alone: our convolution "
                                                        "without the colouring stages, paced. zita-convolver convolves only, with no latency "
                                                        "except at 32 samples, where its smallest partition (64) gives it 32 samples of latency.\n\n"
              << "| Block | paced RTF | paced p99.9 / budget | zita paced RTF | paced / zita | all threads, ours / zita | offline RTF "
                 "| offline cores busy | zita offline RTF | offline / zita | engine alone RTF | engine alone / zita |\n"
              << "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";

    // The cells follow the order of the header's twelve columns. The engine alone is set against
    // the paced "Zita" runs, not "ZitaOffline", because it is paced itself.
    for (int block : blocks)
        std::cout << "| " << block << " | " << show (spreadOf (rounds.values (rounds.ours, "Paced", block, "rtf")), 0)
                  << " | " << show (spreadOf (rounds.values (rounds.ours, "Paced", block, "p999_pct_budget")), 1) << " %"
                  << " | " << show (spreadOf (rounds.values (rounds.zita, "Zita", block, "rtf")), 0)
                  << " | " << show (spreadOf (rounds.ratios ("Paced", "Zita", block)), 2)
                  << " | " << show (spreadOf (rounds.ratios ("Paced", "Zita", block, "cpu_rtf")), 2)
                  << " | " << show (spreadOf (rounds.values (rounds.ours, "Offline", block, "rtf")), 0)
                  << " | " << show (spreadOf (rounds.values (rounds.ours, "Offline", block, "cores_busy")), 2)
                  << " | " << show (spreadOf (rounds.values (rounds.zita, "ZitaOffline", block, "rtf")), 0)
                  << " | " << show (spreadOf (rounds.ratios ("Offline", "ZitaOffline", block)), 2)
                  << " | " << show (spreadOf (rounds.values (rounds.ours, "EngineAlone", block, "rtf")), 0)
                  << " | " << show (spreadOf (rounds.ratios ("EngineAlone", "Zita", block)), 2) << " |\n";
}

// Judges the figures against fixed limits. A goal whose figures are absent gets no row at all, so
// a short table means missing results, not goals met.
void printGoals (const Rounds& rounds, const Runs& runs, const std::map<int, Runs>& memory)
{
    std::cout << "\n### Goals (medians of the rounds)\n\n| Goal | Measured | Met |\n|---|---|---|\n";
    // std::string: the texts are UTF-8 (≥, ×), which juce::String would take for Latin-1
    const auto row = [] (const std::string& goal, const std::string& measured, bool met)
    { std::cout << "| " << goal << " | " << measured << " | " << (met ? "yes" : "**no**") << " |\n"; };

    for (const auto& [family, zitaFamily] : { std::pair { "Paced", "Zita" }, { "Offline", "ZitaOffline" } })
    {
        // Starts above any plausible ratio, so the first valid one replaces it. worstBlock staying
        // 0 then means that no block size had a ratio.
        double worst = 1.0e9;
        int worstBlock = 0;
        for (int block : blocks)
        {
            const auto ratio = spreadOf (rounds.ratios (family, zitaFamily, block));
            // The goal is for every block size, so the smallest median decides. With medians of
            // 1.9, 1.4 and 2.2, the row shows 1.40 and the goal is not met.
            if (ratio.valid && ratio.median < worst)
            {
                worst = ratio.median;
                worstBlock = block;
            }
        }
        if (worstBlock > 0)
            row (std::string (family) + " speed ≥ 1.5 × zita-convolver's at every block size",
                 "lowest " + fixed (worst, 2).toStdString() + " × at " + std::to_string (worstBlock), worst >= 1.5);
    }

    // Reads the block size of 64 alone; the other sizes appear in the rounds table without being
    // judged.
    const auto p999 = spreadOf (rounds.values (rounds.ours, "Paced", 64, "p999_pct_budget"));
    if (p999.valid)
        row ("Paced p99.9 at 64 samples ≤ 10 % of the budget", fixed (p999.median, 1).toStdString() + " %", p999.median <= 10.0);

    // Growth in resident memory for this many instances, or 0.0 if its file or its entry is
    // missing. The test for > 0.0 below relies on that, both to leave the row out and to avoid
    // dividing by zero.
    const auto memoryOf = [&memory] (int count)
    {
        const auto it = memory.find (count);
        const auto* run = it == memory.end() ? nullptr : find (it->second, "Memory", { { "instances", count } });
        return run != nullptr ? run->get ("resident_mb") : 0.0;
    };
    // For example, 40 MB for one instance and 90 MB for eight gives 2.25, which is within the
    // limit.
    if (memoryOf (1) > 0.0 && memoryOf (8) > 0.0)
        row ("8 instances ≤ 2.5 × one instance's memory", fixed (memoryOf (8) / memoryOf (1), 2).toStdString() + " ×", memoryOf (8) <= 2.5 * memoryOf (1));

    // Only the run after twelve seconds of audio is judged. The run after a single block is shown
    // in the last table of printTables.
    if (const auto* idle = find (runs, "Idle", { { "seconds_of_audio", 12 } }))
        row ("16 idle instances ≤ 1 % of a core, after 12 s of audio", fixed (idle->get ("idle_cpu_pct"), 2).toStdString() + " %",
             idle->get ("idle_cpu_pct") <= 1.0);
}

// These tables come from the single results file and the memory files, not from the rounds, so
// their figures are single runs without a spread.
void printTables (const Runs& runs, const std::map<int, Runs>& memory, double bundleBytes)
{
    std::cout << "\n### Whole chain, every block size: RTF (p99.9 as a share of the budget)\n\n| Space |";
    for (int block : blocks)
        std::cout << " " << block << " |";
    std::cout << "\n|---|";
    // One right-aligned column for each entry of blocks; markdown needs this rule to have as many
    // cells as the header.
    for (int i = 0; i < 7; ++i)
        std::cout << "---:|";
    std::cout << "\n";

    for (const auto& [space, name] : { std::pair { 27, "Tin Can Telephone (27)" }, { 10, "Brick Alleyway (10)" }, { 2, "Abandoned Shipyard (2)" } })
    {
        std::cout << "| " << name << " |";
        // A missing run leaves an empty cell, so later block sizes stay under their own headings.
        for (int block : blocks)
            if (const auto* run = find (runs, "Chain", { { "space", space }, { "block", block } }))
                std::cout << " " << fixed (run->get ("rtf"), 0) << " (" << fixed (run->get ("p999_pct_budget"), 0) << " %) |";
            else
                std::cout << " |";
        std::cout << "\n";
    }

    std::cout << "\n### The chain's own cost as a share of the convolution's (mean per block)\n\n"
              << "| Space | Block | engine alone (ms) | whole chain (ms) | chain beyond the engine |\n|---|---:|---:|---:|---:|\n";
    for (int space : { 27, 10, 2 })
        for (int block : { 64, 512 })
        {
            const auto* engine = find (runs, "Engine", { { "space", space }, { "block", block } });
            const auto* chain = find (runs, "Chain", { { "space", space }, { "block", block } });
            // The share needs both runs, so a pair with only one of them is skipped.
            if (engine == nullptr || chain == nullptr)
                continue;
            // The engine is the base of the percentage: 0.20 ms alone and 0.25 ms for the whole
            // chain gives 100 * 0.05 / 0.20 = 25 %.
            const double e = engine->get ("mean_ms"), c = chain->get ("mean_ms");
            std::cout << "| " << space << " | " << block << " | " << fixed (e, 4) << " | " << fixed (c, 4) << " | "
                      << fixed (100.0 * (c - e) / e, 0) << " % |\n";
        }

    std::cout << "\n### Longest space, engine alone: the framework's engines (its own FFT) and our first-partition sweep (audio-thread cost only)\n\n"
              << "| Engine | Block | RTF | p99.9 (ms) | p99.9 / budget |\n|---|---:|---:|---:|---:|\n";
    for (int block : { 64, 512 })
    {
        // A head of 0 stands for the uniform engine; the other values are printed as the head size
        // of the non-uniform one. Combinations that weren't run get no row.
        for (int head : { 0, 4096, 8192 })
            if (const auto* run = find (runs, "Framework", { { "block", block }, { "head", head } }))
                std::cout << "| framework " << (head == 0 ? juce::String ("uniform") : "NonUniform{" + juce::String (head) + "}")
                          << " | " << block << " | " << fixed (run->get ("rtf"), 1) << " | " << fixed (run->get ("p999_ms"), 3)
                          << " | " << fixed (run->get ("p999_pct_budget"), 1) << " % |\n";
        for (int first : { 128, 256, 512, 1024, 2048, 4096, 8192 })
            if (const auto* run = find (runs, "FirstPartition", { { "block", block }, { "first", first } }))
                std::cout << "| ours, first partition " << first << " | " << block << " | " << fixed (run->get ("rtf"), 1)
                          << " | " << fixed (run->get ("p999_ms"), 3) << " | " << fixed (run->get ("p999_pct_budget"), 1) << " % |\n";
    }

    std::cout << "\n### Engine builds, 512-sample blocks (median of five; decoding the response counted apart)\n\n"
              << "The build leaves the far part of the response's spectra to the tail worker. A second engine of the same "
                 "space, rate and block size shares the first one's spectra and skips the decoding too.\n\n"
              << "| Space | build 44.1 kHz (ms) | build 48 kHz (ms) | decode and cut (ms) | shared, 48 kHz (ms) |\n|---|---:|---:|---:|---:|\n";
    // The maximum over both sample rates, but only of the spaces that get a row. It stays 0.0 if
    // there are none.
    double longestBuild = 0.0;
    for (int space = 0; space < brakvel::numSpaces; ++space)
    {
        // A row needs the build at both rates. The name comes from the label that runBuild sets,
        // and the decoding and shared-build times are taken from the 48 kHz run alone.
        const auto* a = find (runs, "Build", { { "space", space }, { "rate", 44100 } });
        const auto* b = find (runs, "Build", { { "space", space }, { "rate", 48000 } });
        if (a == nullptr || b == nullptr)
            continue;
        longestBuild = juce::jmax (longestBuild, a->get ("build_ms"), b->get ("build_ms"));
        std::cout << "| " << space << " " << a->fields.getProperty ("label", "").toString() << " | " << fixed (a->get ("build_ms"), 1)
                  << " | " << fixed (b->get ("build_ms"), 1) << " | " << fixed (b->get ("decode_ms"), 1)
                  << " | " << fixed (b->get ("shared_build_ms"), 2) << " |\n";
    }
    std::cout << "\nSlowest build: " << fixed (longestBuild, 1) << " ms.\n";

    std::cout << "\n### Other figures\n\n| Figure | Value |\n|---|---:|\n";
    // This benchmark has no arguments, so the empty map picks its first entry.
    if (const auto* editor = find (runs, "OpenEditor", {}))
        std::cout << "| Open the editor (construct and paint once), median | " << fixed (editor->get ("open_ms"), 1) << " ms |\n";
    // Filled when the loop reaches one instance. std::map iterates in ascending order, so that
    // comes before 8 and 16, whose rows need it for their ratio. Without a single-instance result
    // the ratio is left out: 120 MB against 40 MB would add "(3.00 × one)", 120 MB alone adds
    // nothing.
    double oneInstance = 0.0;
    for (const auto& [count, results] : memory)
        if (const auto* run = find (results, "Memory", { { "instances", count } }))
        {
            const double megabytes = run->get ("resident_mb");
            if (count == 1)
                oneInstance = megabytes;
            std::cout << "| Memory of " << count << (count == 1 ? " instance" : " instances")
                      << " with the longest space (RSS growth, 48 kHz / 512, after 12 s of noise paced like a host) | "
                      << fixed (megabytes, 1) << " MB"
                      << (count > 1 && oneInstance > 0.0 ? " (" + fixed (megabytes / oneInstance, 2) + " × one)" : juce::String())
                      << " |\n";
        }
    for (int seconds : { 0, 12 })
        if (const auto* idle = find (runs, "Idle", { { "seconds_of_audio", seconds } }))
            std::cout << "| CPU of sixteen idle instances (longest space, prepared, "
                      << (seconds == 0 ? juce::String ("one block processed") : "after " + juce::String (seconds) + " s of noise")
                      << ", then no processing), whole process | " << fixed (idle->get ("idle_cpu_pct"), 2) << " % of one core |\n";
    // Silence and the noise before it share one row because the comparison is the point: a mean
    // for silence above the mean for noise shows that the decaying tail costs extra time.
    if (const auto* silence = find (runs, "SilenceAfterSound", {}))
        std::cout << "| 20 s of silence after noise, longest space, 128-sample blocks: mean / p99.9 / max per block | "
                  << fixed (silence->get ("mean_ms"), 3) << " / " << fixed (silence->get ("p999_ms"), 3) << " / " << fixed (silence->get ("max_ms"), 3)
                  << " ms (noise before it: mean " << fixed (silence->get ("sound_mean_ms"), 3) << " ms) |\n";
    // The size is in units of 1024 * 1024 bytes: 10,485,760 bytes prints as 10.0 MB.
    std::cout << "| VST3 bundle size | " << fixed (bundleBytes / (1024.0 * 1024.0), 1) << " MB |\n";
}

// log2 block size across, a log or linear value up
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, bool logarithmic, double top,
                const std::vector<std::pair<juce::String, std::vector<juce::Point<double>>>>& series,
                const std::vector<juce::Colour>& colours, double guide, const juce::String& guideLabel)
{
    g.setColour (juce::Colours::black);
    g.setFont (16.0f);
    // removeFromTop also shrinks area, so the plot below is laid out under the title. area is a
    // copy, and the caller's rectangle isn't touched.
    g.drawText (title, area.removeFromTop (28.0f), juce::Justification::centred);
    // The left margin holds the value labels, 55 wide. The bottom one holds the block sizes and
    // the axis title under them.
    auto plot = area.withTrimmedLeft (60.0f).withTrimmedBottom (40.0f).withTrimmedRight (10.0f);
    g.setColour (juce::Colours::grey);
    g.drawRect (plot);

    // A log scale can't start at 0, so it starts at 1, whose logarithm is 0.
    const double bottom = logarithmic ? 1.0 : 0.0;
    // Every doubling is one sixth of the width: 32 is 2^5 and sits at 0, 256 gives (8 - 5) / 6 =
    // 0.5, and 2048 gives 1.
    auto xOf = [&] (double block)
    { return plot.getX() + (float) ((std::log2 (block) - 5.0) / 6.0) * plot.getWidth(); };
    auto yOf = [&] (double value)
    {
        // With top = 10000, a value of 100 gives 2 / 4 = 0.5, half way up. jmax lifts values under
        // 1 to the bottom edge, so a zero never reaches log10.
        const double t = logarithmic ? (std::log10 (juce::jmax (value, bottom)) - std::log10 (bottom)) / (std::log10 (top) - std::log10 (bottom))
                                     : value / top;
        // Values beyond the scale are pinned to the frame's edge. y grows downwards, hence the
        // subtraction from the bottom.
        return plot.getBottom() - (float) juce::jlimit (0.0, 1.0, t) * plot.getHeight();
    };

    g.setFont (12.0f);
    for (int block : blocks)
    {
        g.setColour (juce::Colours::lightgrey);
        g.drawVerticalLine ((int) xOf (block), plot.getY(), plot.getBottom());
        g.setColour (juce::Colours::black);
        g.drawText (juce::String (block), juce::Rectangle<float> (xOf (block) - 30.0f, plot.getBottom() + 4.0f, 60.0f, 16.0f), juce::Justification::centred);
    }
    g.drawText ("block size (samples)", juce::Rectangle<float> (plot.getX(), plot.getBottom() + 20.0f, plot.getWidth(), 18.0f), juce::Justification::centred);

    // Powers of ten on a log scale, quarters of top on a linear one. drawChart passes a linear top
    // that is a multiple of 20, so the steps are whole numbers, the sums are exact, and the last
    // tick falls on top itself.
    std::vector<double> ticks;
    if (logarithmic)
        for (double v = 1.0; v <= top; v *= 10.0)
            ticks.push_back (v);
    else
        for (double v = 0.0; v <= top; v += top / 4.0)
            ticks.push_back (v);
    for (auto v : ticks)
    {
        g.setColour (juce::Colours::lightgrey);
        g.drawHorizontalLine ((int) yOf (v), plot.getX(), plot.getRight());
        g.setColour (juce::Colours::black);
        g.drawText (juce::String (v, 0), juce::Rectangle<float> (area.getX(), yOf (v) - 8.0f, 55.0f, 16.0f), juce::Justification::centredRight);
    }

    // A guide of 0 or less draws no line. On the log scale a guide of 1 lies on the bottom edge of
    // the frame.
    if (guide > 0.0)
    {
        g.setColour (juce::Colours::darkred);
        const float y = yOf (guide);
        const float dashes[] = { 6.0f, 4.0f };
        g.drawDashedLine ({ plot.getX(), y, plot.getRight(), y }, dashes, 2, 1.5f);
        g.drawText (guideLabel, juce::Rectangle<float> (plot.getX() + 6.0f, y - 18.0f, 200.0f, 16.0f), juce::Justification::centredLeft);
    }

    // The index also picks the colour and the row of the legend, so colours needs at least as many
    // entries as series.
    for (size_t s = 0; s < series.size(); ++s)
    {
        juce::Path line;
        for (const auto& point : series[s].second)
        {
            const juce::Point<float> at { xOf (point.x), yOf (point.y) };
            // The first point is recognised by its address, which works only because the loop
            // variable is a reference into the vector. A copy would never match, and the path
            // would not get its explicit start.
            if (&point == &series[s].second.front())
                line.startNewSubPath (at);
            else
                line.lineTo (at);
            g.setColour (colours[s]);
            g.fillEllipse (at.x - 4.0f, at.y - 4.0f, 8.0f, 8.0f);
        }
        g.setColour (colours[s]);
        g.strokePath (line, juce::PathStrokeType (2.5f));
        g.drawText (series[s].first, juce::Rectangle<float> (plot.getX() + 10.0f, plot.getY() + 8.0f + 18.0f * (float) s, 300.0f, 16.0f), juce::Justification::centredLeft);
    }
}

// Draws the medians of the rounds' paced runs, speed on the left and p99.9 on the right.
void drawChart (const Rounds& rounds, const juce::File& png)
{
    std::vector<juce::Point<double>> oursRtf, zitaRtf, oursP999, zitaP999;
    const auto add = [] (std::vector<juce::Point<double>>& series, int block, const Spread& spread)
    {
        // A block size without results is left out, and the line joins its neighbours directly.
        // Adding it as zero would draw a false drop.
        if (spread.valid)
            series.push_back ({ (double) block, spread.median });
    };

    for (int block : blocks)
    {
        add (oursRtf, block, spreadOf (rounds.values (rounds.ours, "Paced", block, "rtf")));
        add (oursP999, block, spreadOf (rounds.values (rounds.ours, "Paced", block, "p999_pct_budget")));
        add (zitaRtf, block, spreadOf (rounds.values (rounds.zita, "Zita", block, "rtf")));
        add (zitaP999, block, spreadOf (rounds.values (rounds.zita, "Zita", block, "p999_pct_budget")));
    }

    juce::Image image (juce::Image::RGB, 1200, 480, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    // Same order as the series passed to drawPanel: ours first, then zita-convolver's.
    const std::vector<juce::Colour> colours { juce::Colour (0xff1f6fb2), juce::Colour (0xffe08a1e) };

    // The largest p99.9 of both sides sets the scale of the right panel, so that a block over its
    // budget still fits.
    double highest = 10.0;
    for (const auto& p : oursP999)
        highest = juce::jmax (highest, p.y);
    for (const auto& p : zitaP999)
        highest = juce::jmax (highest, p.y);

    // The speed scale is fixed at 1 to 10000, so charts from different runs can be compared by
    // eye. A faster result would be drawn on the top edge.
    drawPanel (g, { 10.0f, 10.0f, 580.0f, 460.0f }, "Real-time factor, longest space, 48 kHz (higher is better)", true, 10000.0,
               { { "Brakvel, whole chain", oursRtf }, { "zita-convolver, convolution only", zitaRtf } }, colours, 1.0, "real time");
    // The top is at least 100 % and is rounded up to a multiple of 20: 133 gives ceil (6.65) * 20
    // = 140.
    drawPanel (g, { 610.0f, 10.0f, 580.0f, 460.0f }, "p99.9 block time, % of the block's budget (lower is better)", false,
               std::ceil (juce::jmax (100.0, highest) / 20.0) * 20.0,
               { { "Brakvel, whole chain", oursP999 }, { "zita-convolver, convolution only", zitaP999 } }, colours, 50.0, "half the budget");

    // juce::FileOutputStream appends to an existing file, so without this the new image would land
    // behind the old one's bytes.
    png.deleteFile();
    juce::FileOutputStream stream (png);
    juce::PNGImageFormat().writeImageToStream (image, stream);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: brakvel-bench-report RESULTS_DIR BUNDLE_BYTES PNG\n";
        return 2;
    }

    // Has to live until the end of main, as it keeps JUCE set up for the text and image drawing in
    // drawChart.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File directory { juce::String (argv[1]) };
    const auto runs = readRuns (directory.getChildFile ("results.json"));

    std::map<int, Runs> memory;
    // Each count has its own file because the benchmark is meant to run in a fresh process per
    // count. A count without a file gets no map entry, and the tables pass over it.
    for (int count : { 1, 8, 16 })
        if (directory.getChildFile ("memory-" + juce::String (count) + ".json").existsAsFile())
            memory[count] = readRuns (directory.getChildFile ("memory-" + juce::String (count) + ".json"));

    Rounds rounds;
    // Rounds are numbered from 1 without gaps: the first missing file of ours ends the loop, even
    // if later rounds exist.
    for (int round = 1; directory.getChildFile ("round-" + juce::String (round) + "-ours.json").existsAsFile(); ++round)
    {
        rounds.ours.push_back (readRuns (directory.getChildFile ("round-" + juce::String (round) + "-ours.json")));
        // Appended even when zita's file is missing. readRuns then gives an empty map, which keeps
        // the indices of both lists on the same round.
        rounds.zita.push_back (readRuns (directory.getChildFile ("round-" + juce::String (round) + "-zita.json")));
    }

    printRounds (rounds);
    std::cout << "\n";
    // Text that isn't a number reads as 0 here, and the bundle size is then printed as 0.0 MB.
    printTables (runs, memory, juce::String (argv[2]).getDoubleValue());
    printGoals (rounds, runs, memory);
    drawChart (rounds, juce::File (juce::String (argv[3])));
    return 0;
}
