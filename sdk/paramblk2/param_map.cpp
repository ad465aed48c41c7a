/*
 * Supplies do-nothing bodies for notifications that a user procedure may ignore.
 */
#include "param_map.h"

void ParamMap2UserDlgProc::SetThing(ReferenceTarget*) {}
void ParamMap2UserDlgProc::Update(TimeValue) {}
void ParamMap2UserDlgProc::SetParamBlock(IParamBlock2*) {}
