#pragma once

#include <optional>
#include <string>
#include <string_view>

// The name a stored entry is written under: its last path component, with both
// '/' and '\\' taken as separators, so that no stored folder, absolute name or
// ".." can lead outside the target folder. Empty when the name must be refused,
// also for a name the system would misread (see platform::isUsableName).
std::optional<std::string> flattenedName(std::string_view storedName);
