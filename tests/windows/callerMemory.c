/* A C application on the simulation DLL that hands the library buffers it cannot use: a
 * page without access and a read-only page. The simulated driver probes them as a driver
 * does and answers -420007 (buffer not accessible); nothing crashes, and a good buffer
 * works after them. */
#include <kqVyrBDu.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "../support/checks.h"

#define BUFFER_NOT_ACCESSIBLE (-420007)

int main(void) {
  const char* key = "kqvyrbd-simulated-board";
  unsigned char good[4096];
  DWORD former = 0;
  unsigned char* pages =
      (unsigned char*)VirtualAlloc(NULL, 2 * 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (pages == NULL) return 2;
  memset(pages, 0x5A, 2 * 4096);
  VirtualProtect(pages, 4096, PAGE_NOACCESS, &former);
  VirtualProtect(pages + 4096, 4096, PAGE_READONLY, &former);

  expectStatus(kqVyrBD_writeSdram(1, 0, pages, 4096, key), BUFFER_NOT_ACCESSIBLE,
               "write from a page without access");
  expectStatus(kqVyrBD_readSdram(1, 0, pages, 4096), BUFFER_NOT_ACCESSIBLE,
               "read into a page without access");
  expectStatus(kqVyrBD_readSdram(1, 0, pages + 4096, 4096), BUFFER_NOT_ACCESSIBLE,
               "read into a read-only page");
  expectStatus(kqVyrBD_writeSdram(1, 0, pages + 4096, 4096, key), KQVYRBD_STATUS_SUCCESS,
               "write from a read-only page");
  expectStatus(kqVyrBD_readSdram(1, 0, good, sizeof good), KQVYRBD_STATUS_SUCCESS, "read back");
  expect(good[0] == 0x5A && good[4095] == 0x5A, "the read-only page's bytes");

  return checksResult();
}
