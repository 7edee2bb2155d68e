// The stand-in pkunzip.exe of the Windows tests, where Linux's is a shell
// script (programfolder.h). It records how it was started as the script
// does: its arguments one per line in args.txt, its working folder in
// cwd.txt, a copy of the archive as it found it in seen.zip, all beside
// itself; then it runs the script's lines, which the test appended to its
// copy of this program after a marker line, so no other file stands beside it.
//
// Of the shell it knows what those lines use, and refuses the rest (status
// 125), so that a line it cannot run fails the test instead of passing:
//   exit N | exit $(cat FILE)      echo 'TEXT' [>&2]     printf 'TEXT' [>&2]
//   cat FILE [>&2]    touch FILE    sleep SECONDS    cd 'FOLDER'
//   kill -KILL $$ | kill -SEGV $$  (a crash)
//   [ -f FILE ] && STATEMENT | [ -f FILE ] && { ...; }  (only if FILE exists)
//   while [ -f FILE ]; do sleep SECONDS; done
// Statements are separated by ";" or a line end, outside quotes.
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string trimmed(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text between the first pair of single quotes, and what follows it.
bool quotedText(const std::string &rest, std::string &text, std::string &after)
{
    const auto open = rest.find('\'');
    const auto close = open == std::string::npos ? open : rest.find('\'', open + 1);
    if (close == std::string::npos)
        return false;
    text = rest.substr(open + 1, close - open - 1);
    after = trimmed(rest.substr(close + 1));
    return true;
}

std::vector<std::string> statements(const std::string &line)
{
    std::vector<std::string> result;
    std::string current;
    bool quoted = false;
    for (const char c : line) {
        if (c == '\'')
            quoted = !quoted;
        if (!quoted && (c == ';' || c == '\n')) {
            result.push_back(trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    result.push_back(trimmed(current));
    return result;
}

[[noreturn]] void refuse(const std::string &statement)
{
    std::fprintf(stderr, "stand-in: cannot run: %s\n", statement.c_str());
    std::exit(125);
}

void write(const std::string &text, const std::string &redirect, const std::string &statement)
{
    FILE *to = stdout;
    if (redirect == ">&2")
        to = stderr;
    else if (!redirect.empty())
        refuse(statement);
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

void run(const std::string &statement)
{
    if (statement.empty() || statement == "}")
        return;
    std::istringstream words(statement);
    std::string command;
    words >> command;
    std::string rest;
    std::getline(words, rest);
    rest = trimmed(rest);
    std::string text;
    std::string after;
    if (command == "exit") {
        if (rest.rfind("$(cat ", 0) == 0 && rest.back() == ')')
            rest = trimmed(readFile(rest.substr(6, rest.size() - 7)));
        std::exit(std::stoi(rest));
    } else if (command == "echo" && quotedText(rest, text, after)) {
        write(text + "\n", after, statement);
    } else if (command == "printf" && quotedText(rest, text, after)) {
        std::string printed;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool lineEnd = text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n';
            printed += lineEnd ? '\n' : text[i];
            i += lineEnd;
        }
        write(printed, after, statement);
    } else if (command == "cat") {
        std::istringstream parts(rest);
        std::string file, redirect;
        parts >> file >> redirect;
        write(readFile(file), redirect, statement);
    } else if (command == "touch") {
        std::ofstream(rest, std::ios::app);
    } else if (command == "sleep") {
        Sleep(DWORD(std::stod(rest) * 1000));
    } else if (command == "cd" && quotedText(rest, text, after)) {
        std::filesystem::current_path(text);
    } else if (statement == "kill -KILL $$" || statement == "kill -SEGV $$") {
        // As Windows ends a program that crashed.
        TerminateProcess(GetCurrentProcess(), STATUS_ACCESS_VIOLATION);
    } else {
        refuse(statement);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::filesystem::path here = std::filesystem::path(self).parent_path();
    std::ofstream(here / "cwd.txt", std::ios::binary) << std::filesystem::current_path().string() << "\n";
    std::ofstream args(here / "args.txt", std::ios::binary);
    for (int i = 1; i < argc; ++i)
        args << argv[i] << "\n";
    args.close();
    if (argc > 2) {
        std::error_code ignored;
        std::filesystem::copy_file(argv[2], here / "seen.zip", std::filesystem::copy_options::overwrite_existing,
                                   ignored);
    }

    // The last one: the appended script's, not this program's own text.
    const std::string marker = "\n#stand-in script\n";
    const std::string program = readFile(self);
    const auto at = program.rfind(marker);
    std::istringstream script(at == std::string::npos ? std::string() : program.substr(at + marker.size()));
    for (std::string line; std::getline(script, line);) {
        line = trimmed(line);
        const std::string loop = "while [ -f ";
        if (line.rfind(loop, 0) == 0) {
            const auto end = line.find(" ]; do sleep ");
            const auto done = line.rfind("; done");
            if (end == std::string::npos || done == std::string::npos || done + 6 != line.size())
                refuse(line);
            const std::string file = line.substr(loop.size(), end - loop.size());
            const std::string pause = line.substr(end + 13, done - end - 13);
            while (std::filesystem::exists(file))
                run("sleep " + pause);
            continue;
        }
        const std::string condition = "[ -f ";
        if (line.rfind(condition, 0) == 0) {
            const auto end = line.find(" ] && ");
            if (end == std::string::npos)
                refuse(line);
            if (!std::filesystem::exists(line.substr(condition.size(), end - condition.size())))
                continue;
            line = line.substr(end + 6);
            if (line.rfind("{", 0) == 0)
                line = line.substr(1);
        }
        for (const std::string &statement : statements(line))
            run(statement);
    }
    return 0;
}
