/*
 * Supplies the defaults of an object with no sub-animatables and no parameter blocks, and counts
 * live instances through constructor and destructor.
 */
#include "animatable.h"

#include <atomic>

#include "sdk_testing.h"

namespace {
// Atomic, so that objects made and destroyed on different threads keep the count exact.
std::atomic<int> liveAnimatables{0};
}  // namespace

Animatable::Animatable() { ++liveAnimatables; }
Animatable::~Animatable() { --liveAnimatables; }

int LiveAnimatables() { return liveAnimatables; }

// Requires an object made with new.
void Animatable::DeleteThis() { delete this; }
void Animatable::GetClassName(CStr& name) { name = ""; }
Class_ID Animatable::ClassID() { return Class_ID(0, 0); }
SClass_ID Animatable::SuperClassID() { return 0; }

int Animatable::NumSubs() { return 0; }
Animatable* Animatable::SubAnim(int) { return nullptr; }
CStr Animatable::SubAnimName(int) { return CStr(); }

int Animatable::NumParamBlocks() { return 0; }
IParamBlock2* Animatable::GetParamBlock(int) { return nullptr; }
IParamBlock2* Animatable::GetParamBlockByID(BlockID) { return nullptr; }
