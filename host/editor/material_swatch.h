// The editor's sample of a material: a ball in front of a dark ground, lit from the upper
// left, its texture coordinates running once around it, as the renderer would shade it.
#pragma once

#include "interval.h"

class Bitmap;
class Mtl;

void RenderMaterialSwatch(Mtl* material, TimeValue t, Bitmap* bitmap);
