// The simulation's control functions for programs that reach it by name, without its
// C++ headers: kqvyrbd.testing calls them through ctypes. They are exported by
// libkqvyrbd_sim.so, which every program linked with libkqVyrBDu.so has loaded. Each
// returns 0, or -1 with the reason as a NUL-terminated UTF-8 line in `reply` (cut to
// `replySize`).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define KQVYRBD_SIM_CONTROL_API
#else
#define KQVYRBD_SIM_CONTROL_API __attribute__((visibility("default")))
#endif

extern "C" {

// Points this process at `count` boards kept in `directory` (made there when missing,
// with the key `key`, or the simulated boards' default key when null), replacing the
// boards it had, even after the library's first call. No call may be in progress.
KQVYRBD_SIM_CONTROL_API int kqvyrbdSim_useDirectory(const char* directory, unsigned count,
                                                    const char* key, char* reply, size_t replySize);

// Replaces this process's boards with those its environment asks for now (as at the
// library's first call: KQVYRBD_SIMULATE, KQVYRBD_SIM_DIR), made afresh.
KQVYRBD_SIM_CONTROL_API int kqvyrbdSim_useEnvironment(char* reply, size_t replySize);

// One change to or question about the scripted faults of `directory`, as text:
//   add RULE-WORDS      a rule (the words of a rule line after "rule", without id=);
//                       the reply is its id
//   remove ID | clear   one rule, every rule
//   counts ID           the reply is "MATCHED HITS"
//   unplug RIN MS       (MS 0: until plugged in) | plug RIN | reset
KQVYRBD_SIM_CONTROL_API int kqvyrbdSim_faults(const char* directory, const char* command,
                                              char* reply, size_t replySize);
}
