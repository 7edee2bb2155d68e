/*
 * Cuts a stored name down to its last component: "a\b/c.txt" gives "c.txt", while "a/" leaves
 * nothing and is refused.
 */
#include "entryname.h"

#include "platform.h"

std::optional<std::string> flattenedName(std::string_view storedName)
{
    const auto lastSeparator = storedName.find_last_of("/\\");
    const std::string_view last =
        lastSeparator == std::string_view::npos ? storedName : storedName.substr(lastSeparator + 1);
    if (last.empty() || last == "." || last == ".." || !platform::isUsableName(storedName, last))
        return std::nullopt;
    return std::string(last);
}
