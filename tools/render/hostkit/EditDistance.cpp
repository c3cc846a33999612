/*
 * Ranks candidate names by how few single-character edits separate them from a given word, keeping
 * two rows of the distance table instead of the whole.
 */
#include "EditDistance.h"

#include <algorithm>
#include <vector>

namespace brakvel::host
{
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto left = a.toLowerCase();
    const auto right = b.toLowerCase();
    const int n = left.length(), m = right.length();

    // Before row i, previous[j] holds the cost of turning left's first i - 1 characters into
    // right's first j.
    std::vector<int> previous ((size_t) m + 1), current ((size_t) m + 1);

    for (int j = 0; j <= m; ++j)
        previous[(size_t) j] = j;

    for (int i = 1; i <= n; ++i)
    {
        current[0] = i;

        for (int j = 1; j <= m; ++j)
        {
            const int substitution = previous[(size_t) j - 1] + (left[i - 1] == right[j - 1] ? 0 : 1);
            // Deletion, insertion, substitution: the last cell for "hal" and "halo" weighs 3, 1
            // and 2, and keeps 1.
            current[(size_t) j] = std::min ({ previous[(size_t) j] + 1, current[(size_t) j - 1] + 1, substitution });
        }

        // The finished row is now in previous, which also holds the answer when left is empty.
        std::swap (previous, current);
    }

    return previous[(size_t) m];
}

juce::StringArray closestMatches (const juce::String& word, const juce::StringArray& candidates, int count)
{
    std::vector<std::pair<int, int>> ranked; // distance, index

    for (int i = 0; i < candidates.size(); ++i)
    {
        // a fragment of a long name ("vase") should still find it
        const int distance = candidates[i].containsIgnoreCase (word) ? 0 : editDistance (word, candidates[i]);
        ranked.emplace_back (distance, i);
    }

    // nearest first; among equals, in the candidates' order
    std::sort (ranked.begin(), ranked.end());

    juce::StringArray result;

    // No distance is too great to be listed; only count limits the result.
    for (size_t i = 0; i < ranked.size() && result.size() < count; ++i)
        result.add (candidates[ranked[i].second]);

    return result;
}
} // namespace brakvel::host
