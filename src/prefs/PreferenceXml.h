// The shared-preferences XML format that phones write: a <map> of string, boolean, int,
// long, float and string-set entries. Parsing is strict: anything a phone could not have
// written is an error, so a damaged file is never half-read as settings.
#pragma once

#include "prefs/PreferenceFormatError.h"
#include "platform/host/PreferenceStore.h"

#include <string>
#include <string_view>

namespace wp {

// Throws PreferenceFormatError (with line, column and reason) for malformed XML, a root
// other than <map>, an unknown element or attribute, an entry without name, a duplicate
// key or set member, a number out of its kind's range, or text that is not valid UTF-8.
PreferenceMap ParsePreferenceXml(std::string_view text);

// The file text, entries in key order, indented as phones indent it. Throws
// std::invalid_argument for a key or string that XML cannot carry (a NUL character or
// invalid UTF-8); see CheckPreferenceText.
std::string WritePreferenceXml(const PreferenceMap& values);

// Throws std::invalid_argument when text cannot be stored in the file. what names the text
// ("key", "value of key X").
void CheckPreferenceText(std::string_view text, const std::string& what);

} // namespace wp
