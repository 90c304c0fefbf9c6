#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class FormatterBase;
} // namespace CLI

namespace vemo::cli {

// How --help shows the verbs and their options: "VERB" and "Verbs:" where the
// parser says "SUBCOMMAND", an argument by its name alone ("SETTINGS",
// "FILE..."), an option with the word its value stands for ("--device
// PORT"), a flag with an optional value as "--wait[=SECONDS]", and what an
// option cannot go with at the end of its description.
std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter();

// The group --help lists the verbs of app under ("Verbs"); every verb and
// verb of a verb is put into it.
void GroupVerbs(CLI::App& app);

// What is wrong with the command line, in words, where the parser would say
// less: the first option that the verb where it stands does not know
// ("unknown option \"--jsn\"; did you mean \"--json\"?"), an option whose
// value is missing at the end of the line, a word where a verb of a verb
// goes that names none ("unknown autoload verb \"enabel\"; did you mean
// \"enable\"?"), or no verb where one is needed. Nothing when it finds none
// of these: the parser's own message says what else is wrong. app is the
// program's, with the options of the verbs the line names declared.
std::optional<std::string> ExplainUsage(const CLI::App& app, int argc, const char* const* argv);

// The failure for word where a verb of owner goes ("" for the program's own
// verbs): the nearest of verbs, or all of them when none is near.
std::string UnknownVerbMessage(const std::string& word, const std::string& owner,
                               const std::vector<std::string>& verbs);

} // namespace vemo::cli
