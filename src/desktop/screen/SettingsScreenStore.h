// How the settings screen reads and writes the host preference store: each setting in the
// kind of its key, one edit per change, then preference-changed for that key, as a phone's
// settings screen does. No UI here, so every write can be tested on its own.
#pragma once

#include "platform/host/PreferenceKeyTable.h"

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace wp {

class WallpaperHost;

class SettingsScreenStore {
public:
    explicit SettingsScreenStore(WallpaperHost& host) : host_(&host) {}

    // Reads return the stored value, or the key's load default when it holds none (or a
    // value of another kind). A key of another kind than asked throws std::logic_error.
    std::string ReadText(const SettingKey& key) const; // DecimalText or CommaList
    // nullopt when the stored text is no decimal integer.
    std::optional<std::int32_t> ReadDecimal(const SettingKey& key) const;
    bool ReadBool(const SettingKey& key) const;
    std::int32_t ReadColor(const SettingKey& key) const;
    // nullopt when an entry of the stored list is no decimal integer.
    std::optional<std::vector<std::int32_t>> ReadList(const SettingKey& key) const;

    // Each write is one StartEditing / Set / FinishEditing and then preference-changed for
    // the key. A key of another kind throws std::logic_error and writes nothing. When the
    // store cannot write, its error (std::runtime_error) passes and nothing is posted; the
    // store keeps the value staged, and the next write that succeeds posts both keys.
    void WriteDecimal(const SettingKey& key, std::int32_t value);
    void WriteBool(const SettingKey& key, bool value);
    void WriteColor(const SettingKey& key, std::int32_t argb);
    // An empty list throws std::invalid_argument: the wallpaper could pick nothing from it.
    void WriteList(const SettingKey& key, std::span<const std::int32_t> entries);
    // Asks the wallpaper to forget every setting (the custom event "reset").
    void Reset();

    // "a,b,c" of decimal integers, each allowing what the wallpaper's parser allows
    // (white space, a sign); nullopt for anything else, an empty text or empty entry too.
    static std::optional<std::vector<std::int32_t>> ParseList(std::string_view text);
    static std::string FormatList(std::span<const std::int32_t> entries);

private:
    template <class Set> void Write(const SettingKey& key, SettingKind kind, Set&& set);

    WallpaperHost* host_;
    std::set<std::string> unposted_; // staged by a write that failed
};

} // namespace wp
