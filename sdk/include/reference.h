// The reference graph. A ReferenceMaker holds numbered references to
// ReferenceTargets; each target knows its dependents, the makers that refer to
// it, and tells them about its changes.
//
// The host's rules:
// - References are made, replaced and removed only by ReplaceReference and
//   DeleteReference, which call the maker's SetReference back with the new
//   pointer. SetReference itself only stores.
// - ReplaceReference is all or nothing. It refuses with REF_FAIL, changing
//   nothing, a slot outside 0..NumRefs()-1, a reference that would close a loop
//   (the target already depends, through its own references, on the maker), a
//   maker or target that is being destroyed, and a call for whose bookkeeping no
//   memory can be had.
// - A target that loses its last dependent is deleted (DeleteThis) when the
//   call allows it (ReplaceReference's delOld, always for DeleteReference).
// - NotifyDependents sends a message to every dependent. REFMSG_CHANGE goes on
//   up the graph: a dependent that is itself a target and answers anything but
//   REF_STOP passes the message on to its own dependents, as the sender. One
//   notification reaches each maker once, however many paths lead to it, and
//   never reaches a maker that was destroyed, or let go of the sender, while
//   the message was on its way.
// - A target being destroyed empties every reference to it (SetReference with
//   null) and then sends REFMSG_TARGET_DELETED to the makers that held it, one
//   after the other; a maker destroyed meanwhile is not told. The message comes
//   from the target's destructor: a receiver may compare the pointer, but must
//   not call the target.
// - A maker being destroyed releases what it refers to, deleting targets left
//   without dependents; it does so from the host's own record of the references
//   it made, so that no virtual call reaches a half-destroyed object.
// - No exception leaves these calls: a failure is REF_FAIL or, for
//   NotifyDependents, a message that was not delivered to everyone.
//
// Threads: the graph is built, changed and notified, and Update runs over it, on
// one thread at a time. Evaluation then runs on several threads at once and only
// reads; nothing here may be called while another thread changes the graph.
#pragma once

#include <windows.h>

#include <cstdint>

#include "animatable.h"
#include "interval.h"
#include "io_result.h"

typedef unsigned int RefMessage;
typedef int RefResult;
typedef unsigned long PartID;

constexpr RefResult REF_FAIL = 0;
constexpr RefResult REF_SUCCEED = 1;
constexpr RefResult REF_DONTCARE = 2;
constexpr RefResult REF_STOP = 3;

constexpr RefMessage REFMSG_TARGET_DELETED = 0x20;
constexpr RefMessage REFMSG_CHANGE = 0x50;

constexpr PartID PART_ALL = 0xFFFFFFFFul;

class ReferenceTarget;
typedef ReferenceTarget* RefTargetHandle;
class ISave;
class ILoad;
class RemapDir;
struct ReferenceGraph;

class CORE_API ReferenceMaker : public Animatable {
 public:
  ReferenceMaker();  // allocates nothing: the graph's records come with the first reference
  ~ReferenceMaker() override;

  virtual int NumRefs();                                    // 0
  virtual RefTargetHandle GetReference(int i);              // null
  virtual void SetReference(int i, RefTargetHandle rtarg);  // ignores it
  virtual RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle hTarget, PartID& partID,
                                     RefMessage message);  // REF_SUCCEED
  virtual bool IsRefTarget() { return false; }

  // The object's own data in a saved scene, at its level of the stream. Its
  // references are the host's to write and read: by the time Load runs, they
  // are not yet set. Default: no data of its own.
  virtual IOResult Save(ISave* isave);  // IO_OK
  virtual IOResult Load(ILoad* iload);  // IO_OK

  // Makes `newtarg` (possibly null) reference `which` in place of the old one;
  // the old target is deleted if delOld is set and nothing else refers to it.
  RefResult ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld = TRUE);
  RefResult DeleteReference(int which);
  RefResult DeleteAllRefsFromMe();

  // True when this maker reaches `target` through its references, directly or
  // not; true also when no memory can be had to walk the graph, so that a caller
  // refusing loops stays on the safe side.
  bool DependsOn(ReferenceTarget* target);

 private:
  friend class ReferenceTarget;
  friend struct ReferenceGraph;
  // The references this maker has made (reference.cpp): none, the one target of slot 0 held
  // inline, or a record of every slot.
  uintptr_t references_;
};

class CORE_API ReferenceTarget : public ReferenceMaker {
 public:
  ReferenceTarget();  // allocates nothing either
  ~ReferenceTarget() override;

  bool IsRefTarget() override { return true; }

  // A copy of this target, whose references are the copies that
  // remap.CloneRef hands out for this target's own. Null when the target
  // cannot be copied (the default) or memory for the copy cannot be had.
  virtual RefTargetHandle Clone(RemapDir& remap);

  // REF_SUCCEED, or REF_FAIL when no memory could be had to deliver the message
  // to every dependent.
  RefResult NotifyDependents(Interval changeInt, PartID partID, RefMessage message);
  int NumDependents();                  // distinct makers that refer to this target
  ReferenceMaker* GetDependent(int i);  // null outside 0..NumDependents()-1

 protected:
  // Told by the graph after `maker` has taken a reference to this target in its
  // slot `which`, and after it has let go of one (by ReplaceReference,
  // DeleteReference or its own destruction, when `maker` is already half
  // destroyed: compare it, do not call it). They may not change the graph.
  // A parameter block learns its owner this way. Default: nothing.
  virtual void RefTaken(ReferenceMaker* maker, int which);
  virtual void RefReleased(ReferenceMaker* maker, int which);

 private:
  friend class ReferenceMaker;
  friend struct ReferenceGraph;
  // The makers that refer to this target (reference.cpp): none, one maker with one reference
  // held inline, or a list of them.
  uintptr_t dependents_;
};

