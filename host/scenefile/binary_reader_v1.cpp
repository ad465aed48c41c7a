/*
 * Replays the flat values of a version 1 file into the parameter blocks of scene elements. Read
 * picks the routine for a chunk, which consumes the values strictly in the order they were stored,
 * since nothing in the bytes says which value is which. BinaryValues and the setters share one
 * ChunkReader, so each read moves the position that the next fault or element place is taken from.
 * Faults leave as exceptions, so no routine returns a status.
 */
#include "binary_reader_v1.h"

#include "binary_format.h"
#include "mtl.h"
#include "param_block.h"
#include "scene.h"

Version1Values::Version1Values(ChunkReader& in, Scene* scene,
                               ElementPlaces* places,
                               std::function<Mtl*(int32_t index)> material)
    : in_(in), values_(in), scene_(scene), places_(places), material_(std::move(material)) {}

// A range test: it relies on the settings chunk having the lowest id of the four and the effects
// chunk the highest.
bool Version1Values::Holds(uint16_t chunk) {
  return chunk >= kSettingsChunk && chunk <= kEffectsChunk;
}

void Version1Values::Read(uint16_t chunk) {
  switch (chunk) {
    case kSettingsChunk:
      return ReadSettings();
    case kLightsChunk:
      return ReadLights();
    case kShapesChunk:
      return ReadShapes();
    case kEffectsChunk:
      return ReadEffects();
    default:
      return;
  }
}

// KeepFaultAt only records the fault; ThrowIfFailed then ends the load, so a setter never goes on
// after a refused value.
void Version1Values::Refused(IParamBlock2* block, size_t at) {
  in_.KeepFaultAt(at, block->LastError());
  values_.ThrowIfFailed();
}

void Version1Values::SetInt(IParamBlock2* block, ParamID id) {
  // Taken before the read moves the position, so that a refusal points at the value's first byte.
  size_t at = in_.Offset();
  if (!block->SetValue(id, 0, static_cast<int>(values_.Get<int32_t>()))) Refused(block, at);
}

void Version1Values::SetFloat(IParamBlock2* block, ParamID id) {
  size_t at = in_.Offset();
  if (!block->SetValue(id, 0, values_.GetFloat())) Refused(block, at);
}

void Version1Values::SetPoint(IParamBlock2* block, ParamID id) {
  size_t at = in_.Offset();
  if (!block->SetValue(id, 0, values_.GetPoint())) Refused(block, at);
}

void Version1Values::SetColour(IParamBlock2* block, ParamID id) {
  size_t at = in_.Offset();
  if (!block->SetValue(id, 0, values_.GetColour())) Refused(block, at);
}

SceneElement* Version1Values::NewElement(ElementKind kind) {
  // An effect's kind has been read by now, so an effect's place is the byte after its kind.
  size_t at = in_.Offset();
  SceneElement* element = scene_->NewElement(kind);
  if (!element) values_.Stop("out of memory for a " + std::string(ClassOf(kind).ClassName()));
  places_->Set(element, {at, in_.CurChunkID(), -1});
  return element;
}

void Version1Values::ReadSettings() {
  places_->Set(scene_->SettingsElement(), {in_.Offset(), in_.CurChunkID(), -1});
  IParamBlock2* s = scene_->SettingsElement()->Block();
  for (ParamID id : {kWidth, kHeight, kSamples, kFrameStart, kFrameEnd}) SetInt(s, id);
  SetColour(s, kBackground);
  SetColour(s, kAmbient);
  // The camera shares the settings chunk: its values begin after five ints and two colours, 5 * 4
  // + 2 * 16 = 52 bytes in.
  places_->Set(scene_->CameraElement(), {in_.Offset(), in_.CurChunkID(), -1});
  IParamBlock2* c = scene_->CameraElement()->Block();
  for (ParamID id : {kCameraPosition, kCameraTarget, kCameraUp}) SetPoint(c, id);
  SetFloat(c, kCameraFov);
}

void Version1Values::ReadLights() {
  // A light takes 12 bytes of position, 16 of colour, 4 of intensity and 1 of shadows: 33.
  for (uint32_t i = 0, n = values_.GetCount(33); i < n; ++i) {
    IParamBlock2* b = NewElement(ElementKind::Light)->Block();
    SetPoint(b, kLightPosition);
    SetColour(b, kLightColour);
    SetFloat(b, kLightIntensity);
    b->SetValue(kLightShadows, 0, values_.Get<uint8_t>() != 0 ? 1 : 0);
  }
}

void Version1Values::ReadShapes() {
  // 49 is the least a shape takes, with an empty name: 1 byte of NUL, 4 of kind, 36 of points, 4
  // of radius and 4 of material.
  for (uint32_t i = 0, n = values_.GetCount(49); i < n; ++i) {
    SceneElement* shape = NewElement(ElementKind::Shape);
    IParamBlock2* b = shape->Block();
    if (!b->SetValue(kShapeName, 0, CStr(values_.GetText().c_str()))) values_.Stop(b->LastError());
    SetInt(b, kShapeKind);
    for (ParamID id : {kShapeCenter, kShapeNormal, kShapeSize}) SetPoint(b, id);
    SetFloat(b, kShapeRadius);
    int32_t material = values_.Get<int32_t>();
    // -1 stands for no material. The index is the shape's last value, so the next shape starts
    // right here.
    if (material == -1) continue;
    if (!shape->SetMaterial(material_(material))) values_.Stop("out of memory for a shape");
  }
}

void Version1Values::ReadEffects() {
  // Both kinds take 40 bytes: 4 of kind, 4 of id, 16 of colour and four floats.
  for (uint32_t i = 0, n = values_.GetCount(40); i < n; ++i) {
    bool glow = values_.GetInt(0, 1, "effect kind") == 0;
    IParamBlock2* b = NewElement(glow ? ElementKind::Glow : ElementKind::ColourCorrect)->Block();
    // Each kind was written with the values of the other too, which it does not have.
    if (glow) {
      SetInt(b, kGlowId);
      SetColour(b, kGlowColour);
      SetFloat(b, kGlowSize);
      SetFloat(b, kGlowIntensity);
      // Read only to step over the other kind's two floats; a number that is not finite still ends
      // the load.
      values_.GetFloat();
      values_.GetFloat();
    } else {
      SetInt(b, kCorrectId);
      SetColour(b, kCorrectGain);
      values_.GetFloat();
      values_.GetFloat();
      SetFloat(b, kCorrectSaturation);
      SetFloat(b, kCorrectBrightness);
    }
  }
}
