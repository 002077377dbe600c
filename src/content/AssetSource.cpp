#include "content/AssetSource.h"

#include "content/AssetBundle.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace wp {

namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + file.string() + ": " + std::strerror(errno));
    return bytes;
}

} // namespace

std::vector<std::uint8_t> AssetSource::Read(const std::string& path) const {
    if (path.empty())
        throw std::runtime_error("empty asset path");
    const std::filesystem::path p(path);
    if (p.is_absolute()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec))
            throw std::runtime_error("no file " + path);
        return ReadFile(p);
    }
    if (folder_) {
        const std::filesystem::path file = *folder_ / p;
        std::error_code ec;
        // A file that exists but cannot be read is an error, not a reason to fall back to
        // an embedded file of the same name.
        if (std::filesystem::exists(file, ec)) {
            if (!std::filesystem::is_regular_file(file, ec))
                throw std::runtime_error(file.string() + " is not a file");
            return ReadFile(file);
        }
    }
    if (auto bytes = FindAsset(p.lexically_normal().generic_string()))
        return {bytes->begin(), bytes->end()};
    if (folder_) {
        throw std::runtime_error("no file " + path + " in " + folder_->string() +
                                 " nor among the embedded assets");
    }
    throw std::runtime_error("no embedded asset " + path);
}

} // namespace wp
