// How every command of the host ends, and how an error carries that ending up to the command.
// Scripts and farms act on the code: an input error will fail again wherever it runs, an
// environment failure may pass on another machine or later, and a fault of the host is a bug.
//
// Errors travel in the host so, one way a layer:
// - Between functions and stages: a Failure. A function that can fail returns
//   `[[nodiscard]] bool` and takes `Failure* failure` last; it fails with
//   `return Fail(failure, code, message);`, setting the code where the cause is known, and a
//   caller passes it on untouched or with its own place put before the message.
// - Within a scene file's reader: a SceneReadError thrown to the reader's entry point, which
//   gives it as a Failure (scene_read_error.h). Nothing else is thrown on purpose.
// - Memory: std::bad_alloc from operator new, caught where the stage can say what did not fit
//   and given as a Failure of kEnvironmentFailed; main catches what is left (exit 4).
// - A check that knows what is wrong but not where (ImageFileProblem, CheckScene) gives the
//   text alone, empty when nothing is, for its caller to put its place before.
// - A stream (OutputFile, and the SDK's ISave and ILoad) keeps its first fault with KeepFault;
//   its calls then fail at once, and its owner reads the fault when the stream is done.
// - The module boundary: no exception crosses it. A module reports through IOResult and its
//   block's LastError, and a window procedure catches everything.
// - Parsers of command-line values give their message alone: the command line is always at
//   fault (kCommandLineWrong), and the command prints it with its usage.
// A command turns its one Failure into its exit code with Report; the editor's window shows its
// message to the person, in a box or its status line.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

enum class ExitCode : int {
  kDone = 0,
  kInputWrong = 1,        // a scene file, a value in it or a plug-in module: it will fail again
  kCommandLineWrong = 2,  // the arguments, or a name in them that the scene does not have
  kInternalFault = 3,     // a fault of the host itself; abort() and a failed assert exit so too
  kEnvironmentFailed = 4, // memory, a full disk, a folder missing or not writable, no display
  kInterrupted = 130,     // Ctrl-C or SIGINT (interrupt.h), as a shell reports it
};

// An error on its way up: what the user reads, and the exit it makes. The place that knows
// why it failed sets the code; the layers in between pass the Failure on untouched.
struct Failure {
  ExitCode code = ExitCode::kInputWrong;
  std::string message;
};

// Sets *failure and returns false, for `return Fail(failure, ...);` in functions that report
// success as a bool: the one function of this name.
inline bool Fail(Failure* failure, ExitCode code, std::string message) {
  failure->code = code;
  failure->message = std::move(message);
  return false;
}

// Prints "host: message" (with the command's name when it has one) on err and returns the code
// for main to exit with. What the command printed before comes out before it, buffered or not.
inline ExitCode Report(FILE* err, const Failure& failure, const char* command = nullptr) {
  std::fflush(nullptr);
  if (command)
    std::fprintf(err, "host %s: %s\n", command, failure.message.c_str());
  else
    std::fprintf(err, "host: %s\n", failure.message.c_str());
  return failure.code;
}
