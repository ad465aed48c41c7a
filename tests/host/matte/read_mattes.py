"""The mattes of a frame read by readers that are not the host's: OpenImageIO for channels and
header attributes, exrheader for the header. Decodes every matte from the manifests on its own
and compares it with what `host matte` writes for the same names.

usage: read_mattes.py FRAME.exr HOST.exe SCRATCH_DIR
"""
import json
import os
import re
import struct
import subprocess
import sys

import numpy
import OpenImageIO as oiio
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from murmur3 import matte_id_bits, murmur3_32  # noqa: E402

TYPES = ["CryptoObject", "CryptoMaterial", "CryptoGBufferId"]
RANKS = 6
faults = []


def fault(text):
    faults.append(text)


def as_bits(values):
    return numpy.frombuffer(numpy.ascontiguousarray(values, dtype=numpy.float32).tobytes(),
                            dtype=numpy.uint32).reshape(values.shape)


def main(path, host, scratch):
    image = oiio.ImageInput.open(path)
    if image is None:
        sys.exit(f"{path}: {oiio.geterror()}")
    oiio_header = image.spec()
    pixels = image.read_image(oiio.FLOAT)
    image.close()
    names = list(oiio_header.channelnames)
    channel = lambda n: pixels[:, :, names.index(n)]
    alpha = channel("A")

    exrheader_text = subprocess.run(["exrheader", path], capture_output=True, text=True, check=True).stdout
    mattes = {}
    for type_name in TYPES:
        key = f"{murmur3_32(type_name.encode()):08x}"[:7]
        attribute = lambda field: oiio_header.getattribute(f"cryptomatte/{key}/{field}")
        for field, value in [("name", type_name), ("hash", "MurmurHash3_32"),
                             ("conversion", "uint32_to_float32")]:
            if attribute(field) != value:
                fault(f"cryptomatte/{key}/{field} is {attribute(field)!r}, expected {value!r}")
            if f'cryptomatte/{key}/{field} (type string): "{value}"' not in exrheader_text:
                fault(f"exrheader does not show cryptomatte/{key}/{field} = {value}")
        manifest = json.loads(attribute("manifest") or "{}")
        for name, hex_id in manifest.items():
            if hex_id != f"{matte_id_bits(name):08x}":
                fault(f"{type_name}: manifest id of {name!r} is {hex_id}, expected "
                      f"{matte_id_bits(name):08x}")

        layers = [f"{type_name}{n:02d}" for n in range(RANKS // 2)]
        for layer in layers:
            for c in "RGBA":
                if f"{layer}.{c}" not in names:
                    fault(f"no channel {layer}.{c}")
        ids = numpy.stack([as_bits(channel(f"{l}.{c}")) for l in layers for c in "RB"], axis=-1)
        coverage = numpy.stack([channel(f"{l}.{c}") for l in layers for c in "GA"], axis=-1)
        # Ranks sorted by coverage, largest first; the names seen are those of the manifest.
        if (numpy.diff(coverage, axis=-1) > 0).any():
            fault(f"{type_name}: ranks out of order in {int((numpy.diff(coverage, axis=-1) > 0).sum())} places")
        seen = set(numpy.unique(ids[coverage > 0]).tolist())
        listed = {int(h, 16) for h in manifest.values()}
        if seen != listed:
            fault(f"{type_name}: ids in pixels {sorted(map(hex, seen))}, in the manifest "
                  f"{sorted(map(hex, listed))}")
        total = coverage.sum(axis=-1)
        if type_name != "CryptoGBufferId" and numpy.abs(total - alpha).max() > 1e-3:
            fault(f"{type_name}: coverages do not sum to alpha (off by {numpy.abs(total - alpha).max()})")
        mattes[type_name] = {name: numpy.where(ids == int(h, 16), coverage, 0).sum(axis=-1)
                             for name, h in manifest.items()}

    expected_names = {
        "CryptoObject": {"box", "pair", "gr\u00fcn \"quoted\""},  # "hidden" is behind the box
        "CryptoMaterial": {"red", "blue", "default"},
        "CryptoGBufferId": {"tagged", "id 4"},
    }
    for type_name, expected in expected_names.items():
        if set(mattes[type_name]) != expected:
            fault(f"{type_name}: names {sorted(mattes[type_name])}, expected {sorted(expected)}")

    # host matte, name by name, and two names summed, against the mattes decoded here.
    requests = [([f"{t}/{n}"], mattes[t][n]) for t in TYPES for n in mattes[t]]
    requests.append((["CryptoObject/box", "CryptoObject/pair"],
                     mattes["CryptoObject"]["box"] + mattes["CryptoObject"]["pair"]))
    for i, (request, matte) in enumerate(requests):
        png = os.path.join(scratch, f"matte_{i}.png")
        run = subprocess.run(["wine", host, "matte", path, *request, "--out", png],
                             capture_output=True, text=True)
        if run.returncode != 0:
            fault(f"host matte {request}: exit {run.returncode}: {run.stderr.strip()}")
            continue
        written = numpy.asarray(Image.open(png).convert("L"), dtype=numpy.int32)
        expected = numpy.round(numpy.clip(matte, 0, 1) * 255).astype(numpy.int32)
        worst = numpy.abs(written - expected).max()
        if worst > 1 or not expected.any():
            fault(f"host matte {request}: differs by {worst} of 255 (covered: {int((expected > 0).sum())})")

    for f in faults:
        print(f)
    print(f"{len(requests)} mattes compared, {len(faults)} faults")
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main(*sys.argv[1:])
