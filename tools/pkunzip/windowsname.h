#pragma once

#include <optional>
#include <string_view>

// Why Windows would misread a stored entry written under `fileName`, the last
// component of `storedName`: a drive or a stream (any ':' in the stored name),
// a control character or one of < > " | ? *, a trailing dot or space, or a
// device name. Empty when Windows takes the name as it is. pkunzip.exe
// refuses such names; battle-check, on Linux, warns of them.
std::optional<std::string_view> windowsNameProblem(std::string_view storedName, std::string_view fileName);
