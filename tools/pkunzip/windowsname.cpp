#include "windowsname.h"

#include <cctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#include <wctype.h>
#endif

namespace {

// The longest name a run gives its temporary files and its mark in the
// target on Windows (".pkunzip-", the process id's ten digits and a letter,
// "-" and a count of up to five digits): a file whose own path fits is first
// written under such a name.
constexpr std::size_t tempNameUnits = 26;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The digit of a COM or LPT port: 1 to 9, or the superscripts ¹ ² ³ that
// Windows takes for 1 to 3. Zero when `text` is no such digit.
int portDigit(std::string_view text)
{
    if (text.size() == 1 && text[0] >= '1' && text[0] <= '9')
        return text[0] - '0';
    if (text == "\xc2\xb9")
        return 1;
    if (text == "\xc2\xb2")
        return 2;
    if (text == "\xc2\xb3")
        return 3;
    return 0;
}

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 name a device whatever follows
// the first dot, and with blanks before it. Only ASCII letters count: the
// wide calls take a full-width "ＣＯＮ" for an ordinary name.
bool isDeviceName(std::string_view fileName)
{
    std::string_view base = fileName.substr(0, fileName.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const char *device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equalsIgnoringCase(base, device))
            return true;
    if (base.size() < 4)
        return false;
    const std::string_view port = base.substr(0, 3);
    return (equalsIgnoringCase(port, "COM") || equalsIgnoringCase(port, "LPT")) && portDigit(base.substr(3)) != 0;
}

} // namespace

long utf8CodePoint(std::string_view text, std::size_t &at)
{
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(at);
    std::size_t length = 0;
    long point = 0;
    long least = 0;
    if (first < 0x80) {
        ++at;
        return first;
    } else if (first >= 0xc2 && first <= 0xdf) {
        length = 2, point = first & 0x1f, least = 0x80;
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3, point = first & 0x0f, least = 0x800;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4, point = first & 0x07, least = 0x10000;
    } else {
        ++at;
        return -1;
    }
    if (text.size() - at < length) {
        ++at;
        return -1;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) {
            ++at;
            return -1;
        }
        point = point << 6 | (byte(at + i) & 0x3f);
    }
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff)) {
        ++at;
        return -1;
    }
    at += length;
    return point;
}

namespace {

void appendUtf8(std::string &out, unsigned long point)
{
    if (point < 0x80) {
        out += char(point);
    } else if (point < 0x800) {
        out += char(0xc0 | point >> 6);
        out += char(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        out += char(0xe0 | point >> 12);
        out += char(0x80 | (point >> 6 & 0x3f));
        out += char(0x80 | (point & 0x3f));
    } else {
        out += char(0xf0 | point >> 18);
        out += char(0x80 | (point >> 12 & 0x3f));
        out += char(0x80 | (point >> 6 & 0x3f));
        out += char(0x80 | (point & 0x3f));
    }
}

// One UTF-16 unit upper-cased as Windows does when it compares names:
// a simple one-to-one mapping that never leaves the unit's plane.
char16_t upperUnit(char16_t unit)
{
    if (unit < 0x80)
        return unit >= 'a' && unit <= 'z' ? char16_t(unit - 'a' + 'A') : unit;
#ifdef _WIN32
    wchar_t in = wchar_t(unit);
    wchar_t out = in;
    if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) != 1)
        return unit;
    return char16_t(out);
#else
    // The letters' cases from Unicode, whatever locale the program runs in.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!unicode)
        return unit;
    const wint_t upper = towupper_l(wint_t(unit), unicode);
    return upper < 0x10000 && !(upper >= 0xd800 && upper <= 0xdfff) ? char16_t(upper) : unit;
#endif
}

} // namespace

std::optional<std::string_view> windowsNameProblem(std::string_view storedName, std::string_view fileName)
{
    if (storedName.find(':') != std::string_view::npos)
        return "a ':', which names a drive or a stream on Windows";
    for (const char c : fileName) {
        if (static_cast<unsigned char>(c) < 0x20)
            return "a control character, which Windows refuses in a name";
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "one of < > \" | ? *, which Windows keeps for itself";
    }
    if (!fileName.empty() && (fileName.back() == '.' || fileName.back() == ' '))
        return "a trailing dot or space, which Windows drops";
    if (isDeviceName(fileName))
        return "a device name on Windows (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9)";
    if (utf16Length(fileName) > windowsNameMax)
        return "longer than the 255 characters Windows takes in a name";
    return std::nullopt;
}

std::optional<std::string> windowsPathProblem(std::size_t folderUnits, std::string_view fileName)
{
    const std::size_t nameUnits = utf16Length(fileName);
    const std::size_t longest = folderUnits + (nameUnits > tempNameUnits ? nameUnits : tempNameUnits);
    if (longest < windowsPathMax)
        return std::nullopt;
    return std::string(nameUnits >= tempNameUnits ? "its path" : "the path of its temporary file")
           + " in the mission folder would be " + std::to_string(longest) + " characters long, past the "
           + std::to_string(windowsPathMax - 1) + " that Windows opens";
}

std::size_t utf16Length(std::string_view name)
{
    std::size_t units = 0;
    for (std::size_t at = 0; at < name.size();)
        units += utf8CodePoint(name, at) >= 0x10000 ? 2 : 1;
    return units;
}

std::string windowsCaseKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t start = at;
        const long point = utf8CodePoint(name, at);
        if (point < 0 || point >= 0x10000)
            key.append(name.substr(start, at - start)); // no UTF-8, or two units that no case touches
        else
            appendUtf8(key, upperUnit(char16_t(point)));
    }
    return key;
}
