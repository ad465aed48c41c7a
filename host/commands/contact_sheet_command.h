// `host contact-sheet DIR [--frames A-B]`: the contact sheet of frames that host render wrote
// into DIR (beauty_N.png, ids_N.png, final_N.png, with id_N.png for the legend: frame_files.h),
// the same picture as `host render --contact-sheet` makes of those frames. A farm renders a
// range in many tasks; the sheet is made once, after them, from the folder.
//
// Without --frames, the frames from the first to the last that DIR holds a file of. A frame of
// that range with none of its files is a gap, not a mistake of the command: the sheet shows it
// as a row titled "frame N: missing" with no pictures, and a warning names the missing frames.
// With --frames, the frames asked for must all be there: a gap is an error naming the missing
// frames, and no sheet is written. Up to 64 frames make DIR/contact_sheet.png; more make pages
// of 64, DIR/contact_sheet_A-B.png (A and B four digits). A frame with a file missing or
// unreadable is an error that names the file, before anything is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "exit_code.h"

ExitCode RunContactSheet(const std::vector<std::string>& args, FILE* out, FILE* err);
