// The stand-in pkunzip.exe of the main window's install tests on Windows,
// where the shell script the Linux tests place would run as a Unix process
// that Wine cannot wait for. It does what that script does: files in its
// working folder (the program's) say how it ends.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

int main()
{
    namespace fs = std::filesystem;
    while (fs::exists("hold"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fs::exists("reason")) {
        std::cerr << std::ifstream("reason").rdbuf();
        return 11;
    }
    if (fs::exists("status")) {
        int status = 0;
        std::ifstream("status") >> status;
        return status;
    }
    // Ends as a fault in the program would, without Windows' crash report.
    if (fs::exists("crash"))
        TerminateProcess(GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
    return 0;
}
