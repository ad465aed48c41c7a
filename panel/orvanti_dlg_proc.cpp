/*
 * Rebuilds the preview bitmap on WM_INITDIALOG and when the threshold spinner is released, while
 * WM_PAINT only draws the bitmap already built.
 */
#include "orvanti_dlg_proc.h"

#include "custom_controls.h"
#include "orvanti_dlg_proc_testing.h"
#include "resource.h"
#include "texture/orvanti_tex.h"
#include "threshold_preview.h"

namespace {
int liveProcs = 0;
}

OrvantiDlgProc::OrvantiDlgProc(OrvantiTex* texture) : texture(texture) { ++liveProcs; }
OrvantiDlgProc::~OrvantiDlgProc() { --liveProcs; }

int LiveOrvantiDlgProcs() { return liveProcs; }

void OrvantiDlgProc::DeleteThis() { delete this; }

void OrvantiDlgProc::SetThing(ReferenceTarget* m) { texture = static_cast<OrvantiTex*>(m); }

// PaintPreview uses previewBitmap without a test of its own, so this check must come before it.
bool OrvantiDlgProc::HasPreview() const {
  return texture && texture->subMap[1] && texture->previewBitmap;
}

BOOL OrvantiDlgProc::DlgProc(TimeValue t, IParamMap2*, HWND hWnd, UINT msg, WPARAM wParam,
                             LPARAM) {
  switch (msg) {
    case WM_PAINT:
      if (HasPreview()) PaintPreview(*texture, hWnd);
      return FALSE;
    case WM_INITDIALOG:
      if (HasPreview()) BuildPreview(*texture, t);
      return FALSE;
    case CC_SPINNER_BUTTONUP:
      if (LOWORD(wParam) != IDC_THRESH_SPIN || !HasPreview()) return FALSE;
      BuildPreview(*texture, t);
      // No background erase is asked for; UpdateWindow then sends WM_PAINT at once instead of
      // waiting for the message queue to empty.
      InvalidateRect(hWnd, nullptr, FALSE);
      UpdateWindow(hWnd);
      return FALSE;
    default:
      return FALSE;
  }
}
