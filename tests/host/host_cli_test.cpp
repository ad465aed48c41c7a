// host.exe's command line, run as a separate process: exit codes and what it prints.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

#include "host_paths.h"
#include "temp_folder.h"

namespace {

struct RunResult {
  // Stays -1 unless the process ends by itself in time; a timeout sets problem as well as a failed
  // start.
  int exitCode = -1;
  std::string out, err;
  std::string problem;  // set when the program could not be run at all
};

// Text mode turns \r\n into \n, so expected parts can be written with \n alone. A file that cannot
// be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The TRUE makes the handle inheritable, without which the child could not write through it.
// CREATE_ALWAYS empties what the previous run left under the same name, so one scratch folder
// serves every case.
HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs host.exe from the test's own folder with `args`, its output going to files in scratch.
RunResult RunHost(const std::string& args, const std::string& scratch) {
  RunResult result;
  std::string exe = JoinPath(ExeFolder(), "host.exe");
  std::string outPath = JoinPath(scratch, "out.txt"), errPath = JoinPath(scratch, "err.txt");
  HANDLE out = InheritableFile(outPath), err = InheritableFile(errPath);
  // The program's own path comes first and in quotes, as it may hold spaces; empty args add
  // nothing after it, so host.exe then sees no arguments.
  std::string commandLine = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  // Inheriting handles (the TRUE) is required for STARTF_USESTDHANDLES to work. The command line
  // goes in as a writable buffer, which CreateProcess asks for.
  BOOL started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  if (started) {
    // The limit keeps a hung host.exe from hanging the whole test program.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      result.exitCode = static_cast<int>(code);
    } else {
      TerminateProcess(process.hProcess, 99);
      result.problem = commandLine + " did not end within 60 s";
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    result.problem = "cannot start " + commandLine + ", error " + std::to_string(GetLastError());
  }
  // Reached whether or not the start succeeded, so a failed run still returns whatever the files
  // hold.
  CloseHandle(out);
  CloseHandle(err);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

TEST(HostCommandLineTest, ExitCodesAndOutput) {
  // Two folders, so that out.txt and err.txt never land in the one scanned for modules, which
  // holds the fixture alone: hence "1 loaded, 0 refused".
  TempFolder scratch, modules;
  ASSERT_TRUE(scratch.Created() && modules.Created()) << scratch.Path() << " " << modules.Path();
  std::string fixture = JoinPath(JoinPath(ExeFolder(), "fixtures"), "fake_good.dlt");
  ASSERT_TRUE(CopyFileA(fixture.c_str(), JoinPath(modules.Path(), "fake_good.dlt").c_str(), FALSE))
      << fixture << ", error " << GetLastError();
  std::string quotedModules = "\"" + modules.Path() + "\"";
  std::string missing = "\"" + JoinPath(scratch.Path(), "absent") + "\"";

  struct Case {
    std::string args;
    int exitCode;
    const char* outPart;
    const char* errPart;
  };
  // Both parts are substrings, not whole outputs. An empty part is found at position 0 of any
  // text, so it asks nothing of that stream. Repeated "demo" rows each run the program afresh to
  // look for another line.
  const Case cases[] = {
      {"", 2, "", "usage: host <command>"},
      {"frobnicate", 2, "", "host: unknown command \"frobnicate\"\nusage: host"},
      {"plugins " + quotedModules, 0, "fake_good.dlt: fake module fake_good\n", ""},
      {"plugins " + missing, 2, "", "\\absent\" does not exist"},
      {"plugins " + quotedModules + " extra", 2, "", "usage: host"},
      {"plugins", 0, "\\plugins\n", ""},
      {"demo " + quotedModules, 1, "1 loaded, 0 refused, 1 classes\n",
       "could not make a texture of class fake_good 0"},
      {"demo", 0, "orvanti.dlt: Orvanti Texmap (Quenlow)\n", ""},
      {"demo", 0, "    4   MaterialID   Material ID          int     5        1 to 255    no\n", ""},
      {"demo", 0, "    5   Threshold    Intensity Threshold  float   0.75     0 to 1      yes\n", ""},
      {"demo", 0, "    1 Orvanti Texture      empty\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("host " + c.args);
    RunResult run = RunHost(c.args, scratch.Path());
    // Stops the test here, since exit code and output mean nothing for a run that failed to start
    // or finish.
    ASSERT_EQ("", run.problem);
    EXPECT_EQ(c.exitCode, run.exitCode) << "out:\n" << run.out << "err:\n" << run.err;
    EXPECT_NE(run.out.find(c.outPart), std::string::npos) << "out:\n" << run.out;
    EXPECT_NE(run.err.find(c.errPart), std::string::npos) << "err:\n" << run.err;
  }
}

}  // namespace
