// A fresh directory per test, removed afterwards, and the file helpers that stand in for
// another program editing the preference file.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace wp::test {

class PreferenceTestDir {
public:
    PreferenceTestDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("wp-prefs-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~PreferenceTestDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PreferenceTestDir(const PreferenceTestDir&) = delete;
    PreferenceTestDir& operator=(const PreferenceTestDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Rewrites the file where it stands, as a careless editor would.
inline void WriteFileInPlace(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Writes beside the file and renames into place, as a careful program would.
inline void WriteFileAtomically(const std::filesystem::path& path, const std::string& text) {
    const std::filesystem::path temp = path.string() + ".other-program";
    WriteFileInPlace(temp, text);
    std::filesystem::rename(temp, path);
}

} // namespace wp::test
