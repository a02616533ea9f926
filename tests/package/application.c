/* An application of an installed or unpacked package, built with nothing but the public
 * header and the package's library. It is run in one of two settings:
 *
 *   application no-boards   no board is present: every board call answers -410019;
 *   application simulated   two simulated boards (RIN 1 and 2, the simulation's serial
 *                           numbers), whose key is the value of KQVYRBD_SIM_KEY: a serial
 *                           number is found, a temperature read, and SDRAM written and
 *                           read back.
 */
#include <kqVyrBDu.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../support/checks.h"

static void withoutBoards(void) {
  uint32_t rin = 7;
  double temperature = 1.0;
  expectStatus(kqVyrBD_getRINFromSerialNum(0x4B51560000010001ull, &rin),
               KQVYRBD_STATUS_BOARD_NOT_FOUND, "serial search");
  expect(rin == 0xFFFFFFFFu, "rin of a missing board");
  expectStatus(kqVyrBD_readTemperature(1, 0, &temperature), KQVYRBD_STATUS_BOARD_NOT_FOUND,
               "readTemperature");
  expect(temperature == 0.0, "temperature of a missing board");
}

static void onSimulatedBoards(void) {
  static unsigned char written[65536];
  static unsigned char readBack[65536];
  const char* key = getenv("KQVYRBD_SIM_KEY");
  uint32_t rin = 0;
  double temperature = 0.0;
  size_t index;

  expect(key != NULL && key[0] != '\0', "KQVYRBD_SIM_KEY is set");
  if (key == NULL) return;
  expectStatus(kqVyrBD_getRINFromSerialNum(0x4B51560000020002ull, &rin), 0, "serial search");
  expect(rin == 2, "board 2 found by its serial number");
  expectStatus(kqVyrBD_readTemperature(1, 0, &temperature), 0, "readTemperature");
  expect(temperature > 20.0 && temperature < 100.0, "a die temperature");
  for (index = 0; index < sizeof written; ++index) written[index] = (unsigned char)(index * 7 + 3);
  expectStatus(kqVyrBD_writeSdram(2, 0x100000, written, sizeof written, key), 0, "writeSdram");
  expectStatus(kqVyrBD_readSdram(2, 0x100000, readBack, sizeof readBack), 0, "readSdram");
  expect(memcmp(written, readBack, sizeof written) == 0, "SDRAM gave back what was written");
  expectStatus(kqVyrBD_readTemperature(3, 0, &temperature), KQVYRBD_STATUS_BOARD_NOT_FOUND,
               "no third board");
}

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "no-boards") == 0) {
    withoutBoards();
  } else if (argc == 2 && strcmp(argv[1], "simulated") == 0) {
    onSimulatedBoards();
  } else {
    fputs("usage: application no-boards|simulated\n", stderr);
    return 2;
  }
  return checksResult();
}
