#pragma once

#include <memory>
#include <vector>

namespace vemo::cli {

class Command;

// Every verb, in the order --help lists them: one of each factory that
// src/cli/Verbs.def names.
std::vector<std::unique_ptr<Command>> MakeCommands();

} // namespace vemo::cli
