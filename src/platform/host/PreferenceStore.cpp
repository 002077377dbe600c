/*
 * Names value kinds, merges a staged edit into stored values and shortens long text for display.
 */
#include "platform/host/PreferenceStore.h"

#include <type_traits>

namespace wp {

const char* PreferenceKindName(const PreferenceValue& value) {
    return std::visit(
        [](const auto& v) -> const char* {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return "string";
            } else if constexpr (std::is_same_v<T, bool>) {
                return "boolean";
            } else if constexpr (std::is_same_v<T, std::int32_t>) {
                return "int";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                return "long";
            } else if constexpr (std::is_same_v<T, float>) {
                return "float";
            } else {
                // A kind added to the variant without a branch above fails to compile here.
                static_assert(std::is_same_v<T, std::set<std::string>>);
                return "set";
            }
        },
        value);
}

void ApplyPreferenceEdit(PreferenceMap& values, PreferenceEdit edit) {
    // The edit is taken by value, so its contents can be moved into the map. Keys it does not
    // mention stay as they are, and removing an absent key has no effect.
    for (auto& [key, value] : edit) {
        if (value) {
            values.insert_or_assign(key, std::move(*value));
        } else {
            values.erase(key);
        }
    }
}

std::string PreferenceTextPreview(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    // text[cut] is the first byte left out. For "abcé", five bytes, and a limit of 4, it is the
    // second byte of é, so cut drops to 3 and the result is "abc... (5 bytes)".
    std::size_t cut = maxBytes;
    // Never split a UTF-8 sequence: back up over continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace wp
