#include "tests/windows/importRedirect.h"

#include <string_view>

namespace kqvexilbdu::test {
namespace {

// The module's headers, or null when `module` is not the base of a loaded 64-bit image.
// The memory is asked first, so that a wrong address is refused rather than read.
const IMAGE_NT_HEADERS64* imageHeaders(HMODULE module) {
  if (module == nullptr) return nullptr;
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(module, &region, sizeof(region)) != sizeof(region) ||
      region.State != MEM_COMMIT || region.Type != MEM_IMAGE || region.AllocationBase != module) {
    return nullptr;
  }
  const auto* base = reinterpret_cast<const BYTE*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  constexpr LONG kHeaderPage = 0x1000;
  if (dos->e_magic != IMAGE_DOS_SIGNATURE || dos->e_lfanew <= 0 ||
      dos->e_lfanew > kHeaderPage - static_cast<LONG>(sizeof(IMAGE_NT_HEADERS64))) {
    return nullptr;
  }
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE ||
      nt->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    return nullptr;
  }
  return nt;
}

// Resolves relative addresses of one image, refusing those outside it.
class tImageView {
 public:
  tImageView(HMODULE module, const IMAGE_NT_HEADERS64& headers)
      : base_(reinterpret_cast<BYTE*>(module)), size_(headers.OptionalHeader.SizeOfImage) {}

  template <typename tValue>
  tValue* at(DWORD rva) const {
    if (rva == 0 || rva >= size_ || size_ - rva < sizeof(tValue)) return nullptr;
    return reinterpret_cast<tValue*>(base_ + rva);
  }

 private:
  BYTE* base_;
  DWORD size_;
};

void visitDescriptor(const tImageView& image, const IMAGE_IMPORT_DESCRIPTOR& descriptor,
                     const char* dll, const std::function<void(const tImportSlot&)>& visit) {
  // The lookup table keeps the names; the address table beside it is what the loader
  // overwrote. A module without a lookup table still has the names in the address table
  // until it is bound, which a loaded module is, so it is skipped.
  if (descriptor.OriginalFirstThunk == 0) return;
  for (DWORD index = 0;; ++index) {
    const DWORD offset = index * static_cast<DWORD>(sizeof(IMAGE_THUNK_DATA64));
    const auto* lookup = image.at<IMAGE_THUNK_DATA64>(descriptor.OriginalFirstThunk + offset);
    auto* slot = image.at<IMAGE_THUNK_DATA64>(descriptor.FirstThunk + offset);
    if (lookup == nullptr || slot == nullptr || lookup->u1.AddressOfData == 0) return;

    tImportSlot import{dll, nullptr, 0, reinterpret_cast<void**>(&slot->u1.Function)};
    if (IMAGE_SNAP_BY_ORDINAL64(lookup->u1.Ordinal)) {
      import.ordinal = static_cast<uint16_t>(IMAGE_ORDINAL64(lookup->u1.Ordinal));
    } else {
      const auto* byName =
          image.at<IMAGE_IMPORT_BY_NAME>(static_cast<DWORD>(lookup->u1.AddressOfData));
      if (byName == nullptr) return;
      import.function = reinterpret_cast<const char*>(byName->Name);
    }
    visit(import);
  }
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool forEachImport(HMODULE module, const std::function<void(const tImportSlot&)>& visit) {
  const IMAGE_NT_HEADERS64* headers = imageHeaders(module);
  if (headers == nullptr) return false;
  const tImageView image(module, *headers);
  const IMAGE_DATA_DIRECTORY& directory =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (directory.VirtualAddress == 0) return true;  // imports nothing

  for (DWORD offset = 0;; offset += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto* descriptor = image.at<IMAGE_IMPORT_DESCRIPTOR>(directory.VirtualAddress + offset);
    if (descriptor == nullptr || descriptor->Name == 0) break;
    const auto* dll = image.at<const char>(descriptor->Name);
    if (dll == nullptr) break;
    visitDescriptor(image, *descriptor, dll, visit);
  }
  return true;
}

bool sameDllName(const char* left, const char* right) {
  for (;; ++left, ++right) {
    if (asciiLower(*left) != asciiLower(*right)) return false;
    if (*left == '\0') return true;
  }
}

bool writeImportSlot(void** address, void* value) {
  DWORD previous = 0;
  if (!VirtualProtect(address, sizeof(*address), PAGE_READWRITE, &previous)) return false;
  *address = value;
  DWORD ignored = 0;
  return VirtualProtect(address, sizeof(*address), previous, &ignored) != FALSE;
}

tImportRedirect::tImportRedirect(HMODULE module, std::span<const tImportReplacement> table) {
  std::vector<bool> matched(table.size(), false);
  const bool isImage = forEachImport(module, [&](const tImportSlot& import) {
    if (import.function == nullptr) return;
    for (size_t row = 0; row < table.size(); ++row) {
      const tImportReplacement& replacement = table[row];
      if (!sameDllName(import.dll, replacement.dll) ||
          std::string_view(import.function) != replacement.function) {
        continue;
      }
      void* const original = *import.address;
      if (!writeImportSlot(import.address, replacement.replacement)) {
        ok_ = false;
        return;
      }
      patched_.push_back({import.address, original});
      if (replacement.original != nullptr) *replacement.original = original;
      matched[row] = true;
      return;
    }
  });
  ok_ = ok_ && isImage;
  for (size_t row = 0; row < table.size(); ++row) {
    if (!matched[row])
      unmatched_.push_back(std::string(table[row].dll) + "!" + table[row].function);
  }
}

tImportRedirect::~tImportRedirect() {
  for (auto patched = patched_.rbegin(); patched != patched_.rend(); ++patched) {
    writeImportSlot(patched->address, patched->original);
  }
}

}  // namespace kqvexilbdu::test
