#pragma once
// PLS calibration of the pattern set's reference values and the return of
// predictions to reference units.
#include <newmat/newmat.h>

#include "platform/win_types.h"

// How the reference values of the current model were scaled before fitting.
constexpr int PLS_Y_UNSCALED = 0;
constexpr int PLS_Y_CENTRED = 1;
constexpr int PLS_Y_AUTOSCALED = 2;
extern int g_nPlsYScaling;

// The scaling a preprocessing code asks for (its first byte): centring when it
// has the centring step, else autoscaling when it has the autoscaling step,
// else none.
int PlsYScaling(DWORD code);

// Returns predictions made with g_PlsModel to reference units, in place:
// column c times g_PlsYStdDev(c) when the references were autoscaled, plus
// g_PlsYMean(c) when they were centred or autoscaled. Unscaled references
// were fitted in their own units and are left as they are.
void PlsBackTransform(NEWMAT::Matrix& prediction);
