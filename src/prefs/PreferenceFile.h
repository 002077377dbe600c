// The preference store on disk, in the XML format phones write. Writes are atomic and
// durable and merge with what other programs changed meanwhile; a corrupt file is moved
// aside, never overwritten. Linux only (POSIX file calls).
#pragma once

#include "platform/host/PreferenceStore.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wp {

class PreferenceFile : public PreferenceStore {
public:
    using WarningSink = std::function<void(const std::string&)>;
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Options {
        WarningSink onWarning; // empty: one line to stderr
        Clock now;             // names the copy of a corrupt file; empty: the system clock
    };

    // Loads path if it exists. A missing file is an empty store (the file is created on the
    // first write); a file that does not parse is moved to "<path>.corrupt-YYYYmmdd-HHMMSS",
    // reported through onWarning, and the store starts empty.
    explicit PreferenceFile(std::filesystem::path path, WarningSink onWarning = {});
    PreferenceFile(std::filesystem::path path, Options options);

    PreferenceFile(const PreferenceFile&) = delete;
    PreferenceFile& operator=(const PreferenceFile&) = delete;

    std::string GetString(const std::string& key, const std::string& defaultValue) override;
    bool GetBool(const std::string& key, bool defaultValue) override;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) override;

    // Set* throw std::invalid_argument for a key or text the file cannot hold (NUL or
    // invalid UTF-8), so a bad value never spoils the rest of the edit.
    void StartEditing() override;
    void SetString(const std::string& key, const std::string& value) override;
    void SetBool(const std::string& key, bool value) override;
    void SetInt(const std::string& key, std::int32_t value) override;
    void Remove(const std::string& key) override;

    // Re-reads the file, applies the staged edit on top of it and writes the result. When
    // the write fails it throws std::runtime_error; the file, the store's values and the
    // staged edit then stay as they were, so a later FinishEditing can retry.
    void FinishEditing() override;

    // Writes an empty map; drops a staged edit. Throws like FinishEditing.
    void DeleteAll() override;

    PreferenceMap Snapshot() override;

    // Re-reads the file and returns, sorted, the keys whose values other programs added,
    // removed or changed since the store last looked (including changes merged in by
    // FinishEditing), and takes them into the store's values. The store's own writes are
    // not reported. A file that does not parse is reported once through onWarning and
    // ignored, but left in place: its writer may not be done yet.
    std::vector<std::string> PollExternalChanges();

    const std::filesystem::path& path() const { return path_; }
    bool editing() const { return pending_.has_value(); }

private:
    struct Base {
        PreferenceMap values;        // what the edit applies to
        std::set<std::string> moved; // keys other programs changed since the store looked
    };

    void Stage(const std::string& key, std::optional<PreferenceValue> value);
    Base ReadBaseForWrite();
    std::string Write(const PreferenceMap& values);
    std::filesystem::path MoveAside();
    void Warn(const std::string& message) const;

    std::filesystem::path path_;
    Options options_;
    PreferenceMap values_;
    std::optional<PreferenceEdit> pending_;
    // The file's bytes as the store last read or wrote them; nullopt when there was no file.
    std::optional<std::string> known_;
    // Bytes that failed to parse and were already reported, so a poll warns only once.
    std::optional<std::string> reportedCorrupt_;
    // The last read error reported, so a poll warns once per distinct error.
    std::string reportedError_;
    // Keys that FinishEditing merged in from other programs, for the next poll.
    std::set<std::string> unreported_;
};

} // namespace wp
