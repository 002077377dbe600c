/*
 * Writes the program's manual page as roff, mostly from the data the program itself runs on.
 * WriteManualPage walks the CLI11 command tree, with NamedCommands and OptionsOf choosing what is
 * listed and WriteCommand recursing into subcommands, then adds control commands and preference
 * keys from their tables and finally the sections kept here as text. The parts share no state but
 * the output stream, so the order of calls is the order of the page. Plain text goes through
 * RoffText exactly once, before any roff codes are put around it; a second pass would escape those
 * codes.
 */
#include "desktop/commands/ManualPage.h"

#include "desktop/control/ControlCommand.h"
#include "desktop/cli/ExitStatus.h"
#include "prefs/PreferenceKeys.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

namespace wp {

namespace {

// Given a filter, CLI11 returns all matching subcommands, not just those on the command line.
// Unnamed ones are option groups, which OptionsOf handles, and an empty group marks a hidden
// command.
std::vector<const CLI::App*> NamedCommands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) {
        return !sub->get_name().empty() && !sub->get_disabled() && !sub->get_group().empty();
    });
}

// The options of app with those of its unnamed option groups, each with the group's title;
// help and the hidden ones left out.
struct ListedOption {
    // Both pointers refer into the CLI::App tree and are valid only as long as it is.
    const CLI::Option* option;
    const CLI::App* group; // null: app's own
};
std::vector<ListedOption> OptionsOf(const CLI::App& app) {
    std::vector<ListedOption> listed;
    // Help is compared with the pointers of from itself, since each CLI::App, option groups
    // included, carries its own help option.
    const auto add = [&listed](const CLI::App& from, const CLI::App* group) {
        for (const CLI::Option* option : from.get_options()) {
            if (option->get_group().empty() || option == from.get_help_ptr() ||
                option == from.get_help_all_ptr())
                continue;
            listed.push_back({option, group});
        }
    };
    // The app's own options come first and each group's follow in one run; WriteManualPage relies
    // on this to print a group's title once.
    add(app, nullptr);
    for (const CLI::App* group :
         app.get_subcommands([](const CLI::App* sub) { return sub->get_name().empty(); }))
        add(*group, group);
    return listed;
}

// Puts between only between names, so one name stands alone and an empty list gives an empty
// string.
std::string Join(const std::vector<std::string>& names, const char* between) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : between) + names[i];
    return text;
}

// Description text whose lines stay lines.
void WriteLines(std::ostream& out, std::string_view text) {
    bool first = true;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Roff treats leading spaces as a break with an indent, so indentation in the description
        // is dropped.
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        // Roff fills lines into paragraphs, so a break is requested before every line but the
        // first: "one" and "two" on two lines come out as one, .br, two. A newline at the very end
        // adds nothing.
        if (!first)
            out << ".br\n";
        out << RoffText(line) << '\n';
        first = false;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

// Under .TP the next output line is the tag and what follows is its indented text, so names and
// value type must stay on a single line.
void WriteOption(std::ostream& out, const CLI::Option& option) {
    out << ".TP\n";
    if (option.get_positional()) {
        out << "\\fI" << RoffText(option.get_name(true)) << "\\fR";
    } else {
        std::vector<std::string> names;
        for (const std::string& name : option.get_snames())
            names.push_back("\\fB\\-" + RoffText(name) + "\\fR");
        for (const std::string& name : option.get_lnames())
            names.push_back("\\fB\\-\\-" + RoffText(name) + "\\fR");
        out << Join(names, ", ");
        // A type size of 0 means a flag, which takes no value and so shows no value name.
        if (option.get_type_size() != 0 && !option.get_type_name().empty())
            out << " \\fI" << RoffText(option.get_type_name()) << "\\fR";
    }
    out << '\n';
    WriteLines(out, option.get_description());
    std::vector<std::string> rules;
    // Positionals are left out here because Usage already shows whether they are required, by the
    // absence of brackets.
    if (option.get_required() && !option.get_positional())
        rules.push_back("required");
    std::vector<std::string> names;
    for (const CLI::Option* other : option.get_needs())
        names.push_back(other->get_name());
    if (!names.empty())
        rules.push_back("needs " + Join(names, ", "));
    names.clear();
    for (const CLI::Option* other : option.get_excludes())
        names.push_back(other->get_name());
    if (!names.empty())
        rules.push_back("not with " + Join(names, ", "));
    if (!rules.empty())
        out << "(" << RoffText(Join(rules, "; ")) << ")\n";
}

// words is the full command path. With options, a required FILE and an optional N the result is
// the path followed by [OPTIONS] FILE [N]; COMMAND is added where there are subcommands, in
// brackets when none is required.
std::string Usage(const CLI::App& app, const std::string& words) {
    std::string usage = words;
    bool options = false;
    std::vector<std::string> positionals;
    for (const ListedOption& listed : OptionsOf(app)) {
        if (!listed.option->get_positional()) {
            options = true;
        } else {
            const std::string name = listed.option->get_name(true);
            positionals.push_back(listed.option->get_required() ? name : "[" + name + "]");
        }
    }
    if (options)
        usage += " [OPTIONS]";
    for (const std::string& name : positionals)
        usage += " " + name;
    if (!NamedCommands(app).empty())
        usage += app.get_require_subcommand_min() > 0 ? " COMMAND" : " [COMMAND]";
    return usage;
}

// A footer, as preformatted text: its own line breaks and indents are the layout.
void WriteFooter(std::ostream& out, const std::string& footer) {
    if (footer.empty())
        return;
    // Filling is off from .nf to .fi; without the closing request the rest of the page would lose
    // its paragraphs.
    out << ".PP\n.nf\n";
    std::string_view text = footer;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        out << RoffText(text.substr(0, end)) << '\n';
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    out << ".fi\n";
}

void WriteCommand(std::ostream& out, const CLI::App& command, const std::string& words,
                  const std::string& parentFooter) {
    out << ".SS \"" << RoffText(Usage(command, words)) << "\"\n";
    WriteLines(out, command.get_description());
    for (const ListedOption& listed : OptionsOf(command))
        WriteOption(out, *listed.option);
    const std::string footer = command.get_footer();
    // CLI11 hands a parent's footer down to its subcommands, so an equal footer is an inherited
    // one and would otherwise be repeated under each command. The recursion passes on this
    // command's footer for the same test.
    if (footer != parentFooter)
        WriteFooter(out, footer);
    for (const CLI::App* sub : NamedCommands(command))
        WriteCommand(out, *sub, words + " " + sub->get_name(), footer);
}

// A colour as the 0xAARRGGBB that `prefs set` takes; a long list with places to break.
std::string DefaultText(const PreferenceKey& key) {
    if (key.kind == PreferenceKind::Color) {
        if (const auto* color = std::get_if<std::int32_t>(&key.defaultValue)) {
            char text[16];
            // The cast shows the stored signed number as its bit pattern: -16777216 becomes
            // 0xFF000000. With the closing zero that is 11 bytes, which fit in text.
            std::snprintf(text, sizeof text, "0x%08X", static_cast<std::uint32_t>(*color));
            return text;
        }
    }
    std::string text;
    // The break mark goes in after RoffText, which would otherwise escape its backslash. A list
    // 1,2 becomes 1,\:2, which may break after the comma but shows no extra space.
    for (const char c : RoffText(FormatPreferenceValue(key.defaultValue)))
        text += c == ',' ? std::string(",\\:") : std::string(1, c);
    return text;
}

void WritePreferenceKeys(std::ostream& out) {
    out << ".SH \"PREFERENCE KEYS\"\n"
           "The settings the wallpaper loads, in the preference file (see \\fBFILES\\fR); "
           "\\fBwallpaper prefs\\fR reads and edits them, the settings screen writes them, and "
           "a running wallpaper follows every change at once. Each key's kind, default and "
           "range:\n"
           // The long default lists break at commas and cannot be spread to the margin.
           ".ad l\n";
    for (const PreferenceKey& key : PreferenceKeys()) {
        out << ".TP\n\\fB" << RoffText(key.name) << "\\fR (" << PreferenceKindName(key.kind)
            << ", default " << DefaultText(key);
        // A decimal has one range for its value, a list one that holds for each element; the other
        // kinds print none.
        if (key.kind == PreferenceKind::Decimal)
            out << ", " << RoffText(FormatSettingRange(key.range));
        else if (key.kind == PreferenceKind::List)
            out << ", each " << RoffText(FormatSettingRange(key.range));
        out << ")\n" << RoffText(key.summary) << '\n';
    }
    // Without an argument .ad brings back the earlier adjustment, so the sections after this one
    // are justified again.
    out << ".ad\n";
}

void WriteControlCommands(std::ostream& out) {
    out << ".SH \"CONTROL COMMANDS\"\n"
           "What \\fBwallpaper ctl\\fR \\fICOMMAND\\fR asks of the running desktop background, "
           "through its control socket (see \\fBFILES\\fR); only processes of the same user "
           "are answered:\n";
    // The entries come from the control command table, so a command added there appears here
    // without an edit.
    for (const ControlCommandInfo& command : ControlCommands())
        out << ".TP\n\\fB" << RoffText(command.name) << "\\fR\n"
            << RoffText(command.summary) << '\n';
}

struct Entry {
    const char* term;
    const char* text;
};

// Terms and texts are escaped here, so the tables below hold plain text with backticks around what
// should be bold. section is written without quotes, hence the single words; longer headings are
// written out by hand.
void WriteEntries(std::ostream& out, const char* section, std::initializer_list<Entry> entries) {
    out << ".SH " << section << '\n';
    for (const Entry& entry : entries)
        out << ".TP\n" << RoffText(entry.term) << '\n' << RoffText(entry.text) << '\n';
}

void WriteFixedSections(std::ostream& out) {
    WriteEntries(
        out, "FILES",
        {
            {"`$XDG_CONFIG_HOME/livewallpaper/preferences.xml`",
             "The preference file (~/.config when XDG_CONFIG_HOME is unset), in the XML form "
             "of a phone's shared preferences. Its folder is made when missing; a folder named "
             "with --prefs must exist. A corrupt file is kept aside as FILE.corrupt-TIME and "
             "reported, never overwritten silently."},
            {"`$XDG_CONFIG_HOME/livewallpaper/preferences.OUTPUT.xml`",
             "With `run --desktop --prefs-per-monitor`: the settings of the monitor OUTPUT "
             "(beside the file --prefs names, when given), made from the preference file the "
             "first time."},
            {"`$XDG_RUNTIME_DIR/livewallpaper/`",
             "The control sockets of running wallpapers (NAME.sock, with NAME.lock beside "
             "each), in a folder only the user may enter. Without XDG_RUNTIME_DIR: "
             "/run/user/UID/livewallpaper/ when that folder is the user's, else "
             "~/.cache/livewallpaper/runtime/."},
            {"`/etc/xdg/autostart/livewallpaper.desktop`",
             "Starts `wallpaper run --desktop` at every user's login (installed with the "
             "package; a configuration file the administrator may edit)."},
            {"`$XDG_CONFIG_HOME/autostart/livewallpaper.desktop`",
             "The user's own autostart entry, written or hidden by `wallpaper autostart`."},
            {"`livewallpaper.service`",
             "The systemd user unit in lib/systemd/user of the installation prefix: runs "
             "`wallpaper run --desktop` with the graphical session, restarted after a crash "
             "but not after exit status 3."},
            {"`livewallpaper-settings.desktop`",
             "The menu entry \"Live Wallpaper Settings\" in share/applications."},
        });
    WriteEntries(
        out, "ENVIRONMENT",
        {
            {"`DISPLAY`, `WAYLAND_DISPLAY`",
             "The display the wallpaper runs on; WAYLAND_DISPLAY is asked first."},
            {"`XDG_CONFIG_HOME`, `HOME`",
             "Where the preference file and the user's autostart entry are."},
            {"`XDG_CONFIG_DIRS`", "Where the system's autostart entries are (/etc/xdg)."},
            {"`XDG_RUNTIME_DIR`", "Where the control sockets are."},
            {"`PATH`", "Where ffmpeg (video from render), notify-send (desktop notifications) and "
                       "systemctl (autostart through the user unit) are found."},
            {"`XCURSOR_THEME`, `XCURSOR_SIZE`", "The pointer over the Wayland background."},
            {"`SDL_VIDEODRIVER`", "Chooses SDL's display driver for the window (x11 or wayland)."},
        });
    out << ".SH \"EXIT STATUS\"\n";
    // 130 and 143 follow the shell's custom of 128 plus the signal number, 2 for SIGINT and 15 for
    // SIGTERM.
    const Entry statuses[] = {
        {"0", "Success."},
        {"1", "A failure while running (no display, no OpenGL ES 3.0, a file that cannot be "
              "written, no running wallpaper for ctl)."},
        {"2", "Bad usage: an unknown command or option, a bad value, an unreadable or "
              "invalid file, a missing folder; nothing was changed."},
        {"3", "`run --desktop` on a desktop that cannot have the wallpaper as its background "
              "(a Wayland compositor without the layer shell); the systemd user unit does "
              "not restart on it."},
        {"130", "Interrupted by SIGINT (Ctrl-C) during render; what was written is said."},
        {"143", "Ended by SIGTERM during render; what was written is said."},
    };
    for (const Entry& entry : statuses)
        out << ".TP\n.B " << entry.term << '\n' << RoffText(entry.text) << '\n';
    // Ties the hand-written table to the constant: changing kExitNoBackground stops the build
    // until the text is changed too.
    static_assert(kExitNoBackground == 3, "the manual lists 3");

    out << ".SH EXAMPLES\n";
    const Entry examples[] = {
        {"wallpaper", "The wallpaper in a window."},
        {"wallpaper run --desktop", "The desktop background on every monitor."},
        {"wallpaper run --desktop --prefs-per-monitor",
         "The same, each monitor with its own settings."},
        {"wallpaper ctl --output HDMI-1 settings", "Open the settings of the wallpaper on HDMI-1."},
        {"wallpaper ctl status | jq .theme", "The theme now shown."},
        {"wallpaper prefs set ColorGradient_key 7", "Choose gradient 7."},
        {"wallpaper prefs list --all", "Every key, with defaults."},
        {"wallpaper render --out frame.png --size 1920x1080", "One frame, no display needed."},
        {"wallpaper render --out clip.mp4 --frames 600", "Ten seconds of video (needs ffmpeg)."},
        {"wallpaper autostart on", "Start the desktop background at login."},
    };
    for (const Entry& entry : examples)
        out << ".TP\n.B " << RoffText(entry.term) << '\n' << RoffText(entry.text) << '\n';
    out << ".SH \"SEE ALSO\"\n.BR ffmpeg (1),\n.BR notify-send (1),\n.BR systemctl (1)\n";
}

} // namespace

// Converts plain text to roff in one pass: backslash and hyphen are escaped and backticks switch
// bold on and off, so `-a` becomes \fB\-a\fR. Pass one line at a time, since only the first
// character is checked for a leading dot or quote.
std::string RoffText(std::string_view text) {
    std::string roff;
    bool code = false;
    for (const char c : text) {
        if (c == '\\')
            roff += "\\e";
        else if (c == '-')
            roff += "\\-";
        else if (c == '`') {
            roff += code ? "\\fR" : "\\fB";
            code = !code;
        } else
            roff += c;
    }
    // Closes a span whose second backtick is absent, so bold does not run on into the text after
    // it.
    if (code)
        roff += "\\fR";
    // A line that starts with a dot or a quote would be read as a request.
    if (!roff.empty() && (roff.front() == '.' || roff.front() == '\''))
        roff.insert(0, "\\&");
    return roff;
}

void WriteManualPage(const CLI::App& program, std::string_view version, std::ostream& out) {
    const std::string name = program.get_name();
    out << ".TH WALLPAPER \"1\" \"\" \"" << RoffText(name) << " " << RoffText(version)
        << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << RoffText(name) << " \\- animated particle\\-trail live wallpaper\n"
        << ".SH SYNOPSIS\n"
        << ".B " << RoffText(name) << "\n[\\fIOPTIONS\\fR]\n.br\n"
        << ".B " << RoffText(name) << "\n\\fICOMMAND\\fR [\\fIOPTIONS\\fR]\n"
        << ".SH DESCRIPTION\n";
    // Description and footer run together as ordinary lines here, unlike command footers, which
    // keep their layout.
    WriteLines(out, program.get_description() + ". " + program.get_footer());
    out << ".br\nEvery command takes \\fB\\-\\-help\\fR.\n.SH OPTIONS\n";
    const CLI::App* group = nullptr;
    for (const ListedOption& listed : OptionsOf(program)) {
        // A title is written when the group changes; the program's own options have a null group
        // and stand first, without one.
        if (listed.group != nullptr && listed.group != group) {
            group = listed.group;
            out << ".PP\n" << RoffText(group->get_description()) << ":\n";
        }
        WriteOption(out, *listed.option);
    }
    out << ".SH COMMANDS\n";
    for (const CLI::App* command : NamedCommands(program))
        WriteCommand(out, *command, name + " " + command->get_name(), program.get_footer());
    WriteControlCommands(out);
    WritePreferenceKeys(out);
    WriteFixedSections(out);
}

void AddManualPageFlag(CLI::App& program, std::string version) {
    program
        .add_flag_callback(
            "--manual-page",
            [&program, version] {
                WriteManualPage(program, version, std::cout);
                // Ends the parse as a success, so nothing else runs after the page and the exit
                // status is 0.
                throw CLI::Success();
            },
            "Write the manual page (roff) to standard output")
        ->group("");
}

} // namespace wp
