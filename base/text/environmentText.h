// The environment's variables as UTF-8 text, as the simulation and the tool read them.
//
// On Windows the environment is UTF-16 and is read with GetEnvironmentVariableW: the C
// runtime's getenv gives the ANSI code page's spelling, which has none for a folder named
// in another script (KQVYRBD_SIM_DIR=C:\数据) and would make another folder of it. The
// simulation DLL reads the variables of the application it is loaded into this way, and the
// tool the variables it sets for the DLL. Elsewhere the bytes are getenv's.
#pragma once

#include <string>

namespace kqvexilbdu::emu {

struct tEnvironmentText {
  bool set = false;        // the variable exists (it may be empty)
  bool wellFormed = true;  // false: UTF-16 that is not Unicode (a lone surrogate)
  std::string text;        // UTF-8; a lone surrogate shown as U+FFFD

  // The text, or nullptr when the variable is not set.
  const char* value() const noexcept { return set ? text.c_str() : nullptr; }
};

// The variable `name`. A key may be read this way: no copy of the value is left behind but
// the returned text, which the caller wipes.
tEnvironmentText environmentText(const char* name);

}  // namespace kqvexilbdu::emu
