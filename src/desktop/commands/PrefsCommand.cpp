/*
 * Lists, reads and edits stored preferences, one request at a time. The command-line half fills a
 * shared PrefsRequest, and the chosen subcommand's callback sets its action and calls
 * RunPrefsCommand, which picks the function for it. Reading parses the file directly through
 * ReadStored; set and unset go through Write, which parses the file once more before it opens the
 * store. The functions end a request early by throwing Refusal, and RunPrefsCommand alone turns
 * that into a message and an exit code. Values go to out and notes to err, so a script can capture
 * the output by itself.
 */
#include "desktop/commands/PrefsCommand.h"

#include "desktop/cli/FileChecks.h"
#include "prefs/PreferenceFile.h"
#include "prefs/PreferenceFileRead.h"
#include "prefs/PreferencePath.h"
#include "prefs/PreferenceXml.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <unistd.h>

namespace wp {

namespace {

constexpr int kUsage = 2;
constexpr int kFailure = 1;

// A failure that ends the request with its exit code; what() is the message for err.
struct Refusal {
    // Refusal does not derive from std::exception, so the handlers for standard exceptions in
    // between let it through to RunPrefsCommand with its code intact.
    int code;
    std::string message;
};

// An empty path in the request stands for the default location. Write looks at the same emptiness
// to decide whether the folder may be made.
std::filesystem::path FileOf(const PrefsRequest& request) {
    return request.file.empty() ? DefaultPreferencePath() : request.file;
}

// What the file holds, read without side effects: a missing file is an empty store; a file
// that cannot be read or does not parse is a failure, and nothing moves it aside here.
PreferenceMap ReadStored(const std::filesystem::path& path) {
    std::optional<std::string> bytes;
    try {
        bytes = ReadPreferenceFileBytes(path);
    } catch (const std::runtime_error& e) {
        throw Refusal{kFailure, e.what()};
    }
    // Only an absent result counts as no file; a file of zero bytes still goes to the parser.
    if (!bytes)
        return {};
    try {
        return ParsePreferenceXml(*bytes);
    } catch (const PreferenceFormatError& e) {
        throw Refusal{kFailure, path.string() + ": " + e.what() +
                                    "; fix or remove the file (a running wallpaper moves it "
                                    "aside and starts from defaults)"};
    }
}

// The colour's 32 bits in hexadecimal, with the top byte left out when it is FF: -1 is 0xFFFFFFFF
// and shows as #FFFFFF, while 0x80FF0000 keeps all eight digits. The shift is done unsigned, since
// a signed -1 shifted right would stay -1 and fail the comparison with 0xFF.
std::string ColorNote(std::int32_t v) {
    const auto bits = static_cast<std::uint32_t>(v);
    char buf[16];
    if ((bits >> 24) == 0xFF)
        std::snprintf(buf, sizeof buf, "#%06X", bits & 0xFFFFFFu);
    else
        std::snprintf(buf, sizeof buf, "0x%08X", bits);
    return buf;
}

// Why a stored value of the key's kind is not one the key takes (out of range, stored with
// --force or by another program), or empty.
std::string RangeNote(const PreferenceValue& value, const PreferenceKey& key) {
    // The check reports by throwing, and the exception's text becomes the note. For stored values,
    // List and Get come here only after HoldsPreferenceKind has agreed, so the value has the kind
    // that the range is meant for.
    try {
        CheckPreferenceRange(key, value);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return {};
}

// The value as list shows it: colours also in hexadecimal, a value out of range marked.
std::string Describe(const PreferenceValue& value, const PreferenceKey* key) {
    // The list shows a preview of the text, where get prints the formatted value as it is.
    std::string text = PreferenceTextPreview(FormatPreferenceValue(value), 200);
    // Callers pass no key when the name is unknown or the stored kind is not the key's; neither
    // the colour form nor the range would mean anything then.
    if (key == nullptr)
        return text;
    if (key->kind == PreferenceKind::Color) {
        if (const auto* v = std::get_if<std::int32_t>(&value))
            text += " (" + ColorNote(*v) + ")";
    }
    if (const std::string note = RangeNote(value, *key); !note.empty())
        text += " (" + note + ")";
    return text;
}

// Names three things: the kind found in the file, the kind expected, and the default that applies
// in the meantime, so the user sees why a stored value has no effect.
std::string WrongKindNote(const PreferenceValue& value, const PreferenceKey& key) {
    return "stored as " + std::string(PreferenceKindName(value)) + ", but the wallpaper reads " +
           PreferenceKindName(key.kind) + " and uses its default " +
           FormatPreferenceValue(key.defaultValue);
}

// A suggestion is made only when the names differ in nothing but case, so fps_key finds FPS_key
// but a misspelling gets the general hint. The first match in table order wins.
std::string UnknownKey(const std::string& name) {
    std::string message = "unknown key \"" + PreferenceTextPreview(name) + "\"";
    const auto lower = [](std::string s) {
        // The character goes through unsigned char because std::tolower is undefined for negative
        // values, which bytes outside ASCII can be where char is signed.
        std::transform(s.begin(), s.end(), s.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    for (const PreferenceKey& key : PreferenceKeys()) {
        if (lower(key.name) == lower(name))
            return message + "; did you mean " + key.name + "?";
    }
    return message + "; `wallpaper prefs list --all` shows the known keys";
}

// Gathers all rows before printing, since the column widths depend on the longest entries. With
// all set, the known keys come first in table order, followed by the stored keys that the table
// lacks; otherwise the stored keys appear in the map's order.
void List(const PrefsRequest& request, std::ostream& out, std::ostream& err) {
    const std::filesystem::path file = FileOf(request);
    const PreferenceMap stored = ReadStored(file);
    std::error_code ec;
    // The hint is for a file that does not exist. One that exists but holds no keys prints
    // nothing, and the error_code overload keeps a failed lookup from throwing.
    if (!request.all && stored.empty() && !std::filesystem::exists(file, ec)) {
        err << "wallpaper prefs: no preference file yet at " << file.string()
            << " (the settings screen or `wallpaper prefs set` makes it); `wallpaper prefs "
               "list --all` shows the defaults\n";
        return;
    }
    struct Row {
        std::string key, kind, value;
    };
    std::vector<Row> rows;
    if (request.all) {
        for (const PreferenceKey& key : PreferenceKeys()) {
            // Three cases: nothing stored shows the default in brackets, a value of the wrong kind
            // shows itself plus the default used in its place, and a fitting value shows its own
            // notes.
            const auto it = stored.find(key.name);
            std::string value;
            if (it == stored.end())
                value = "(default: " + Describe(key.defaultValue, &key) + ")";
            else if (!HoldsPreferenceKind(it->second, key.kind))
                value = Describe(it->second, nullptr) + " (" + WrongKindNote(it->second, key) + ")";
            else
                value = Describe(it->second, &key);
            rows.push_back({key.name, PreferenceKindName(key.kind), value});
        }
    }
    for (const auto& [name, value] : stored) {
        const PreferenceKey* key = FindPreferenceKey(name);
        if (key != nullptr && request.all)
            continue; // already listed in load order
        if (key == nullptr) {
            // An unknown key has no declared kind, so this column gives the kind it is stored as;
            // for a known key it gives the declared kind, even when the stored one differs.
            rows.push_back({name, PreferenceKindName(value), Describe(value, nullptr)});
        } else if (!HoldsPreferenceKind(value, key->kind)) {
            rows.push_back({name, PreferenceKindName(key->kind),
                            Describe(value, nullptr) + " (" + WrongKindNote(value, *key) + ")"});
        } else {
            rows.push_back({name, PreferenceKindName(key->kind), Describe(value, key)});
        }
    }
    std::size_t keyWidth = 0, kindWidth = 0;
    for (const Row& row : rows) {
        keyWidth = std::max(keyWidth, row.key.size());
        kindWidth = std::max(kindWidth, row.kind.size());
    }
    for (const Row& row : rows) {
        // Each column is padded to its widest entry plus two spaces: with keys of 7 and 10
        // characters, the shorter gets 10 - 7 + 2 = 5. The widths are maxima over these same rows,
        // so the unsigned subtraction cannot wrap.
        out << row.key << std::string(keyWidth - row.key.size() + 2, ' ') << row.kind
            << std::string(kindWidth - row.kind.size() + 2, ' ') << row.value << '\n';
    }
}

// The file is consulted before the key table has a say, so a stored key can be read even when it
// is unknown. Only a name found in neither place is refused.
void Get(const PrefsRequest& request, std::ostream& out, std::ostream& err) {
    const PreferenceMap stored = ReadStored(FileOf(request));
    const PreferenceKey* key = FindPreferenceKey(request.key);
    const auto it = stored.find(request.key);
    if (it == stored.end()) {
        if (key == nullptr)
            throw Refusal{kUsage, UnknownKey(request.key)};
        out << FormatPreferenceValue(key->defaultValue) << '\n';
        err << "wallpaper prefs: " << request.key
            << " holds no value; this is the default the wallpaper uses\n";
        return;
    }
    out << FormatPreferenceValue(it->second) << '\n';
    if (key == nullptr)
        return;
    // These notes do not change the exit status, which stays 0 because the stored value has been
    // printed. The kind is tested first, as the range applies only to a value of the right kind.
    if (!HoldsPreferenceKind(it->second, key->kind))
        err << "wallpaper prefs: " << request.key << ": " << WrongKindNote(it->second, *key)
            << '\n';
    else if (const std::string note = RangeNote(it->second, *key); !note.empty())
        err << "wallpaper prefs: " << note << "; it is stored all the same\n";
}

// Writes one edit through the file store. The file is checked first, so that a file that
// does not parse is reported and left alone instead of being moved aside and replaced. What
// the store warns of while writing (its last good copy not kept) is said, the write stands.
template <class Edit> void Write(const PrefsRequest& request, std::ostream& err, Edit&& edit) {
    const std::filesystem::path path = FileOf(request);
    // Called only for the Refusal it may throw; the contents are not used.
    ReadStored(path);
    // Declared before the store so that it outlives it: the warning callback holds a reference to
    // this vector.
    std::vector<std::string> warnings;
    PreferenceFile::Options options;
    options.onWarning = [&](const std::string& w) { warnings.push_back(w); };
    options.lockTimeout = request.lockTimeout;
    options.makeFolder = request.file.empty(); // a folder the user names must exist
    PreferenceFile store(path, options);
    // A warning raised while the store opens ends the request before any edit. Those that arrive
    // later, during the edit, are printed once it has succeeded.
    if (!warnings.empty())
        throw Refusal{kFailure, warnings.front()};
    try {
        // The edit has to run between these two calls. A standard exception from any of the three
        // steps becomes exit code 1, with its text as the message.
        store.StartEditing();
        edit(store);
        store.FinishEditing();
    } catch (const std::exception& e) {
        throw Refusal{kFailure, e.what()};
    }
    for (const std::string& warning : warnings)
        err << "wallpaper prefs: " << warning << '\n';
}

// Settles the kind, parses the text and checks the range, all before Write is called, so a refused
// request leaves the file untouched. --force lifts the limits on key, kind and range, but the text
// must still parse as the chosen kind.
void Set(const PrefsRequest& request, std::ostream& err) {
    const PreferenceKey* key = FindPreferenceKey(request.key);
    PreferenceKind kind;
    if (key == nullptr) {
        if (!request.force)
            throw Refusal{kUsage,
                          UnknownKey(request.key) + " (to store it anyway: --force --kind KIND)"};
        if (!request.kind)
            throw Refusal{kUsage, "--force needs --kind to store the unknown key \"" + request.key +
                                      "\" (one of " + PreferenceKindNames() + ")"};
        kind = *request.kind;
    } else {
        // Naming the key's own kind with --kind is allowed without --force; only a different kind
        // needs it.
        kind = request.kind.value_or(key->kind);
        if (kind != key->kind && !request.force)
            throw Refusal{kUsage, request.key + " is a " + PreferenceKindName(key->kind) +
                                      " key, not " + PreferenceKindName(kind) +
                                      " (to store another kind anyway: --force)"};
    }

    PreferenceValue value;
    try {
        value = ParsePreferenceText(kind, request.value);
    } catch (const std::invalid_argument& e) {
        throw Refusal{kUsage, "bad value for " + request.key + ": " + e.what()};
    }
    // In effect --force alone switches this off: without it, an unknown key or another kind has
    // already been refused above.
    if (key != nullptr && kind == key->kind && !request.force) {
        try {
            CheckPreferenceRange(*key, value);
        } catch (const std::invalid_argument& e) {
            throw Refusal{kUsage, std::string(e.what()) + " (to store it anyway: --force)"};
        }
    }
    Write(request, err, [&](PreferenceFile& store) {
        // The type held by the parsed value, not the kind's name, picks the setter, so a colour is
        // stored through SetInt as a plain integer.
        if (const auto* text = std::get_if<std::string>(&value))
            store.SetString(request.key, *text);
        else if (const auto* flag = std::get_if<bool>(&value))
            store.SetBool(request.key, *flag);
        else
            store.SetInt(request.key, std::get<std::int32_t>(value));
    });
}

// Looks before writing, so a key that holds nothing never opens the store. An unknown key can be
// removed if it is stored; if it is not, it is refused as a likely typing mistake, while a known
// one just gets a note and exit code 0.
void Unset(const PrefsRequest& request, std::ostream& err) {
    const PreferenceMap stored = ReadStored(FileOf(request));
    if (stored.find(request.key) == stored.end()) {
        if (FindPreferenceKey(request.key) == nullptr)
            throw Refusal{kUsage, UnknownKey(request.key)};
        err << "wallpaper prefs: " << request.key << " holds no value; nothing to remove\n";
        return;
    }
    Write(request, err, [&](PreferenceFile& store) { store.Remove(request.key); });
}

} // namespace

int RunPrefsCommand(const PrefsRequest& request, std::ostream& out, std::ostream& err) {
    try {
        switch (request.action) {
        case PrefsRequest::Action::List:
            List(request, out, err);
            break;
        case PrefsRequest::Action::Get:
            Get(request, out, err);
            break;
        case PrefsRequest::Action::Set:
            Set(request, err);
            break;
        case PrefsRequest::Action::Unset:
            Unset(request, err);
            break;
        case PrefsRequest::Action::Path:
            // Prints the path without opening the file, so this works before the file exists and
            // when it does not parse.
            out << FileOf(request).string() << '\n';
            break;
        }
    } catch (const Refusal& r) {
        err << "wallpaper prefs: " << r.message << '\n';
        return r.code;
    } catch (const std::runtime_error& e) {
        // DefaultPreferencePath when neither XDG_CONFIG_HOME nor a home directory is known.
        err << "wallpaper prefs: " << e.what() << '\n';
        return kFailure;
    }
    return 0;
}

void AddPrefsCommand(CLI::App& app) {
    // One request serves every subcommand: get, set and unset all bind KEY to the same field,
    // which works because exactly one subcommand runs. Callbacks hold the shared pointer, keeping
    // the fields alive after this function returns.
    auto request = std::make_shared<PrefsRequest>();
    CLI::App* prefs = app.add_subcommand(
        "prefs", "Show or edit the preference file (the settings the wallpaper loads)");
    // Set before the subcommands are added, because CLI11 copies this setting to each one as it is
    // created. It lets --prefs be given after the subcommand's name, as in `prefs list --prefs
    // FILE`.
    prefs->fallthrough();
    prefs->require_subcommand(1);
    // As for `run`: only the default file's folder is made; a folder named here must exist.
    prefs
        ->add_option("--prefs", request->file,
                     "Preference file (default: $XDG_CONFIG_HOME/livewallpaper/preferences.xml, "
                     "whose folder is made when missing); the folder of a file named here must "
                     "exist")
        ->type_name("FILE")
        ->check(FileOutsideExistingDirectory);
    prefs->footer("Values are checked by the key's kind and range before anything is written:\n"
                  "  decimal  a signed 32-bit decimal integer, e.g. 60\n"
                  "  bool     true or false\n"
                  "  color    #RRGGBB, RRGGBB, 0xAARRGGBB or a signed decimal integer; stored\n"
                  "           as the integer colour 0xAARRGGBB\n"
                  "  list     decimal integers separated by commas, e.g. 0,3,7\n"
                  "A bad value or an unknown key exits with 2 and leaves the file untouched;\n"
                  "--force stores a value out of range. Writes are atomic and take turns with\n"
                  "other programs' writes; one that cannot get its turn within 5 s exits with\n"
                  "1. A running wallpaper picks each change up at once.");

    // Success returns normally; another code leaves the parse as CLI::RuntimeError, which carries
    // it as the exit status. The message has already been printed by then.
    const auto run = [request] {
        if (const int code = RunPrefsCommand(*request, std::cout, std::cerr); code != 0)
            throw CLI::RuntimeError(code);
    };
    using Action = PrefsRequest::Action;

    CLI::App* list = prefs->add_subcommand("list", "List the stored keys with kind and value");
    list->add_flag("--all,-a", request->all,
                   "Every known key too, with its default when it holds no value");
    list->callback([request, run] {
        request->action = Action::List;
        run();
    });

    CLI::App* get = prefs->add_subcommand(
        "get", "Print a key's value (a known key without value prints its default)");
    get->add_option("KEY", request->key, "Preference key, e.g. FPS_key")->required();
    get->callback([request, run] {
        request->action = Action::Get;
        run();
    });

    CLI::App* set = prefs->add_subcommand("set", "Check a value by its key's kind and store it");
    set->add_option("KEY", request->key, "Preference key, e.g. ColorGradient_key")->required();
    set->add_option("VALUE", request->value, "The value, e.g. 12, true, #102030 or 0,3,7")
        ->required();
    set->add_flag(
        "--force", request->force,
        "Store a value out of range, a key the wallpaper does not know (needs --kind), or "
        "another kind");
    // The name is converted during the parse, so an unknown kind is refused before the set
    // callback runs. Without the option the field stays empty, which is how Set knows to take the
    // key's own kind.
    set->add_option_function<std::string>(
           "--kind",
           [request](const std::string& name) {
               const auto kind = ParsePreferenceKind(name);
               if (!kind)
                   throw CLI::ValidationError("--kind", "unknown kind \"" + name + "\" (one of " +
                                                            PreferenceKindNames() + ")");
               request->kind = kind;
           },
           "Kind to store: " + PreferenceKindNames())
        ->type_name("KIND");
    set->callback([request, run] {
        request->action = Action::Set;
        run();
    });

    CLI::App* unset = prefs->add_subcommand("unset", "Remove a key (the wallpaper then uses its "
                                                     "default)");
    unset->add_option("KEY", request->key, "Preference key")->required();
    unset->callback([request, run] {
        request->action = Action::Unset;
        run();
    });

    CLI::App* path = prefs->add_subcommand("path", "Print the preference file's path");
    path->callback([request, run] {
        request->action = Action::Path;
        run();
    });
}

} // namespace wp
