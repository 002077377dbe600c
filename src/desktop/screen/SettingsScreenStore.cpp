/*
 * Reads and writes single settings in the host's preference store, checking first that the key is
 * of the kind asked for. Typed writes all go through Write, which stages the value, commits it and
 * then posts the change, remembering in unposted_ the keys whose commit failed. Number lists are
 * kept as comma-separated text, which ParseList and FormatList convert. Reset is the exception: it
 * only posts an event to the host.
 */
#include "desktop/screen/SettingsScreenStore.h"

#include "platform/host/WallpaperHost.h"
#include "platform/host/NumberText.h"

#include <stdexcept>

namespace wp {

namespace {

void Expect(const SettingKey& key, SettingKind kind) {
    if (key.kind != kind) {
        throw std::logic_error(std::string(key.key) + " is stored as " + SettingKindName(key.kind) +
                               ", not as " + SettingKindName(kind));
    }
}

} // namespace

std::string SettingsScreenStore::ReadText(const SettingKey& key) const {
    // Two kinds are stored as text. For any other, this call is certain to throw, and it is made
    // for its error message.
    if (key.kind != SettingKind::DecimalText && key.kind != SettingKind::CommaList)
        Expect(key, SettingKind::DecimalText);
    return host_->preferences().GetString(std::string(key.key), std::string(key.defaultText));
}

std::optional<std::int32_t> SettingsScreenStore::ReadDecimal(const SettingKey& key) const {
    Expect(key, SettingKind::DecimalText);
    // Only unreadable text turns into nullopt. A key of the wrong kind throws a plain
    // std::logic_error, which this handler does not catch.
    try {
        return ParseDecimalInt32(ReadText(key));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

bool SettingsScreenStore::ReadBool(const SettingKey& key) const {
    Expect(key, SettingKind::Bool);
    return host_->preferences().GetBool(std::string(key.key), key.defaultBool);
}

std::int32_t SettingsScreenStore::ReadColor(const SettingKey& key) const {
    Expect(key, SettingKind::IntegerColor);
    return host_->preferences().GetInt(std::string(key.key), key.defaultInt);
}

std::optional<std::vector<std::int32_t>>
SettingsScreenStore::ReadList(const SettingKey& key) const {
    Expect(key, SettingKind::CommaList);
    return ParseList(ReadText(key));
}

template <class Set>
void SettingsScreenStore::Write(const SettingKey& key, SettingKind kind, Set&& set) {
    Expect(key, kind);
    PreferenceStore& store = host_->preferences();
    const std::string name(key.key);
    store.StartEditing();
    set(store, name);
    // Recorded before the commit, so that a throw from FinishEditing leaves the name behind for a
    // later write.
    unposted_.insert(name);
    store.FinishEditing(); // on failure the key stays unposted, and staged in the store
    // If writing A failed and writing B now succeeds, both are posted, in name order. A key that
    // failed twice is posted once.
    for (const std::string& k : unposted_)
        host_->PostPreferenceChanged(k);
    // Cleared after the last post, so if posting throws, the names stay and the next successful
    // write posts them again.
    unposted_.clear();
}

void SettingsScreenStore::WriteDecimal(const SettingKey& key, std::int32_t value) {
    Write(key, SettingKind::DecimalText, [value](PreferenceStore& s, const std::string& k) {
        s.SetString(k, std::to_string(value));
    });
}

void SettingsScreenStore::WriteBool(const SettingKey& key, bool value) {
    Write(key, SettingKind::Bool,
          [value](PreferenceStore& s, const std::string& k) { s.SetBool(k, value); });
}

void SettingsScreenStore::WriteColor(const SettingKey& key, std::int32_t argb) {
    Write(key, SettingKind::IntegerColor,
          [argb](PreferenceStore& s, const std::string& k) { s.SetInt(k, argb); });
}

void SettingsScreenStore::WriteList(const SettingKey& key, std::span<const std::int32_t> entries) {
    Expect(key, SettingKind::CommaList);
    if (entries.empty())
        throw std::invalid_argument(std::string(key.key) + " needs at least one entry");
    const std::string text = FormatList(entries);
    // Capturing text by reference works because Write runs the callback before it returns.
    Write(key, SettingKind::CommaList,
          [&text](PreferenceStore& s, const std::string& k) { s.SetString(k, text); });
}

void SettingsScreenStore::Reset() {
    // Leaves unposted_ alone, so keys of a failed write still wait for the next successful one.
    host_->PostCustomEvent("reset", "");
}

std::optional<std::vector<std::int32_t>> SettingsScreenStore::ParseList(std::string_view text) {
    std::vector<std::int32_t> entries;
    for (;;) {
        const std::size_t comma = text.find(',');
        try {
            // Without a comma, substr takes the whole rest. "3,7" yields 3, then 7; "3," leaves an
            // empty last entry, which makes the whole list nullopt.
            entries.push_back(ParseDecimalInt32(text.substr(0, comma)));
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
        if (comma == std::string_view::npos)
            return entries;
        text.remove_prefix(comma + 1);
    }
}

// Gives "" for no entries, which ParseList would not read back; WriteList turns an empty list away
// before calling this.
std::string SettingsScreenStore::FormatList(std::span<const std::int32_t> entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(entries[i]);
    }
    return text;
}

} // namespace wp
