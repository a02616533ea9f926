// Our stand-in for the Win32 declarations on hosts that are not Windows.
//
// It declares only what the library calls, with Windows' numeric values and the
// layouts of 64-bit Windows. The functions are implemented by the emulated platform
// (library kqvyrbd_win32emu), which plays the part of KERNEL32, SETUPAPI and the C
// runtime for the library, under names of its own (below).
#pragma once

#if defined(_WIN32)
#error "win32/emulated/api/win32api.h stands in for the platform SDK and is not used on Windows"
#endif

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK

typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef char CHAR;
typedef void* HANDLE;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef const char* LPCSTR;
typedef const char* PCSTR;
typedef char* LPSTR;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef uintptr_t ULONG_PTR;
typedef void* HDEVINFO;
typedef void* HWND;

#define TRUE 1
#define FALSE 0

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define OPEN_EXISTING 3u
#define FILE_FLAG_OVERLAPPED 0x40000000u

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u
#define SPINT_ACTIVE 0x00000001u

#define CREATE_SUSPENDED 0x00000004u

#define METHOD_BUFFERED 0u
#define FILE_ANY_ACCESS 0u
#define FILE_READ_ACCESS 1u
#define FILE_WRITE_ACCESS 2u

#define STATUS_PENDING 0x00000103u
#define _TRUNCATE (static_cast<size_t>(-1))

// Win32 error values (winerror.h numbering).
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_READY 21u
#define ERROR_GEN_FAILURE 31u
#define ERROR_HANDLE_EOF 38u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_SEM_TIMEOUT 121u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_NO_MORE_ITEMS 259u
#define ERROR_INSUFFICIENT_POWER 639u
#define ERROR_OPERATION_ABORTED 995u
#define ERROR_IO_INCOMPLETE 996u
#define ERROR_IO_PENDING 997u
#define ERROR_IO_DEVICE 1117u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_DEVICE_NOT_CONNECTED 1167u
#define ERROR_NOT_FOUND 1168u
#define ERROR_INTERNAL_ERROR 1359u
#define ERROR_NO_SYSTEM_RESOURCES 1450u
#define ERROR_DEVICE_REMOVED 1617u
#define ERROR_INVALID_USER_BUFFER 1784u
#define ERROR_KEY_DOES_NOT_EXIST 0xE0000204u

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _RTL_CRITICAL_SECTION {
  PVOID DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_A {
  DWORD cbSize;
  CHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_A, *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

typedef unsigned(WINAPI* _beginthreadex_proc_type)(void*);

// The functions are the emulated platform's, in namespace kqvexilbdu::emu, and every file
// that includes this header calls them by their Win32 names through the using-declarations
// below. Their symbols carry the namespace, so that a function of the same Win32 name that
// an application defines (a portability layer's CreateFileA) is another symbol and never
// takes the library's calls, nor the library an application's.
namespace kqvexilbdu::emu {

#include "win32/emulated/api/win32Functions.inc"

}  // namespace kqvexilbdu::emu

using kqvexilbdu::emu::_beginthreadex;
using kqvexilbdu::emu::_endthreadex;
using kqvexilbdu::emu::_vsnprintf_s;
using kqvexilbdu::emu::CancelIoEx;
using kqvexilbdu::emu::CloseHandle;
using kqvexilbdu::emu::CreateEventA;
using kqvexilbdu::emu::CreateFileA;
using kqvexilbdu::emu::DeleteCriticalSection;
using kqvexilbdu::emu::DeviceIoControl;
using kqvexilbdu::emu::GetLastError;
using kqvexilbdu::emu::GetOverlappedResult;
using kqvexilbdu::emu::OutputDebugStringA;
using kqvexilbdu::emu::ReadFile;
using kqvexilbdu::emu::ResetEvent;
using kqvexilbdu::emu::SetEvent;
using kqvexilbdu::emu::SetLastError;
using kqvexilbdu::emu::SetupDiDestroyDeviceInfoList;
using kqvexilbdu::emu::SetupDiEnumDeviceInterfaces;
using kqvexilbdu::emu::SetupDiGetClassDevsA;
using kqvexilbdu::emu::SetupDiGetDeviceInterfaceDetailA;
using kqvexilbdu::emu::WaitForSingleObject;
using kqvexilbdu::emu::WriteFile;
