#!/usr/bin/env python3
"""host edit prints what its list offers: the scene's textures and materials, then each placed
model's materials, each marked as replaced by the scene material of its name or as the Standard
made for it. What is expected is worked out from host info's listing of the same scene.

Usage: edit_lists_models_test.py HOST_EXE EXAMPLES_DIR
"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

host, examples = sys.argv[1], sys.argv[2]
failures = []


def run_host(*args):
    done = subprocess.run(["wine", host] + list(args), capture_output=True,
                          stdin=subprocess.DEVNULL, env=dict(os.environ, WINEDEBUG="-all"))
    lines = done.stdout.decode("utf-8", "replace").replace("\r", "").splitlines()
    return done.returncode, lines, done.stderr.decode("utf-8", "replace")


def expected_from_info(scene):
    """The list host edit should print, from host info's textures, materials and models."""
    code, lines, err = run_host("info", scene)
    if code != 0:
        failures.append("host info %s: exit %d\n%s" % (scene, code, err))
        return []
    textures = [m.group(1) for m in (re.match(r'texture "(.*)": object', l) for l in lines) if m]
    materials = [m.group(1) for m in (re.match(r'material "(.*)": object', l) for l in lines) if m]
    listed = ["Texture: " + t for t in textures] + ["Material: " + m for m in materials]
    seen = set()
    for line in lines:
        m = re.match(r'model "[^"]*": (.*?): \d+ nodes?, .*, materials ([^;]*);', line)
        if not m or m.group(1) in seen:
            continue
        seen.add(m.group(1))
        file = re.split(r"[\\/]", m.group(1))[-1]
        for name in m.group(2).split(", "):
            mark = "replaced by the scene's" if name in materials else "a Standard made for it"
            listed.append("%s: Material: %s (%s)" % (file, name, mark))
    return listed


def main():
    folder = tempfile.mkdtemp(prefix="orvanti_edit_lists_")
    try:
        with open(os.path.join(examples, "asset.json")) as f:
            asset = json.load(f)
        # The same scene without its rust_paint, the model beside it: the model's material is
        # then the Standard made for it.
        own = json.loads(json.dumps(asset))
        del own["materials"]["rust_paint"]
        os.mkdir(os.path.join(folder, "models"))
        for name in ("robot.glb", "rust_mask.png"):
            shutil.copy(os.path.join(examples, "models", name), os.path.join(folder, "models"))
        own_scene = os.path.join(folder, "own.json")
        with open(own_scene, "w") as f:
            json.dump(own, f)
        cases = [
            ("examples/asset.json", os.path.join(examples, "asset.json"),
             "robot.glb: Material: rust_paint (replaced by the scene's)"),
            ("without the scene's rust_paint", own_scene,
             "robot.glb: Material: rust_paint (a Standard made for it)"),
        ]
        for what, scene, model_line in cases:
            expected = expected_from_info(scene)
            if model_line not in expected:
                failures.append("%s: host info's listing gives %s, without %r" %
                                (what, expected, model_line))
            shot = os.path.join(folder, "editor.png")
            code, lines, err = run_host("edit", scene, "--screenshot", shot)
            if code != 0:
                failures.append("%s: host edit exit %d\n%s" % (what, code, err))
                continue
            heads = [i for i, l in enumerate(lines) if re.match(r"editor: .* lists \d+ ", l)]
            if len(heads) != 1:
                failures.append("%s: no single listing head in %s" % (what, lines))
                continue
            head = lines[heads[0]]
            listed = [l[2:] for l in lines[heads[0] + 1:] if l.startswith("  ")]
            if listed != expected:
                failures.append("%s: host edit lists\n  %s\nnot\n  %s" %
                                (what, "\n  ".join(listed), "\n  ".join(expected)))
            if " lists %d " % len(expected) not in head:
                failures.append("%s: the head %r does not count %d" % (what, head, len(expected)))
    finally:
        shutil.rmtree(folder, ignore_errors=True)


main()
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
