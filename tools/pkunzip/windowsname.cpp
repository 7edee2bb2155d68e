/*
 * Checks a name against Windows naming rules and returns a phrase for the first rule broken, so a
 * name that breaks several reports just one. The phrases are string literals, so the returned view
 * outlives both arguments. No state is kept between calls.
 */
#include "windowsname.h"

#include <cctype>

namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 name a device whatever follows
// the first dot, and with blanks before it.
bool isDeviceName(std::string_view fileName)
{
    // Cuts at the first dot, not the last: "con.tar.gz" gives "con". Without a dot, find returns
    // npos and substr keeps the whole name.
    std::string_view base = fileName.substr(0, fileName.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsIgnoringCase(base, device))
            return true;
    // The size test comes first so that base[3] exists; "COM10" has five characters and is not
    // matched.
    if (base.size() == 4 && base[3] >= '1' && base[3] <= '9')
        return equalsIgnoringCase(base.substr(0, 3), "COM") || equalsIgnoringCase(base.substr(0, 3), "LPT");
    return false;
}

} // namespace

std::optional<std::string_view> windowsNameProblem(std::string_view storedName, std::string_view fileName)
{
    if (storedName.find(':') != std::string_view::npos)
        return "a ':', which names a drive or a stream on Windows";
    for (const char c : fileName) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters without the cast.
        if (static_cast<unsigned char>(c) < 0x20)
            return "a control character, which Windows refuses in a name";
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "one of < > \" | ? *, which Windows keeps for itself";
    }
    if (!fileName.empty() && (fileName.back() == '.' || fileName.back() == ' '))
        return "a trailing dot or space, which Windows drops";
    if (isDeviceName(fileName))
        return "a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9)";
    return std::nullopt;
}
