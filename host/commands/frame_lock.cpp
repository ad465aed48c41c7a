#include "frame_lock.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "file_system.h"
#include "host_paths.h"
#include "interrupt.h"
#include "output_file.h"
#include "utf8.h"
#include "windows_error.h"

namespace {

const char kLockPattern[] = ".render-*.lock";

// One byte past any the file holds: a lock of it keeps nobody from reading what the file says.
bool LockHeld(HANDLE file, bool wait) {
  OVERLAPPED at = {};
  at.Offset = 1u << 30;
  DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  return LockFileEx(file, flags, 0, 1, 0, &at) != 0;
}

void Unlock(HANDLE file) {
  OVERLAPPED at = {};
  at.Offset = 1u << 30;
  UnlockFileEx(file, 0, 1, 0, &at);
}

HANDLE OpenShared(const std::wstring& path, DWORD creation) {
  return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, creation,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

struct Holder {
  int first = 0, last = -1;
  std::string machine, process;
};

// What a lock file says: "frames A-B\nmachine M\nprocess P\n". Nothing for a file that says
// something else: its frames are unknown, and it is taken to hold them all.
Holder Read(HANDLE file) {
  char text[512] = {};
  DWORD read = 0;
  Holder holder;
  holder.first = 0, holder.last = INT_MAX;
  if (!ReadFile(file, text, sizeof text - 1, &read, nullptr)) return holder;
  char machine[256] = {}, process[32] = {};
  int first = 0, last = 0;
  if (std::sscanf(text, "frames %d-%d\nmachine %255s\nprocess %31s", &first, &last, machine,
                  process) == 4)
    holder = {first, last, machine, process};
  return holder;
}

}  // namespace

FrameLock::~FrameLock() {
  if (file_ == INVALID_HANDLE_VALUE) return;
  // Removed while its file lock is held, so that no other render judges it meanwhile.
  EndRemovedOnInterrupt(path_, [this] {
    DeleteFileW(path_.c_str());
    Unlock(file_);
    CloseHandle(file_);
  });
}

bool FrameLock::Take(const std::string& folder, int first, int last, Failure* failure) {
  // Processes of other Wine servers on this machine may have this one's ID: a count of the
  // moment makes the name this process's own.
  LARGE_INTEGER now = {};
  QueryPerformanceCounter(&now);
  std::string name = ".render-" + MachineName() + "-" + std::to_string(GetCurrentProcessId()) +
                     "-" + std::to_string(now.QuadPart);
  // Written and locked under another name, and only then given the one that others look for:
  // a lock file that others find is always locked while its render lives, and says all.
  std::wstring making = Widen(JoinPath(folder, name + ".making"));
  path_ = Widen(JoinPath(folder, name + ".lock"));
  HANDLE file = CreateRemovedOnInterrupt(making, [&] { return OpenShared(making, CREATE_NEW); });
  std::string said = "frames " + std::to_string(first) + "-" + std::to_string(last) +
                     "\nmachine " + MachineName() + "\nprocess " +
                     std::to_string(GetCurrentProcessId()) + "\n";
  DWORD written = 0;
  bool made = file != INVALID_HANDLE_VALUE && LockHeld(file, true) &&
              WriteFile(file, said.data(), static_cast<DWORD>(said.size()), &written, nullptr) &&
              written == said.size() && FlushFileBuffers(file);
  // Named as an interrupt would find it, in one step.
  made = made && CreateRemovedOnInterrupt(path_, [&] {
                   return MoveFileExW(making.c_str(), path_.c_str(), 0) ? file
                                                                        : INVALID_HANDLE_VALUE;
                 }) != INVALID_HANDLE_VALUE;
  if (!made) {
    DWORD code = GetLastError();
    EndRemovedOnInterrupt(making, [&] {
      if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      DeleteFileW(making.c_str());
    });
    return Fail(failure, ExitCode::kEnvironmentFailed,
                Narrow(path_) + ": cannot make the render's lock file: " + WindowsErrorText(code));
  }
  KeepOnInterrupt(making);
  file_ = file;

  std::vector<FoundFile> found;
  DWORD code = 0;
  if (!FindFiles(JoinPath(folder, kLockPattern), &found, &code))
    return Fail(failure, ExitCode::kEnvironmentFailed,
                folder + ": cannot look for the locks of other renders: " + WindowsErrorText(code));
  for (const FoundFile& f : found) {
    std::wstring other = Widen(JoinPath(folder, f.name));
    if (other == path_) continue;
    HANDLE held = OpenShared(other, OPEN_EXISTING);
    if (held == INVALID_HANDLE_VALUE) continue;  // gone meanwhile
    if (LockHeld(held, false)) {
      // Nobody holds it: its render was killed. Removed while locked, so that no other render
      // judges it at the same time.
      DeleteFileW(other.c_str());
      Unlock(held);
      CloseHandle(held);
      continue;
    }
    Holder holder = Read(held);
    CloseHandle(held);
    if (holder.last < first || holder.first > last) continue;
    std::string frames = holder.last == INT_MAX
                             ? std::string("frames")
                             : "frames " + std::to_string(holder.first) + "-" +
                                   std::to_string(holder.last);
    std::string who = holder.machine.empty()
                          ? std::string("a render")
                          : "process " + holder.process + " on " + holder.machine;
    return Fail(failure, ExitCode::kEnvironmentFailed,
                folder + ": " + who + " is rendering " + frames + " into this folder (" +
                    f.name + "); render other frames, into another folder, or once it is done");
  }
  return true;
}
