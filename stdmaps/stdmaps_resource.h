// Resource ids of stdmaps.dlt: its string table and the rollup of each class.
#pragma once

#define IDS_LIB_DESCRIPTION 1

// Class names, as the host shows them and scene files name them.
#define IDS_CHECKER 10
#define IDS_GRADIENT 11
#define IDS_NOISE 12
#define IDS_BITMAP 13
#define IDS_STANDARD 14

// Parameter names, as the host shows them. One text serves every class that has the
// parameter.
#define IDS_PARAMETERS 100
#define IDS_COLOR1 101
#define IDS_COLOR2 102
#define IDS_TILING 103
#define IDS_TYPE 104
#define IDS_SIZE 105
#define IDS_OCTAVES 106
#define IDS_PHASE 107
#define IDS_SEED 108
#define IDS_FILENAME 109
#define IDS_DIFFUSE 110
#define IDS_DIFFUSE_MAP 111
#define IDS_SPECULAR_LEVEL 112
#define IDS_SPECULAR_MAP 113
#define IDS_GLOSSINESS 114
#define IDS_BUMP_MAP 115
#define IDS_BUMP_AMOUNT 116
#define IDS_COLORSPACE 117
#define IDS_CHANNEL 118
#define IDS_FILTER 119
#define IDS_WRAP 120

// Rollups, one a class.
#define IDD_CHECKER 200
#define IDD_GRADIENT 201
#define IDD_NOISE 202
#define IDD_BITMAP 203
#define IDD_STANDARD 204

// Controls of the rollups: an edit field and its spinner for each number, a check box, a
// colour swatch for each colour, and a texture button for each of the material's maps.
#define IDC_TILING_EDIT 1001
#define IDC_TILING_SPIN 1002
#define IDC_RADIAL 1003
#define IDC_SIZE_EDIT 1004
#define IDC_SIZE_SPIN 1005
#define IDC_OCTAVES_EDIT 1006
#define IDC_OCTAVES_SPIN 1007
#define IDC_PHASE_EDIT 1008
#define IDC_PHASE_SPIN 1009
#define IDC_SEED_EDIT 1010
#define IDC_SEED_SPIN 1011
#define IDC_DIFFUSE_MAP 1012
#define IDC_SPECULAR_MAP 1013
#define IDC_BUMP_MAP 1014
#define IDC_SPECULAR_EDIT 1015
#define IDC_SPECULAR_SPIN 1016
#define IDC_GLOSS_EDIT 1017
#define IDC_GLOSS_SPIN 1018
#define IDC_BUMP_EDIT 1019
#define IDC_BUMP_SPIN 1020
#define IDC_COLOR1 1021
#define IDC_COLOR2 1022
#define IDC_DIFFUSE 1023
#define IDC_BITMAP_PICTURE 1024
#define IDC_COLORSPACE_LIST 1025
#define IDC_CHANNEL_LIST 1026
#define IDC_FILTER_LIST 1027
#define IDC_WRAP_LIST 1028
