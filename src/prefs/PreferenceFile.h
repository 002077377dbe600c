// The preference store on disk, in the XML format phones write. Writes are atomic and
// durable, hold a lock so one writer at a time merges with what other programs changed
// meanwhile, and keep a last good copy; a corrupt file is moved aside, never overwritten.
// Linux only (POSIX file calls).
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
        // How long a write waits for another program's write to finish before it fails.
        std::chrono::milliseconds lockTimeout{5000};
        // After a batch failed to write, how long later batches leave their edits staged
        // before the next try, so a frame loop does not stall on a held lock every frame.
        std::chrono::milliseconds batchRetryDelay{2000};
        // Make the file's own folder (private, with its parents) when a write finds it
        // missing: for the default location only. A folder the user named, or one a
        // symlink points into, is never made; a write there fails instead.
        bool makeFolder = false;
    };

    // Files beside the preference file (beside its target when it is a symlink):
    //   <file>.lock        the writers' lock (flock), left in place
    //   <file>.last-good   a copy of the file as the last write left it
    //   <file>.tmp-PID     a write in progress; one whose process died is removed by the
    //                      next write
    //   <file>.corrupt-YYYYmmdd-HHMMSS   a file that did not parse, kept aside
    static constexpr const char* kLockSuffix = ".lock";
    static constexpr const char* kLastGoodSuffix = ".last-good";

    // Loads path if it exists. A missing file is an empty store (the file is created on the
    // first write). A file that does not parse is moved to "<path>.corrupt-YYYYmmdd-HHMMSS";
    // one that cannot be read (not a regular file, too large, no permission) is left in
    // place. Either way the store starts from the last good copy when there is one (and a
    // file moved aside is replaced by that copy), else empty, and says so through
    // onWarning and loadProblem().
    explicit PreferenceFile(std::filesystem::path path, WarningSink onWarning = {});
    PreferenceFile(std::filesystem::path path, Options options);

    PreferenceFile(const PreferenceFile&) = delete;
    PreferenceFile& operator=(const PreferenceFile&) = delete;

    std::string GetString(const std::string& key, const std::string& defaultValue) override;
    bool GetBool(const std::string& key, bool defaultValue) override;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) override;

    // What went wrong loading the file, as reported through onWarning; empty when the
    // file loaded (or did not exist).
    const std::string& loadProblem() const { return loadProblem_; }

    // Set* throw std::invalid_argument for a key or text the file cannot hold (NUL or
    // invalid UTF-8), so a bad value never spoils the rest of the edit.
    void StartEditing() override;
    void SetString(const std::string& key, const std::string& value) override;
    void SetBool(const std::string& key, bool value) override;
    void SetInt(const std::string& key, std::int32_t value) override;
    void Remove(const std::string& key) override;

    // Holding the lock, re-reads the file, applies the staged edit on top of it and writes
    // the result. When the lock is not free within lockTimeout, the file is read-only,
    // the result would exceed kMaxPreferenceFileBytes or the write fails, it throws
    // std::runtime_error; the file, the store's values and the staged edit then stay as
    // they were, so a later FinishEditing can retry.
    void FinishEditing() override;

    // Between BeginBatch and EndBatch, FinishEditing makes each edit visible to reads at
    // once but writes nothing; EndBatch writes them all with one write. Batches nest; the
    // outermost EndBatch writes, and throws like FinishEditing (the edits then stay for
    // the next write). Within batchRetryDelay of such a failure, EndBatch keeps its edits
    // for later instead of trying again; a FinishEditing outside a batch always writes.
    void BeginBatch() { ++batchDepth_; }
    void EndBatch();
    // Edits made in batches that are not in the file yet.
    bool hasUnwrittenEdits() const { return !deferred_.empty(); }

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
    void Commit();
    void StartFromLastGood(const std::string& problem, bool restore);
    void MakeFolderIfAsked();
    Base ReadBaseForWrite(const std::filesystem::path& target);
    std::string Write(const PreferenceMap& values, const std::filesystem::path& target);
    void KeepLastGood(const std::string& bytes, const std::filesystem::path& target);
    std::filesystem::path MoveAside(const std::filesystem::path& target);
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
    // Edits finished inside a batch (already in values_), not yet written.
    PreferenceEdit deferred_;
    int batchDepth_ = 0;
    std::optional<std::chrono::steady_clock::time_point> batchRetryAt_;
    std::string loadProblem_;
    bool reportedLastGoodError_ = false;
};

} // namespace wp
