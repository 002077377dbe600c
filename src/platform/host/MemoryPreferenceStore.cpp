/*
 * Holds preferences in a map and collects writes in a separate pending edit. Reads look only at
 * the map, so they return the old values until FinishEditing applies the edit.
 */
#include "platform/host/MemoryPreferenceStore.h"

#include <stdexcept>

namespace wp {

std::string MemoryPreferenceStore::GetString(const std::string& key,
                                             const std::string& defaultValue) {
    return ReadPreference<std::string>(values_, key, defaultValue);
}

bool MemoryPreferenceStore::GetBool(const std::string& key, bool defaultValue) {
    return ReadPreference<bool>(values_, key, defaultValue);
}

std::int32_t MemoryPreferenceStore::GetInt(const std::string& key, std::int32_t defaultValue) {
    return ReadPreference<std::int32_t>(values_, key, defaultValue);
}

void MemoryPreferenceStore::StartEditing() {
    // Starting again during an open edit keeps the writes already staged.
    if (!pending_) {
        pending_.emplace();
    }
}

PreferenceEdit& MemoryPreferenceStore::OpenEdit() {
    if (!pending_) {
        throw std::logic_error("preference write without StartEditing");
    }
    return *pending_;
}

void MemoryPreferenceStore::SetString(const std::string& key, const std::string& value) {
    OpenEdit()[key] = PreferenceValue(value);
}

void MemoryPreferenceStore::SetBool(const std::string& key, bool value) {
    OpenEdit()[key] = PreferenceValue(value);
}

void MemoryPreferenceStore::SetInt(const std::string& key, std::int32_t value) {
    OpenEdit()[key] = PreferenceValue(value);
}

void MemoryPreferenceStore::Remove(const std::string& key) {
    // The empty optional is staged as a removal; leaving the key out would mean no change.
    OpenEdit()[key] = std::nullopt;
}

void MemoryPreferenceStore::FinishEditing() {
    // Without an open edit this does nothing. The reset is needed because a moved-from optional
    // still counts as engaged, which would leave the edit open.
    if (pending_) {
        ApplyPreferenceEdit(values_, std::move(*pending_));
        pending_.reset();
    }
}

void MemoryPreferenceStore::DeleteAll() {
    values_.clear();
    // Staged writes are discarded as well, and the next write needs a new StartEditing.
    pending_.reset();
}

PreferenceMap MemoryPreferenceStore::Snapshot() {
    return values_;
}

} // namespace wp
