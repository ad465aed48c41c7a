// The host's scene commands at scale, each run whole as host.exe, on scenes of spheres at
// 320x240 with 4 samples: `host render --frames 0-0` from JSON and from binary, `host info` and
// `host save`, at 100,000 and 1,000,000 spheres. A command that is linear in the scene's size
// takes 10 times as long at 1,000,000; each may take at most 13 times. Then 3,000,000 spheres
// are read, saved and rendered, or refused before they start with what fits; either way the
// command must end by itself with its own exit code.
//
// `bench_scene_scale SIZE...` runs other sizes, the first against each of the others.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "host_paths.h"
#include "utf8.h"

namespace {

constexpr double kTarget = 13.0;  // 1,000,000 against 100,000: linear would be 10

// A scene of `count` spheres in a cube of cells in front of the camera, a sphere a cell.
bool WriteScene(const std::string& path, int count) {
  FILE* f = _wfopen(Widen(path).c_str(), L"wb");
  if (!f) return false;
  int side = 1;
  while (side * side * side < count) ++side;
  std::fprintf(f,
               "{\"image\": {\"width\": 320, \"height\": 240, \"samples\": 4},\n"
               " \"camera\": {\"position\": [0, 0, %d], \"target\": [0, 0, 0]},\n"
               " \"objects\": [\n",
               side * 3);
  for (int i = 0; i < count; ++i) {
    int x = i % side, y = (i / side) % side, z = i / (side * side);
    std::fprintf(f,
                 "  {\"name\": \"s%d\", \"shape\": \"sphere\", \"center\": [%.2f, %.2f, %.2f], "
                 "\"radius\": 0.35}%s\n",
                 i, x - side / 2.0 + 0.25, y - side / 2.0 + 0.5, z - side / 2.0 + 0.125,
                 i + 1 < count ? "," : "");
  }
  std::fprintf(f, " ]\n}\n");
  return std::fclose(f) == 0;
}

struct Run {
  DWORD exit = 1;
  double seconds = 0;
  std::string err;  // the command's last line on stderr
};

// host.exe (beside this program) with `args`, its output to `out` (NUL when empty), its errors
// kept; the time from its start to its end.
Run Host(const std::string& args, const std::string& folder) {
  Run run;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE nul =
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  std::string errPath = JoinPath(folder, "stderr.txt");
  HANDLE err = CreateFileW(Widen(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = nul;
  startup.hStdError = err;
  std::wstring command = L"\"" + Widen(JoinPath(ExeFolder(), "host.exe")) + L"\" " + Widen(args);
  PROCESS_INFORMATION process = {};
  double start = Seconds();
  if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &process)) {
    WaitForSingleObject(process.hProcess, INFINITE);
    run.seconds = Seconds() - start;
    GetExitCodeProcess(process.hProcess, &run.exit);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    run.err = "cannot start host.exe";
  }
  CloseHandle(nul);
  CloseHandle(err);
  if (FILE* f = _wfopen(Widen(errPath).c_str(), L"r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, f))
      if (line[0] != '\n' && line[0] != '\r') run.err = line;
    std::fclose(f);
    while (!run.err.empty() && (run.err.back() == '\n' || run.err.back() == '\r'))
      run.err.pop_back();
  }
  return run;
}

struct Command {
  const char* name;
  std::string (*args)(const std::string& json, const std::string& binary, const std::string& out);
};

const Command kCommands[] = {
    {"render from JSON",
     [](const std::string& json, const std::string&, const std::string& out) {
       return "render \"" + json + "\" --frames 0-0 --out \"" + out + "\"";
     }},
    {"save as binary",  // makes the binary file that the next command renders
     [](const std::string& json, const std::string& binary, const std::string&) {
       return "save \"" + json + "\" \"" + binary + "\"";
     }},
    {"render from binary",
     [](const std::string&, const std::string& binary, const std::string& out) {
       return "render \"" + binary + "\" --frames 0-0 --out \"" + out + "\"";
     }},
    {"info", [](const std::string& json, const std::string&,
                const std::string&) { return "info \"" + json + "\""; }},
};
constexpr int kCommandCount = sizeof kCommands / sizeof kCommands[0];

// Removes the files of `folder` and the folder.
void RemoveFolder(const std::string& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Widen(JoinPath(folder, "*")).c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(Widen(JoinPath(folder, Narrow(found.cFileName))).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(Widen(folder).c_str());
}

// Every command on a scene of `count` spheres; false when one failed.
bool RunAll(int count, const std::string& folder, std::vector<Run>* runs) {
  std::string name = "spheres_" + std::to_string(count);
  std::string json = JoinPath(folder, name + ".json"), binary = JoinPath(folder, name + ".orv");
  std::string out = JoinPath(folder, name + "_frames");
  if (!WriteScene(json, count)) {
    std::fprintf(stderr, "bench_scene_scale: cannot write %s\n", json.c_str());
    return false;
  }
  bool ok = true;
  for (const Command& c : kCommands) {
    Run run = Host(c.args(json, binary, out), folder);
    std::printf("  %9d spheres, %-20s %7.2f s, exit %lu%s%s\n", count, c.name, run.seconds,
                run.exit, run.exit ? ": " : "", run.exit ? run.err.c_str() : "");
    std::fflush(stdout);
    ok = ok && run.exit == 0;
    runs->push_back(run);
  }
  DeleteFileW(Widen(json).c_str());
  DeleteFileW(Widen(binary).c_str());
  RemoveFolder(out);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {100000, 1000000};
  const bool standard = argc == 1;

  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::string folder =
      JoinPath(Narrow(temp), "bench_scene_scale_" + std::to_string(GetCurrentProcessId()));
  CreateDirectoryW(Widen(folder).c_str(), nullptr);

  std::printf("bench_scene_scale: host.exe's commands, each whole, on spheres at 320x240x4\n");
  std::vector<std::vector<Run>> bySize(sizes.size());
  bool ok = true;
  for (size_t s = 0; s < sizes.size(); ++s) ok = RunAll(sizes[s], folder, &bySize[s]) && ok;
  for (size_t s = 1; s < sizes.size() && ok; ++s) {
    double scale = static_cast<double>(sizes[s]) / sizes[0];
    std::printf("%d against %d spheres (linear: %.0f times as long):\n", sizes[s], sizes[0], scale);
    for (int c = 0; c < kCommandCount; ++c) {
      double ratio = bySize[s][c].seconds / bySize[0][c].seconds;
      std::printf("  %-20s ratio %5.2f", kCommands[c].name, ratio);
      if (standard)
        std::printf(" (target <= %.0f): %s\n", kTarget, ratio <= kTarget ? "met" : "MISSED");
      else
        std::printf("\n");
    }
  }

  // 3,000,000 spheres: done, or refused at the start with a message; never a crash or a hang.
  if (standard) {
    std::printf("3,000,000 spheres, each command done or refused before it starts:\n");
    std::vector<Run> large;
    RunAll(3000000, folder, &large);
    for (int c = 0; c < kCommandCount; ++c) {
      const Run& run = large[c];
      bool fine = run.exit == 0 || (run.exit == 4 && !run.err.empty());
      std::printf("  %-20s %s\n", kCommands[c].name,
                  run.exit == 0 ? "done"
                  : fine        ? "refused, as it should be"
                                : "FAILED");
      ok = ok && fine;
    }
  }
  RemoveFolder(folder);
  return ok ? 0 : 1;
}
