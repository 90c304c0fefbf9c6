#include "cli/Suggestion.h"

#include <algorithm>
#include <cstddef>

namespace vemo::cli {

namespace {

// The edit distance of a and b (insertions, deletions, substitutions).
std::size_t Distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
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

} // namespace vemo::cli
