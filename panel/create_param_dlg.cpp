// The texture's panel in the material editor: the host's automatic rollup of
// its parameter block, with the preview's procedure installed on it.
#include <new>

#include "module/orvanti_class_desc.h"
#include "orvanti_dlg_proc.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

// The host delivers WM_INITDIALOG to a procedure installed after CreateParamDlgs has returned,
// so the first preview is built then. A procedure that cannot be made leaves null installed:
// the rollup then works without a preview.
ParamDlg* OrvantiTex::CreateParamDlg(HWND hwMtlEdit, IMtlParams* imp) {
  IAutoMParamDlg* dlg = orvantiClassDesc.CreateParamDlgs(hwMtlEdit, imp, this);
  orvtParamBlockDesc.SetUserDlgProc(new (std::nothrow) OrvantiDlgProc(this));
  return dlg;
}
