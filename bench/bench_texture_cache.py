#!/usr/bin/env python3
"""The texture cache under a budget, host render run whole under Wine: four floors textured by
tiled EXRs of 2048 x 2048 that host maketx made (their tiles about ten times the budget) render
with that budget against one that holds every tile, and on 15 threads against 1 with the budget
in use, beside the same scene with procedural maps in place of the pictures (the renderer's own
share of threads) and with the pictures as PNGs decoded whole. Two frames are rendered and the
second one's render time is taken, as host render prints it (the program's start, the pictures'
opening and the files left out): a steady frame, in which an unbounded cache already holds every
tile it needs and a bounded one loads again what it dropped; configurations take turns, round by round, and the medians are compared.
The bounded and unbounded pictures must be the same bytes.

    bench_texture_cache.py BIN_DIR [ROUNDS]
"""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

import numpy
from PIL import Image

SIDE = 2048
PICTURES = 4
# Every tile of a 2048 x 2048 picture at every level, 64 x 64 texels of 4 halves (host maketx
# writes an 8-bit picture's levels as halves, and the cache holds them so).
TILES_A_PICTURE = 1024 + 256 + 64 + 16 + 4 + 1 + 6
PICTURE_BYTES = TILES_A_PICTURE * 64 * 64 * 8
BUDGET_MB = PICTURES * PICTURE_BYTES // 10 // (1 << 20)
FILTERS = ["bilinear", "trilinear", "nearest", "anisotropic"]
THREAD_SHARE_TARGET = 0.9


def write_picture(path, seed):
    """Fine detail, different for each seed, so that every level differs."""
    y, x = numpy.mgrid[0:SIDE, 0:SIDE].astype(numpy.uint32)
    noise = numpy.random.default_rng(seed).integers(0, 64, (SIDE, SIDE), dtype=numpy.uint32)
    v = ((x ^ y) * (seed + 3) + noise) & 0xFF
    rgb = numpy.stack([v, (v * 7) & 0xFF, (v + y) & 0xFF], axis=2).astype(numpy.uint8)
    Image.fromarray(rgb, "RGB").save(path)


def scene(kind):
    textures, materials, objects = [], [], []
    for i in range(PICTURES):
        if kind == "procedural":
            textures.append(f'"map{i}": {{"class": "Noise", "params": {{"octaves": 8}}}}')
        else:
            extension = "exr" if kind == "tiled" else "png"
            textures.append(f'"map{i}": {{"class": "Bitmap", "params": {{"filename": '
                            f'"picture{i}.{extension}", "tiling": 2, "filter": "{FILTERS[i]}"}}}}')
        materials.append(f'"m{i}": {{"class": "Standard", "params": {{"diffuseMap": "map{i}"}}}}')
        objects.append(f'{{"name": "floor{i}", "shape": "plane", "center": [{i % 2 * 4 - 2}, 0, '
                       f'{i // 2 * -4 + 2}], "size": [4, 4], "material": "m{i}"}}')
    return ('{"image": {"width": 1280, "height": 960, "samples": 4},\n'
            '"camera": {"position": [0, 1.6, 4.5], "target": [0, 0, -1], "fov": 60},\n'
            '"lights": [{"position": [2, 5, 3], "intensity": 1}],\n'
            '"textures": {' + ",\n".join(textures) + '},\n"materials": {' +
            ",\n".join(materials) + '},\n"objects": [' + ",\n".join(objects) + "]}\n")


def host(bin_dir, folder, *args):
    run = subprocess.run(["wine", os.path.join(bin_dir, "host.exe"), *args], cwd=folder,
                         capture_output=True, text=True)
    if run.returncode != 0:
        raise SystemExit(f"host {' '.join(args)} failed ({run.returncode}): {run.stderr}")
    return run.stdout.replace("\r", "")


def render(bin_dir, folder, scene_file, out, threads, budget_mb):
    text = host(bin_dir, folder, "render", scene_file, "--out", out, "--threads", str(threads),
                "--texture-memory", str(budget_mb), "--frames", "0-1")
    seconds = float(re.search(r"frame 1: [0-9.]+ s \(render ([0-9.]+) s", text).group(1))
    cache = re.search(r"texture cache: (\d+) texels read, ([0-9.]+) of them from tiles held "
                      r"\((\d+) tiles loaded, (\d+) dropped\), at most ([0-9.]+) MB", text)
    return seconds, cache


def main(bin_dir, rounds):
    scratch = tempfile.mkdtemp(prefix="bench_texture_cache_")
    try:
        for i in range(PICTURES):
            write_picture(os.path.join(scratch, f"picture{i}.png"), i)
            host(bin_dir, scratch, "maketx", f"picture{i}.png", f"picture{i}.exr")
        for kind in ("tiled", "whole", "procedural"):
            with open(os.path.join(scratch, kind + ".json"), "w") as f:
                f.write(scene(kind))
        configs = {
            "unbounded, 1 thread": ("tiled.json", 1, 2048),
            "unbounded, 15 threads": ("tiled.json", 15, 2048),
            "bounded, 1 thread": ("tiled.json", 1, BUDGET_MB),
            "bounded, 15 threads": ("tiled.json", 15, BUDGET_MB),
            # The same pictures as PNGs, decoded whole and held.
            "PNGs held, 1 thread": ("whole.json", 1, 2048),
            "PNGs held, 15 threads": ("whole.json", 15, 2048),
            "procedural, 1 thread": ("procedural.json", 1, BUDGET_MB),
            "procedural, 15 threads": ("procedural.json", 15, BUDGET_MB),
        }
        times = {name: [] for name in configs}
        caches = {}
        for r in range(rounds):
            for name, (scene_file, threads, budget) in configs.items():
                out = "out_" + re.sub(r"\W+", "_", name)
                seconds, cache = render(bin_dir, scratch, scene_file, out, threads, budget)
                times[name].append(seconds)
                caches[name] = cache
        same = all(
            open(os.path.join(scratch, "out_unbounded_1_thread", f), "rb").read() ==
            open(os.path.join(scratch, "out_bounded_1_thread", f), "rb").read() ==
            open(os.path.join(scratch, "out_bounded_15_threads", f), "rb").read()
            for f in ("beauty_0000.png", "frame_0000.exr", "beauty_0001.png", "frame_0001.exr"))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    median = {name: statistics.median(t) for name, t in times.items()}
    total_mb = PICTURES * PICTURE_BYTES / (1 << 20)
    print(f"{PICTURES} tiled pictures of {SIDE} x {SIDE}: {total_mb:.0f} MB of tiles, "
          f"budget {BUDGET_MB} MB ({total_mb / BUDGET_MB:.1f} times); 1280 x 960 x 4, the "
          f"second frame's render, medians of {rounds}; the cache's figures are both frames'")
    for name in configs:
        cache = caches[name]
        figures = (f"hit rate {float(cache.group(2)):.4f}, {cache.group(3)} tiles loaded, "
                   f"{cache.group(4)} dropped, at most {cache.group(5)} MB held"
                   if cache else "no texture lookups")
        print(f"  {name:24s} {median[name]:7.3f} s  {figures}")
    bounded = median["bounded, 1 thread"] / median["unbounded, 1 thread"]
    print(f"bounded against unbounded, 1 thread: {bounded:.2f} times the time")
    with_cache = median["bounded, 1 thread"] / median["bounded, 15 threads"]
    without = median["procedural, 1 thread"] / median["procedural, 15 threads"]
    share = with_cache / without
    held = median["PNGs held, 1 thread"] / median["PNGs held, 15 threads"]
    print(f"15 threads against 1: {with_cache:.2f} times faster with the cache in use, "
          f"{held:.2f} with the PNGs held, {without:.2f} without textures: "
          f"{share:.2f} of the renderer's share (target at least {THREAD_SHARE_TARGET})")
    print("bounded and unbounded pictures: " + ("the same bytes" if same else "DIFFER"))
    return 0 if same and share >= THREAD_SHARE_TARGET else 1


if __name__ == "__main__":
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    sys.exit(main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3))
