#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Windows' rules for file names, kept in one place so that pkunzip.exe, and
// battle-check on any system, judge a stored name the same way. Names are
// UTF-8.

// The longest name part Windows' file systems take, in UTF-16 units, and the
// longest path pkunzip.exe opens, the terminating null included (it uses no
// "\\?\" paths: the game and Explorer could not open such files either).
inline constexpr std::size_t windowsNameMax = 255;
inline constexpr std::size_t windowsPathMax = 260;

// Why Windows would misread a stored entry written under `fileName`, the last
// component of `storedName`: a drive or a stream (any ':' in the stored name),
// a control character or one of < > " | ? *, a trailing dot or space, a
// device name, or a name longer than windowsNameMax. Empty when Windows takes
// the name as it is. pkunzip.exe refuses such names; battle-check reports
// them for members on Windows.
std::optional<std::string_view> windowsNameProblem(std::string_view storedName, std::string_view fileName);

// Why `fileName` cannot be opened in a folder whose full path, with its
// trailing separator, is `folderUnits` UTF-16 units long: the longer of the
// file's own path and that of a temporary file beside it would reach
// windowsPathMax. Empty when it fits.
std::optional<std::string> windowsPathProblem(std::size_t folderUnits, std::string_view fileName);

// The code point of the UTF-8 sequence at `at` in `text`, moving `at` past
// it; -1, moving past one byte, where no valid UTF-8 sequence starts.
long utf8CodePoint(std::string_view text, std::size_t &at);

// The name's length in UTF-16 units; a byte that is no UTF-8 counts as one.
std::size_t utf16Length(std::string_view name);

// The form under which Windows takes two names for one: each UTF-16 unit
// upper-cased on its own, as an ordinal comparison that ignores case does
// (CompareStringOrdinal). Names with equal keys land as one file. Returned
// as UTF-8; bytes that are no UTF-8 stay as they are.
std::string windowsCaseKey(std::string_view name);
