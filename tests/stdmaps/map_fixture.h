// MapTest: a test of one map of the real stdmaps.dlt, made by Make, sampled at (u, v) through a
// sample context of its own, and deleted at the end with animate mode off again.
#pragma once

#include <gtest/gtest.h>

#include "animate_mode.h"
#include "fixtures/sample_shade_context.h"
#include "fixtures/stdmaps_module.h"
#include "texmap.h"

class MapTest : public ::testing::Test {
 protected:
  Texmap* Make(const char* name) {
    map = StdmapsModule::Get().New<Texmap>(name);
    return map;
  }
  void TearDown() override {
    SetAnimateMode(FALSE);
    if (map) map->DeleteThis();
  }
  AColor ColorAt(float u, float v) {
    sc.uvw = Point3(u, v, 0);
    return map->EvalColor(sc);
  }
  float MonoAt(float u, float v) {
    sc.uvw = Point3(u, v, 0);
    return map->EvalMono(sc);
  }

  Texmap* map = nullptr;
  SampleShadeContext sc;
};
