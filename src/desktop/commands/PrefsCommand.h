// `wallpaper prefs`: lists, reads and edits the preference file from the command line.
// Values are checked by their key's kind before anything is written; writes go through
// PreferenceFile (atomic), so a running wallpaper sees each change through its watcher.
#pragma once

#include "prefs/PreferenceKeys.h"

#include <chrono>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace wp {

struct PrefsRequest {
    enum class Action { List, Get, Set, Unset, Path };

    Action action = Action::List;
    std::filesystem::path file; // empty: DefaultPreferencePath()
    std::string key;
    std::string value;
    bool all = false;                   // list: every known key too, with its default
    bool force = false;                 // set: a key the wallpaper does not know, or another kind
    std::optional<PreferenceKind> kind; // set: the kind to store (required with force)
    // set, unset: how long to wait for another program's write before failing
    std::chrono::milliseconds lockTimeout{5000};
};

// Runs one request. Returns 0 on success, 2 for bad usage (an unknown key, a value that
// does not fit the key's kind or range; the file is then untouched) and 1 for failures (a
// file that cannot be read, does not parse or cannot be written, or whose lock another
// program holds for longer than lockTimeout). Results go to out, diagnostics to err.
//
//   list    every stored key: name, kind and value; with all, every known key first, in
//           load order, a key without value showing "(default: ...)"
//   get     the stored value as text (a colour as its signed integer); for a known key
//           that holds no value, its default, and a note saying so on err
//   set     checks the value by the key's kind and range and stores it; with force, any
//           value of the kind
//   unset   removes the key; a known key that holds nothing is not an error
//   path    the file's path
int RunPrefsCommand(const PrefsRequest& request, std::ostream& out, std::ostream& err);

// Registers `prefs` and its subcommands on app.
void AddPrefsCommand(CLI::App& app);

} // namespace wp
