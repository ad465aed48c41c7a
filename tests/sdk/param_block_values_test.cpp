// A block keeps a number, point or colour only once it is set away from its default: values set
// in any order, over a description longer than one word of the block's bits and with strings
// and a texmap among them, read back as set while the rest read their defaults, and copies,
// saved blocks and blocks loaded back hold the same values and write the same bytes as a block
// whose values live where they always did.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "animate_mode.h"
#include "fixtures/chunk_tree_streams.h"
#include "fixtures/recording_remap.h"
#include "param_block.h"

namespace {

const Point3 kPoint(1.5f, -2.0f, 4.0f);
const AColor kColour(0.25f, 0.5f, 0.75f, 1.0f);

// 36 parameters, their ids 100 above their indices: points and colours astride the 32nd, where
// the block's bits take a second word.
// clang-format off
ParamBlockDesc2 desc(
    0, "values", 0, nullptr, 0,
    100, "p0", TYPE_INT, 0, 0, p_default, 0, p_range, -1000, 1000, end,
    101, "p1", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, end,
    102, "p2", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kPoint, end,
    103, "p3", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    104, "p4", TYPE_BOOL, 0, 0, p_default, 0, end,
    105, "p5", TYPE_STRING, 0, 0, p_default, "text 5", end,
    106, "p6", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 3.0, end,
    107, "p7", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kPoint, end,
    108, "p8", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    109, "p9", TYPE_BOOL, 0, 0, p_default, 1, end,
    110, "p10", TYPE_INT, 0, 0, p_default, 10, p_range, -1000, 1000, end,
    111, "p11", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, end,
    112, "p12", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kPoint, end,
    113, "p13", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    114, "p14", TYPE_BOOL, 0, 0, p_default, 0, end,
    115, "p15", TYPE_INT, 0, 0, p_default, 15, p_range, -1000, 1000, end,
    116, "p16", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 8.0, end,
    117, "p17", TYPE_STRING, 0, 0, p_default, "text 17", end,
    118, "p18", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    119, "p19", TYPE_BOOL, 0, 0, p_default, 1, end,
    120, "p20", TYPE_TEXMAP, 0, 0, end,
    121, "p21", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, end,
    122, "p22", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kPoint, end,
    123, "p23", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    124, "p24", TYPE_BOOL, 0, 0, p_default, 0, end,
    125, "p25", TYPE_INT, 0, 0, p_default, 25, p_range, -1000, 1000, end,
    126, "p26", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 13.0, end,
    127, "p27", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kPoint, end,
    128, "p28", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    129, "p29", TYPE_BOOL, 0, 0, p_default, 1, end,
    130, "p30", TYPE_INT, 0, 0, p_default, 30, p_range, -1000, 1000, end,
    131, "p31", TYPE_POINT3, P_ANIMATABLE, 0, p_default, &kPoint, end,
    132, "p32", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kColour, end,
    133, "p33", TYPE_STRING, 0, 0, p_default, "text 33", end,
    134, "p34", TYPE_BOOL, 0, 0, p_default, 0, end,
    135, "p35", TYPE_INT, 0, 0, p_default, 35, p_range, -1000, 1000, end,
    end);
// clang-format on

constexpr int kCount = 36;
constexpr TimeValue kFrame = TICKS_PER_FRAME;

ParamID IdOf(int index) { return static_cast<ParamID>(100 + index); }
ParamType TypeOf(int index) { return desc.GetParamDef(index).type; }

// One parameter's value, of whichever type it has.
struct Value {
  int i = 0;
  float f = 0;
  Point3 p;
  AColor c;
  std::string s;
};

std::string Text(int index, const Value& v) {
  char line[160];
  switch (TypeOf(index)) {
    case TYPE_INT:
    case TYPE_BOOL:
      std::snprintf(line, sizeof line, "p%d %d\n", index, v.i);
      break;
    case TYPE_FLOAT:  // %a keeps every bit, the sign of a zero too
      std::snprintf(line, sizeof line, "p%d %a\n", index, v.f);
      break;
    case TYPE_POINT3:
      std::snprintf(line, sizeof line, "p%d (%a, %a, %a)\n", index, v.p.x, v.p.y, v.p.z);
      break;
    case TYPE_RGBA:
      std::snprintf(line, sizeof line, "p%d (%a, %a, %a, %a)\n", index, v.c.r, v.c.g, v.c.b, v.c.a);
      break;
    case TYPE_STRING:
      std::snprintf(line, sizeof line, "p%d '%s'\n", index, v.s.c_str());
      break;
    default:
      return "";
  }
  return line;
}

std::string Text(const std::vector<Value>& values) {
  std::string text;
  for (int index = 0; index < kCount; ++index) text += Text(index, values[index]);
  return text;
}

// What every parameter reads at t.
std::string Reads(IParamBlock2* b, TimeValue t = 0) {
  std::string text;
  for (int index = 0; index < kCount; ++index) {
    Value v;
    Interval valid = FOREVER;
    BOOL read = TRUE;
    switch (TypeOf(index)) {
      case TYPE_INT:
      case TYPE_BOOL:
        read = b->GetValue(IdOf(index), t, v.i, valid);
        break;
      case TYPE_FLOAT:
        read = b->GetValue(IdOf(index), t, v.f, valid);
        break;
      case TYPE_POINT3:
        read = b->GetValue(IdOf(index), t, v.p, valid);
        break;
      case TYPE_RGBA:
        read = b->GetValue(IdOf(index), t, v.c, valid);
        break;
      case TYPE_STRING: {
        CStr s;
        read = b->GetValue(IdOf(index), t, s, valid);
        v.s = s.data();
        break;
      }
      default:
        break;
    }
    text += read ? Text(index, v) : "p" + std::to_string(index) + " unread\n";
  }
  return text;
}

// The values of the description's defaults, as the test writes them down.
std::vector<Value> Defaults() {
  std::vector<Value> values(kCount);
  for (int index = 0; index < kCount; ++index) {
    Value& v = values[index];
    switch (TypeOf(index)) {
      case TYPE_INT:
        v.i = index;
        break;
      case TYPE_BOOL:
        v.i = index % 2;
        break;
      case TYPE_FLOAT:
        v.f = index % 2 ? 0.0f : 0.5f * index;
        break;
      case TYPE_POINT3:
        v.p = kPoint;
        break;
      case TYPE_RGBA:
        v.c = kColour;
        break;
      case TYPE_STRING:
        v.s = "text " + std::to_string(index);
        break;
      default:
        break;
    }
  }
  return values;
}

// A value of parameter `index` other than its default, another for each round.
Value Other(int index, int round) {
  Value v = Defaults()[index];
  v.i = TypeOf(index) == TYPE_BOOL ? !v.i : 7 * index + round + 1;
  v.f = -0.25f * (index + round + 1);
  v.p = Point3(float(index), float(round), -1.0f);
  v.c = AColor(0.125f * index, 0.5f, float(round), 1.0f);
  v.s = "set " + std::to_string(index) + " in round " + std::to_string(round);
  return v;
}

BOOL Set(IParamBlock2* b, int index, const Value& v, TimeValue t = 0) {
  switch (TypeOf(index)) {
    case TYPE_INT:
    case TYPE_BOOL:
      return b->SetValue(IdOf(index), t, v.i);
    case TYPE_FLOAT:
      return b->SetValue(IdOf(index), t, v.f);
    case TYPE_POINT3:
      return b->SetValue(IdOf(index), t, v.p);
    case TYPE_RGBA:
      return b->SetValue(IdOf(index), t, v.c);
    case TYPE_STRING:
      return b->SetValue(IdOf(index), t, CStr(v.s.c_str()));
    default:
      return TRUE;  // the texmap keeps its null
  }
}

// The bytes a block saves, chunk by chunk.
std::vector<std::string> Saved(IParamBlock2* b) {
  RecordingSave save;
  EXPECT_EQ(b->Save(&save), IO_OK);
  std::vector<std::string> chunks;
  for (const ChunkNode& chunk : save.root.children) chunks.push_back(chunk.data);
  return chunks;
}

class ParamBlockValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(desc.Error(), nullptr) << desc.Error();
    ASSERT_EQ(desc.Count(), kCount);
    block = CreateParameterBlock2(&desc, nullptr);
    ASSERT_NE(block, nullptr);
  }
  void TearDown() override {
    SetAnimateMode(FALSE);
    if (block) block->DeleteThis();
  }

  IParamBlock2* block = nullptr;
};

TEST_F(ParamBlockValuesTest, ValuesSetInAnyOrderReadBackAndTheRestKeepTheirDefaults) {
  std::vector<Value> expected = Defaults();
  EXPECT_EQ(Reads(block), Text(expected));
  // Two rounds over every parameter in a scattered order; in the second, every third goes back
  // to its default. After each change, every parameter reads as expected.
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kCount; ++k) {
      int index = (k * 13 + round * 5) % kCount;
      Value next = round == 1 && index % 3 == 0 ? Defaults()[index] : Other(index, round);
      ASSERT_TRUE(Set(block, index, next)) << block->LastError();
      expected[index] = next;
      ASSERT_EQ(Reads(block), Text(expected)) << "after p" << index << " in round " << round;
    }
  }
}

TEST_F(ParamBlockValuesTest, CopiesAndLoadedBlocksHoldTheSameValuesAndKeysAndSaveTheSameBytes) {
  for (int index = 0; index < kCount; index += 3) ASSERT_TRUE(Set(block, index, Other(index, 0)));
  SetAnimateMode(TRUE);
  // Keys on a parameter that was set, and on parameters at their defaults on both sides of the
  // 32nd.
  ASSERT_TRUE(Set(block, 6, Other(6, 1), 5 * kFrame));
  ASSERT_TRUE(Set(block, 31, Other(31, 1), 10 * kFrame));
  ASSERT_TRUE(Set(block, 32, Other(32, 1), 0));
  ASSERT_TRUE(Set(block, 32, Other(32, 0), 20 * kFrame));
  SetAnimateMode(FALSE);

  RecordingRemap remap;
  auto* copy = static_cast<IParamBlock2*>(block->Clone(remap));
  ASSERT_NE(copy, nullptr);
  IParamBlock2* loaded = CreateParameterBlock2(&desc, nullptr);
  ASSERT_NE(loaded, nullptr);
  RecordingSave save;
  ASSERT_EQ(block->Save(&save), IO_OK);
  ChunkTreeLoad load(save.root);
  ASSERT_EQ(loaded->Load(&load), IO_OK) << loaded->LastError();

  for (IParamBlock2* other : {copy, loaded}) {
    const char* which = other == copy ? "the copy" : "the loaded block";
    for (TimeValue t : {0, 5 * kFrame, 10 * kFrame, 15 * kFrame, 20 * kFrame})
      EXPECT_EQ(Reads(other, t), Reads(block, t)) << which << " at " << t;
    for (int index : {6, 31, 32}) EXPECT_EQ(other->NumKeys(IdOf(index)), 2) << which;
    EXPECT_EQ(Saved(other), Saved(block)) << which;
  }
  copy->DeleteThis();
  loaded->DeleteThis();
}

TEST_F(ParamBlockValuesTest, AValueSetToItsDefaultSavesAsTheDefaultAndMinusZeroIsNotZero) {
  IParamBlock2* fresh = CreateParameterBlock2(&desc, nullptr);
  ASSERT_NE(fresh, nullptr);
  for (int index = 0; index < kCount; ++index) ASSERT_TRUE(Set(block, index, Defaults()[index]));
  // Keyed from its default, then its keys gone: its value at 0 is the default again.
  {
    SetAnimateMode(TRUE);
    ASSERT_TRUE(Set(block, 31, Other(31, 0), 10 * kFrame));
    SetAnimateMode(FALSE);
    block->DeleteKeys(IdOf(31));
  }
  EXPECT_EQ(Reads(block), Reads(fresh));
  EXPECT_EQ(Saved(block), Saved(fresh));

  // p1's default is 0.0; -0.0 compares equal to it but is another value, read and saved as set.
  ASSERT_TRUE(block->SetValue(IdOf(1), 0, -0.0f));
  EXPECT_TRUE(std::signbit(block->GetFloat(IdOf(1))));
  std::vector<std::string> saved = Saved(block), defaults = Saved(fresh);
  ASSERT_EQ(saved.size(), defaults.size());
  float minusZero = -0.0f;
  for (size_t chunk = 0; chunk < saved.size(); ++chunk) {
    if (chunk != 1) {
      EXPECT_EQ(saved[chunk], defaults[chunk]) << "chunk " << chunk;
      continue;
    }
    // id (2 bytes), type (4), then the value.
    ASSERT_GE(saved[chunk].size(), 10u);
    EXPECT_EQ(std::memcmp(saved[chunk].data() + 6, &minusZero, 4), 0);
    EXPECT_NE(saved[chunk], defaults[chunk]);
  }
  fresh->DeleteThis();
}

}  // namespace
