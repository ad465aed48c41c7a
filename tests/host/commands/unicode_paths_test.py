#!/usr/bin/env python3
"""Names outside ASCII through the real host.exe, as a user types them in a shell: scene files,
their folders, output folders, image paths and texture names in Latin accents, CJK and emoji.
Each scene renders its Bitmap's picture (green, not the magenta of a picture that cannot be
read), opens in the editor on the texture named, saves as a binary scene that renders again, and
an error about such a path prints the path as it was given.

Usage: unicode_paths_test.py HOST_EXE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

host = sys.argv[1]
failures = []

CASES = [
    # what, scene folder, scene file, output folder, image path, texture name
    ("Latin accents", "dossier_été", "scène.json", "sortie_café", "tex/étiquette.png", "étiquette"),
    ("CJK", "场景_日本", "シーン.json", "出力_日本", "画像/格子.png", "格子"),
    ("emoji", "🎨 folder", "🎬.json", "out 🎞", "tex/🖼.png", "🧩"),
]


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def run_host(*args):
    # Wine takes the Unix side's names in the locale's encoding: UTF-8, as a user's shell has it.
    env = dict(os.environ, LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    done = subprocess.run(["wine", host] + list(args), capture_output=True, stdin=subprocess.DEVNULL,
                          env=env)
    return done.returncode, done.stdout.decode("utf-8", "replace"), done.stderr.decode(
        "utf-8", "replace")


def scene_text(image, texture):
    return json.dumps({
        "image": {"width": 24, "height": 16, "samples": 1},
        "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
        "ambient": [0.3, 0.3, 0.3],
        "lights": [{"position": [3, 3, 5], "color": [1, 1, 1], "intensity": 0.5}],
        "textures": {texture: {"class": "Bitmap", "params": {"filename": image}}},
        "materials": {"wall": {"class": "Standard", "params": {"diffuseMap": texture}}},
        "objects": [{"shape": "plane", "normal": [0, 0, 1], "size": [3, 3], "material": "wall"}],
    }, ensure_ascii=False)


def shows_the_picture(path, what):
    """The centre of the render is the Bitmap's green, not magenta."""
    if not os.path.exists(path):
        check(False, "%s: %s was not written" % (what, path))
        return
    r, g, b = Image.open(path).convert("RGB").getpixel((12, 8))
    check(g > 100 and g - max(r, b) > 60,
          "%s: the centre of %s is (%d, %d, %d), not the picture's green" % (what, path, r, g, b))


work = tempfile.mkdtemp(prefix="orvanti_unicode_")
try:
    for what, folder, scene_name, out_name, image, texture in CASES:
        scene_folder = os.path.join(work, folder)
        os.makedirs(os.path.join(scene_folder, os.path.dirname(image)))
        Image.new("RGB", (2, 2), (0, 255, 0)).save(os.path.join(scene_folder, image))
        scene = os.path.join(scene_folder, scene_name)
        with open(scene, "w", encoding="utf-8") as f:
            f.write(scene_text(image, texture))
        out = os.path.join(work, out_name)

        rc, stdout, stderr = run_host("render", scene, "--out", out)
        check(rc == 0, "%s: render exit %d: %s" % (what, rc, stderr))
        check(out in stdout, "%s: the output folder is not printed as given: %s" % (what, stdout))
        shows_the_picture(os.path.join(out, "beauty_0000.png"), what + ", render")

        shot = os.path.join(out, "editor " + texture + ".png")
        rc, stdout, stderr = run_host("edit", scene, "--texture", texture, "--screenshot", shot)
        check(rc == 0, "%s: edit --texture %s exit %d: %s" % (what, texture, rc, stderr))
        check(os.path.exists(shot), "%s: the screenshot %s was not written" % (what, shot))

        binary = os.path.join(scene_folder, os.path.splitext(scene_name)[0] + ".orv")
        rc, stdout, stderr = run_host("save", scene, binary)
        check(rc == 0, "%s: save exit %d: %s" % (what, rc, stderr))
        again = os.path.join(work, out_name + " again")
        rc, stdout, stderr = run_host("render", binary, "--out", again)
        check(rc == 0, "%s: render of the saved scene exit %d: %s" % (what, rc, stderr))
        shows_the_picture(os.path.join(again, "beauty_0000.png"), what + ", saved scene")

        absent = os.path.join(scene_folder, "absente " + scene_name)
        rc, stdout, stderr = run_host("render", absent)
        check(rc != 0 and absent + ": cannot read the scene file: it does not exist" in stderr,
              "%s: a missing scene is not named as given: exit %d: %s" % (what, rc, stderr))
finally:
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("ok: %d names" % len(CASES))
