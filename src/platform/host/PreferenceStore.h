// The host preference store: what the wallpaper reads its settings from and what the
// settings screen writes. Typed values as a phone's shared preferences keep them.
// Standard library only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wp {

// One stored value, in the kinds the phone preference format knows.
using PreferenceValue =
    std::variant<std::string, bool, std::int32_t, std::int64_t, float, std::set<std::string>>;

// Name of a value's kind as the XML format writes it: "string", "boolean", "int", "long",
// "float" or "set".
const char* PreferenceKindName(const PreferenceValue& value);

using PreferenceMap = std::map<std::string, PreferenceValue>;

// Text for a message or a dump: at most a short prefix of a long text (never splitting a
// UTF-8 sequence), with its full length, so a huge value never floods a log, a terminal
// or a dump.
std::string PreferenceTextPreview(std::string_view text, std::size_t maxBytes = 64);

// The staged writes of one edit: per key the value to write, or nullopt to remove it.
using PreferenceEdit = std::map<std::string, std::optional<PreferenceValue>>;

// Applies edit to values, key by key.
void ApplyPreferenceEdit(PreferenceMap& values, PreferenceEdit edit);

// The value of key when it holds a T; otherwise defaultValue. A value of another kind is
// never converted.
template <class T>
T ReadPreference(const PreferenceMap& values, const std::string& key, T defaultValue) {
    const auto it = values.find(key);
    const T* stored = it != values.end() ? std::get_if<T>(&it->second) : nullptr;
    return stored != nullptr ? *stored : defaultValue;
}

class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // Reads return the stored value, or the default when the key holds none or holds a
    // value of another kind.
    virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
    virtual bool GetBool(const std::string& key, bool defaultValue) = 0;
    virtual std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) = 0;

    // Writes are staged between StartEditing and FinishEditing; FinishEditing makes them
    // visible (and durable, for a file store). A write without an open edit throws
    // std::logic_error.
    virtual void StartEditing() = 0;
    virtual void SetString(const std::string& key, const std::string& value) = 0;
    virtual void SetBool(const std::string& key, bool value) = 0;
    virtual void SetInt(const std::string& key, std::int32_t value) = 0;
    virtual void Remove(const std::string& key) = 0;
    virtual void FinishEditing() = 0;

    // Removes every stored preference at once; needs no open edit.
    virtual void DeleteAll() = 0;

    // Everything stored, for listings and state dumps.
    virtual PreferenceMap Snapshot() = 0;
};

} // namespace wp
