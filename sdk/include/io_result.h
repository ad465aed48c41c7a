// IOResult: the outcome of a scene-stream operation.
#pragma once

typedef int IOResult;

constexpr IOResult IO_OK = 0;
// ILoad::OpenChunk only: the level being read has no further chunk. It is no
// error; a reader that loops over a level's chunks stops on it.
constexpr IOResult IO_END = 1;
// The stream could not be read or written, or what it holds makes no sense.
constexpr IOResult IO_ERROR = 2;
