/*
 * Declares the factories a shared list names, then calls each in list order, so both expansions of
 * VEMO_VERB must fit the same entries.
 */
#include "cli/Registry.h"

#include "cli/Command.h"

namespace vemo::cli {

#define VEMO_VERB(factory) std::unique_ptr<Command> factory();
#include "cli/Verbs.def"
#undef VEMO_VERB

std::vector<std::unique_ptr<Command>> MakeCommands() {
    std::vector<std::unique_ptr<Command>> commands;
#define VEMO_VERB(factory) commands.push_back(factory());
#include "cli/Verbs.def"
#undef VEMO_VERB
    return commands;
}

} // namespace vemo::cli
