// IParamBlock2: the parameter values of one owner, laid out by a
// ParamBlockDesc2. The block is a reference target of its owner.
//
// The owner is the maker that holds the block as its own, known to the block
// through the reference graph: a maker becomes the owner when it takes its
// reference to a block that has none, if it is the maker the block was made for
// (CreateParameterBlock2's owner) or, for a P_AUTO_CONSTRUCT description, a
// maker of the description's class taking the block at the description's
// reference number. So a block that is loaded or cloned, made for no one,
// belongs to the object that refers to it, and a rollup that also refers to a
// block never owns it. The owner stops being one when it lets go of that
// reference, or is destroyed; the block, which others may keep alive, then has
// no owner: GetOwner() is null, a P_OWNERS_REF texmap reads as null and cannot
// be set. No call of the block reaches an owner that has let go.
//
// Values are typed. Int and float values convert into each other (an int read
// as float, a float stored into an int parameter truncated), BOOL is int. A colour
// is only an AColor, its range bounding each channel, a point only a Point3, likewise; a string is only a CStr, which
// the block copies and keeps. A value outside the parameter's range, an unknown
// parameter or a type that does not fit is refused: the call returns FALSE, stores
// nothing and LastError() says what was refused.
//
// Threads: values are set, and keys made or deleted, on one thread at a time,
// while nothing reads. Reads (GetValue, the Get helpers, NumKeys, GetKeyTime)
// may then run on many threads at once: a read that succeeds writes nothing,
// and the text of a refusal is kept per thread.
//
// Animatable parameters hold keys. With animate mode on, SetValue(t) sets a key
// at t; the first key at a time other than 0 brings a key at 0 holding the value
// it had. A parameter with keys is also keyed by SetValue with animate mode off.
// Between keys the value is interpolated linearly (a colour channel by channel),
// before the first and after the last it holds still. GetValue narrows `valid` to
// the times over which the value at t holds; a parameter without keys leaves
// `valid` alone.
//
// Saving: a block's Save writes the values and keys of every parameter but its
// texmaps. A P_OWNERS_REF texmap is the owner's reference, any other texmap one
// of the block's own references, numbered in the order of the description's
// texmap parameters; the host writes both kinds as references. Load reads such
// data back into a block of the same description, skipping parameters that the
// description no longer has or has with another type, and refusing values
// outside the description's range, which LastError() then names. Neither
// notifies anyone.
//
// Loading, the host's rule: beside each saved block the host records the
// Class_ID and super class ID of the class its description belongs to
// (GetDesc()->cd) and the block's ID. To recreate the block it finds that
// class's ClassDesc2 (FindClassDesc2), makes an empty block with
// CreateParameterBlock2(cd->GetParamBlockDescByID(id), nullptr), and calls its
// Load; the object of that class that then takes it at the description's
// reference number becomes its owner, by the rule above.
//
// Clone gives a block made for no one with the same values and keys, whose own
// texmap references are remap.CloneRef's copies of this block's; null when one
// of them, or memory, cannot be had.
//
// A successful SetValue records the parameter in LastNotifyParamID() and sends
// REFMSG_CHANGE to the block's dependents.
#pragma once

#include "color.h"
#include "cstr.h"
#include "param_block_desc.h"
#include "reference.h"

class Texmap;

class PB2_API IParamBlock2 : public ReferenceTarget {
 public:
  virtual BlockID ID() = 0;
  virtual ParamBlockDesc2* GetDesc() = 0;
  virtual ReferenceMaker* GetOwner() = 0;

  virtual BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0) = 0;

  virtual int NumKeys(ParamID id) = 0;  // 0 for a parameter that is not animated
  virtual TimeValue GetKeyTime(ParamID id, int key) = 0;
  virtual void DeleteKeys(ParamID id) = 0;  // keeps the value at time 0, notifies as SetValue
  // Removes key number `key` (0 the earliest); the last one removed leaves its value as the
  // parameter's plain value. Notifies as SetValue; FALSE for a key that is not there.
  virtual BOOL DeleteKey(ParamID id, int key) = 0;

  virtual ParamID LastNotifyParamID() = 0;  // -1 before any change
  // Why this thread's latest refused call on this block was refused, as long as
  // no other block has refused one on this thread since; empty before any, and
  // after a change (SetValue, DeleteKeys) of this block that succeeded. A read
  // that succeeds leaves it as it was.
  virtual const char* LastError() = 0;

  // Convenience reads at time t; 0 or null when the value cannot be read.
  int GetInt(ParamID id, TimeValue t = 0);
  float GetFloat(ParamID id, TimeValue t = 0);
  Texmap* GetTexmap(ParamID id, TimeValue t = 0);
  AColor GetColor(ParamID id, TimeValue t = 0);  // (0, 0, 0, 0) when it cannot be read
  CStr GetStr(ParamID id, TimeValue t = 0);      // empty when it cannot be read
  Point3 GetPoint3(ParamID id, TimeValue t = 0);  // (0, 0, 0) when it cannot be read

  // TYPE_RGBA and TYPE_STRING. A string never narrows `valid`. The CStr overload of SetValue
  // takes a text literal too, and leaves SetValue(id, t, nullptr) to the texmap.
  virtual BOOL GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const AColor& v, int tabIndex = 0) = 0;
  virtual BOOL GetValue(ParamID id, TimeValue t, CStr& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const CStr& v, int tabIndex = 0) = 0;
  // TYPE_POINT3.
  virtual BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int tabIndex = 0) = 0;
  virtual BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0) = 0;
};

// A new block made for `owner` (which may be null) from `pbd`, every parameter at
// its default; null when pbd is null or invalid, or memory runs out. The block
// has no owner until `owner` takes it as a reference: the caller installs it.
PB2_API IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* pbd, ReferenceMaker* owner);
