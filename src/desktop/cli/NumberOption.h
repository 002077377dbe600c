// Number options of the command line, parsed by NumberText: a bad value is bad usage that
// repeats the value as given and says the allowed range in words ("--seed -1: give a whole
// number, 0 or more"). The targets must outlive the app.
#pragma once

#include "desktop/cli/NumberText.h"

#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace wp {

CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name, std::int64_t& target,
                                  std::int64_t min, std::int64_t max, const std::string& help);
// 0 or more, the whole range of the kind: seeds.
CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name, std::uint64_t& target,
                                  const std::string& help);
CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name,
                                  std::optional<std::uint64_t>& target, const std::string& help);
CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name,
                                  std::optional<std::int32_t>& target, std::int32_t min,
                                  std::int32_t max, const std::string& help);
CLI::Option* AddSecondsOption(CLI::App& app, const std::string& name, double& seconds,
                              const SecondsRange& range, const std::string& help);

} // namespace wp
