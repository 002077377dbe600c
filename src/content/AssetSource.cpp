/*
 * Turns an asset path into bytes from the first source that has it: the disk for an absolute path,
 * otherwise the scene's folder and then the embedded table. Read checks a relative path as text
 * once "." and ".." are folded, and for a file in the folder again as a real location once links
 * are resolved. The bounded reader gives bare reasons, and ReadFile puts the file's name before
 * them.
 */
#include "content/AssetSource.h"

#include "content/AssetBundle.h"
#include "content/BoundedFile.h"
#include "content/SceneBudget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace wp {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> ReadFile(const fs::path& file) {
    try {
        const std::string bytes = ReadBoundedFile(file, SceneBudget::kMaxFileBytes);
        return {bytes.begin(), bytes.end()};
    } catch (const BoundedFileError& e) {
        // The error carries no size, so the message gets the smallest size that is too large, one
        // byte over the bound.
        if (e.tooLarge())
            throw std::runtime_error(file.string() + ": " +
                                     SceneBudget::FileTooLarge(SceneBudget::kMaxFileBytes + 1));
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

// Compares whole path elements, not characters: "/a/b" holds "/a/b/c" but not "/a/bc". Both paths
// must be canonical, since a ".." or a link in either would defeat the comparison. The folder
// itself counts as inside.
bool IsInside(const fs::path& path, const fs::path& folder) {
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

} // namespace

std::vector<std::uint8_t> AssetSource::Read(const std::string& path) const {
    if (path.empty())
        throw std::runtime_error("empty asset path");
    // System calls end a path at the first NUL, so the file opened could differ from the path
    // checked here.
    if (path.find('\0') != std::string::npos)
        throw std::runtime_error("an asset path cannot hold a NUL character");
    const fs::path p(path);
    if (p.is_absolute()) {
        std::error_code ec;
        if (!fs::is_regular_file(p, ec))
            throw std::runtime_error("no file " + path);
        return ReadFile(p);
    }
    // Folding leaves ".." in a relative path only at its front, so the first element decides:
    // "a/../b" becomes "b" and passes, "a/../../b" becomes "../b" and is refused.
    const fs::path normal = p.lexically_normal();
    if (normal.begin() != normal.end() && *normal.begin() == "..")
        throw std::runtime_error("asset path " + path + " climbs out of " +
                                 (folder_ ? "the scene file's folder " + folder_->string()
                                          : std::string("the embedded assets")) +
                                 "; a relative path stays inside it (an absolute one may be used)");
    if (folder_) {
        const fs::path file = *folder_ / normal;
        std::error_code ec;
        // A file that exists but cannot be read is an error, not a reason to fall back to
        // an embedded file of the same name; so is a link, even a broken one.
        if (fs::exists(fs::symlink_status(file, ec))) {
            // Through links too, a relative path may not lead out of the folder.
            const fs::path root = fs::canonical(*folder_, ec);
            if (ec)
                throw std::runtime_error("cannot resolve " + folder_->string() + ": " +
                                         ec.message());
            const fs::path target = fs::canonical(file, ec);
            if (ec)
                throw std::runtime_error("cannot resolve " + file.string() + ": " + ec.message());
            if (!IsInside(target, root))
                throw std::runtime_error("asset path " + path + " leads to " + target.string() +
                                         ", outside the scene file's folder " + root.string() +
                                         "; a relative path stays inside it (an absolute one "
                                         "may be used)");
            if (!fs::is_regular_file(target, ec))
                throw std::runtime_error(file.string() + " is not a file");
            // Reads the resolved path, which is the one that passed the check, rather than the
            // link.
            return ReadFile(target);
        }
    }
    // Reached only when the folder has no entry of that name, or there is no folder. The table's
    // paths use "/", hence the generic form.
    if (auto bytes = FindAsset(normal.generic_string()))
        return {bytes->begin(), bytes->end()};
    if (folder_) {
        throw std::runtime_error("no file " + path + " in " + folder_->string() +
                                 " nor among the embedded assets");
    }
    throw std::runtime_error("no embedded asset " + path);
}

} // namespace wp
