#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vemo::cli {

// The verb of verbs nearest to word (a slip of at most two letters, or the
// start of a verb); empty when none is near.
std::string NearestVerb(std::string_view word, const std::vector<std::string>& verbs);

} // namespace vemo::cli
