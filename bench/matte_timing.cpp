// Times `host matte FRAME NAME --out PNG` done in this process, as the command does it (the
// file's header, the type's channels decoded a block at a time, the picture encoded and written),
// and prints each round's seconds on one line. bench_matte_read.py runs it beside a script that
// reads the same channels with OpenImageIO; the process's start is no part of either.
//
//   matte_timing.exe FRAME.exr NAME OUT.png ROUNDS
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "matte_command.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: matte_timing.exe FRAME.exr NAME OUT.png ROUNDS\n");
    return 2;
  }
  std::vector<std::string> args = {argv[1], argv[2], "--out", argv[3]};
  FILE* quiet = std::fopen("NUL", "w");
  for (int round = 0, rounds = std::atoi(argv[4]); round < rounds; ++round) {
    double start = Seconds();
    ExitCode code = RunMatte(args, quiet, stderr);
    double took = Seconds() - start;
    if (code != ExitCode::kDone) return int(code);
    std::printf("%.6f\n", took);
  }
  return 0;
}
