/*
 * Owns the open rollups of one object's panel and passes each change of object or time on to them
 * in the order they were added, until DeleteThis frees panel and rollups together.
 */
#include "auto_param_dlg.h"

#include "class_desc2.h"
#include "reference.h"
#include "rollup_map.h"

AutoParamDlg::AutoParamDlg(ClassDesc2* cd, ReferenceTarget* thing) : cd_(cd), thing_(thing) {}

AutoParamDlg::~AutoParamDlg() {
  // The last page first, as a stack of pages is taken down.
  while (!maps_.empty()) {
    delete maps_.back();
    maps_.pop_back();
  }
}

bool AutoParamDlg::Add(RollupMap* map) {
  try {
    maps_.push_back(map);
    return true;
  } catch (...) {
    // A map that was not stored is out of the destructor's reach, so it must be freed here.
    delete map;
    return false;
  }
}

void AutoParamDlg::OpenComplete() {
  for (RollupMap* map : maps_) map->OpenComplete();
}

Class_ID AutoParamDlg::ClassID() { return cd_->ClassID(); }

void AutoParamDlg::SetThing(ReferenceTarget* m) {
  thing_ = m;
  for (RollupMap* map : maps_) map->SetThing(m);
}

void AutoParamDlg::SetTime(TimeValue t) {
  for (RollupMap* map : maps_) map->SetTime(t);
}

void AutoParamDlg::ReloadDialog() {
  for (RollupMap* map : maps_) map->Invalidate();
}

// Needs a panel made with new, as CreateParamDlgs does.
void AutoParamDlg::DeleteThis() { delete this; }

IParamMap2* AutoParamDlg::GetMap(int i) {
  return i >= 0 && i < NumMaps() ? maps_[i] : nullptr;
}
