// The module as the host sees it: its exports, its five classes, and each class's parameter
// block with the names, types, defaults and ranges that scene files rely on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/stdmaps_module.h"
#include "mtl.h"
#include "param_block.h"
#include "param_names.h"

namespace {

// Checks each class twice: through its descriptor, and through an object that the descriptor
// makes, which must agree with it on name, class id and super class. The calls that count and
// fetch the classes come through the fixture's members; the other exports are looked up here by
// name.
TEST(StdmapsClassesTest, ExportsTheFiveFunctionsAndFiveClasses) {
  StdmapsModule& m = StdmapsModule::Get();
  ASSERT_NE(m.handle, nullptr) << "plugins\\stdmaps.dlt did not load";
  // The step through void* avoids the warning that some compilers give for a direct cast between
  // unrelated function pointer types.
  auto version = reinterpret_cast<LibVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(m.handle, "LibVersion")));
  auto description = reinterpret_cast<LibDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(m.handle, "LibDescription")));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(description, nullptr);
  EXPECT_NE(GetProcAddress(m.handle, "CanAutoDefer"), nullptr);
  EXPECT_EQ(version(), PLUGIN_API_VERSION);
  EXPECT_STRNE(description(), "");

  // The order is part of what is tested: row i must match the descriptor at index i, so a class
  // inserted in the middle fails the rows after it too.
  const struct {
    const char* name;
    SClass_ID superClass;
  } classes[] = {{"Checker", TEXMAP_CLASS_ID},
                 {"Gradient", TEXMAP_CLASS_ID},
                 {"Noise", TEXMAP_CLASS_ID},
                 {"Bitmap", TEXMAP_CLASS_ID},
                 {"Standard", MATERIAL_CLASS_ID}};
  ASSERT_EQ(m.libNumberClasses(), 5);
  // Indexes run from 0 to 4, so 5 is the first one past the end and must give null, not a
  // descriptor.
  EXPECT_EQ(m.libClassDesc(5), nullptr);
  for (int i = 0; i < 5; ++i) {
    ClassDesc* cd = m.libClassDesc(i);
    ASSERT_NE(cd, nullptr) << i;
    EXPECT_STREQ(cd->ClassName(), classes[i].name) << "classes are listed in a fixed order";
    EXPECT_EQ(cd->SuperClassID(), classes[i].superClass) << classes[i].name;
    EXPECT_EQ(cd->HInstance(), m.handle) << classes[i].name;
    EXPECT_TRUE(cd->IsPublic()) << classes[i].name;

    // Create returns a void*, which carries no type, so this cast holds only if the address handed
    // out is that of the object's MtlBase part. Maps and the material can then go through the same
    // checks.
    MtlBase* object = static_cast<MtlBase*>(cd->Create(FALSE));
    ASSERT_NE(object, nullptr) << classes[i].name;
    CStr name;
    object->GetClassName(name);
    EXPECT_STREQ(name.data(), classes[i].name);
    EXPECT_EQ(object->ClassID(), cd->ClassID()) << classes[i].name;
    EXPECT_EQ(object->SuperClassID(), classes[i].superClass) << classes[i].name;
    ASSERT_EQ(object->NumParamBlocks(), 1) << classes[i].name;
    IParamBlock2* pb = object->GetParamBlock(0);
    ASSERT_NE(pb, nullptr) << classes[i].name;
    // The block takes reference 0 in all five classes, which is why the material's maps start at
    // reference 1.
    EXPECT_EQ(object->GetReference(0), pb) << "the block is reference 0";
    EXPECT_EQ(pb->GetOwner(), object);
    object->DeleteThis();
  }
}

// Every parameter of every class, as the scene format documents it.
TEST(StdmapsClassesTest, EachClassHasTheParametersThatSceneFilesName) {
  // Defaults and ranges are text so that one column serves numbers, colours and strings, and a
  // failure prints both sides readably. A parameter added to a class needs a row here, or the
  // count at the end of the test fails.
  const struct {
    const char* className;
    const char* param;
    ParamType type;
    bool animatable;
    const char* defaultValue;  // as text: "0.25", "7", "(0.6, 0.6, 0.6, 1)", "\"\""
    const char* range;         // "low..high" or "-"
  } params[] = {
      {"Checker", "color1", TYPE_RGBA, true, "(0, 0, 0, 1)", "0..1e+06"},
      {"Checker", "color2", TYPE_RGBA, true, "(1, 1, 1, 1)", "0..1e+06"},
      {"Checker", "tiling", TYPE_FLOAT, true, "4", "0.01..1000"},
      {"Gradient", "color1", TYPE_RGBA, true, "(0, 0, 0, 1)", "0..1e+06"},
      {"Gradient", "color2", TYPE_RGBA, true, "(1, 1, 1, 1)", "0..1e+06"},
      {"Gradient", "type", TYPE_INT, false, "0", "0..1"},
      {"Noise", "color1", TYPE_RGBA, true, "(0, 0, 0, 1)", "0..1e+06"},
      {"Noise", "color2", TYPE_RGBA, true, "(1, 1, 1, 1)", "0..1e+06"},
      {"Noise", "size", TYPE_FLOAT, true, "0.25", "0.001..1000"},
      {"Noise", "octaves", TYPE_INT, false, "4", "1..10"},
      {"Noise", "phase", TYPE_FLOAT, true, "0", "-10000..10000"},
      {"Noise", "seed", TYPE_INT, false, "0", "-"},
      {"Bitmap", "filename", TYPE_STRING, false, "\"\"", "-"},
      {"Bitmap", "tiling", TYPE_FLOAT, true, "1", "0.01..1000"},
      {"Bitmap", "colorspace", TYPE_CHOICE, false, "0", "0..2"},
      {"Bitmap", "channel", TYPE_CHOICE, false, "0", "0..4"},
      {"Bitmap", "filter", TYPE_CHOICE, false, "0", "0..3"},
      {"Bitmap", "wrap", TYPE_CHOICE, false, "0", "0..2"},
      {"Standard", "diffuse", TYPE_RGBA, true, "(0.6, 0.6, 0.6, 1)", "0..1e+06"},
      {"Standard", "diffuseMap", TYPE_TEXMAP, false, "-", "-"},
      {"Standard", "specularLevel", TYPE_FLOAT, true, "0.2", "0..1"},
      {"Standard", "specularMap", TYPE_TEXMAP, false, "-", "-"},
      {"Standard", "glossiness", TYPE_FLOAT, true, "0.3", "0..1"},
      {"Standard", "bumpMap", TYPE_TEXMAP, false, "-", "-"},
      {"Standard", "bumpAmount", TYPE_FLOAT, true, "1", "-100..100"},
  };
  // The type chooses which member of the value is read; TYPE_INT and TYPE_CHOICE share the last
  // branch. %g gives up to six significant digits without trailing zeros, so 0.6f prints as 0.6,
  // 4.0f as 4 and a million as 1e+06, and the table must spell them that way.
  auto text = [](ParamType type, ParamValue v) {
    char out[64];
    if (type == TYPE_RGBA)
      snprintf(out, sizeof out, "(%g, %g, %g, %g)", v.rgba[0], v.rgba[1], v.rgba[2], v.rgba[3]);
    else if (type == TYPE_FLOAT)
      snprintf(out, sizeof out, "%g", v.f);
    else
      snprintf(out, sizeof out, "%d", v.i);
    return std::string(out);
  };
  // Rows per class, in the order of names: the table as it stands gives 3, 3, 6, 6 and 7.
  int counted[5] = {};
  const char* names[] = {"Checker", "Gradient", "Noise", "Bitmap", "Standard"};
  for (const auto& p : params) {
    SCOPED_TRACE(std::string(p.className) + "." + p.param);
    ClassDesc2* cd = StdmapsModule::Get().Desc(p.className);
    ASSERT_NE(cd, nullptr);
    ASSERT_EQ(cd->NumParamBlockDescs(), 1);
    ParamBlockDesc2* pbd = cd->GetParamBlockDesc(0);
    // The streamed message is evaluated only when the check fails, and then Error() is not null.
    ASSERT_EQ(pbd->Error(), nullptr) << pbd->Error();
    for (int k = 0; k < 5; ++k)
      if (std::strcmp(names[k], p.className) == 0) ++counted[k];
    // Stays at -1 when no name matches, and the assertion below then ends the test before the
    // index is used to fetch a definition.
    int index = -1;
    for (int i = 0; i < pbd->Count(); ++i)
      if (std::strcmp(pbd->GetParamDef(i).internalName, p.param) == 0) index = i;
    ASSERT_GE(index, 0) << "no such parameter";
    const ParamDef& def = pbd->GetParamDef(index);
    EXPECT_EQ(def.type, p.type);
    EXPECT_EQ((def.flags & P_ANIMATABLE) != 0, p.animatable);
    // A map parameter has no default to print, and a string's is kept apart in defaultText; the
    // quotes are added to match the table's spelling.
    std::string got = def.type == TYPE_TEXMAP   ? "-"
                      : def.type == TYPE_STRING ? "\"" + std::string(def.defaultText) + "\""
                                                : text(def.type, def.defaultValue);
    EXPECT_EQ(got, p.defaultValue);
    // A colour's limits are single floats, not colours, so they are read as floats: "0..1e+06",
    // where the RGBA form would print four numbers for each end.
    ParamType bound = def.type == TYPE_RGBA ? TYPE_FLOAT : def.type;
    EXPECT_EQ(def.hasRange ? text(bound, def.rangeLow) + ".." + text(bound, def.rangeHigh) : "-",
              p.range);
  }
  // The loop above shows that each row exists in the module; this shows the converse, that the
  // module has no parameter without a row.
  for (int k = 0; k < 5; ++k)
    EXPECT_EQ(StdmapsModule::Get().Desc(names[k])->GetParamBlockDesc(0)->Count(), counted[k])
        << names[k] << " has parameters that the table does not list";
}

// A map of the material can be reached by slot, by reference and by parameter, and all three must
// give the same object. Slot i is reference i + 1: the bump map is slot 2 and reference 3.
TEST(StdmapsClassesTest, TheMaterialsMapsAreItsSubTexmapsAndReferences) {
  Mtl* standard = StdmapsModule::Get().New<Mtl>("Standard");
  ASSERT_NE(standard, nullptr);
  ASSERT_EQ(standard->NumSubTexmaps(), 3);
  const char* slots[] = {"Diffuse Map", "Specular Level Map", "Bump Map"};
  const char* params[] = {"diffuseMap", "specularMap", "bumpMap"};
  Texmap* maps[3];
  for (int i = 0; i < 3; ++i) {
    EXPECT_STREQ(standard->GetSubTexmapSlotName(i).data(), slots[i]);
    maps[i] = StdmapsModule::Get().New<Texmap>("Checker");
    ASSERT_NE(maps[i], nullptr);
  }
  // One map goes in by slot and two by parameter name, so the reads below check the link in both
  // directions.
  standard->SetSubTexmap(0, maps[0]);
  ASSERT_TRUE(Set(standard, params[1], maps[1]));
  ASSERT_TRUE(Set(standard, params[2], maps[2]));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(standard->GetSubTexmap(i), maps[i]) << params[i];
    EXPECT_EQ(standard->GetReference(i + 1), maps[i]) << params[i];
    EXPECT_EQ(standard->GetParamBlock(0)->GetTexmap(IdOf(standard, params[i])), maps[i]);
  }
  // Emptying a slot must also empty the parameter behind it.
  standard->SetSubTexmap(1, nullptr);
  EXPECT_EQ(standard->GetParamBlock(0)->GetTexmap(IdOf(standard, "specularMap")), nullptr);
  standard->DeleteThis();
}

}  // namespace
