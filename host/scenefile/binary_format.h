// The chunks of a binary scene file, after the file's header (chunk_format.h):
//
//   kObjectsChunk          every object of the reference graph, once, by index from 0:
//     kObjectChunk           one object:
//       kClassChunk            its Class_ID (two uint32) and super class ID (uint32)
//       kBlockChunk            parameter blocks only: the Class_ID and super class ID of the
//                              class their description belongs to, and the block ID (int16)
//       kDataChunk             what the object's own Save wrote
//       kRefsChunk             its reference count (uint32), then for each reference the
//                              object index (int32, -1 for none) and that object's super
//                              class ID (uint32, 0 for none)
//   kNamesChunk            the scene's textures, then its materials: a count (uint32), then
//                          for each an object index (int32) and its name (text)
//   kIdNamesChunk          names of G-buffer ids: a count, then for each the id (int32) and its
//                          name (text); a reader that does not know it passes over it
//   kElementsChunk         the scene's elements (scene_element.h), objects like any other: a
//                          count (uint32), then the object index (int32) of each, its settings
//                          and camera first, then its lights, shapes and effects in order
//
// Version 1 held no element objects; in place of kElementsChunk it had, with every value a
// plain int32, float or text in the order given:
//   kSettingsChunk         width, height, samples, first and last frame, background and ambient
//                          (r, g, b, a), camera position, target, up (x, y, z) and fov
//   kLightsChunk           a count, then each light: position, colour, intensity, shadows (uint8)
//   kShapesChunk           a count, then each shape: name, kind, center, normal, size, radius,
//                          and its material's object index (-1 for none)
//   kEffectsChunk          a count, then each effect: kind (0 glow, 1 colour correction), id,
//                          colour, size, intensity, saturation, brightness
//
// Objects come first; a reader skips the chunks it does not know, at every level. Floats are IEEE
// single, integers little-endian, texts NUL-terminated.
#pragma once

#include <cstdint>

constexpr uint16_t kObjectsChunk = 0x0001;
constexpr uint16_t kObjectChunk = 0x0010;
constexpr uint16_t kClassChunk = 0x0011;
constexpr uint16_t kBlockChunk = 0x0012;
constexpr uint16_t kDataChunk = 0x0013;
constexpr uint16_t kRefsChunk = 0x0014;

constexpr uint16_t kNamesChunk = 0x0002;
constexpr uint16_t kSettingsChunk = 0x0003;
constexpr uint16_t kLightsChunk = 0x0004;
constexpr uint16_t kShapesChunk = 0x0005;
constexpr uint16_t kEffectsChunk = 0x0006;
constexpr uint16_t kIdNamesChunk = 0x0007;
constexpr uint16_t kElementsChunk = 0x0008;
