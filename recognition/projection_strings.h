#pragma once
// String resources of the projections and the analysis run.
#include "platform/win_types.h"

constexpr UINT IDS_PLS_TOO_FEW_COMPONENTS = 293;  // PLS scores have fewer factors than a shown component
constexpr UINT IDS_LOADINGS_FILE_OPEN_FAILED = 4017;  // the .loa file cannot be written
constexpr UINT IDS_PCA_FILE_OPEN_FAILED = 4222;   // the .pca file cannot be written
