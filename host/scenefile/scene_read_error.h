// How the errors of reading a scene file travel, in this stage and out of it.
//
// Inside a reader the first fault is thrown as a SceneReadError from where it is found (Stop in
// either format) to the reader's entry point, through the host's own frames only: a module's
// code is never between (its Load reports through its IOResult, the chunk reader keeping the
// fault, and a block through its LastError), so nothing is thrown across a module boundary. The
// entry points (LoadSceneText, ReadSceneStream, a SceneFormat's read and write) give it as a
// Failure (exit_code.h) with the one message of the file and its exit code: 1 for a wrong file,
// 4 where memory or the system failed; the stage's own entry points (SceneFile, OpenScene) pass
// it on. The writers fail the same way, through a Failure.
#pragma once

#include <string>

#include "exit_code.h"

struct SceneReadError {
  // The place of the culprit as its format names it, written after the file's path: in JSON its
  // line, column and JSON path (":2:72: /camera/target/keys/1"), in a binary file its byte
  // offset and chunk (": byte 813, chunk 0x0010 of object 8").
  std::string place;
  std::string what;
  // A wrong file is wrong input; memory or address space that ran out while reading it is the
  // environment's failure.
  ExitCode code = ExitCode::kInputWrong;

  // "PATH:2:72: /camera/target/keys/1: camera: target (0, 0, 5) is its position at frame 3..."
  std::string Message(const std::string& path) const { return path + place + ": " + what; }
  // Sets *failure to this error of the file at `path` and returns false, for an entry point's
  // `return error.Give(path, failure);`.
  bool Give(const std::string& path, Failure* failure) const {
    return Fail(failure, code, Message(path));
  }
};
