// The steps of the guided tour, in the order they run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kqvyrbd/demo/demoTour.h"

namespace kqvexilbdu::tool {

struct tTourBoards {
  std::vector<uint64_t> serialNumbers;  // board 1 first
  const char* key;                      // the simulated boards' key setting; never shown
  std::string wrongKey;                 // a key the boards refuse
};

std::string hexText(uint64_t value, int digits = 8);

void tourBoards(tTour& tour, tTourBoards& boards);
void tourSensors(tTour& tour, tTourBoards& boards);
void tourKeys(tTour& tour, tTourBoards& boards);
void tourRegisters(tTour& tour, tTourBoards& boards);
void tourSdram(tTour& tour, tTourBoards& boards);
void tourStreams(tTour& tour, tTourBoards& boards);
void tourFlash(tTour& tour, tTourBoards& boards);
void tourCpld(tTour& tour, tTourBoards& boards);
void tourImageFromSdram(tTour& tour, tTourBoards& boards);
void tourImageFromFlash(tTour& tour, tTourBoards& boards);
void tourMistakes(tTour& tour, tTourBoards& boards);

}  // namespace kqvexilbdu::tool
