// tinygltf compiled once. It reads no file by itself (TINYGLTF_NO_FS: the reader's callbacks do,
// inside the model's folder) and decodes no picture (the reader keeps an embedded picture's bytes
// and names an external one's file).
#define TINYGLTF_IMPLEMENTATION
#include "tiny_gltf_options.h"
