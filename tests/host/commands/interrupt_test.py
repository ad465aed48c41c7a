#!/usr/bin/env python3
"""host render stopped by SIGINT, as Ctrl-C stops it when it runs directly (as a farm's task
runs it): it exits 130 and says so, leaves no temporary file, and every file it left reads back
whole, the frames it reported with all of theirs.

Usage: interrupt_test.py HOST_EXE SCENE
"""
import os
import re
import signal
import subprocess
import sys
import tempfile

from PIL import Image

host, scene = sys.argv[1], sys.argv[2]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


with tempfile.TemporaryDirectory() as out:
    render = subprocess.Popen(["wine", host, "render", scene, "--out", out, "--frames", "0-2000",
                               "--threads", "4"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, text=True)
    first = render.stdout.readline()
    check(first.startswith("frame 0: "), "the first frame's line: %r" % first)
    render.send_signal(signal.SIGINT)
    rest, err = render.communicate(timeout=60)
    err = err.replace("\r", "")
    check(render.returncode == 130, "exit %d, not 130; stderr: %s" % (render.returncode, err))
    check(err.endswith("host: interrupted: the files being written were removed; those "
                       "finished are whole\n"), "stderr: %r" % err)
    reported = [int(f) for f in re.findall(r"^frame (\d+): ", first + rest, re.M)]
    check(reported and max(reported) < 2000, "frames reported: %s" % reported)
    names = sorted(os.listdir(out))
    check(not [n for n in names if "partial" in n], "temporary files left: %s" % names)
    for frame in reported:
        for kind in ("beauty", "id", "ids", "final"):
            check("%s_%04d.png" % (kind, frame) in names, "frame %d has no %s" % (frame, kind))
        check("frame_%04d.exr" % frame in names, "frame %d has no EXR" % frame)
    for name in names:
        path = os.path.join(out, name)
        if name.endswith(".png"):
            try:
                with Image.open(path) as picture:
                    picture.load()
            except Exception as damaged:  # any failure to decode is a half-written file
                check(False, "%s does not read back: %s" % (name, damaged))
        elif name.endswith(".exr"):
            with open(path, "rb") as exr:
                magic = exr.read(4)
            check(magic == b"\x76\x2f\x31\x01", "%s is no EXR" % name)
        else:
            check(False, "a file host render does not write: %s" % name)

print("FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
