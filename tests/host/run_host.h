// Runs host.exe as a separate process, the way a person does, and collects what it printed.
#pragma once

#include <windows.h>

#include <string>

#include "host_paths.h"
#include "test_files.h"

struct RunResult {
  int exitCode = -1;
  std::string out, err;
  std::string problem;  // set when the program could not be run at all
};

inline HANDLE InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs host.exe from the test's own folder with `args`, its output going to files in scratch.
inline RunResult RunHost(const std::string& args, const std::string& scratch) {
  RunResult result;
  std::string exe = JoinPath(ExeFolder(), "host.exe");
  std::string outPath = JoinPath(scratch, "out.txt"), errPath = JoinPath(scratch, "err.txt");
  HANDLE out = InheritableFile(outPath), err = InheritableFile(errPath);
  std::string commandLine = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process = {};
  BOOL started = CreateProcessA(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                nullptr, &startup, &process);
  if (started) {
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
  CloseHandle(out);
  CloseHandle(err);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}
