#!/usr/bin/env python3
"""A scene file is read from disk once per command: render, save, info and edit each open it
once (one CreateFileW of its path, as Wine's file trace prints every one), a JSON file and a
binary one alike.

Usage: scene_file_opens_test.py HOST_EXE
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

host = sys.argv[1]
failures = []

SCENE = {
    "image": {"width": 16, "height": 12, "samples": 1},
    "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
    "textures": {"tiles": {"class": "Checker"}},
    "materials": {"wall": {"class": "Standard", "params": {"diffuseMap": "tiles"}}},
    "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [3, 3], "material": "wall"}],
}


def run_host(*args):
    env = dict(os.environ, WINEDEBUG="-all,trace+file")
    done = subprocess.run(["wine", host] + list(args), capture_output=True,
                          stdin=subprocess.DEVNULL, env=env)
    return done.returncode, done.stderr.decode("utf-8", "replace")


def opens_of(trace, name):
    """The CreateFileW calls that the trace shows on a path ending in `name`."""
    pattern = re.compile(r'CreateFileW L"([^"]*)"')
    return [m.group(1) for m in pattern.finditer(trace)
            if m.group(1).replace("\\", "/").lower().endswith("/" + name.lower())]


def main():
    folder = tempfile.mkdtemp(prefix="orvanti_opens_")
    try:
        scene_json = os.path.join(folder, "opened.json")
        with open(scene_json, "w") as f:
            json.dump(SCENE, f)
        scene_binary = os.path.join(folder, "opened.orv")
        code, trace = run_host("save", scene_json, scene_binary)
        if code != 0:
            failures.append("host save to binary failed (%d):\n%s" % (code, trace[-2000:]))
            return
        for scene in (scene_json, scene_binary):
            name = os.path.basename(scene)
            commands = {
                "render": ["render", scene, "--out", os.path.join(folder, "frames")],
                "save": ["save", scene, os.path.join(folder, "copy_" + name)],
                "info": ["info", scene],
                "edit": ["edit", scene, "--screenshot", os.path.join(folder, "editor.png")],
            }
            for command, args in commands.items():
                code, trace = run_host(*args)
                opens = opens_of(trace, name)
                what = "host %s %s" % (command, name)
                if code != 0:
                    failures.append("%s ended with %d:\n%s" % (what, code, trace[-2000:]))
                elif len(opens) != 1:
                    failures.append("%s opened the scene file %d times, not once: %s" %
                                    (what, len(opens), opens))
                else:
                    print("%s: one open" % what)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


main()
for failure in failures:
    print("FAILED: " + failure)
sys.exit(1 if failures else 0)
