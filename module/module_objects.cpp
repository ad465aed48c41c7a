// The module's static objects, defined in one place because their order
// matters: the parameter block description registers itself with the class
// descriptor, which must exist first. They are destroyed in reverse order at
// unload, the description before the descriptor.
#include "color.h"
#include "orvanti_class_desc.h"
#include "orvanti_class_id.h"
#include "param_block_desc.h"
#include "resource.h"
#include "texture/orvanti_param_block.h"
#include "texture/white_color.h"

const Class_ID ORVANTI_CLASS_ID(0x28bf542c, 0x27ea524f);

OrvantiClassDesc orvantiClassDesc;

ParamBlockDesc2 orvtParamBlockDesc(
    orvt_params, "orvt_parameters", 0, &orvantiClassDesc, P_AUTO_CONSTRUCT | P_AUTO_UI,
    // P_AUTO_CONSTRUCT: the block is the texture's reference 2
    ORVT_PBLOCK_REF,
    // P_AUTO_UI: template, title, test flags, rollup flags, user procedure
    IDD_PARAMS, IDS_PARAMS, 0, 0, nullptr,

    map, "map", TYPE_TEXMAP, P_OWNERS_REF, IDS_TEXTURE_INPUT,
        p_ui, TYPE_TEXMAPBUTTON, IDC_MAP,
        p_refno, 0,
        p_subtexno, 0,
        end,
    mask, "mask", TYPE_TEXMAP, P_OWNERS_REF, IDS_MASK_TEXTURE,
        p_ui, TYPE_TEXMAPBUTTON, IDC_MASK,
        p_refno, 1,
        p_subtexno, 1,
        end,
    mapEnabled, "mapEnabled", TYPE_BOOL, 0, IDS_TEXTURE_ENABLED,
        p_default, 1,
        p_ui, TYPE_SINGLECHEKBOX, IDC_MAP_ON,
        end,
    maskEnabled, "maskEnabled", TYPE_BOOL, 0, IDS_MASK_ENABLED,
        p_default, 1,
        p_ui, TYPE_SINGLECHEKBOX, IDC_MASK_ON,
        end,
    MaterialID, "MaterialID", TYPE_INT, 0, IDS_MATERIAL_ID,
        p_default, 5,
        p_range, 1, 255,
        p_ui, TYPE_SPINNER, EDITTYPE_INT, IDC_MATID_EDIT, IDC_MATID_SPIN, 1.0,
        end,
    Threshold, "Threshold", TYPE_FLOAT, P_ANIMATABLE, IDS_INTENSITY_THRESHOLD,
        p_default, 0.75,
        p_range, 0.0, 1.0,
        p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, IDC_THRESH_EDIT, IDC_THRESH_SPIN,
            static_cast<double>(0.01f),
        end,
    end);

const AColor WhiteColor(1.0f, 1.0f, 1.0f, 1.0f);
