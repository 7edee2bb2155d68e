// The name rules on any stored name: the name an entry lands under, the
// Windows rules that battle-check and pkunzip.exe apply, the form under which
// Windows takes two names for one, and the name as a report line shows it.
// Each decision is checked against a plain restatement of the rule here, so
// that a fault in the rules' code cannot pass by agreeing with itself.

#include "fuzz/finding.h"

#include "tools/pkunzip/entryname.h"
#include "tools/pkunzip/windowsname.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

bool isControl(unsigned char c)
{
    return c < 0x20 || c == 0x7f;
}

std::string asciiUpper(std::string_view text)
{
    std::string upper(text);
    for (char &c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return upper;
}

std::string asciiLower(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return lower;
}

// Windows' devices, spelled out: the base before the first dot, blanks
// before it dropped, in any ASCII case; the ports also with ¹ ² ³.
bool isDevice(std::string_view fileName)
{
    std::string base = asciiUpper(fileName.substr(0, fileName.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const std::array<std::string_view, 6> named = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::find(named.begin(), named.end(), base) != named.end())
        return true;
    for (const char *port : {"COM", "LPT"}) {
        for (const char *digit : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "\xc2\xb9", "\xc2\xb2", "\xc2\xb3"})
            if (base == std::string(port) + digit)
                return true;
    }
    return false;
}

bool validUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();)
        if (utf8CodePoint(text, at) < 0)
            return false;
    return true;
}

void checkFlattened(std::string_view stored)
{
    std::string why;
    const auto name = flattenedName(stored, &why);
    if (!name) {
        fuzzExpect(!why.empty(), "a name refused without a reason");
        return;
    }
    fuzzExpect(!name->empty() && *name != "." && *name != "..", "flattenedName gave an empty or dot name");
    fuzzExpect(name->find_first_of("/\\") == std::string::npos, "flattenedName kept a separator");
    fuzzExpect(std::none_of(name->begin(), name->end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }),
               "flattenedName kept a control character");
    const std::string_view last = stored.substr(stored.find_last_of("/\\") + 1);
    fuzzExpect(*name == last, "flattenedName is not the stored name's last part");
}

void checkWindowsRules(std::string_view stored, std::string_view fileName)
{
    const auto problem = windowsNameProblem(stored, fileName);
    // Windows refuses the controls below the blank; DEL it takes.
    const bool reserved = std::any_of(fileName.begin(), fileName.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos;
    });
    const bool trailing = !fileName.empty() && (fileName.back() == '.' || fileName.back() == ' ');
    const bool refused = stored.find(':') != std::string_view::npos || reserved || trailing || isDevice(fileName)
                         || utf16Length(fileName) > windowsNameMax;
    fuzzExpect(problem.has_value() == refused, refused ? "Windows would misread a name the rules let through"
                                                       : "the Windows rules refuse a name Windows takes");
}

void checkPathRule(std::string_view fileName, std::size_t folderUnits)
{
    const std::size_t units = utf16Length(fileName);
    // A temporary name on Windows: ".pkunzip-", a ten-digit process id and a
    // letter, "-" and a count of up to five digits.
    const std::size_t temporary = 9 + 10 + 1 + 1 + 5;
    const bool fits = folderUnits + std::max<std::size_t>(units, temporary) < windowsPathMax;
    fuzzExpect(windowsPathProblem(folderUnits, fileName).has_value() != fits, "the path rule misjudges a path");
}

void checkCaseKey(std::string_view name)
{
    const std::string key = windowsCaseKey(name);
    fuzzExpect(windowsCaseKey(key) == key, "a case key is not its own key");
    fuzzExpect(windowsCaseKey(asciiLower(name)) == key && windowsCaseKey(asciiUpper(name)) == key,
               "names that differ in ASCII case have different keys");
    fuzzExpect(utf16Length(key) == utf16Length(name), "a case key changed the number of UTF-16 units");
    fuzzExpect(validUtf8(key) == validUtf8(name), "a case key changed whether the name is UTF-8");
}

void checkPrintable(std::string_view name)
{
    const std::string shown = printableName(name);
    fuzzExpect(validUtf8(shown), "a printed name is no UTF-8");
    fuzzExpect(std::none_of(shown.begin(), shown.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }),
               "a printed name holds a control character");
    for (const std::string_view separator : {"\xc2\x85", "\xe2\x80\xa8", "\xe2\x80\xa9"})
        fuzzExpect(shown.find(separator) == std::string::npos, "a printed name holds a line separator");
    if (validUtf8(name) && std::none_of(name.begin(), name.end(), [](char c) {
            return isControl(static_cast<unsigned char>(c)) || c == '\xc2' || c == '\xe2';
        }))
        fuzzExpect(shown == name, "a plain name was printed otherwise");
}

} // namespace

// The first byte sets the mission folder's path length for the path rule;
// the rest is the stored name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t folderUnits = data[0];
    const std::string_view stored(reinterpret_cast<const char *>(data + 1), size - 1);
    checkFlattened(stored);
    const std::string_view last = stored.substr(stored.find_last_of("/\\") + 1);
    checkWindowsRules(stored, last);
    checkPathRule(last, folderUnits);
    checkCaseKey(stored);
    checkPrintable(stored);
    return 0;
}
