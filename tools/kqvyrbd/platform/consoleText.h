// Text for a Windows console in UTF-16 (consoleTextWindows.cpp).
#pragma once

namespace kqvexilbdu::tool {

// When stdout or stderr is a console, what the C runtime writes to it from here on is shown
// with WriteConsoleW, the UTF-8 decoded whole whatever pieces it was written in; pipes and
// files keep getting the bytes. Once, at start-up, before anything is written.
void showTextOnConsoleInUtf16();

}  // namespace kqvexilbdu::tool
