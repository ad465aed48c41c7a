// host.exe: the command line of the host program.
#include <windows.h>
#include <shellapi.h>

#include <io.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command_help.h"
#include "contact_sheet_command.h"
#include "demo.h"
#include "edit_command.h"
#include "exit_code.h"
#include "host_paths.h"
#include "interrupt.h"
#include "info_command.h"
#include "maketx_command.h"
#include "matte_command.h"
#include "plugins_command.h"
#include "render_command.h"
#include "save_command.h"
#include "utf8.h"

namespace {

// The usage on stderr after a mistake; on stdout when asked for.
ExitCode Usage(FILE* to = stderr) {
  PrintCommandList(to);
  return to == stderr ? ExitCode::kCommandLineWrong : ExitCode::kDone;
}

// `--help` or `-h` anywhere after a command asks for its help, and nothing else is done: not
// even what the command needs before it reads its arguments (a display, for the editor).
bool AsksForHelp(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (a == "--help" || a == "-h") return true;
  return false;
}

// Takes `--plugins DIR` out of the words, wherever it stands, so that no command parses it.
bool TakePluginFolder(std::vector<std::string>* words) {
  for (size_t i = 0; i < words->size(); ++i) {
    if ((*words)[i] != "--plugins") continue;
    if (i + 1 == words->size()) {
      std::fprintf(stderr, "host: --plugins needs a folder\n");
      return false;
    }
    ChoosePluginFolder((*words)[i + 1]);
    words->erase(words->begin() + i, words->begin() + i + 2);
    --i;
  }
  return true;
}

ExitCode Run(std::vector<std::string> words) {
  if (!TakePluginFolder(&words)) return Usage();
  if (words.empty()) return Usage();
  const std::string& command = words[0];
  std::vector<std::string> args(words.begin() + 1, words.end());
  if (command == "--version") {
    PrintVersion(stdout);
    return ExitCode::kDone;
  }
  if (command == "help" || command == "--help" || command == "-h") {
    if (args.empty()) return Usage(stdout);
    if (PrintCommandHelp(args[0], stdout)) return ExitCode::kDone;
    std::fprintf(stderr, "host: unknown command \"%s\"\n", args[0].c_str());
    return Usage();
  }
  if (AsksForHelp(args) && PrintCommandHelp(command, stdout)) return ExitCode::kDone;
  if (command == "plugins") return RunPlugins(args, stdout, stderr);
  if (command == "demo") return RunDemo(args, stdout, stderr);
  if (command == "render") return RunRender(args, stdout, stderr);
  if (command == "save") return RunSave(args, stdout, stderr);
  if (command == "info") return RunInfo(args, stdout, stderr);
  if (command == "edit") return RunEdit(args, stdout, stderr);
  if (command == "contact-sheet") return RunContactSheet(args, stdout, stderr);
  if (command == "matte") return RunMatte(args, stdout, stderr);
  if (command == "maketx") return RunMaketx(args, stdout, stderr);
  std::fprintf(stderr, "host: unknown command \"%s\"\n", command.c_str());
  return Usage();
}

// The words after the program's name, in UTF-8: argv holds them in the ANSI code page, which
// loses every character outside it.
std::vector<std::string> CommandLineWords() {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> utf8;
  for (int i = 1; words && i < count; ++i) utf8.push_back(Narrow(words[i]));
  LocalFree(words);
  return utf8;
}

// The C runtime leaves stdout unbuffered on a character device (a terminal, NUL, /dev/null),
// and Wine's then writes it a character at a time: some 10 ms a line, on the thread that renders
// the next frame. Buffered as on a pipe or a file, it is written where the commands flush.
void BufferStdoutOnDevices() {
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR)
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
}

}  // namespace

int main() {
  InstallInterruptHandler();
  BufferStdoutOnDevices();
  // What the host prints is UTF-8, as its paths and names are; a console is told so.
  SetConsoleOutputCP(CP_UTF8);
  try {
    return static_cast<int>(Run(CommandLineWords()));
  } catch (const std::bad_alloc&) {
    // Renders are checked against the frame's memory model and scenes are read under a guard
    // of their own, so what ran out here is none of those in particular.
    std::fprintf(stderr, "host: out of memory: the host is a 32-bit program with 4 GB in all\n");
    return static_cast<int>(ExitCode::kEnvironmentFailed);
  } catch (const std::exception& e) {
    // Errors travel as Failure values, so an exception that gets here is a fault of the host.
    std::fprintf(stderr, "host: internal fault: %s\n", e.what());
    return static_cast<int>(ExitCode::kInternalFault);
  }
}
