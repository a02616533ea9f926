/* The checks of the C test applications: each one counts, a failed one prints what it got,
 * and checksResult() prints the tally that the tests look for and gives the exit code.
 * Included by one source file of each program. */
#ifndef KQVYRBD_TESTS_SUPPORT_CHECKS_H
#define KQVYRBD_TESTS_SUPPORT_CHECKS_H

#include <stdint.h>
#include <stdio.h>

static int checks = 0;
static int failures = 0;

static inline void expect(int condition, const char* what) {
  ++checks;
  if (!condition) {
    printf("FAILED %s\n", what);
    ++failures;
  }
}

static inline void expectStatus(int32_t got, int32_t wanted, const char* what) {
  ++checks;
  if (got != wanted) {
    printf("FAILED %s: %d, expected %d\n", what, (int)got, (int)wanted);
    ++failures;
  }
}

static inline int checksResult(void) {
  printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}

#endif
