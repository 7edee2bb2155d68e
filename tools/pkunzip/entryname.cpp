#include "entryname.h"

#include "platform.h"
#include "windowsname.h"

#include <cstdio>

std::optional<std::string> flattenedName(std::string_view storedName, std::string *problem)
{
    const auto refused = [problem](std::string_view why) -> std::optional<std::string> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const auto lastSeparator = storedName.find_last_of("/\\");
    const std::string_view last =
        lastSeparator == std::string_view::npos ? storedName : storedName.substr(lastSeparator + 1);
    if (last.empty() || last == "." || last == "..")
        return refused("it names no file");
    for (const char c : last)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return refused("a control character, which no file name may hold");
    if (const auto why = platform::nameProblem(storedName, last))
        return refused(*why);
    return std::string(last);
}

std::string printableName(std::string_view name)
{
    std::string shown;
    shown.reserve(name.size());
    char escape[24];
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t start = at;
        const long point = utf8CodePoint(name, at);
        if (point < 0 || point < 0x20 || point == 0x7f) {
            std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(name[start]));
            shown += escape;
        } else if (point == 0x85 || point == 0x2028 || point == 0x2029) {
            std::snprintf(escape, sizeof escape, "\\u%04lx", point);
            shown += escape;
        } else {
            shown.append(name.substr(start, at - start));
        }
    }
    return shown;
}
