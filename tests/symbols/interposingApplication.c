/* An application with Win32-named functions of its own, as portability layers define them,
 * exported to the dynamic symbol table (it is linked with -rdynamic) and answering as a
 * failure would. The library's calls must still reach the emulated platform: on a simulated
 * board every call below answers 0. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "kqVyrBDu.h"

static int ownCalls;

void* CreateFileA(const char* name, uint32_t access, uint32_t share, void* security,
                  uint32_t disposition, uint32_t flags, void* templateFile) {
  (void)name, (void)access, (void)share, (void)security, (void)disposition, (void)flags;
  (void)templateFile;
  ++ownCalls;
  return (void*)(intptr_t)-1; /* INVALID_HANDLE_VALUE */
}

int CloseHandle(void* handle) {
  (void)handle;
  ++ownCalls;
  return 0;
}

uint32_t GetLastError(void) {
  ++ownCalls;
  return 5; /* ERROR_ACCESS_DENIED */
}

int main(void) {
  double temperature = -1.0;
  uint32_t rin = 0;
  unsigned char written[16], read[16];
  int32_t status;
  memset(written, 0x5A, sizeof written);
  memset(read, 0, sizeof read);

  status = kqVyrBD_readTemperature(1, 0, &temperature);
  printf("kqVyrBD_readTemperature: %d (%.3f)\n", (int)status, temperature);
  if (status != 0) return 1;
  status = kqVyrBD_getRINFromSerialNum(0x4B51560000010001u, &rin);
  printf("kqVyrBD_getRINFromSerialNum: %d (RIN %u)\n", (int)status, (unsigned)rin);
  if (status != 0 || rin != 1) return 1;
  status = kqVyrBD_writeSdram(1, 0x1000, written, sizeof written, "kqvyrbd-simulated-board");
  if (status != 0) return 1;
  status = kqVyrBD_readSdram(1, 0x1000, read, sizeof read);
  printf("SDRAM round trip: %d\n", (int)status);
  if (status != 0 || memcmp(read, written, sizeof read) != 0) return 1;

  /* The application's own functions are still its own. */
  if (CloseHandle(NULL) != 0 || GetLastError() != 5 ||
      CreateFileA("", 0, 0, NULL, 0, 0, NULL) != (void*)(intptr_t)-1) {
    return 1;
  }
  printf("the application's own functions were called %d times, all by itself\n", ownCalls);
  return ownCalls == 3 ? 0 : 1;
}
