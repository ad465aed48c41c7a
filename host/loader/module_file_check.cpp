#include "module_file_check.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "file_system.h"
#include "host_paths.h"

namespace {

// Deeper chains of DLLs than this are left to the system's own error.
const int kDependencyDepth = 3;

uint32_t Read32(const std::string& image, size_t at) {
  uint32_t value = 0;
  if (at + 4 <= image.size()) std::memcpy(&value, image.data() + at, 4);
  return value;
}

uint16_t Read16(const std::string& image, size_t at) {
  uint16_t value = 0;
  if (at + 2 <= image.size()) std::memcpy(&value, image.data() + at, 2);
  return value;
}

std::string MachineName(uint16_t machine) {
  switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64:
      return "x86-64";
    case IMAGE_FILE_MACHINE_ARM:
    case IMAGE_FILE_MACHINE_ARMNT:
      return "32-bit ARM";
    case 0xAA64:
      return "64-bit ARM";
    case IMAGE_FILE_MACHINE_IA64:
      return "Itanium";
    default:
      return "an unknown machine";
  }
}

bool Exists(const std::string& path) {
  DWORD attributes = PathAttributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Headers of a PE image: where its sections lie in the file, for reading its import names.
struct PeHeaders {
  size_t optional = 0;
  size_t sections = 0;
  int sectionCount = 0;
};

// The file offset of a relative virtual address, or 0 when no section holds it.
size_t FileOffset(const std::string& image, const PeHeaders& pe, uint32_t rva) {
  for (int i = 0; i < pe.sectionCount; ++i) {
    size_t section = pe.sections + 40 * static_cast<size_t>(i);
    uint32_t virtualAddress = Read32(image, section + 12);
    uint32_t size = std::max(Read32(image, section + 8), Read32(image, section + 16));
    if (rva >= virtualAddress && rva - virtualAddress < size)
      return Read32(image, section + 20) + (rva - virtualAddress);
  }
  return 0;
}

std::vector<std::string> ImportedDlls(const std::string& image, const PeHeaders& pe) {
  std::vector<std::string> names;
  if (Read32(image, pe.optional + 92) < 2) return names;  // no import directory entry
  size_t table = FileOffset(image, pe, Read32(image, pe.optional + 96 + 8));
  for (size_t entry = table; table != 0 && entry + 20 <= image.size(); entry += 20) {
    uint32_t nameRva = Read32(image, entry + 12);
    if (nameRva == 0) break;
    size_t at = FileOffset(image, pe, nameRva);
    size_t end = at == 0 ? std::string::npos : image.find('\0', at);
    if (end == std::string::npos || end - at > MAX_PATH) break;
    names.push_back(image.substr(at, end - at));
  }
  return names;
}

std::string ProblemAt(const std::string& path, const std::vector<std::string>& folders, int depth);

// Why `name`, a DLL that a module imports, would stop it loading.
std::string DependencyProblem(const std::string& name, const std::vector<std::string>& folders,
                              int depth) {
  // API sets are names the system resolves by itself, with no file behind them.
  if (_strnicmp(name.c_str(), "api-ms-", 7) == 0 || _strnicmp(name.c_str(), "ext-ms-", 7) == 0)
    return std::string();
  for (const std::string& folder : folders) {
    std::string candidate = JoinPath(folder, name);
    if (!Exists(candidate)) continue;
    if (depth >= kDependencyDepth) return std::string();
    std::string problem = ProblemAt(candidate, folders, depth + 1);
    return problem.empty() ? problem : "it needs " + candidate + ", which cannot load: " + problem;
  }
  return "it needs " + name + ", which is in none of the folders searched";
}

std::string ReadImage(const std::string& path) {
  std::string bytes;
  DWORD code = 0;
  ReadWholeFile(path, &bytes, &code);
  return bytes;
}

// The headers of a 32-bit x86 PE image, or the first thing about them that is wrong.
std::string ParseHeaders(const std::string& image, PeHeaders* pe) {
  if (image.size() < 64 || image[0] != 'M' || image[1] != 'Z')
    return "the file does not begin with the 'MZ' of a Windows executable";
  size_t header = Read32(image, 0x3c);
  if (header > image.size() || image.size() - header < 24 ||
      std::memcmp(image.data() + header, "PE\0\0", 4) != 0)
    return "it has no PE header where its DOS header points";
  uint16_t machine = Read16(image, header + 4);
  if (machine != IMAGE_FILE_MACHINE_I386) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "it is built for %s (machine 0x%04X); the host loads only 32-bit x86 modules",
                  MachineName(machine).c_str(), machine);
    return text;
  }
  pe->optional = header + 24;
  pe->sections = pe->optional + Read16(image, header + 20);
  pe->sectionCount = Read16(image, header + 6);
  if (Read16(image, pe->optional) != IMAGE_NT_OPTIONAL_HDR32_MAGIC)
    return "its optional header is not that of a 32-bit image";
  return std::string();
}

// An import directory that no section holds, or that runs off the end of the file of
// `fileSize` bytes that `image` begins.
std::string ImportDamage(const std::string& image, const PeHeaders& pe, uint64_t fileSize) {
  if (Read32(image, pe.optional + 92) < 2) return std::string();
  uint32_t rva = Read32(image, pe.optional + 96 + 8), size = Read32(image, pe.optional + 96 + 12);
  if (rva == 0 && size == 0) return std::string();
  size_t table = FileOffset(image, pe, rva);
  if (table == 0 || table >= fileSize)
    return "its table of imported DLLs lies outside the file's sections: the file is damaged";
  return std::string();
}

std::string ProblemAt(const std::string& path, const std::vector<std::string>& folders, int depth) {
  std::string image = ReadImage(path);
  if (image.empty()) return std::string();  // the system's own error says why it cannot be read
  PeHeaders pe;
  std::string problem = ParseHeaders(image, &pe);
  if (problem.empty()) problem = ImportDamage(image, pe, image.size());
  if (!problem.empty()) return problem;
  for (const std::string& dll : ImportedDlls(image, pe)) {
    problem = DependencyProblem(dll, folders, depth);
    if (!problem.empty()) return problem;
  }
  return std::string();
}

}  // namespace

std::string ModuleFileProblem(const std::string& path,
                              const std::vector<std::string>& searchFolders) {
  return ProblemAt(path, searchFolders, 0);
}

std::string ModuleFileDamage(const std::string& path) {
  // Every module is checked before it loads, and its headers are all the check reads: their
  // first bytes are enough unless the headers lie beyond them, and then the whole file is read.
  const size_t kHead = 64 << 10;
  std::string image;
  uint64_t fileSize = 0;
  DWORD code = 0;
  if (!ReadFileHead(path, kHead, &image, &fileSize, &code)) return std::string();
  PeHeaders pe;
  bool parsed = ParseHeaders(image, &pe).empty();
  bool inHead = parsed && pe.optional + 96 + 16 <= image.size() &&
                pe.sections + 40 * static_cast<size_t>(pe.sectionCount) <= image.size();
  if (!inHead && image.size() < fileSize) {
    image = ReadImage(path);
    fileSize = image.size();
    parsed = !image.empty() && ParseHeaders(image, &pe).empty();
  }
  // Headers that do not parse are left to LoadLibrary, which refuses them by itself.
  if (!parsed) return std::string();
  return ImportDamage(image, pe, fileSize);
}
