// The bitmap manager: the host's one maker of bitmaps, TheManager. Any thread may
// call it at any time; LastError speaks of the calling thread's own calls.
#pragma once

#include <cstddef>

#include "bitmap.h"

struct TextureCacheFigures {
  unsigned long long lookups = 0;  // texels read through the cache
  unsigned long long misses = 0;   // tiles loaded, each the first use or a use after a drop
  unsigned long long drops = 0;    // tiles dropped to stay within the budget
  unsigned long long bytes = 0;    // the bytes of the tiles held now
  unsigned long long peakBytes = 0;
};

class BMM_API BitmapManager {
 public:
  // A new bitmap of the description's size and storage kind, or null when the
  // description is null, the size is 0, the kind is not one the host makes or
  // memory runs out; then LastError() says why. The bitmap is released with its
  // DeleteThis.
  Bitmap* Create(BitmapInfo* bi);
  // Why this thread's last Create failed; empty after one that succeeded.
  const char* LastError();

  // Picture files that exist only inside another file (an image embedded in a model,
  // "C:\\models\\robot.glb#/images/2"), held in memory under that name: the host adds them, and
  // a map that reads a picture by its file name asks here first. The bytes stay the caller's
  // and must outlive the entry. A name added twice gives the last bytes until that entry goes.
  // AddMemoryFile returns the entry's key for RemoveMemoryFile (0 when memory ran out).
  int AddMemoryFile(const char* name, const void* bytes, size_t size);
  void RemoveMemoryFile(int key);
  // The bytes held under name; false when none are.
  bool FindMemoryFile(const char* name, const void** bytes, size_t* size);

  // The texture cache's budget: the bytes of tiles that a module's cache of pictures may hold,
  // every picture together; 0, the default, holds every tile read. The host sets it before a
  // render and a module's cache reads it each time it needs room.
  void SetTextureMemory(size_t bytes);
  size_t TextureMemory();
  // What a module's texture cache has done since it started: the module registers the function
  // that fills the figures (null to unregister, as it unloads), and the host asks here.
  void SetTextureFiguresSource(void (*source)(TextureCacheFigures* figures));
  // The registered cache's figures; all 0 when no cache is registered.
  void TextureFigures(TextureCacheFigures* figures);

  // A tile of a UDIM picture (`picture` its name holding <UDIM>) that a lookup read where no
  // file of the tile is: a map notes each (from any thread), and the host lists those noted
  // after a render. TakeMissingTiles calls list(context, picture, tile) for each tile noted
  // since the last call, by picture and then tile number, a tile noted twice once.
  void NoteMissingTile(const char* picture, int tile);
  void TakeMissingTiles(void (*list)(void* context, const char* picture, int tile), void* context);

  // A picture that a module's cache decodes whole (not a tiled file) whose tiles take so much
  // of the budget that they drop one another, each drop decoding the whole picture again: a
  // module notes each (from any thread) with the bytes of its tiles, and the host lists those
  // noted after a render. TakeWholePictures calls list(context, picture, tileBytes) for each
  // picture noted since the last call, by name, a picture noted twice once.
  void NoteWholePicture(const char* picture, unsigned long long tileBytes);
  void TakeWholePictures(void (*list)(void* context, const char* picture,
                                      unsigned long long tileBytes),
                         void* context);
};

extern BMM_API BitmapManager* TheManager;
