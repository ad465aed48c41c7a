// Resource ids of the module, grouped by kind.
#pragma once

// Strings
#define IDS_CLASS_NAME 1
#define IDS_PARAMS 2
#define IDS_LIB_DESCRIPTION 3
#define IDS_TEXTURE_INPUT 4
#define IDS_MASK_TEXTURE 5
#define IDS_TEXTURE_ENABLED 6
#define IDS_MATERIAL_ID 7
#define IDS_INTENSITY_THRESHOLD 8
#define IDS_MASK_ENABLED 9

// Dialogs
#define IDD_PARAMS 1043

// Controls
#define IDC_PREVIEW 1001
#define IDC_MATID_EDIT 1032
#define IDC_THRESH_EDIT 1033
#define IDC_MATID_SPIN 1052
#define IDC_THRESH_SPIN 1053
#define IDC_MAP 1061
#define IDC_MASK 1062
#define IDC_MAP_ON 1640
#define IDC_MASK_ON 1641
