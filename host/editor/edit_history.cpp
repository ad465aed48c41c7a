/*
 * Records parameter edits as states before and after, and writes those states back to undo or redo
 * them. Changing reads the state before a change and Changed the state after it; the pair becomes
 * an entry of edits_, or extends the last one while a press goes on. Undo and Redo move done_ over
 * that list and let Apply find the block again and write. Changed does nothing unless a Changing
 * is pending, so the notices that an undo itself causes do not become edits.
 */
#include "edit_history.h"

#include "animatable.h"
#include "animate_mode.h"
#include "param_block.h"

namespace {

// Animate mode as a state needs it, put back however the writing ends.
class AnimateModeAs {
 public:
  explicit AnimateModeAs(BOOL on) : was_(AnimateMode()) { SetAnimateMode(on); }
  ~AnimateModeAs() { SetAnimateMode(was_); }
  AnimateModeAs(const AnimateModeAs&) = delete;
  AnimateModeAs& operator=(const AnimateModeAs&) = delete;

 private:
  BOOL was_;
};

const ParamDef* FindDef(IParamBlock2* block, ParamID id) {
  ParamBlockDesc2* desc = block->GetDesc();
  for (int i = 0; i < desc->Count(); ++i)
    if (desc->GetParamDef(i).id == id) return &desc->GetParamDef(i);
  return nullptr;
}

}  // namespace

// Fills only the member that suits the type; the others keep their defaults, so that comparing two
// states compares what was read.
EditHistory::Value EditHistory::ValueAt(IParamBlock2* block, const ParamDef& def, TimeValue t) {
  Value v;
  switch (def.type) {
    case TYPE_FLOAT:
      v.f = block->GetFloat(def.id, t);
      break;
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_CHOICE:
      v.i = block->GetInt(def.id, t);
      break;
    case TYPE_RGBA:
      v.c = block->GetColor(def.id, t);
      break;
    case TYPE_STRING:
      v.s = block->GetStr(def.id, t).data();
      break;
    default:
      break;
  }
  return v;
}

void EditHistory::SetAt(IParamBlock2* block, const ParamDef& def, TimeValue t, const Value& v) {
  switch (def.type) {
    case TYPE_FLOAT:
      block->SetValue(def.id, t, v.f);
      break;
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_CHOICE:
      block->SetValue(def.id, t, v.i);
      break;
    case TYPE_RGBA:
      block->SetValue(def.id, t, v.c);
      break;
    case TYPE_STRING:
      block->SetValue(def.id, t, CStr(v.s.c_str()));
      break;
    default:
      break;
  }
}

EditHistory::State EditHistory::Read(IParamBlock2* block, const ParamDef& def) {
  State state;
  int keys = def.type == TYPE_STRING ? 0 : block->NumKeys(def.id);
  for (int k = 0; k < keys; ++k) {
    TimeValue t = block->GetKeyTime(def.id, k);
    state.keys.emplace_back(t, ValueAt(block, def, t));
  }
  if (keys == 0) state.value = ValueAt(block, def, 0);
  return state;
}

void EditHistory::Write(IParamBlock2* block, const ParamDef& def, const State& state) {
  // Keys go first: one that the edit added would otherwise outlive the undo.
  block->DeleteKeys(def.id);
  if (state.keys.empty()) {
    // With animate mode on, this write would set a key at time 0 instead of a plain value.
    AnimateModeAs off(FALSE);
    SetAt(block, def, 0, state.value);
    return;
  }
  AnimateModeAs on(TRUE);
  for (const auto& key : state.keys) SetAt(block, def, key.first, key.second);
}

void EditHistory::Changing(IParamBlock2* block, const ParamDef& def) {
  // The cast below needs a ReferenceTarget, so a block whose owner is none is not recorded.
  pending_ = def.type != TYPE_TEXMAP && block->GetOwner() && block->GetOwner()->IsRefTarget();
  if (!pending_) return;
  next_ = Edit{static_cast<ReferenceTarget*>(block->GetOwner()), block->ID(), def.id,
               Read(block, def), State()};
}

void EditHistory::Changed() {
  if (!pending_) return;
  pending_ = false;
  IParamBlock2* block = next_.owner->GetParamBlockByID(next_.blockId);
  const ParamDef* def = block ? FindDef(block, next_.id) : nullptr;
  if (!def) return;
  next_.after = Read(block, *def);
  // A change that left everything as it was must not drop the edits that could be redone.
  if (next_.after == next_.before) return;
  edits_.resize(done_);
  // Only `after` moves on: a drag from 0.2 through 0.3 to 0.5 stays one edit, from 0.2 to 0.5.
  if (pressEdit_ && !edits_.empty() && edits_.back().owner == next_.owner &&
      edits_.back().blockId == next_.blockId && edits_.back().id == next_.id) {
    edits_.back().after = next_.after;  // the same press goes on
    return;
  }
  edits_.push_back(next_);
  done_ = edits_.size();
  pressEdit_ = held_;
}

void EditHistory::Hold(bool held) {
  held_ = held;
  pressEdit_ = false;  // a new press starts an edit of its own; a release ends the last
}

ReferenceTarget* EditHistory::Apply(const Edit& edit, const State& state) {
  IParamBlock2* block = edit.owner->GetParamBlockByID(edit.blockId);
  const ParamDef* def = block ? FindDef(block, edit.id) : nullptr;
  if (def) Write(block, *def, state);
  return edit.owner;
}

ReferenceTarget* EditHistory::Undo() {
  if (!CanUndo()) return nullptr;
  pressEdit_ = false;  // what a press goes on to change is an edit after the undo
  --done_;
  // With three edits done, done_ goes to 2 and edits_[2].before is written; Redo then writes
  // edits_[2].after.
  return Apply(edits_[done_], edits_[done_].before);
}

ReferenceTarget* EditHistory::Redo() {
  if (!CanRedo()) return nullptr;
  pressEdit_ = false;
  ++done_;
  return Apply(edits_[done_ - 1], edits_[done_ - 1].after);
}

void EditHistory::Clear() {
  edits_.clear();
  done_ = 0;
  pending_ = false;
  pressEdit_ = false;
}
