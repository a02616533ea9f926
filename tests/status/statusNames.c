/* Prints what kqVyrBDuStatus.h says of status codes, one code a line:
 * "<code>\t<name>\t<meaning>", with NULL where the header answers NULL.
 *
 * The library's codes are found by asking the header about every code from -1000000 to
 * 1000000 rather than by walking its list, so that a code the list holds but the functions
 * miss (or the other way round) shows. Then a few codes that only a driver raises. A
 * script compares the output with the constants of kqVyrBDu.h and the Python package. */
#include <kqVyrBDuStatus.h>
#include <stdint.h>
#include <stdio.h>

static const char* shown(const char* text) { return text != NULL ? text : "NULL"; }

static void printCode(int32_t code) {
  printf("%ld\t%s\t%s\n", (long)code, shown(kqVyrBD_statusName(code)),
         shown(kqVyrBD_statusMeaning(code)));
}

int main(void) {
  static const int32_t driverCodes[] = {-420003, 420100, -1,        1,
                                        -52001,  52005,  INT32_MIN, INT32_MAX};
  int32_t code;
  size_t i;
  int mismatches = 0;

  for (code = -1000000; code <= 1000000; ++code) {
    const int named = kqVyrBD_statusName(code) != NULL;
    if (named != (kqVyrBD_statusMeaning(code) != NULL)) ++mismatches;
    if (named) printCode(code);
  }
  printf("driver\n");
  for (i = 0; i < sizeof driverCodes / sizeof driverCodes[0]; ++i) printCode(driverCodes[i]);

  if (!KQVYRBD_IS_ERROR(KQVYRBD_STATUS_BOARD_NOT_FOUND) || KQVYRBD_IS_ERROR(0) ||
      !KQVYRBD_IS_WARNING(KQVYRBD_STATUS_ASYNC_IO_PENDING) || KQVYRBD_IS_WARNING(0) ||
      KQVYRBD_IS_WARNING(-1) || KQVYRBD_IS_ERROR(1)) {
    printf("FAILED: KQVYRBD_IS_ERROR or KQVYRBD_IS_WARNING\n");
    return 1;
  }
  if (mismatches != 0) {
    printf("FAILED: %d codes with a name but no meaning, or a meaning but no name\n", mismatches);
    return 1;
  }
  return 0;
}
