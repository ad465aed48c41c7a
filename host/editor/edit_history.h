// The editor's undo and redo of parameter edits: each edit is one parameter of one block, its
// whole state (value and keys) before and after, so that undoing a key set at a frame takes
// the key away again. The changes that one press of a control makes, from its press to its
// release, are one edit: a drag's many values, or a click's one step. Each press is an edit of
// its own, however close to the one before. A texture chosen for a texmap parameter is not
// recorded: the texture that it replaced may be gone by then.
#pragma once

#include <string>
#include <vector>

#include "color.h"
#include "interval.h"
#include "param_id.h"

class IParamBlock2;
class ReferenceTarget;
struct ParamDef;

class EditHistory {
 public:
  // A parameter is about to change; call Changed once it has.
  void Changing(IParamBlock2* block, const ParamDef& def);
  void Changed();
  // A control was pressed (true) or let go (false): the changes of one parameter in between
  // are one edit.
  void Hold(bool held);

  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < edits_.size(); }
  // Puts the parameter back as it was before (after) the edit; the object it belongs to, or
  // null when there was nothing to undo (redo).
  ReferenceTarget* Undo();
  ReferenceTarget* Redo();
  void Clear();

 private:
  struct Value {
    float f = 0;
    int i = 0;
    AColor c;
    std::string s;
    bool operator==(const Value& o) const { return f == o.f && i == o.i && c == o.c && s == o.s; }
  };
  struct State {
    Value value;                                    // without keys
    std::vector<std::pair<TimeValue, Value>> keys;  // in time order
    bool operator==(const State& o) const { return value == o.value && keys == o.keys; }
  };
  struct Edit {
    ReferenceTarget* owner;  // the block is found again through it, by ID
    int blockId;
    ParamID id;
    State before, after;
  };

  static State Read(IParamBlock2* block, const ParamDef& def);
  static void Write(IParamBlock2* block, const ParamDef& def, const State& state);
  static Value ValueAt(IParamBlock2* block, const ParamDef& def, TimeValue t);
  static void SetAt(IParamBlock2* block, const ParamDef& def, TimeValue t, const Value& v);
  ReferenceTarget* Apply(const Edit& edit, const State& state);

  std::vector<Edit> edits_;
  size_t done_ = 0;  // edits_[0, done_) are done, the rest undone
  bool pending_ = false;
  Edit next_{};
  bool held_ = false;       // a press is going on
  bool pressEdit_ = false;  // the last edit is the present press's, which its changes extend
};
