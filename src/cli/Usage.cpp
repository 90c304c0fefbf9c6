#include "cli/Usage.h"

#include "cli/Suggestion.h"
#include "cli/Text.h"

#include <CLI/CLI.hpp>

#include <string_view>

namespace vemo::cli {

namespace {

class HelpFormatter : public CLI::Formatter {
public:
    HelpFormatter() {
        label("SUBCOMMAND", "VERB");
        label("Positionals", "Arguments");
    }

    std::string make_option_name(const CLI::Option* option, bool positional) const override {
        std::string name = CLI::Formatter::make_option_name(option, positional);
        // "--wait{5}": the value a flag takes without one is no part of its
        // name (the description says it).
        for (std::size_t open; (open = name.find('{')) != std::string::npos;) {
            const std::size_t close = name.find('}', open);
            name.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
        }
        return name;
    }

    std::string make_option_opts(const CLI::Option* option) const override {
        const std::string& text = option->get_option_text();
        // "[=SECONDS]" belongs to the flag's name: "--wait[=SECONDS]".
        if (!text.empty())
            return text.rfind("[=", 0) == 0 ? text : " " + text;
        if (!option->nonpositional())
            return option->get_items_expected_max() >= CLI::detail::expected_max_vector_size ? "..." : "";
        if (option->get_type_size() == 0)
            return {};
        return " " + option->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        std::string description = option->get_description();
        std::vector<std::string> excluded;
        for (const CLI::Option* other : option->get_excludes())
            excluded.push_back(other->get_name());
        if (!excluded.empty()) {
            description += " (not with";
            for (const std::string& name : excluded)
                description += " " + name;
            description += ")";
        }
        return description;
    }
};

std::vector<const CLI::App*> VerbsOf(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* verb) { return !verb->get_name().empty(); });
}

std::vector<std::string> VerbNames(const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* verb : VerbsOf(app))
        names.push_back(verb->get_name());
    return names;
}

// "autoload" for a verb of the program, "" for the program.
std::string OwnerName(const CLI::App& app) {
    return app.get_parent() ? app.get_name() : std::string();
}

std::string UnknownOptionMessage(const std::string& option, const CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::Option* known : app.get_options()) {
        for (const std::string& name : known->get_lnames())
            names.push_back("--" + name);
        for (const std::string& name : known->get_snames())
            names.push_back("-" + name);
    }
    std::string message = "unknown option \"" + Shortened(option) + "\"";
    if (const std::string nearest = NearestOption(option, names); !nearest.empty())
        message += "; did you mean \"" + nearest + "\"?";
    return message;
}

// Whether option takes its value in the word after it (when not given with
// "=" in its own word).
bool TakesValue(const CLI::Option& option) {
    return option.get_type_size() > 0 && option.get_expected_min() > 0;
}

bool LooksLikeOption(std::string_view word) {
    return word.size() > 1 && word[0] == '-';
}

std::string NeedsValueMessage(const std::string& option, const CLI::Option& known) {
    const std::string value =
        known.get_option_text().empty() ? known.get_type_name() : known.get_option_text();
    return option + " needs a value" + (value.empty() ? std::string() : " (" + value + ")");
}

} // namespace

std::shared_ptr<CLI::FormatterBase> MakeHelpFormatter() {
    return std::make_shared<HelpFormatter>();
}

void GroupVerbs(CLI::App& app) {
    for (CLI::App* verb : app.get_subcommands([](CLI::App* verb) { return !verb->get_name().empty(); })) {
        verb->group("Verbs");
        GroupVerbs(*verb);
    }
}

std::string UnknownVerbMessage(const std::string& word, const std::string& owner,
                               const std::vector<std::string>& verbs) {
    const std::string kind = owner.empty() ? "verb" : owner + " verb";
    std::string message = "unknown " + kind + " \"" + Shortened(word) + "\"";
    if (const std::string nearest = NearestVerb(word, verbs); !nearest.empty())
        message += "; did you mean \"" + nearest + "\"?";
    else
        message += "; the " + kind + "s are " + JoinQuoted(verbs);
    return message;
}

std::optional<std::string> ExplainUsage(const CLI::App& app, int argc, const char* const* argv) {
    // The verb (or verb of a verb) the words stand under, as the parser
    // walks them: an option belongs to the last verb named before it.
    const CLI::App* current = &app;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--")
            break;
        if (LooksLikeOption(word)) {
            const bool isLong = word[1] == '-';
            const std::size_t equals = word.find('=');
            // "-qv": short flags together; the first that takes a value
            // takes the rest of the word, or else the next word.
            const std::size_t letters = isLong ? 1 : word.size() - 1;
            for (std::size_t k = 0; k < letters; ++k) {
                const std::string name = isLong ? word.substr(0, equals) : std::string("-") + word[k + 1];
                const CLI::Option* option = current->get_option_no_throw(name);
                if (!option)
                    return UnknownOptionMessage(name, *current);
                if (!TakesValue(*option))
                    continue;
                const bool valueInWord = isLong ? equals != std::string::npos : k + 2 < word.size();
                // The parser takes the next word for the value, whatever it
                // looks like.
                if (!valueInWord && ++i == argc)
                    return NeedsValueMessage(name, *option);
                break;
            }
            continue;
        }
        const std::vector<const CLI::App*> verbs = VerbsOf(*current);
        if (verbs.empty())
            continue; // an argument of the verb
        const CLI::App* named = nullptr;
        for (const CLI::App* verb : verbs)
            if (verb->get_name() == word)
                named = verb;
        if (!named)
            return UnknownVerbMessage(word, OwnerName(*current), VerbNames(*current));
        current = named;
    }
    if (const std::vector<std::string> verbs = VerbNames(*current);
        !verbs.empty() && current->get_require_subcommand_min() > 0) {
        const std::string owner = OwnerName(*current);
        const std::string kind = owner.empty() ? "verb" : owner + " verb";
        return "no " + kind + " given; the " + kind + "s are " + JoinQuoted(verbs);
    }
    return std::nullopt;
}

} // namespace vemo::cli
