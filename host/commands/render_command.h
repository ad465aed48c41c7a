// `host render SCENE [--out DIR] [--frames A-B] [--threads N] [--matte-ranks N] [--no-mattes]
// [--contact-sheet] [--strict] [--records FILE]`: renders every frame of a scene file and
// writes, per frame N (four digits), the files of FrameFileTable (frame_files.h):
//   beauty_N.png   the rendered image
//   id_N.png       the id channel, 8-bit grey, value = id
//   ids_N.png      the id channel in false colour
//   final_N.png    the image with the scene's effects
//   frame_N.exr    beauty RGBA, final RGBA, the id channel and the mattes (docs/mattes.md) in
//                  one OpenEXR file: --matte-ranks ranks a type (even, 2 to 16, default 6);
//                  --no-mattes keeps only the G-buffer id's coverage, for effects, and writes
//                  no matte
// and, with --contact-sheet, contact_sheet.png: beauty, ids and final side by side, a row a
// frame. Prints one line a frame with the count of pixels of each id, once all its files are in
// place, for a person; --records FILE appends the same moment as a line of JSON for a program
// (frame_records.h), which is what a farm task follows. --strict refuses a scene with a class
// that no loaded module offers, which would otherwise render as that class's defaults.
//
// Everything is checked before the first frame: the command line, the plug-ins, the scene file,
// the output folder and the records file. Any fault is one message on stderr and its exit code
// (exit_code.h), and nothing is rendered or written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunRender(const std::vector<std::string>& args, FILE* out, FILE* err);
