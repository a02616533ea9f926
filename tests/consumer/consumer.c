/* A C application of the library: the public header must compile as C and link against
 * the shared library with nothing else. No board is present, so every board function
 * answers that it found none. */
#include <kqVyrBDu.h>
#include <stdint.h>
#include <stdio.h>

static int checks = 0;
static int failures = 0;

static void expect(int32_t got, int32_t wanted, const char* what) {
  ++checks;
  if (got != wanted) {
    printf("FAILED %s: %d, expected %d\n", what, (int)got, (int)wanted);
    ++failures;
  }
}

int main(void) {
  uint32_t rin = 7;
  uint32_t value = 0;
  double temperature = 1.0;
  unsigned char buffer[16] = {0};

  expect(kqVyrBD_getRINFromSerialNum(1, NULL), KQVYRBD_STATUS_INVALID_PARAMETER, "null rin");
  expect(kqVyrBD_getRINFromSerialNum(1, &rin), KQVYRBD_STATUS_BOARD_NOT_FOUND, "serial search");
  expect((int32_t)(rin == 0xFFFFFFFFu), 1, "rin of a missing board");
  expect(kqVyrBD_readBar32(1, 0, &value), KQVYRBD_STATUS_BOARD_NOT_FOUND, "readBar32");
  expect(kqVyrBD_readTemperature(1, 0, &temperature), KQVYRBD_STATUS_BOARD_NOT_FOUND,
         "readTemperature");
  expect((int32_t)(temperature == 0.0), 1, "temperature of a missing board");
  expect(kqVyrBD_writeSdram(1, 0, buffer, sizeof buffer, NULL), KQVYRBD_STATUS_INVALID_PARAMETER,
         "null key");
  expect(kqVyrBD_readFlash(1, 0, 0, buffer, sizeof buffer, 0), KQVYRBD_STATUS_BOARD_NOT_FOUND,
         "readFlash");

  printf("%d passed, %d failed\n", checks - failures, failures);
  return failures == 0 ? 0 : 1;
}
