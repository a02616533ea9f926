/*
 * kqVyrBDu: user-mode API of the PCI Express FPGA board.
 *
 * Every function names its board by its RIN, finds that board among the device
 * interfaces of the board's kernel driver, sends the driver one request, closes the
 * interface again and returns a signed 32-bit status code: 0 success, negative an
 * error, positive a warning. Codes of the library are listed below; any other code
 * comes from the board's driver and is passed on unchanged.
 *
 * Bulk data (SDRAM, byte stream, flash, images) is never copied by the library: the
 * driver reads or fills the caller's buffer during the call, so a buffer must hold
 * `length` units and stay valid (and, for a read, writable) until the call returns.
 * Write and modify functions take a key string whose 32-bit digest goes with the
 * request; the library keeps neither the key nor the digest.
 *
 * All functions may be called from several threads at once; the library keeps no
 * state between calls and takes no lock.
 */
#ifndef KQVYRBDU_H
#define KQVYRBDU_H

#include <stdint.h>

/* KQVYRBDU_API: the library defines KQVYRBDU_BUILDING while it builds itself; callers
 * that link its code statically instead of the DLL define KQVYRBDU_STATIC. */
#if defined(_WIN32)
#if defined(KQVYRBDU_BUILDING)
#define KQVYRBDU_API __declspec(dllexport)
#elif defined(KQVYRBDU_STATIC)
#define KQVYRBDU_API
#else
#define KQVYRBDU_API __declspec(dllimport)
#endif
#define KQVYRBDU_CALL __cdecl
#else
#if defined(KQVYRBDU_BUILDING)
#define KQVYRBDU_API __attribute__((visibility("default")))
#else
#define KQVYRBDU_API
#endif
#define KQVYRBDU_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Status codes raised by the library itself: 0 success, negative errors, and the one
 * warning KQVYRBD_STATUS_ASYNC_IO_PENDING. A rejected argument always gives
 * KQVYRBD_STATUS_INVALID_PARAMETER before anything is opened or sent.
 *
 * A board that leaves the bus while a call looks for it (it reconfigures, or is removed)
 * gives KQVYRBD_STATUS_BOARD_NOT_FOUND (-410019) when it was gone before the driver's
 * interfaces were enumerated, and KQVYRBD_STATUS_NOT_FOUND (-52006) when its interface was
 * enumerated but vanished before it could be opened. Either way nothing reached the board;
 * the call can be repeated once the board is back. */
#define KQVYRBD_STATUS_SUCCESS 0
#define KQVYRBD_STATUS_OUT_OF_MEMORY (-52000)
#define KQVYRBD_STATUS_NOT_SUPPORTED (-52002)
#define KQVYRBD_STATUS_GENERAL_FAILURE (-52003)
#define KQVYRBD_STATUS_INVALID_PARAMETER (-52005)
#define KQVYRBD_STATUS_NOT_FOUND (-52006)
#define KQVYRBD_STATUS_TIMEOUT (-52007)
#define KQVYRBD_STATUS_INTERNAL_ERROR (-52008)
#define KQVYRBD_STATUS_ACCESS_DENIED (-52009)
#define KQVYRBD_STATUS_NOT_READY (-52010)
#define KQVYRBD_STATUS_ASYNC_IO_PENDING 52011 /* warning */
#define KQVYRBD_STATUS_END_OF_DATA (-52012)
#define KQVYRBD_STATUS_ALREADY_EXISTS (-52013)
#define KQVYRBD_STATUS_BUFFER_TOO_SMALL (-52019)
#define KQVYRBD_STATUS_DEVICE_REMOVED (-52020)
#define KQVYRBD_STATUS_INSUFFICIENT_POWER (-52021)
#define KQVYRBD_STATUS_BUSY (-52031)
#define KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE (-410011)
#define KQVYRBD_STATUS_BOARD_NOT_FOUND (-410019)

/* Frequency counter readings outside [MIN, MAX] give KQVYRBD_STATUS_FREQUENCY_OUT_OF_RANGE. */
#define KQVYRBD_FREQUENCY_MIN 2000u
#define KQVYRBD_FREQUENCY_MAX 333330000u
/* The largest temperature shutdown threshold the library accepts. */
#define KQVYRBD_THRESHOLD_MAX 120u

/* Finds the board whose 64-bit serial number is `serialNum` and stores its RIN in `*rin`.
 * The first board in the system's order that matches wins; a board that does not answer
 * the serial request counts as serial number 0. When no board matched, or the search
 * failed before one did, `*rin` receives 0xFFFFFFFF (-410019, or the error met); when the
 * matching board does not answer its RIN, `*rin` receives 0 with that error. `rin` must
 * not be null (-52005, nothing written). */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_getRINFromSerialNum(uint64_t serialNum, uint32_t* rin);

/* Reads frequency counter `channel`. `frequency` and `detected` must not be null (-52005,
 * nothing written). Once the arguments pass, `*frequency` receives the reading (0 when no
 * reading arrived) and `*detected` 1 when a nonzero reading arrived without error, else 0.
 * A reading outside 2000..333330000 gives -410011 with the reading and `*detected` 1. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readFpgaFrequencyCounter(uint32_t rin, uint32_t channel,
                                                                    uint32_t* frequency,
                                                                    uint8_t* detected);

/* Reads temperature `channel`: the driver's reading in thousandths, divided by 1000.
 * `temperature` must not be null (-52005, nothing written); once the argument passes it is
 * always written: 0.0 when no reading arrived, the reading also when the driver reports an
 * error with it. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readTemperature(uint32_t rin, uint32_t channel,
                                                           double* temperature);

/* Reads power figure `channel` (the driver's thousandths divided by 1000). `power` must
 * not be null; it is written as `temperature` is by kqVyrBD_readTemperature. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readPower(uint32_t rin, uint32_t channel, double* power);

/* Sets the temperature at which the board shuts down, 0 to 120 in the driver's unit.
 * A larger `threshold` or a null `key` gives -52005 and sends nothing. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_writeTemperatureShutdownThreshold(uint32_t rin,
                                                                             uint32_t threshold,
                                                                             const char* key);

/* Reads the 32-bit register at `offset` of the board's BAR region; the driver decides
 * which offsets are valid. `value` must not be null (-52005, nothing written); once the
 * argument passes it is always written: 0 when no reply arrived, else the reply's value. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readBar32(uint32_t rin, uint32_t offset,
                                                     uint32_t* value);

/* Writes `value` to the 32-bit register at `offset`. A null `key` gives -52005. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_writeBar32(uint32_t rin, uint32_t offset, uint32_t value,
                                                      const char* key);

/* Reads `length` units of SDRAM at `address` into `buffer`. A null `buffer` or a zero
 * `length` gives -52005. After a failure `buffer` holds what the driver left in it. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readSdram(uint32_t rin, uint32_t address, void* buffer,
                                                     uint32_t length);

/* Writes `length` units from `buffer` to SDRAM at `address`. A null `buffer`, a zero
 * `length` or a null `key` gives -52005. `buffer` is not changed. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_writeSdram(uint32_t rin, uint32_t address,
                                                      const void* buffer, uint32_t length,
                                                      const char* key);

/* Reads up to `length` bytes (0 allowed) of the driver's byte stream selected by the three
 * stream parameters into `buffer`; `*bytesRead` receives the driver's count whenever the
 * driver answered, and keeps the caller's value otherwise. A null `buffer` or `bytesRead`
 * gives -52005. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readByteStream(uint32_t rin, uint32_t streamParam1,
                                                          uint32_t streamParam2,
                                                          uint32_t streamParam3, void* buffer,
                                                          uint32_t length, uint32_t* bytesRead);

/* Writes `length` bytes from `buffer` to the driver's byte stream. A null `buffer`, a zero
 * `length` or a null `key` gives -52005. `streamFlag` reaches the driver unchanged. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_writeByteStream(uint32_t rin, uint32_t streamParam1,
                                                           uint32_t streamParam2,
                                                           uint32_t streamParam3,
                                                           const void* buffer, uint32_t length,
                                                           uint8_t streamFlag, const char* key);

/* Reads `length` units of flash located by the two flash parameters into `buffer`. The
 * library tests none of the arguments: the driver answers a null buffer or a zero length. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_readFlash(uint32_t rin, uint32_t flashParam1,
                                                     uint32_t flashParam2, void* buffer,
                                                     uint32_t length, uint8_t flashFlag);

/* Writes `length` units from `buffer` into flash. A null `buffer`, a zero `length` or a
 * null `key` gives -52005. The driver decides whether flash must be cleared first. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_writeFlash(uint32_t rin, uint32_t flashParam1,
                                                      uint32_t flashParam2, const void* buffer,
                                                      uint32_t length, uint8_t flashFlag,
                                                      uint8_t flashFlag2, const char* key);

/* Clears `length` units of flash. A zero `length` or a null `key` gives -52005. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_clearFlash(uint32_t rin, uint32_t flashParam1,
                                                      uint32_t flashParam2, uint32_t length,
                                                      uint8_t flashFlag, const char* key);

/* Programs the board's CPLD with `length` units from `buffer`. A null `buffer`, a zero
 * `length` or a null `key` gives -52005. The library does not look into the data. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_flashCpld(uint32_t rin, const void* buffer,
                                                     uint32_t length, const char* key);

/* Writes an FPGA image of `length` units from `buffer` into the board's SDRAM, where the
 * driver places it. A null `buffer`, a zero `length` or a null `key` gives -52005. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_writeFpgaImageToSdram(uint32_t rin, const void* buffer,
                                                                 uint32_t length, uint8_t imageFlag,
                                                                 const char* key);

/* Asks the board to reconfigure its PCIe device from flash. Returns when the driver has
 * answered, without waiting for the board to come back; until it is back, calls that name
 * it give -410019 or -52006 (see the status codes above). A null `key` gives -52005. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_reconfigurePCIeDeviceFromFlash(uint32_t rin,
                                                                          uint32_t reconfigParam1,
                                                                          uint32_t reconfigParam2,
                                                                          const char* key);

/* Asks the board to reconfigure its PCIe device from SDRAM. Returns when the driver has
 * answered, without waiting for the board to come back; until it is back, calls that name
 * it give -410019 or -52006 (see the status codes above). A null `key` gives -52005. */
KQVYRBDU_API int32_t KQVYRBDU_CALL kqVyrBD_reconfigurePCIeDeviceFromSdram(uint32_t rin,
                                                                          uint32_t reconfigParam,
                                                                          const char* key);

#ifdef __cplusplus
}
#endif

#endif /* KQVYRBDU_H */
