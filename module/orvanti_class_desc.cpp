#include "orvanti_class_desc.h"

#include <new>

#include "module_instance.h"
#include "orvanti_class_id.h"
#include "resource.h"
#include "string_table.h"
#include "texture/orvanti_tex.h"

OrvantiClassDesc::~OrvantiClassDesc() = default;

int OrvantiClassDesc::IsPublic() { return TRUE; }

// A scene being loaded gets the same freshly reset texture; the host then
// fills in its references and its saved data. A texture left without its
// parameter block, when memory ran out, is not given out; one without its
// preview still shades, and its next Reset tries the preview again.
void* OrvantiClassDesc::Create(BOOL) {
  OrvantiTex* tex = new (std::nothrow) OrvantiTex();
  if (tex && !tex->paramBlock) {
    tex->DeleteThis();
    return nullptr;
  }
  return tex;
}

const char* OrvantiClassDesc::ClassName() { return GetString(IDS_CLASS_NAME); }
SClass_ID OrvantiClassDesc::SuperClassID() { return TEXMAP_CLASS_ID; }
Class_ID OrvantiClassDesc::ClassID() { return ORVANTI_CLASS_ID; }
const char* OrvantiClassDesc::Category() { return TEXMAP_CAT_COMP; }
const char* OrvantiClassDesc::InternalName() { return "orvtTex"; }
HINSTANCE OrvantiClassDesc::HInstance() { return moduleInstance; }
