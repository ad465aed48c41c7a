// How the errors of reading a scene file travel, in this stage and out of it.
//
// Inside a reader the first fault is thrown as a SceneReadError from where it is found to the
// reader's entry point, through the host's own frames only: a module's code is never between
// (its Load reports through its IOResult, and a block through its LastError), so nothing is
// thrown across a module boundary. The entry points (LoadSceneText, ReadSceneStream, a
// SceneFormat's read) give it as false with the one message of the file, and the stage's own
// entry points (SceneFile, OpenScene) as a Failure (exit_code.h), which adds the exit code: 1
// for a wrong file, 4 where memory or the system failed.
#pragma once

#include <string>

struct SceneReadError {
  // The place of the culprit as its format names it, written after the file's path: in JSON its
  // line, column and JSON path (":2:72: /camera/target/keys/1"), in a binary file its byte
  // offset and chunk (": byte 813, chunk 0x0010 of object 8").
  std::string place;
  std::string what;

  // "PATH:2:72: /camera/target/keys/1: camera: target (0, 0, 5) is its position at frame 3..."
  std::string Message(const std::string& path) const { return path + place + ": " + what; }
};
