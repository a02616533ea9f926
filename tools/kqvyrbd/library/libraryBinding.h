// Which build of the library the tool's calls reach.
//
// Away from Windows the tool is linked with libkqVyrBDu.so, whose platform gives the
// simulated boards that the environment asks for: there is nothing to choose, and
// bindLibrary does nothing.
//
// On Windows the tool loads kqVyrBDu.dll at run time and calls its eighteen exports through
// a table (libraryWindows.cpp): the shipped DLL beside the tool (bin\kqVyrBDu.dll) for the
// machine's boards, or the simulation DLL (..\sim\kqVyrBDu.dll) for simulated boards. Every
// command then takes the same path to either: the calls in the commands are the header's
// functions, whichever DLL answers them.
#pragma once

#include <string>

namespace kqvexilbdu::tool {

// Whether the tool can reach the boards of the machine: only on Windows, where their driver
// lives.
#if defined(_WIN32)
inline constexpr bool kReachesMachineBoards = true;
#else
inline constexpr bool kReachesMachineBoards = false;
#endif

enum class eLibraryBuild {
  kShipped,     // the boards of the machine, through their driver
  kSimulation,  // simulated boards (the variables KQVYRBD_SIMULATE, KQVYRBD_SIM_DIR)
};

// Binds the library's functions to `build`, once before the first call; a later call with
// the same build does nothing. Throws tToolError when the DLL cannot be loaded or lacks an
// export, naming the file.
void bindLibrary(eLibraryBuild build);

#if defined(_WIN32)
// The DLL the calls go to, or would go to: the bound one, else the shipped one.
std::wstring boundLibraryPath();
#endif

}  // namespace kqvexilbdu::tool
