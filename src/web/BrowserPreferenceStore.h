// The page's preference store: values in memory, handed after every finished edit to a
// saver (the page writes them to the browser's storage as the preference file's XML), and
// replaced whole when another page of the wallpaper saved first.
#pragma once

#include "platform/host/MemoryPreferenceStore.h"

#include <functional>
#include <memory>
#include <vector>

namespace wp {

class BrowserPreferenceStore : public PreferenceStore {
public:
    using Saver = std::function<void(const PreferenceMap& values)>;

    BrowserPreferenceStore(PreferenceMap initial, Saver saver)
        : values_(std::make_unique<MemoryPreferenceStore>(std::move(initial))),
          saver_(std::move(saver)) {}

    std::string GetString(const std::string& key, const std::string& defaultValue) override {
        return values_->GetString(key, defaultValue);
    }
    bool GetBool(const std::string& key, bool defaultValue) override {
        return values_->GetBool(key, defaultValue);
    }
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) override {
        return values_->GetInt(key, defaultValue);
    }
    void StartEditing() override { values_->StartEditing(); }
    void SetString(const std::string& key, const std::string& value) override {
        values_->SetString(key, value);
    }
    void SetBool(const std::string& key, bool value) override { values_->SetBool(key, value); }
    void SetInt(const std::string& key, std::int32_t value) override {
        values_->SetInt(key, value);
    }
    void Remove(const std::string& key) override { values_->Remove(key); }
    void FinishEditing() override {
        values_->FinishEditing();
        Save();
    }
    void DeleteAll() override {
        values_->DeleteAll();
        Save();
    }
    PreferenceMap Snapshot() override { return values_->Snapshot(); }

    // Takes values saved by another page, without saving them again; an edit open here is
    // dropped, as the later save wins. Returns the keys whose value changed.
    std::vector<std::string> Follow(PreferenceMap values) {
        const PreferenceMap before = values_->Snapshot();
        std::vector<std::string> changed;
        for (const auto& [key, value] : before) {
            const auto it = values.find(key);
            if (it == values.end() || it->second != value)
                changed.push_back(key);
        }
        for (const auto& entry : values) {
            if (before.find(entry.first) == before.end())
                changed.push_back(entry.first);
        }
        values_ = std::make_unique<MemoryPreferenceStore>(std::move(values));
        return changed;
    }

private:
    void Save() {
        if (saver_)
            saver_(values_->Snapshot());
    }

    std::unique_ptr<MemoryPreferenceStore> values_;
    Saver saver_;
};

} // namespace wp
