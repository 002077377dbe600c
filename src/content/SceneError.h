// The error a rejected scene file raises: the file, the place in it (a JSON pointer such
// as /objects/3/components/1/fields/speed, or a line and column for a syntax error) and
// the reason.
#pragma once

#include <stdexcept>
#include <string>

namespace wp {

class SceneError : public std::runtime_error {
public:
    SceneError(std::string file, std::string place, std::string reason)
        : std::runtime_error(file + ": " + (place.empty() ? "" : place + ": ") + reason),
          file_(std::move(file)), place_(std::move(place)), reason_(std::move(reason)) {}

    const std::string& file() const { return file_; }
    const std::string& place() const { return place_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    std::string place_;
    std::string reason_;
};

} // namespace wp
