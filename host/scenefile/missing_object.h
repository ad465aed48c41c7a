// Stand-ins for objects of a saved scene whose class no loaded module offers. A
// stand-in keeps what the file held for the object (its class, its block
// identity, its own data as it was) and holds the same references, so that the
// rest of the scene stays whole; saving the scene writes it back unchanged, and
// a later load with the module present restores the object. A copy of a stand-in
// is a stand-in of the same record, holding copies of the same references.
//
// A stand-in is of the SDK class that its super class names (Texmap, Mtl, else a
// plain ReferenceTarget), so that a maker holding it as such may call it: it
// renders as the SDK's defaults do.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "class_id.h"
#include "reference.h"

struct MissingRecord {
  Class_ID classId;
  SClass_ID superClass = 0;
  std::string block;  // the kBlockChunk data as it was, for a parameter block; else empty
  std::string data;   // the kDataChunk content as it was
  bool dataHoldsChunks = false;
};

// A new stand-in for `record` with `numRefs` empty references; null when memory runs out.
ReferenceTarget* MakeMissingObject(const MissingRecord& record, int numRefs);

// The record of `target` if it is a stand-in, else null.
const MissingRecord* FindMissingRecord(ReferenceTarget* target);
