#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

// The verb of verbs nearest to word (a slip of at most two letters, or the
// start of a verb); empty when none is near.
std::string NearestVerb(std::string_view word, const std::vector<std::string>& verbs);

// The option of options ("--json", "-q") nearest to option ("--jsn"), of
// the same kind (long or short): the start of one of them, or a slip of at
// most two edits that are fewer than half its letters; empty when none is
// near.
std::string NearestOption(std::string_view option, const std::vector<std::string>& options);

} // namespace vemo::cli
