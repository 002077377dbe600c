/*
 * Registers command-line options that take whole numbers or seconds, with the project's own
 * parsers reading the text instead of CLI11's number conversion. Each public function wraps its
 * parser and the caller's variable in a lambda and hands it to AddParsed, which turns a parser's
 * complaint into a CLI11 validation error. The variables are held by reference and written while
 * the app parses, so they must outlive that parse.
 */
#include "desktop/cli/NumberOption.h"

#include <CLI/CLI.hpp>

#include <limits>
#include <stdexcept>

namespace wp {

namespace {

// Adds name, whose text parse turns into the target or throws std::invalid_argument with
// what to give instead.
template <class Parse>
CLI::Option* AddParsed(CLI::App& app, const std::string& name, Parse parse,
                       const std::string& help) {
    // The callback runs later, when the app parses, so name and parse are captured by copy.
    return app.add_option_function<std::string>(
        name,
        [name, parse](const std::string& text) {
            // Only std::invalid_argument becomes a usage message; other exceptions pass through
            // unchanged.
            try {
                parse(text);
            } catch (const std::invalid_argument& e) {
                // The value as given, so that "--seed -1" shows which of several was wrong.
                throw CLI::ValidationError(name + " " + (text.empty() ? "\"\"" : text), e.what());
            }
        },
        help);
}

} // namespace

CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name, std::int64_t& target,
                                  std::int64_t min, std::int64_t max, const std::string& help) {
    return AddParsed(
               app, name,
               [&target, min, max](const std::string& text) {
                   // The assignment happens after the parser returns, so a rejected value leaves
                   // the target as it was.
                   target = ParseWholeNumber(text, min, max);
               },
               help)
        ->type_name("N")
        ->default_str(std::to_string(target));
}

CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name, std::uint64_t& target,
                                  const std::string& help) {
    return AddParsed(
               app, name,
               [&target](const std::string& text) {
                   target = ParseWholeNumber<std::uint64_t>(
                       text, 0, std::numeric_limits<std::uint64_t>::max());
               },
               help)
        ->type_name("N")
        ->default_str(std::to_string(target));
}

// No default is shown here: a target that starts empty stays empty unless the option is given,
// which lets the caller tell the two apart.
CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name,
                                  std::optional<std::uint64_t>& target, const std::string& help) {
    return AddParsed(
               app, name,
               [&target](const std::string& text) {
                   target = ParseWholeNumber<std::uint64_t>(
                       text, 0, std::numeric_limits<std::uint64_t>::max());
               },
               help)
        ->type_name("N");
}

CLI::Option* AddWholeNumberOption(CLI::App& app, const std::string& name,
                                  std::optional<std::int32_t>& target, std::int32_t min,
                                  std::int32_t max, const std::string& help) {
    return AddParsed(
               app, name,
               [&target, min, max](const std::string& text) {
                   target = ParseWholeNumber(text, min, max);
               },
               help)
        ->type_name("N");
}

CLI::Option* AddSecondsOption(CLI::App& app, const std::string& name, double& seconds,
                              const SecondsRange& range, const std::string& help) {
    return AddParsed(
               app, name,
               [&seconds, range](const std::string& text) { seconds = ParseSeconds(text, range); },
               help)
        ->type_name("SECONDS");
}

} // namespace wp
