// Resource ids of stdmaps.dlt: its string table.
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
