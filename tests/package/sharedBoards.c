/* A C application of the library on simulated boards whose state lives in a directory
 * (KQVYRBD_SIM_DIR): what one process writes, the next one reads. The key is the one the
 * boards take, KQVYRBD_SIM_KEY or the simulation's default.
 *
 *   sharedBoards write SEED [FILE]   writes a pattern made from SEED to board 1's SDRAM at
 *                                    1 MiB (256 KiB), and to FILE
 *   sharedBoards read SEED           reads it back and compares
 *   sharedBoards live                keeps the boards and answers lines on stdin, one line
 *                                    each: "read OFFSET" (board 1's register, "value V" or
 *                                    "status S"), "write OFFSET VALUE" ("status S"), "quit"
 *   sharedBoards hammer SEED         writes 4 MiB patterns to board 1's SDRAM until killed
 */
#include <kqVyrBDu.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../support/checks.h"

#define PATTERN_ADDRESS 0x00100000u
#define PATTERN_LENGTH (256u * 1024u)

static const char* boardKey(void) {
  const char* key = getenv("KQVYRBD_SIM_KEY");
  return key != NULL && key[0] != '\0' ? key : "kqvyrbd-simulated-board";
}

/* Bytes that differ with the seed and along the block. */
static void fillPattern(unsigned char* bytes, uint32_t length, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1u;
  uint32_t index;
  for (index = 0; index < length; ++index) {
    state = state * 1103515245u + 12345u;
    bytes[index] = (unsigned char)(state >> 16);
  }
}

static void saveBytes(const char* path, const unsigned char* bytes, uint32_t length) {
  FILE* file = fopen(path, "wb");
  expect(file != NULL && fwrite(bytes, 1, length, file) == length, "the pattern's file written");
  if (file != NULL) fclose(file);
}

/* The application keeps its boards for its whole run while other processes use them. */
static int answerLines(void) {
  char line[128];
  printf("ready\n");
  fflush(stdout);
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned long offset = 0;
    unsigned long value = 0;
    uint32_t got = 0;
    if (sscanf(line, "read %lx", &offset) == 1) {
      const int32_t status = kqVyrBD_readBar32(1, (uint32_t)offset, &got);
      if (status == KQVYRBD_STATUS_SUCCESS) {
        printf("value %lx\n", (unsigned long)got);
      } else {
        printf("status %d\n", (int)status);
      }
    } else if (sscanf(line, "write %lx %lx", &offset, &value) == 2) {
      printf("status %d\n",
             (int)kqVyrBD_writeBar32(1, (uint32_t)offset, (uint32_t)value, boardKey()));
    } else {
      break;
    }
    fflush(stdout);
  }
  return 0;
}

static int writeUntilKilled(uint32_t seed) {
  const uint32_t length = 4u << 20;
  unsigned char* bytes = (unsigned char*)malloc(length);
  uint32_t round;
  if (bytes == NULL) return 2;
  fillPattern(bytes, length, seed);
  printf("writing\n");
  fflush(stdout);
  for (round = 0;; ++round) {
    kqVyrBD_writeSdram(1, (round % 16u) << 20, bytes, length, boardKey());
  }
}

int main(int argc, char** argv) {
  unsigned char* written = (unsigned char*)calloc(PATTERN_LENGTH, 1);
  unsigned char* readBack = (unsigned char*)calloc(PATTERN_LENGTH, 1);
  const char* mode = argc > 1 ? argv[1] : "";
  const uint32_t seed = argc > 2 ? (uint32_t)strtoul(argv[2], NULL, 10) : 0u;
  if (written == NULL || readBack == NULL) return 2;
  if (strcmp(mode, "live") == 0) return answerLines();
  if (strcmp(mode, "hammer") == 0) return writeUntilKilled(seed);

  if (strcmp(mode, "write") == 0) {
    fillPattern(written, PATTERN_LENGTH, seed);
    expectStatus(kqVyrBD_writeSdram(1, PATTERN_ADDRESS, written, PATTERN_LENGTH, boardKey()),
                 KQVYRBD_STATUS_SUCCESS, "writeSdram");
    if (argc > 3) saveBytes(argv[3], written, PATTERN_LENGTH);
  } else if (strcmp(mode, "read") == 0) {
    fillPattern(written, PATTERN_LENGTH, seed);
    expectStatus(kqVyrBD_readSdram(1, PATTERN_ADDRESS, readBack, PATTERN_LENGTH),
                 KQVYRBD_STATUS_SUCCESS, "readSdram");
    expect(memcmp(written, readBack, PATTERN_LENGTH) == 0, "the bytes written before");
  } else {
    fprintf(stderr, "usage: %s write SEED [FILE] | read SEED | live | hammer SEED\n", argv[0]);
    return 2;
  }
  free(written);
  free(readBack);
  return checksResult();
}
