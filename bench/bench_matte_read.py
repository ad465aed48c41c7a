#!/usr/bin/env python3
"""host matte pulling one matte from a 1280x720 frame of the demo against a script that reads
that matte type's channels with OpenImageIO and computes the same picture. Both are timed in
their own process, without its start: the host's work through matte_timing.exe (under Wine),
the script's in this one. They take turns, round by round; the medians are compared, and the
two pictures must be the same bytes.

    bench_matte_read.py BIN_DIR [ROUNDS]
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import numpy
import OpenImageIO as oiio
from PIL import Image

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE, "tests", "host", "matte"))
from murmur3 import matte_id_bits, murmur3_32  # noqa: E402

TARGET = 1.5
TYPE = "CryptoGBufferId"
NAME = "tagged"


def script_matte(path, out):
    """The matte of NAME from the type's channels alone, as 8-bit grey, written as a PNG."""
    image = oiio.ImageInput.open(path)
    header = image.spec()
    names = list(header.channelnames)
    ours = [i for i, n in enumerate(names) if n.startswith(TYPE) and n[len(TYPE):len(TYPE) + 2].isdigit()]
    begin, end = min(ours), max(ours) + 1
    pixels = image.read_image(0, 0, begin, end, oiio.FLOAT)
    image.close()
    key = f"{murmur3_32(TYPE.encode()):08x}"[:7]
    manifest = json.loads(header.getattribute(f"cryptomatte/{key}/manifest"))
    wanted = numpy.uint32(int(manifest[NAME], 16))
    bits = pixels.view(numpy.uint32)
    matte = numpy.zeros(pixels.shape[:2], dtype=numpy.float32)
    for layer in range(len(ours) // 4):
        channel = lambda c: names.index(f"{TYPE}{layer:02d}.{c}") - begin
        for ids, coverage in (("R", "G"), ("B", "A")):
            hit = bits[:, :, channel(ids)] == wanted
            matte += numpy.where(hit, pixels[:, :, channel(coverage)], 0.0)
    grey = (numpy.clip(matte, 0.0, 1.0) * 255.0 + 0.5).astype(numpy.uint8)
    Image.fromarray(grey, "L").save(out)
    return grey


def main(bin_dir, rounds):
    scratch = tempfile.mkdtemp(prefix="bench_matte_read_")
    try:
        with open(os.path.join(SOURCE, "examples", "demo.json")) as f:
            scene = json.load(f)
        scene["image"]["width"], scene["image"]["height"] = 1280, 720
        scene_path = os.path.join(scratch, "demo_720p.json")
        with open(scene_path, "w") as f:
            json.dump(scene, f)
        frames = os.path.join(scratch, "frames")
        subprocess.run(["wine", os.path.join(bin_dir, "host.exe"), "render", scene_path, "--out",
                        frames, "--frames", "0-0"], cwd=bin_dir, check=True,
                       stdout=subprocess.DEVNULL)
        frame = os.path.join(frames, "frame_0000.exr")
        host_png = os.path.join(scratch, "host.png")
        script_png = os.path.join(scratch, "script.png")

        host_times, script_times = [], []
        for _ in range(rounds):
            run = subprocess.run(["wine", os.path.join(bin_dir, "matte_timing.exe"), frame, NAME,
                                  host_png, "3"], cwd=bin_dir, check=True, capture_output=True,
                                 text=True)
            host_times += [float(line) for line in run.stdout.split()]
            start = time.perf_counter()
            grey = script_matte(frame, script_png)
            script_times.append(time.perf_counter() - start)

        host_grey = numpy.asarray(Image.open(host_png))
        same = host_grey.shape == grey.shape and bool((host_grey == grey).all())
        host, script = statistics.median(host_times), statistics.median(script_times)
        ratio = host / script
        print(f"host matte {TYPE}/{NAME} of a 1280x720 demo frame: {host * 1000:.1f} ms "
              f"(median of {len(host_times)}); OpenImageIO script of the type's channels: "
              f"{script * 1000:.1f} ms (median of {len(script_times)})")
        print(f"  ratio {ratio:.2f} (target at most {TARGET}: {'met' if ratio <= TARGET else 'NOT met'});"
              f" pictures {'the same' if same else 'DIFFERENT'} ({int((grey > 0).sum())} pixels covered)")
        return 0 if same else 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1]), int(sys.argv[2]) if len(sys.argv) > 2 else 7))
