#include "cli/Suggestion.h"

#include <algorithm>
#include <cstddef>

namespace vemo::cli {

namespace {

// The edit distance of a and b (insertions, deletions, substitutions, and
// with swaps two neighbouring letters swapped as one edit).
std::size_t Distance(std::string_view a, std::string_view b, bool swaps = false) {
    // The rows of a's first i - 2, i - 1 and i letters against b's prefixes.
    std::vector<std::size_t> before(b.size() + 1), above(b.size() + 1), row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        before.swap(above);
        above.swap(row);
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            row[j] = std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (swaps && i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
    }
    return row[b.size()];
}

} // namespace

std::string NearestVerb(std::string_view word, const std::vector<std::string>& verbs) {
    // The start of one verb only.
    std::string started;
    int starts = 0;
    for (const std::string& verb : verbs)
        if (!word.empty() && verb.rfind(word, 0) == 0) {
            started = verb;
            ++starts;
        }
    if (starts == 1)
        return started;
    std::string nearest;
    std::size_t best = std::string_view::npos;
    for (const std::string& verb : verbs) {
        const std::size_t distance = Distance(word, verb);
        if (distance < best) {
            best = distance;
            nearest = verb;
        }
    }
    // Near enough to be a slip: at most 2 edits, and fewer than the word's
    // own length (else any short word would be "near").
    if (best > 2 || best >= word.size())
        return {};
    return nearest;
}

std::string NearestOption(std::string_view option, const std::vector<std::string>& options) {
    // Long options are compared with long ones, short with short, by their
    // names without the dashes.
    const bool isLong = option.rfind("--", 0) == 0;
    const std::string_view name = option.substr(isLong ? 2 : 1);
    const std::string dashes = isLong ? "--" : "-";
    std::vector<std::string> names;
    for (const std::string& known : options)
        if ((known.rfind("--", 0) == 0) == isLong)
            names.push_back(known.substr(dashes.size()));
    // A single letter is never a slip of another: any letter is one edit
    // from every other.
    if (name.size() < 2)
        return {};
    std::string started;
    int starts = 0;
    for (const std::string& known : names)
        if (known.rfind(name, 0) == 0) {
            started = known;
            ++starts;
        }
    if (starts == 1)
        return dashes + started;
    // Two letters swapped count as one slip ("--nwo" for "--now"); fewer
    // slips than half the name's letters: "--fast" is none of "--wait".
    std::string nearest;
    std::size_t best = std::string_view::npos;
    for (const std::string& known : names)
        if (const std::size_t distance = Distance(name, known, true); distance < best) {
            best = distance;
            nearest = known;
        }
    if (best > 2 || 2 * best >= name.size())
        return {};
    return dashes + nearest;
}

} // namespace vemo::cli
