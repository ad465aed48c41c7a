"""The host's EXR writer read back by OpenImageIO: exr_file_test.cpp's pattern, value by value,
in each file named (one a compression), each with the compression its name ends in."""
import os
import struct
import sys

import OpenImageIO as oiio
import numpy

WIDTH, HEIGHT = 37, 50


def slope(x, y):
    return numpy.float32(numpy.float32(x * 37 + y * 1001) * numpy.float32(0.001)) - numpy.float32(3)


def bits(x, y):
    b = ((x * 2654435761) ^ (y * 40503)) & 0xFFFFFFFF
    if (b >> 23) & 0xFF in (0, 255):
        b ^= 1 << 23
    return b


def main(path):
    image = oiio.ImageInput.open(path)
    if image is None:
        print(f"{path}: {oiio.geterror()}")
        return False
    header = image.spec()
    faults = []
    compression = os.path.splitext(os.path.basename(path))[0].rsplit("_", 1)[-1]
    if header.getattribute("compression") != compression:
        faults.append(f"compression {header.getattribute('compression')!r}, expected {compression}")
    if (header.width, header.height) != (WIDTH, HEIGHT):
        faults.append(f"size {header.width}x{header.height}, expected {WIDTH}x{HEIGHT}")
    if header.getattribute("note") != "gr\u00fcn \u7dd1":
        faults.append(f"note {header.getattribute('note')!r}")
    if header.getattribute("frame") != -7:
        faults.append(f"frame {header.getattribute('frame')!r}")
    names = list(header.channelnames)
    if sorted(names) != ["bits", "slope.Y"]:
        faults.append(f"channels {names}")
    pixels = image.read_image(oiio.FLOAT)
    image.close()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            got_bits = struct.unpack("<I", struct.pack("<f", pixels[y, x, names.index("bits")]))[0]
            if got_bits != bits(x, y):
                faults.append(f"bits at {x},{y}: {got_bits:08x}, expected {bits(x, y):08x}")
            expected = float(numpy.float16(slope(x, y)))
            got = float(pixels[y, x, names.index("slope.Y")])
            if got != expected:
                faults.append(f"slope at {x},{y}: {got}, expected {expected}")
    for fault in faults[:20]:
        print(f"{path}: {fault}")
    return not faults


if __name__ == "__main__":
    sys.exit(0 if all([main(path) for path in sys.argv[1:]]) else 1)
