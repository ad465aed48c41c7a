// AutoParamDlg: the panel that CreateParamDlgs returns, the rollups of one
// object's automatic-UI blocks.
#pragma once

#include <vector>

#include "param_map.h"

class ClassDesc2;
class RollupMap;

class AutoParamDlg final : public IAutoMParamDlg {
 public:
  AutoParamDlg(ClassDesc2* cd, ReferenceTarget* thing);
  ~AutoParamDlg();

  // Takes `map`, which is open; false (and the map closed) when it cannot be kept.
  bool Add(RollupMap* map);
  void OpenComplete();

  Class_ID ClassID() override;
  void SetThing(ReferenceTarget* m) override;
  ReferenceTarget* GetThing() override { return thing_; }
  void SetTime(TimeValue t) override;
  void ReloadDialog() override;
  void ActivateDlg(BOOL) override {}
  void DeleteThis() override;

  int NumMaps() override { return static_cast<int>(maps_.size()); }
  IParamMap2* GetMap(int i) override;

  AutoParamDlg(const AutoParamDlg&) = delete;
  AutoParamDlg& operator=(const AutoParamDlg&) = delete;

 private:
  ClassDesc2* cd_;
  ReferenceTarget* thing_;
  std::vector<RollupMap*> maps_;
};
