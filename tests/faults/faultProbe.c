/* An application on the library for the live fault tests: it keeps its boards (the
 * state directory of KQVYRBD_SIM_DIR) for its whole life and, for each line "read RIN" on
 * its standard input, reads the board's id register and answers "STATUS MILLISECONDS". */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "kqVyrBDu.h"

static long long nowMilliseconds(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int main(void) {
  char line[64];
  while (fgets(line, sizeof line, stdin) != NULL) {
    unsigned rin = 0;
    if (sscanf(line, "read %u", &rin) != 1) return 2;
    uint32_t value = 0;
    const long long start = nowMilliseconds();
    const int32_t status = kqVyrBD_readBar32(rin, 0, &value);
    printf("%d %lld\n", status, nowMilliseconds() - start);
    fflush(stdout);
  }
  return 0;
}
