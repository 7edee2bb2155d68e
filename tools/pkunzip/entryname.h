#pragma once

#include <optional>
#include <string>
#include <string_view>

// The name a stored entry is written under: its last path component, with both
// '/' and '\\' taken as separators, so that no stored folder, absolute name or
// ".." can lead outside the target folder. Empty when the name must be refused,
// with why in `problem`: it names no file, it holds a control character (which
// Windows refuses, and a line break would split pkunzip's report), or the
// system would misread it (see platform::nameProblem).
std::optional<std::string> flattenedName(std::string_view storedName, std::string *problem = nullptr);

// The name as a line of pkunzip's report shows it: control characters and
// bytes that are no UTF-8 written as \xHH, the Unicode line separators
// (U+0085, U+2028, U+2029) as \uHHHH, so that no name can start a line of
// its own and a name's raw bytes can be read off.
std::string printableName(std::string_view name);
