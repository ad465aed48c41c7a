// Shading through the real module: what each slot state calls and returns, the mask against
// the threshold, and the order of the G-buffer writes of the texture and its sub-textures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/fresh_texture.h"
#include "fixtures/recording_texmap.h"
#include "fixtures/sample_shade_context.h"
#include "texture/orvanti_param_block.h"
#include "texture/orvanti_tex.h"

namespace {

enum class Slot { Empty, Disabled, Active };
const char* Name(Slot s) {
  return s == Slot::Empty ? "empty" : s == Slot::Disabled ? "disabled" : "active";
}

enum class Operation { Color, Mono, Perturb };
const Operation kOperations[] = {Operation::Color, Operation::Mono, Operation::Perturb};
const char* Name(Operation op) {
  return op == Operation::Color  ? "EvalColor"
         : op == Operation::Mono ? "EvalMono"
                                 : "EvalNormalPerturb";
}

// Results compared bit for bit, so that "unchanged" includes NaN and the sign of zero.
std::string Bits(const float* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    unsigned bits;
    std::memcpy(&bits, &v[i], sizeof bits);
    char text[48];
    snprintf(text, sizeof text, "%s%g(%08x)", i ? " " : "", v[i], bits);
    out += text;
  }
  return out;
}
std::string Bits(const AColor& c) { return Bits(&c.r, 4); }
std::string Bits(float f) { return Bits(&f, 1); }
std::string Bits(const Point3& p) { return Bits(&p.x, 3); }

// The result of one operation, as text.
std::string Evaluate(Texmap* tex, Operation op, ShadeContext& sc) {
  switch (op) {
    case Operation::Color:
      return Bits(tex->EvalColor(sc));
    case Operation::Mono:
      return Bits(tex->EvalMono(sc));
    default:
      return Bits(tex->EvalNormalPerturb(sc));
  }
}

// What a map gives for each operation: values that no default or clamp could produce.
std::string MapResult(const RecordingTexmap& m, Operation op) {
  return op == Operation::Color  ? Bits(m.color)
         : op == Operation::Mono ? Bits(m.mono)
                                 : Bits(m.perturb);
}
std::string DefaultResult(Operation op) {
  return op == Operation::Color  ? Bits(AColor(1, 1, 1, 1))
         : op == Operation::Mono ? Bits(1.0f)
                                 : Bits(Point3(0, 0, 0));
}

// A mask whose value reaches the texture in an x87 register with more precision than a float
// has: base + step rounds to base as a float, and only the rounded value may be compared.
class ExtendedPrecisionMask : public Texmap {
 public:
  float base = 0.75f;
  float step = 1e-9f;
  void DeleteThis() override { delete this; }
  float EvalMono(ShadeContext&) override { return base + step; }
};

class EvaluationTest : public FreshTexture {
 protected:
  // Sets the parameters through the block, and brings the cache up to date as the renderer
  // does before a frame.
  void Configure(BOOL mapOn, BOOL maskOn, int materialId, float threshold) {
    IParamBlock2* pb = tex->paramBlock;
    ASSERT_TRUE(pb->SetValue(mapEnabled, 0, mapOn));
    ASSERT_TRUE(pb->SetValue(maskEnabled, 0, maskOn));
    ASSERT_TRUE(pb->SetValue(MaterialID, 0, materialId));
    ASSERT_TRUE(pb->SetValue(Threshold, 0, threshold)) << pb->LastError();
    Interval valid = FOREVER;
    tex->Update(0, valid);
  }

  RecordingTexmap* Fill(int slot, Slot state, const char* label) {
    if (state == Slot::Empty) return nullptr;
    auto* sub = new RecordingTexmap(label, &log);
    tex->SetSubTexmap(slot, sub);
    return sub;
  }

  std::vector<std::string> log;
};

TEST_F(EvaluationTest, SlotStatesDecideWhatIsCalledAndWhatComesBack) {
  const Slot states[] = {Slot::Empty, Slot::Disabled, Slot::Active};
  for (Slot mapState : states)
    for (Slot maskState : states)
      for (Operation op : kOperations) {
        SCOPED_TRACE(std::string("map ") + Name(mapState) + ", mask " + Name(maskState) + ", " +
                     Name(op));
        TearDown();
        SetUp();
        log.clear();
        RecordingTexmap* mapTex = Fill(0, mapState, "map");
        RecordingTexmap* maskTex = Fill(1, maskState, "mask");
        if (mapTex) {
          mapTex->color = AColor(2.5f, -1.0f, std::nanf(""), -0.0f);
          mapTex->mono = 7.25f;
          mapTex->perturb = Point3(-3, 0.5f, 40);
        }
        if (maskTex) maskTex->mono = 0.5f;  // below the threshold
        Configure(mapState == Slot::Active, maskState == Slot::Active, 7, 0.75f);

        SampleShadeContext sc;
        sc.out.gbufId = 99;
        std::string result = Evaluate(tex, op, sc);

        std::vector<std::string> calls;
        if (maskState == Slot::Active) calls.push_back("mask.EvalMono saw 99");
        if (mapState == Slot::Active) calls.push_back(std::string("map.") + Name(op) + " saw 99");
        EXPECT_EQ(log, calls);
        EXPECT_EQ(result, mapState == Slot::Active ? MapResult(*mapTex, op) : DefaultResult(op));
        // An inactive mask counts as 1.0, above 0.75; the active one gives 0.5.
        EXPECT_EQ(sc.out.gbufId, maskState == Slot::Active ? 99 : 7);
      }
}

TEST_F(EvaluationTest, TheMaskMustBeStrictlyAboveTheThreshold) {
  const struct {
    const char* what;
    bool maskActive;
    float mask;
    float threshold;
    bool tagged;
  } cases[] = {
      {"below", true, 0.5f, 0.75f, false},
      {"equal", true, 0.75f, 0.75f, false},
      {"one step above", true, std::nextafter(0.75f, 1.0f), 0.75f, true},
      {"NaN", true, std::nanf(""), 0.75f, false},
      {"above 1 at threshold 1", true, 1.5f, 1.0f, true},
      {"1 at threshold 1", true, 1.0f, 1.0f, false},
      {"0 at threshold 0", true, 0.0f, 0.0f, false},
      {"negative at threshold 0", true, -2.0f, 0.0f, false},
      {"the least positive at threshold 0", true, 1e-45f, 0.0f, true},
      {"no mask at threshold 1", false, 0, 1.0f, false},
      {"no mask at the default", false, 0, 0.75f, true},
      {"no mask just below 1", false, 0, std::nextafter(1.0f, 0.0f), true},
  };
  for (const auto& c : cases)
    for (Operation op : kOperations) {
      SCOPED_TRACE(std::string(c.what) + ", " + Name(op));
      TearDown();
      SetUp();
      RecordingTexmap* maskTex = Fill(1, c.maskActive ? Slot::Active : Slot::Empty, "mask");
      if (maskTex) maskTex->mono = c.mask;
      Configure(TRUE, TRUE, 12, c.threshold);
      SampleShadeContext sc;
      sc.out.gbufId = 3;
      Evaluate(tex, op, sc);
      EXPECT_EQ(sc.out.gbufId, c.tagged ? 12 : 3);
    }
}

TEST_F(EvaluationTest, TheMaskValueIsComparedAsAFloat) {
  auto* mask = new ExtendedPrecisionMask;
  tex->SetSubTexmap(1, mask);
  Configure(TRUE, TRUE, 12, 0.75f);
  volatile float rounded = mask->base + mask->step;
  ASSERT_EQ(rounded, 0.75f) << "the sum must round to the threshold";
  for (Operation op : kOperations) {
    SampleShadeContext sc;
    Evaluate(tex, op, sc);
    EXPECT_EQ(sc.out.gbufId, 0) << Name(op) << ": a value equal to the threshold as a float passed";
  }
}

// Each sub-texture sees what the writes before it left: own id, then the mask's, then the
// map's; materialId comes last when the test passes.
TEST_F(EvaluationTest, GBufferWritesComeInOrderAndTheLastStands) {
  const struct {
    unsigned ownId;
    int maskWrites, mapWrites;
    bool passes;
    const char* maskSaw;
    const char* mapSaw;
    int final;
  } cases[] = {
      {0, 0, 0, false, "mask.EvalMono saw 50", "map.EvalColor saw 50", 50},  // the caller's
      {0, 0, 0, true, "mask.EvalMono saw 50", "map.EvalColor saw 50", 9},
      {3, 0, 0, false, "mask.EvalMono saw 3", "map.EvalColor saw 3", 3},  // the own id
      {3, 0, 0, true, "mask.EvalMono saw 3", "map.EvalColor saw 3", 9},
      {3, 11, 0, false, "mask.EvalMono saw 3", "map.EvalColor saw 11", 11},    // the mask's
      {0, 11, 22, false, "mask.EvalMono saw 50", "map.EvalColor saw 11", 22},  // the map's
      {3, 11, 22, false, "mask.EvalMono saw 3", "map.EvalColor saw 11", 22},
      {3, 11, 22, true, "mask.EvalMono saw 3", "map.EvalColor saw 11", 9},  // materialId
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("own " + std::to_string(c.ownId) + ", mask writes " +
                 std::to_string(c.maskWrites) + ", map writes " + std::to_string(c.mapWrites) +
                 (c.passes ? ", passes" : ", fails"));
    TearDown();
    SetUp();
    log.clear();
    tex->gbufID = c.ownId;
    RecordingTexmap* mapTex = Fill(0, Slot::Active, "map");
    RecordingTexmap* maskTex = Fill(1, Slot::Active, "mask");
    mapTex->writesId = c.mapWrites;
    maskTex->writesId = c.maskWrites;
    maskTex->mono = c.passes ? 0.9f : 0.1f;
    Configure(TRUE, TRUE, 9, 0.5f);

    SampleShadeContext sc;
    sc.out.gbufId = 50;
    tex->EvalColor(sc);
    EXPECT_EQ(log, (std::vector<std::string>{c.maskSaw, c.mapSaw}));
    EXPECT_EQ(sc.out.gbufId, c.final);
  }
}

// The slots themselves are not cached by Update: a map put in after it is called, and a mask
// taken out (and so deleted) after it is not.
TEST_F(EvaluationTest, SubTexturesChangedAfterUpdateAreTheOnesCalled) {
  Fill(0, Slot::Active, "first map");
  RecordingTexmap* maskTex = Fill(1, Slot::Active, "mask");
  maskTex->mono = 0.25f;  // below the threshold
  Configure(TRUE, TRUE, 9, 0.5f);
  Fill(0, Slot::Active, "second map");
  tex->SetSubTexmap(1, nullptr);

  SampleShadeContext sc;
  log.clear();
  tex->EvalColor(sc);
  EXPECT_EQ(log, (std::vector<std::string>{"second map.EvalColor saw 0"}));
  EXPECT_EQ(sc.out.gbufId, 9);  // no mask: 1.0, above 0.5
}

TEST_F(EvaluationTest, EvaluationReadsOnlyTheCacheAndChangesNothing) {
  RecordingTexmap* maskTex = Fill(1, Slot::Active, "mask");
  maskTex->mono = 0.9f;
  Configure(TRUE, TRUE, 9, 0.5f);

  // Changed after Update, the block is not what evaluation reads: the cache still says 9 and
  // 0.5 until the next Update.
  ASSERT_TRUE(tex->paramBlock->SetValue(MaterialID, 0, 200));
  ASSERT_TRUE(tex->paramBlock->SetValue(Threshold, 0, 1.0f));
  // A refused call leaves its message; a read of the block would clear it.
  ASSERT_FALSE(tex->paramBlock->SetValue(MaterialID, 0, 0));
  std::string message = tex->paramBlock->LastError();
  ASSERT_FALSE(message.empty());

  SampleShadeContext sc;
  for (Operation op : kOperations) Evaluate(tex, op, sc);
  EXPECT_EQ(sc.out.gbufId, 9);
  EXPECT_EQ(tex->paramBlock->LastError(), message);
  EXPECT_TRUE(tex->validInterval.Empty()) << "the edits emptied the cache's interval, and "
                                             "evaluation must not refill it";
  EXPECT_EQ(tex->materialId, 9);
  EXPECT_EQ(tex->threshold, 0.5f);
  EXPECT_TRUE(tex->subMapOn[0] && tex->subMapOn[1]);
}

}  // namespace
