// Writes one file through OutputFile and holds it half-way through being put in place, until a
// line comes on standard input, so that a test can interrupt it there. Its rename opens the file
// first, as the system's own does, so that the file has a handle that only the writer knows of.
//
// Usage: held_writer PATH SIZE. Prints "held" once the bytes are written and the rename has
// begun. The file's byte i is i * 7 + i / 4096 (mod 256). Once the file is in place the program
// waits for the interrupt, as the host goes on to its next file: 1 when the file failed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "interrupt.h"
#include "output_file.h"

namespace {

class HeldRename : public FileCalls {
 public:
  bool Rename(const std::wstring& from, const std::wstring& to) override {
    HANDLE source =
        CreateFileW(from.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    char line[16];
    bool goOn = std::fgets(line, sizeof line, stdin) != nullptr;
    if (source != INVALID_HANDLE_VALUE) CloseHandle(source);
    if (!goOn) return SetLastError(ERROR_HANDLE_EOF), false;
    return FileCalls::Rename(from, to);
  }
};

}  // namespace

int main(int argc, char** argv) {
  InstallInterruptHandler();
  if (argc != 3) {
    std::fputs("usage: held_writer PATH SIZE\n", stderr);
    return 2;
  }
  std::string bytes(std::strtoul(argv[2], nullptr, 10), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  HeldRename calls;
  OutputFile file(argv[1], &calls);
  if (!(file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit())) {
    std::fprintf(stderr, "held_writer: %s\n", file.Error().c_str());
    return 1;
  }
  // A return would race the handler's exit code.
  Sleep(INFINITE);
}
