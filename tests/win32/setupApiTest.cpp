// SetupAPI: snapshots of the registered interfaces, interface data, detail sizes.
#include <cstring>
#include <string>
#include <vector>

#include "tests/win32/platformTest.h"

namespace kqvexilbdu::test {
namespace {

constexpr DWORD kInterfaceFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;

// A path of exactly `length` characters, unique by `tag`.
std::string pathOfLength(size_t length, char tag = 'a') {
  std::string path = "\\\\?\\emu#" + std::string(1, tag) + "#";
  path.resize(length, 'x');
  return path;
}

// A detail buffer as the library lays it out: 256 bytes, size field 8, the rest a guard
// pattern that shows what was written.
struct tDetailBuffer {
  union {
    SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
    char bytes[256];
  };
  tDetailBuffer() {
    std::memset(bytes, 0x5A, sizeof bytes);
    detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  }
  const char* path() const { return bytes + 4; }
  bool untouchedPastSizeField() const {
    for (size_t index = 4; index < sizeof bytes; ++index) {
      if (bytes[index] != 0x5A) return false;
    }
    return true;
  }
};

class tSetupApiTest : public tPlatformTest {
 protected:
  HDEVINFO snapshot(const GUID& interfaceClass = kTestClass, DWORD flags = kInterfaceFlags) {
    return SetupDiGetClassDevsA(&interfaceClass, nullptr, nullptr, flags);
  }

  // The paths that `set` lists for `interfaceClass`, fetched as the library does.
  std::vector<std::string> listedPaths(HDEVINFO set, const GUID& interfaceClass = kTestClass) {
    std::vector<std::string> paths;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, index, &data);
         ++index) {
      EXPECT_EQ(data.Flags, SPINT_ACTIVE);
      EXPECT_EQ(std::memcmp(&data.InterfaceClassGuid, &interfaceClass, sizeof(GUID)), 0);
      tDetailBuffer buffer;
      DWORD required = 0;
      EXPECT_TRUE(
          SetupDiGetDeviceInterfaceDetailA(set, &data, &buffer.detail, 256, &required, nullptr));
      paths.emplace_back(buffer.path());
    }
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
    return paths;
  }

  tScriptedDevice devices_[4];
};

TEST_F(tSetupApiTest, setListsThePresentInterfacesOfItsClassInRegistrationOrder) {
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#b", devices_[0]));
  ASSERT_TRUE(emu::addDevice(kOtherClass, "\\\\?\\emu#other", devices_[1]));
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#a", devices_[2]));
  EXPECT_EQ(emu::deviceCount(), 3u);

  HDEVINFO set = snapshot();
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  EXPECT_EQ(listedPaths(set), (std::vector<std::string>{"\\\\?\\emu#b", "\\\\?\\emu#a"}));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));

  HDEVINFO all =
      SetupDiGetClassDevsA(nullptr, nullptr, nullptr, DIGCF_ALLCLASSES | DIGCF_DEVICEINTERFACE);
  ASSERT_NE(all, INVALID_HANDLE_VALUE);
  EXPECT_EQ(listedPaths(all, kOtherClass), (std::vector<std::string>{"\\\\?\\emu#other"}));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(all));

  HDEVINFO empty = snapshot(GUID{1, 2, 3, {4}});
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(listedPaths(empty).empty());
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(empty));
}

TEST_F(tSetupApiTest, setIsASnapshotThatLaterChangesDoNotReach) {
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#first", devices_[0]));
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#second", devices_[1]));
  HDEVINFO before = snapshot();

  ASSERT_TRUE(emu::removeDevice("\\\\?\\EMU#FIRST"));  // any case
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#third", devices_[2]));
  // The freed registration slot is reused; the old snapshot must still name "first".
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#fourth", devices_[3]));

  EXPECT_EQ(listedPaths(before),
            (std::vector<std::string>{"\\\\?\\emu#first", "\\\\?\\emu#second"}));
  EXPECT_EQ(CreateFileA("\\\\?\\emu#first", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  HDEVINFO after = snapshot();
  EXPECT_EQ(listedPaths(after), (std::vector<std::string>{"\\\\?\\emu#second", "\\\\?\\emu#third",
                                                          "\\\\?\\emu#fourth"}));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(before));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(after));
}

// An open of the path a thread was just handed finds it first; that shortcut must not
// outlive the registration: once it is removed (its slot still kept by a set, then taken
// by another path), the old path names nothing and the new one its own device, in any case.
TEST_F(tSetupApiTest, anOpenNamesThePresentInterfaceOfItsPathAfterTheLastHandedOutIsGone) {
  const auto open = [](const char* path) {
    return CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  };
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#gone", devices_[0]));
  HDEVINFO set = snapshot();
  ASSERT_EQ(listedPaths(set), (std::vector<std::string>{"\\\\?\\emu#gone"}));
  ASSERT_TRUE(emu::removeDevice("\\\\?\\emu#gone"));
  EXPECT_EQ(open("\\\\?\\emu#gone"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetupDiDestroyDeviceInfoList(set));  // frees the registration
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#come", devices_[1]));
  EXPECT_EQ(open("\\\\?\\emu#gone"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE file = open("\\\\?\\EMU#Come");
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(devices_[0].opens.load(), 0);
  EXPECT_EQ(devices_[1].opens.load(), 1);
  EXPECT_TRUE(CloseHandle(file));
}

// A set keeps every interface it lists with one pin: a removal while sets of either age
// live keeps the registration (the set still names it), and once those sets are gone its
// slot is free again, however many removals came before (128 slots hold 64 present).
TEST_F(tSetupApiTest, registrationsRemovedUnderSetsAreFreedOnceTheSetsAreGone) {
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#kept", devices_[0]));
  for (int round = 0; round < 300; ++round) {
    const std::string path = "\\\\?\\emu#" + std::to_string(round);
    ASSERT_TRUE(emu::addDevice(kTestClass, path.c_str(), devices_[1])) << "round " << round;
    HDEVINFO older = snapshot();
    HDEVINFO newer = snapshot();
    ASSERT_TRUE(SetupDiDestroyDeviceInfoList(older));
    ASSERT_TRUE(emu::removeDevice(path.c_str()));
    ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\emu#between", devices_[2]));
    EXPECT_EQ(listedPaths(newer), (std::vector<std::string>{"\\\\?\\emu#kept", path}));
    ASSERT_TRUE(SetupDiDestroyDeviceInfoList(newer));
    ASSERT_TRUE(emu::removeDevice("\\\\?\\emu#between"));
  }
}

// The required size counts the 4-byte size field, the path and its NUL: in 256 bytes the
// longest path that fits has 251 characters.
TEST_F(tSetupApiTest, detailReportsTheRequiredSizeAndFillsOnlyABufferThatHoldsIt) {
  struct tCase {
    size_t pathLength;
    bool fitsIn256;
  };
  const tCase cases[] = {{1, true}, {251, true}, {252, false}, {1024, false}, {2047, false}};
  for (const auto& [pathLength, fits] : cases) {
    SCOPED_TRACE(pathLength);
    const std::string path = pathOfLength(pathLength);
    ASSERT_TRUE(emu::addDevice(kTestClass, path.c_str(), devices_[0]));
    HDEVINFO set = snapshot();
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &data));
    const DWORD expected = static_cast<DWORD>(4 + pathLength + 1);

    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 0, &required, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(required, expected);

    tDetailBuffer buffer;
    required = 0;
    const BOOL filled =
        SetupDiGetDeviceInterfaceDetailA(set, &data, &buffer.detail, 256, &required, nullptr);
    EXPECT_EQ(required, expected);
    if (fits) {
      EXPECT_TRUE(filled);
      EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
      EXPECT_EQ(std::string(buffer.path()), path);
    } else {
      EXPECT_FALSE(filled);
      EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
      EXPECT_TRUE(buffer.untouchedPastSizeField());
    }
    // A buffer of exactly the required size is enough.
    std::vector<char> exact(expected + 8, 0x5A);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(exact.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    EXPECT_TRUE(SetupDiGetDeviceInterfaceDetailA(set, &data, detail, expected, nullptr, nullptr));
    EXPECT_EQ(std::string(exact.data() + 4), path);
    EXPECT_EQ(exact[expected], 0x5A);

    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    ASSERT_TRUE(emu::removeDevice(path.c_str()));
  }
}

TEST_F(tSetupApiTest, sizeFieldsAreCheckedBeforeAnythingIsWritten) {
  ASSERT_TRUE(emu::addDevice(kTestClass, kDevicePath, devices_[0]));
  HDEVINFO set = snapshot();
  for (DWORD badSize : {0u, 28u, 40u}) {
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = badSize;
    EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    EXPECT_EQ(data.Reserved, 0u);
  }
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &kTestClass, 0, &data));
  for (DWORD badSize : {0u, 5u, 6u, 32u}) {
    tDetailBuffer buffer;
    buffer.detail.cbSize = badSize;
    EXPECT_FALSE(
        SetupDiGetDeviceInterfaceDetailA(set, &data, &buffer.detail, 256, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
    EXPECT_TRUE(buffer.untouchedPastSizeField());
  }
  tDetailBuffer buffer;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, &buffer.detail, 4, nullptr, nullptr))
      << "a buffer too small for its own size field";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &data, nullptr, 256, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_USER_BUFFER);
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(tSetupApiTest, interfaceDataOfAnotherSetIsRefused) {
  ASSERT_TRUE(emu::addDevice(kTestClass, kDevicePath, devices_[0]));
  HDEVINFO first = snapshot();
  HDEVINFO second = snapshot();
  SP_DEVICE_INTERFACE_DATA data{};
  data.cbSize = sizeof data;
  ASSERT_TRUE(SetupDiEnumDeviceInterfaces(first, nullptr, &kTestClass, 0, &data));

  DWORD required = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(second, &data, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(required, 0u);
  SP_DEVICE_INTERFACE_DATA forged = data;
  forged.Reserved = 0;
  EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(first, &forged, nullptr, 0, &required, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(first));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(second));
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(emu::handleMisuseCount(), 1u);
}

TEST_F(tSetupApiTest, onlyInterfaceSetsOfKnownFlagsAreMade) {
  const DWORD refusedFlags[] = {DIGCF_PRESENT, 0, DIGCF_DEVICEINTERFACE | 0x100};
  for (DWORD flags : refusedFlags) {
    EXPECT_EQ(snapshot(kTestClass, flags), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  }
  EXPECT_EQ(SetupDiGetClassDevsA(nullptr, nullptr, nullptr, kInterfaceFlags), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  SetLastError(ERROR_GEN_FAILURE);
  HDEVINFO set = snapshot();
  ASSERT_NE(set, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "SetupAPI clears the last error on success";
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
}

TEST_F(tSetupApiTest, registryRefusesDuplicatesOverlongPathsAndMoreThanItHolds) {
  ASSERT_TRUE(emu::addDevice(kTestClass, "\\\\?\\Emu#Dev", devices_[0]));
  EXPECT_FALSE(emu::addDevice(kOtherClass, "\\\\?\\EMU#DEV", devices_[1]));
  EXPECT_FALSE(emu::addDevice(kTestClass, "", devices_[1]));
  EXPECT_FALSE(emu::addDevice(kTestClass, pathOfLength(2048).c_str(), devices_[1]));
  EXPECT_FALSE(emu::removeDevice("\\\\?\\emu#nothing"));

  for (int index = 1; index < 64; ++index) {
    ASSERT_TRUE(
        emu::addDevice(kTestClass, ("\\\\?\\emu#" + std::to_string(index)).c_str(), devices_[1]));
  }
  EXPECT_FALSE(emu::addDevice(kTestClass, "\\\\?\\emu#one-too-many", devices_[1]));
  EXPECT_EQ(emu::deviceCount(), 64u);
  emu::removeAllDevices();
  EXPECT_EQ(emu::deviceCount(), 0u);
}

}  // namespace
}  // namespace kqvexilbdu::test
