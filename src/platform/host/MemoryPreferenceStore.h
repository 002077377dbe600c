// An in-memory preference store: tests and headless runs use it. Standard library only.
#pragma once

#include "platform/host/PreferenceStore.h"

#include <optional>

namespace wp {

// Stores typed preferences for the life of the object, with one optional edit staged beside them.
// Setters and Remove go through OpenEdit, which throws when no edit is open.
class MemoryPreferenceStore : public PreferenceStore {
public:
    MemoryPreferenceStore() = default;
    explicit MemoryPreferenceStore(PreferenceMap initial) : values_(std::move(initial)) {}

    std::string GetString(const std::string& key, const std::string& defaultValue) override;
    bool GetBool(const std::string& key, bool defaultValue) override;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) override;

    void StartEditing() override;
    void SetString(const std::string& key, const std::string& value) override;
    void SetBool(const std::string& key, bool value) override;
    void SetInt(const std::string& key, std::int32_t value) override;
    void Remove(const std::string& key) override;
    void FinishEditing() override;
    void DeleteAll() override;
    PreferenceMap Snapshot() override;

    // True from StartEditing on, even before anything is staged.
    bool editing() const { return pending_.has_value(); }

private:
    // The reference is valid only until the edit is finished or deleted.
    PreferenceEdit& OpenEdit();

    PreferenceMap values_;
    // Empty means no edit is open, which differs from an open edit without writes.
    std::optional<PreferenceEdit> pending_;
};

} // namespace wp
