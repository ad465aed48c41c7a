#include "class_desc2.h"

#include <algorithm>
#include <vector>

#include "auto_param_dlg.h"
#include "param_block.h"
#include "reference.h"
#include "rollup_map.h"

struct ClassDesc2State {
  ClassDesc2* owner;
  std::vector<ParamBlockDesc2*> descs;
  std::vector<UIInvalidationListener*> listeners;
};

namespace {

// Every state, found by the address of its class descriptor. A module's static descriptions
// may be constructed before the static class descriptor they register with (the order across
// files is not defined): their registration goes here, and the descriptor's constructor, when it
// runs, finds it instead of starting afresh. The table is made on first use and never freed, so
// that neither order of construction nor of destruction matters.
std::vector<ClassDesc2State*>* Table() {
  static auto* table = new std::vector<ClassDesc2State*>;
  return table;
}

ClassDesc2State* FindOrMakeState(ClassDesc2* cd) {
  try {
    std::vector<ClassDesc2State*>* table = Table();
    for (ClassDesc2State* s : *table)
      if (s->owner == cd) return s;
    auto* s = new ClassDesc2State{cd, {}, {}};
    table->push_back(s);
    return s;
  } catch (...) {
    return nullptr;  // out of memory: the descriptor then knows no descriptions
  }
}

// Before the descriptor's constructor has run, `state` is still the zero of static storage.
ClassDesc2State* StateOf(ClassDesc2* cd, ClassDesc2State*& state) {
  if (!state) state = FindOrMakeState(cd);
  return state;
}

template <typename T>
void Erase(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

// state_ is only ever written with the table's entry for this address, so that a constructor
// running after early registrations keeps them.
ClassDesc2::ClassDesc2() : state_(FindOrMakeState(this)) {}

ClassDesc2::~ClassDesc2() {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s) return;
  // A description that outlives its descriptor (static destruction order again) must not call
  // back into it.
  for (ParamBlockDesc2* pbd : s->descs) pbd->cd = nullptr;
  Erase(*Table(), s);
  delete s;
  state_ = nullptr;
}

int ClassDesc2::NumParamBlockDescs() {
  ClassDesc2State* s = StateOf(this, state_);
  return s ? static_cast<int>(s->descs.size()) : 0;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s || i < 0 || i >= static_cast<int>(s->descs.size())) return nullptr;
  return s->descs[i];
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s) return nullptr;
  for (ParamBlockDesc2* pbd : s->descs)
    if (pbd->ID() == id) return pbd;
  return nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s || !pbd) return;
  if (std::find(s->descs.begin(), s->descs.end(), pbd) != s->descs.end()) return;
  try {
    s->descs.push_back(pbd);
  } catch (...) {
  }
}

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
  if (ClassDesc2State* s = StateOf(this, state_)) Erase(s->descs, pbd);
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s || !owner) return;
  for (ParamBlockDesc2* pbd : s->descs) {
    if (pbd->Error() || !(pbd->Flags() & P_AUTO_CONSTRUCT)) continue;
    IParamBlock2* block = CreateParameterBlock2(pbd, owner);
    if (!block) continue;
    // A refused reference leaves the new block without a dependent to release it.
    if (owner->ReplaceReference(pbd->RefNo(), block, TRUE) == REF_FAIL) block->DeleteThis();
  }
}

IAutoMParamDlg* ClassDesc2::CreateParamDlgs(HWND, IMtlParams* imp, ReferenceTarget* obj) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s) return nullptr;
  // A procedure installed after this call belongs to the rollup it makes, or to none.
  for (ParamBlockDesc2* pbd : s->descs) RollupMap::ForgetNewest(pbd);
  if (!imp || !obj) return nullptr;
  AutoParamDlg* dlg = nullptr;
  try {
    dlg = new AutoParamDlg(this, obj);
    for (ParamBlockDesc2* pbd : s->descs) {
      if (pbd->Error() || !(pbd->Flags() & P_AUTO_UI)) continue;
      auto* map = new RollupMap(this, pbd, obj, imp);
      if (!map->Open()) {
        delete map;
        continue;
      }
      dlg->Add(map);
    }
    if (dlg->NumMaps() == 0) {
      dlg->DeleteThis();
      return nullptr;
    }
    dlg->OpenComplete();
    return dlg;
  } catch (...) {
    if (dlg) dlg->DeleteThis();
    return nullptr;  // out of memory: the editor shows no panel
  }
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd, ParamID id, int tabIndex) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s) return;
  std::vector<UIInvalidationListener*> listeners;
  try {
    listeners = s->listeners;  // a listener may add or remove listeners while it is told
  } catch (...) {
    return;
  }
  for (UIInvalidationListener* listener : listeners) {
    // One that was removed meanwhile (a rollup closed by an earlier one) may be gone.
    if (std::find(s->listeners.begin(), s->listeners.end(), listener) == s->listeners.end())
      continue;
    listener->InvalidateUI(pbd, id, tabIndex);
  }
}

void ClassDesc2::AddUIListener(UIInvalidationListener* listener) {
  ClassDesc2State* s = StateOf(this, state_);
  if (!s || !listener) return;
  if (std::find(s->listeners.begin(), s->listeners.end(), listener) != s->listeners.end()) return;
  try {
    s->listeners.push_back(listener);
  } catch (...) {
  }
}

void ClassDesc2::RemoveUIListener(UIInvalidationListener* listener) {
  if (ClassDesc2State* s = StateOf(this, state_)) Erase(s->listeners, listener);
}

ClassDesc2* FindClassDesc2(ClassDesc* cd) {
  if (!cd) return nullptr;
  for (ClassDesc2State* s : *Table())
    if (static_cast<ClassDesc*>(s->owner) == cd) return s->owner;
  return nullptr;
}
