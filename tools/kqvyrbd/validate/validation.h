// Runs the checks of `validate` on one board and reports them: a section per board with a
// row per check (its verdict, how long it took, what it measured), the bandwidth that the
// SDRAM test measured, and the board's result with a summary line.
#pragma once

#include "tools/kqvyrbd/library/boardInterfaces.h"
#include "tools/kqvyrbd/output/report.h"
#include "tools/kqvyrbd/validate/check.h"

namespace kqvexilbdu::tool {

struct tValidateOptions {
  bool simulated = false;
  const tKey* key = nullptr;  // null without a key source
  tSdramArea sdram;
  bool destructive = false;
  const tKeptFolder* keptFolder = nullptr;  // with a key and not destructive
};

struct tBoardVerdict {
  eVerdict verdict = eVerdict::kPass;
  bool interrupted = false;  // Ctrl-C stopped the checks; those left did not run
};

tBoardVerdict validateBoard(iReport& report, const tBoardInterface& board,
                            const tValidateOptions& options);

}  // namespace kqvexilbdu::tool
