// OrvantiDlgProc: the user procedure of the texture's rollup. It builds the
// threshold preview when the rollup opens and when the threshold spinner's
// button is released, and paints it. It returns FALSE for every message, so
// the host's handling of each stands.
//
// One is made for every rollup; the host releases it through DeleteThis,
// which deletes it.
#pragma once

#include "param_map.h"

class OrvantiTex;

class OrvantiDlgProc final : public ParamMap2UserDlgProc {
 public:
  explicit OrvantiDlgProc(OrvantiTex* texture);

  OrvantiTex* texture;  // the texture whose rollup this serves; not owned

  BOOL DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
               LPARAM lParam) override;
  void DeleteThis() override;
  void SetThing(ReferenceTarget* m) override;

 private:
  ~OrvantiDlgProc();
  bool HasPreview() const;
};
