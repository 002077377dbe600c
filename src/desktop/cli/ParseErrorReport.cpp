#include "desktop/cli/ParseErrorReport.h"

#include "desktop/cli/NearestName.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace wp {

namespace {

constexpr int kUsage = 2;

// The commands the parse went into, the program first: wallpaper, prefs, set.
std::vector<const CLI::App*> CommandChain(const CLI::App& program) {
    std::vector<const CLI::App*> chain{&program};
    for (bool deeper = true; deeper;) {
        deeper = false;
        for (const CLI::App* sub : chain.back()->get_subcommands()) {
            if (!sub->get_name().empty()) {
                chain.push_back(sub);
                deeper = true;
                break;
            }
        }
    }
    return chain;
}

std::vector<const CLI::App*> NamedCommands(const CLI::App& app) {
    return app.get_subcommands(
        [](const CLI::App* sub) { return !sub->get_name().empty() && !sub->get_disabled(); });
}

// The options of the last command of chain, as typed (--frames, -a), with those of its
// unnamed option groups and of the commands it passes unknown options on to; hidden ones
// are never offered.
std::vector<std::string> OptionNames(const std::vector<const CLI::App*>& chain) {
    std::vector<std::string> names;
    const auto add = [&names](const CLI::App& from) {
        for (const CLI::Option* option : from.get_options()) {
            if (option->get_group().empty())
                continue;
            for (const std::string& name : option->get_lnames())
                names.push_back("--" + name);
            for (const std::string& name : option->get_snames())
                names.push_back("-" + name);
        }
        for (const CLI::App* group :
             from.get_subcommands([](const CLI::App* sub) { return sub->get_name().empty(); }))
            for (const CLI::Option* option : group->get_options())
                for (const std::string& name : option->get_lnames())
                    names.push_back("--" + name);
    };
    for (std::size_t i = chain.size(); i-- > 0;) {
        add(*chain[i]);
        if (i == 0 || !chain[i]->get_fallthrough())
            break;
    }
    return names;
}

std::string CommandWords(const std::vector<const CLI::App*>& chain, std::size_t depth) {
    std::string words;
    for (std::size_t i = 0; i <= depth && i < chain.size(); ++i)
        words += (i == 0 ? "" : " ") + chain[i]->get_name();
    return words;
}

std::string CommandList(const CLI::App& app) {
    std::string list;
    const std::vector<const CLI::App*> commands = NamedCommands(app);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        list += i == 0 ? "" : i + 1 == commands.size() ? " or " : ", ";
        list += commands[i]->get_name();
    }
    return list;
}

// " (render has it)" for an option that other commands of the program take, else "".
std::string OwnersOf(const CLI::App& program, const std::string& option) {
    std::vector<std::string> owners;
    for (const CLI::App* command : NamedCommands(program)) {
        const std::vector<std::string> names = OptionNames({command});
        if (std::find(names.begin(), names.end(), option) != names.end())
            owners.push_back(command->get_name());
    }
    if (owners.empty())
        return {};
    std::string text = " (";
    for (std::size_t i = 0; i < owners.size(); ++i)
        text += (i == 0 ? "" : i + 1 == owners.size() ? " and " : ", ") + owners[i];
    return text + (owners.size() == 1 ? " has it)" : " have it)");
}

// Words people type for what another command does, at the program's level: the running
// wallpaper's controls are under ctl, its settings under prefs.
struct Elsewhere {
    const char* word;
    const char* instead;
};
constexpr Elsewhere kElsewhere[] = {
    {"stop", "`wallpaper ctl stop`"},
    {"pause", "`wallpaper ctl pause`"},
    {"resume", "`wallpaper ctl resume`"},
    {"toggle", "`wallpaper ctl toggle`"},
    {"next", "`wallpaper ctl next`"},
    {"reload", "`wallpaper ctl reload`"},
    {"status", "`wallpaper ctl status`"},
    {"settings",
     "`wallpaper ctl settings` (the running wallpaper's) or `wallpaper run --settings`"},
    {"config", "`wallpaper prefs`"},
    {"preferences", "`wallpaper prefs`"},
    {"get", "`wallpaper prefs get`"},
    {"set", "`wallpaper prefs set`"},
    {"unset", "`wallpaper prefs unset`"},
    {"list", "`wallpaper prefs list`"},
    {"monitors", "`wallpaper outputs`"},
};

// What to say of an argument that the last command of chain did not take.
std::string Unexpected(const std::vector<const CLI::App*>& chain, const std::string& argument,
                       const std::string& helpHint) {
    const CLI::App& app = *chain.back();
    if (!argument.empty() && argument.front() == '-') {
        const std::string option = argument.substr(0, argument.find('='));
        if (const auto near = NearestName(option, OptionNames(chain)))
            return "unknown option " + option + "; did you mean " + *near + "?";
        return "unknown option " + option + OwnersOf(*chain.front(), option) + "; " + helpHint;
    }
    std::vector<std::string> commands;
    for (const CLI::App* sub : NamedCommands(app))
        commands.push_back(sub->get_name());
    if (commands.empty())
        return "unexpected argument \"" + argument + "\"; " + helpHint;
    if (chain.size() == 1) {
        for (const Elsewhere& other : kElsewhere) {
            if (argument == other.word)
                return "unknown command \"" + argument + "\"; did you mean " + other.instead + "?";
        }
    }
    if (const auto near = NearestName(argument, commands))
        return "unknown command \"" + argument + "\"; did you mean " + *near + "?";
    return "unknown command \"" + argument + "\"; the commands are " + CommandList(app);
}

// The first argument left over, an option before anything else: "--fraems 3" is about
// --fraems, not 3.
std::string FirstLeftOver(const std::vector<std::string>& left) {
    for (const std::string& argument : left) {
        if (!argument.empty() && argument.front() == '-')
            return argument;
    }
    return left.front();
}

// CLI11's "--out: 1 required FILE.png|DIR/ missing" as we say it; other texts stay.
std::string OurWords(const std::string& what) {
    const std::string needle = ": 1 required ";
    const std::size_t at = what.find(needle);
    const std::string missing = " missing";
    if (at == std::string::npos || what.size() < missing.size() ||
        what.compare(what.size() - missing.size(), missing.size(), missing) != 0)
        return what;
    const std::string option = what.substr(0, at);
    const std::size_t typeAt = at + needle.size();
    const std::string type = what.substr(typeAt, what.size() - missing.size() - typeAt);
    return option + " needs a value: give " + option + " " + type;
}

} // namespace

int ReportParseError(const CLI::App& program, const CLI::ParseError& error, std::ostream& out,
                     std::ostream& err) {
    if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
        return program.exit(error, out, err);

    const std::vector<const CLI::App*> chain = CommandChain(program);
    // Messages name the command the user typed first: "wallpaper prefs", not its action.
    const std::string prefix = CommandWords(chain, 1) + ": ";
    const std::string lastWords = CommandWords(chain, chain.size() - 1);

    // A command that needs one of its own but got none: a word left over anywhere (a
    // command passes what it does not know up to its parent) was a try at one ("prefs sett").
    const CLI::App& last = *chain.back();
    if (last.get_require_subcommand_min() > 0 && last.get_subcommands().empty()) {
        for (const CLI::App* app : chain) {
            for (const std::string& word : app->remaining()) {
                if (!word.empty() && word.front() != '-') {
                    err << prefix << Unexpected(chain, word, "see `" + lastWords + " --help`")
                        << '\n';
                    return kUsage;
                }
            }
        }
        err << prefix << "give a command: " << CommandList(last) << "; see `" << lastWords
            << " --help`\n";
        return kUsage;
    }

    // Arguments no command took are the last command's, wherever they were passed on to.
    std::vector<std::string> left;
    for (const CLI::App* app : chain) {
        const std::vector<std::string> more = app->remaining();
        left.insert(left.end(), more.begin(), more.end());
    }
    if (!left.empty()) {
        // A word where the command goes is the command, mistyped: "rendr --out x.png" is
        // about rendr, not about an --out the program lacks.
        const bool commandWord =
            chain.size() == 1 && !left.front().empty() && left.front().front() != '-';
        err << prefix
            << Unexpected(chain, commandWord ? left.front() : FirstLeftOver(left),
                          "see `" + lastWords + " --help`")
            << '\n';
        return kUsage;
    }
    err << prefix << OurWords(error.what()) << '\n';
    return kUsage;
}

} // namespace wp
