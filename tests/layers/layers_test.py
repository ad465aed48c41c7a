#!/usr/bin/env python3
"""Builds each layer probe (tests/layers/CMakeLists.txt) and checks that the compiler accepts
the downward includes and refuses each back edge because the header is not on the path.

Arguments: the cmake program, the build folder, then NAME:HEADER:EXPECT for each probe."""
import subprocess
import sys

cmake, build, probes = sys.argv[1], sys.argv[2], sys.argv[3:]
failures = 0
shown = False
for probe in probes:
    name, header, expect = probe.split(":")
    run = subprocess.run([cmake, "--build", build, "--target", name],
                         stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    refusal = header + ": No such file or directory"
    if expect == "compiles":
        ok = run.returncode == 0
        said = "compiles" if ok else "does not compile"
    else:
        ok = run.returncode != 0 and refusal in run.stdout
        said = ("refused: " + refusal) if ok else (
            "compiles" if run.returncode == 0 else "fails for another reason")
    print("%-45s %-9s %s" % (name, expect, said))
    if expect == "refused" and ok and not shown:
        # The compiler's own words, once.
        print("".join("    " + line + "\n" for line in run.stdout.splitlines()
                      if "error" in line or "#include" in line))
        shown = True
    if not ok:
        print(run.stdout)
        failures += 1
print("%d of %d probes as expected" % (len(probes) - failures, len(probes)))
sys.exit(1 if failures else 0)
