// The page's preference store: values in memory, handed after every finished edit to a
// saver (the page writes them to the browser's storage as the preference file's XML).
#pragma once

#include "platform/host/MemoryPreferenceStore.h"

#include <functional>

namespace wp {

class BrowserPreferenceStore : public MemoryPreferenceStore {
public:
    using Saver = std::function<void(const PreferenceMap& values)>;

    BrowserPreferenceStore(PreferenceMap initial, Saver saver)
        : MemoryPreferenceStore(std::move(initial)), saver_(std::move(saver)) {}

    void FinishEditing() override {
        MemoryPreferenceStore::FinishEditing();
        Save();
    }
    void DeleteAll() override {
        MemoryPreferenceStore::DeleteAll();
        Save();
    }

private:
    void Save() {
        if (saver_)
            saver_(Snapshot());
    }

    Saver saver_;
};

} // namespace wp
