/*
 * Holds the help text of the host's commands in one table and prints it in two forms: the full
 * help of a single command, and the list of all commands with their summaries. Both read the same
 * entries, so a command's usage and summary are written once. Summaries are wrapped when printed,
 * while usage and details go out exactly as they stand in the table.
 */
#include "command_help.h"

#include <cstring>

#include "host_version.h"

namespace {

// No field may be null, since each one is compared, copied into a string or printed without a
// check; a command with no options of its own has empty details. The summary is a single run of
// text without line breaks, because PrintWrapped splits it at spaces only and counts every other
// character towards the width.
struct CommandText {
  const char* name;
  const char* usage;  // after "host ", lines after the first indented
  const char* summary;  // what `host --help` says of it
  const char* details;  // the options, for `host COMMAND --help`
};

// PrintCommandList shows the entries in this order, and Find takes the first whose name matches.
// Details that are not empty must end with a line break, because PrintCommandHelp prints the
// common options straight after them.
const CommandText kCommands[] = {
    {"plugins", "plugins [DIR]",
     "list the plug-in modules of DIR and their classes (default: the plugins folder beside "
     "host.exe)",
     ""},
    {"demo", "demo [DIR]",
     "load the plug-ins of DIR, list them and describe a new texture of each texture class", ""},
    {"render",
     "render SCENE [--out DIR] [--frames A-B] [--threads N] [--matte-ranks N]\n"
     "                   [--no-mattes] [--contact-sheet] [--strict] [--records FILE]\n"
     "                   [--exr-compression none|zip|zips] [--exr-zlib-level N]\n"
     "                   [--texture-memory MB]",
     "render a scene file (see docs/scene-format.md): for each frame N the beauty, id, ids and "
     "final PNGs and frame_N.exr",
     "  --out DIR              the folder of the pictures (default: render)\n"
     "  --frames A-B           the frames to render, or one frame A (default: the scene's own)\n"
     "  --threads N            threads, 1 to 256 (default: one a core)\n"
     "  --matte-ranks N        ranks a matte type keeps, even, 2 to 16 (default 6)\n"
     "  --no-mattes            no matte layers in the EXR, only the id's coverage for effects\n"
     "  --contact-sheet        contact_sheet.png too: beauty, ids and final, a row a frame\n"
     "  --strict               refuse a scene with a class that no loaded module offers\n"
     "  --records FILE         append a line of JSON to FILE for each frame whose files are in\n"
     "                         place (docs/scene-format.md)\n"
     "  --exr-compression C    the EXR's blocks: zip (16 lines each, the default), zips (one\n"
     "                         line each) or none (stored); docs/scene-format.md says the trade\n"
     "  --exr-zlib-level N     zlib's level for zip and zips, 1 (fastest, the default) to 9\n"
     "  --texture-memory MB    the texture cache's budget, counted in the render's memory\n"
     "                         (default: 1024, or what the frames leave; docs/textures.md)\n"},
    {"save", "save SCENE OUT",
     "write a scene file of either kind as a binary scene file, or as a JSON scene file when OUT "
     "ends in .json",
     ""},
    {"info", "info SCENE [--strict]",
     "list a scene's objects, their classes and parameters, and the classes that no loaded "
     "module offers",
     "  --strict               fail (exit 4) when the scene uses a class that no loaded module\n"
     "                         offers, as host render --strict does\n"},
    {"edit",
     "edit SCENE [--texture NAME] [--frame N] [--live [--pick NAMES]] [--screenshot FILE.png]\n"
     "                 [--texture-memory MB]",
     "the material editor on a texture of a scene file",
     "  --texture NAME         the texture or material to open (default: the first Orvanti)\n"
     "  --frame N              the frame to show (default: the scene's first)\n"
     "  --live                 open the render view beside it (docs/editor.md)\n"
     "  --pick NAMES           pick these id mattes in the view and show them over the final\n"
     "                         picture (\"a\", \"b\", as host matte --names takes them)\n"
     "  --screenshot FILE.png  write the editor's picture (with --live, once the view has\n"
     "                         finished) and end, with no display of its own\n"
     "  --texture-memory MB    the texture cache's budget, as host render takes it (default:\n"
     "                         1024, or what the render view's frames leave; docs/editor.md)\n"},
    {"contact-sheet", "contact-sheet DIR [--frames A-B]",
     "the contact sheet of the frames that host render wrote into DIR", ""},
    {"maketx", "maketx IN OUT.exr",
     "a picture (PNG, JPEG, OpenEXR) made into the tiled, mip-mapped OpenEXR that the texture "
     "cache reads a tile at a time (see docs/textures.md)",
     ""},
    {"matte", "matte FILE.exr [NAME...] [--names TEXT] [--type TYPE] [--out FILE.png]",
     "the matte of names as a grey picture, or the file's matte names (see docs/mattes.md)",
     "  --names TEXT           names as the render view copies them: \"a\", \"b\"\n"
     "  --type TYPE            object, material or id: the type every name is of\n"
     "  --out FILE.png         the picture to write (default: matte.png)\n"},
};

// `text` in lines of at most 80 characters, each after `indent` spaces.
void PrintWrapped(FILE* to, const std::string& text, size_t indent) {
  // The width includes the indent: with an indent of 6, a line has room for 74 characters of text.
  const size_t kWidth = 80;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    // The 1 is the space that would join the word to the line. An empty line takes the word
    // whatever its length, so a word too long for the width is not split but gets a line of its
    // own that runs past it.
    if (!line.empty() && indent + line.size() + 1 + word.size() > kWidth) {
      std::fprintf(to, "%s%s\n", std::string(indent, ' ').c_str(), line.c_str());
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps over the space. After the last word, end is the text's size, so at passes it and the
    // loop ends.
    at = end + 1;
  }
  // The loop prints a line only when the next word does not fit, so the last line is still waiting
  // here. Empty text prints nothing at all.
  if (!line.empty()) std::fprintf(to, "%s%s\n", std::string(indent, ' ').c_str(), line.c_str());
}

// The match is exact, case included. The pointer leads into the static table, so it stays valid
// and nobody frees it; an unknown command gives null, which both callers check.
const CommandText* Find(const std::string& command) {
  for (const CommandText& c : kCommands)
    if (command == c.name) return &c;
  return nullptr;
}

}  // namespace

// An unknown command gives an empty string; a known one gives its usage with a closing line break,
// ready to print as it is.
std::string CommandUsage(const std::string& command) {
  const CommandText* c = Find(command);
  return c ? std::string("usage: host ") + c->usage + "\n" : std::string();
}

// Returns false before anything is written when the command is unknown, so the caller can still
// print something else to the same FILE.
bool PrintCommandHelp(const std::string& command, FILE* to) {
  const CommandText* c = Find(command);
  if (!c) return false;
  std::fputs(CommandUsage(command).c_str(), to);
  PrintWrapped(to, c->summary, 0);
  std::fputs(c->details, to);
  // These two options are added to every command's help here, which is why the details in the
  // table leave them out.
  std::fprintf(to, "  --plugins DIR          load the plug-in modules of DIR\n"
                   "  --help                 this text\n");
  return true;
}

void PrintCommandList(FILE* to) {
  std::fprintf(to, "usage: host <command> [arguments]\n"
                   "       host <command> --help   what a command takes\n"
                   "       host --version\n"
                   "commands:\n");
  for (const CommandText& c : kCommands) {
    std::fprintf(to, "  %s\n", c.usage);
    // The indent of 6 sets the summary further in than the usage's first line, which starts after
    // 2 spaces.
    PrintWrapped(to, c.summary, 6);
  }
  std::fprintf(to, "every command takes --plugins DIR: load the plug-in modules of DIR\n");
}

void PrintVersion(FILE* to) { std::fprintf(to, "%s %s\n", kHostName, kHostVersion); }
