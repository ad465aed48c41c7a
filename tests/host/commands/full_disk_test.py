#!/usr/bin/env python3
"""The host on a disk that fills up: host render, its contact sheet, host edit --screenshot and
host save each fail with the file's name and "disk full" and a non-zero exit, leave no file
half-written under its own name, keep a file that was there before, and keep the frames that
were written before.

Usage: full_disk_test.py HOST_EXE SCENE EXIT_ENVIRONMENT

The small disk is a tmpfs, mounted as root or through passwordless sudo. Where neither works
the test is skipped (exit 77), except when CI is set: there it fails.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

host, scene_source, exit_environment = sys.argv[1], sys.argv[2], int(sys.argv[3])
SKIP = 77
PAGE = 4096
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


def as_root(args):
    return args if os.geteuid() == 0 else ["sudo", "-n"] + args


def mount_small_disk(folder, size):
    try:
        done = subprocess.run(as_root(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs",
                                       folder]), capture_output=True, text=True)
    except FileNotFoundError as missing:
        return str(missing)
    return None if done.returncode == 0 else done.stderr.strip()


def unmount(folder):
    subprocess.run(as_root(["umount", folder]), check=False)


def run_host(*args):
    done = subprocess.run(["wine", host] + list(args), capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)
    return done.returncode, done.stdout, done.stderr


def leave_room(disk, room):
    """Fills the disk with one file so that `room` bytes (whole pages) stay free."""
    stats = os.statvfs(disk)
    free = stats.f_bavail * stats.f_frsize
    with open(os.path.join(disk, "filler"), "wb") as filler:
        filler.write(b"\0" * max(0, free - room))


def pages(size):
    return (size + PAGE - 1) // PAGE * PAGE


def read(path):
    with open(path, "rb") as f:
        return f.read()


def frame_files(frame):
    return ["%s_%04d.%s" % (kind, frame, ext) for kind, ext in
            (("beauty", "png"), ("id", "png"), ("ids", "png"), ("final", "png"), ("frame", "exr"))]


def no_temporaries(folder, what):
    left = [name for name in os.listdir(folder) if ".partial-" in name]
    check(not left, "%s: temporary files left: %s" % (what, left))


work = tempfile.mkdtemp(prefix="orvanti_full_disk_")
disk = os.path.join(work, "disk")
os.mkdir(disk)
reason = mount_small_disk(disk, 300 * 1024)
if reason is not None:
    shutil.rmtree(work)
    if os.environ.get("CI"):
        print("cannot mount a tmpfs under CI: " + reason)
        sys.exit(1)
    print("skipped: a tmpfs needs root or passwordless sudo here: " + reason)
    sys.exit(SKIP)
print("a tmpfs of 300 KB at " + disk)

try:
    # A small picture, so that a few frames fit the disk.
    with open(scene_source) as f:
        scene = json.load(f)
    scene["image"] = {"width": 64, "height": 48, "samples": 1}
    scene_path = os.path.join(work, "scene.json")
    with open(scene_path, "w") as f:
        json.dump(scene, f)

    # What each file holds when the disk has room, to compare with what the full disk kept.
    reference = os.path.join(work, "reference")
    rc, out, err = run_host("render", scene_path, "--frames", "0-2", "--out", reference,
                            "--contact-sheet", "--threads", "1")
    if rc != 0:
        print("the reference render failed:\n" + err)
        sys.exit(1)
    expected = {name: read(os.path.join(reference, name)) for name in os.listdir(reference)}
    frame_bytes = [sum(pages(len(expected[n])) for n in frame_files(f)) for f in range(3)]
    sheet_bytes = pages(len(expected["contact_sheet.png"]))
    print("frame files of %s bytes on the disk, a contact sheet of %d" % (frame_bytes, sheet_bytes))

    def render_case(what, room, failed_file, failed_frame, kept_frames):
        out_dir = os.path.join(disk, "out")
        os.mkdir(out_dir)
        old = os.path.join(out_dir, failed_file)
        with open(old, "wb") as f:
            f.write(b"old")
        leave_room(disk, room)
        rc, out, err = run_host("render", scene_path, "--frames", "0-2", "--out", out_dir,
                                "--contact-sheet", "--threads", "1")
        print("%s: exit %d\n%s" % (what, rc, err.strip()))
        check(rc == exit_environment, "%s: exit %d, expected %d" % (what, rc, exit_environment))
        check(failed_file in err and "disk full" in err,
              "%s: the error names neither %s nor the disk: %s" % (what, failed_file, err))
        if failed_frame is not None:
            check("frame %d not written" % failed_frame in err,
                  "%s: frame %d is not named: %s" % (what, failed_frame, err))
        check("contact sheet" not in out, "%s: the sheet is reported written: %s" % (what, out))
        check(read(old) == b"old", "%s: %s was there before and changed" % (what, failed_file))
        for name in os.listdir(out_dir):
            if name == failed_file or ".partial-" in name:
                continue
            check(read(os.path.join(out_dir, name)) == expected[name],
                  "%s: %s differs from the same file written with room" % (what, name))
        for frame in kept_frames:
            for name in frame_files(frame):
                check(os.path.exists(os.path.join(out_dir, name)),
                      "%s: %s, written before the disk was full, is gone" % (what, name))
        no_temporaries(out_dir, what)
        shutil.rmtree(out_dir)
        os.remove(os.path.join(disk, "filler"))

    render_case("render, the disk full at the contact sheet",
                sum(frame_bytes) + sheet_bytes // 2, "contact_sheet.png", None, [0, 1, 2])
    # Half of frame 1's room: the file that crosses that line is the one that fails.
    room, used = frame_bytes[1] // 2, 0
    for name in frame_files(1):
        used += pages(len(expected[name]))
        if used > room:
            break
    render_case("render, the disk full in frame 1", frame_bytes[0] + room, name, 1, [0])

    for what, args, target in (
            ("screenshot", ["edit", scene_path, "--screenshot"], "editor.png"),
            ("save", ["save", scene_path], "scene.orv")):
        path = os.path.join(disk, target)
        with open(path, "wb") as f:
            f.write(b"old")
        leave_room(disk, 0)
        rc, out, err = run_host(*(args + [path]))
        print("%s: exit %d\n%s" % (what, rc, err.strip()))
        check(rc == exit_environment, "%s: exit %d, expected %d" % (what, rc, exit_environment))
        check(target in err and "disk full" in err,
              "%s: the error names neither %s nor the disk: %s" % (what, target, err))
        check("written" not in out, "%s: reported written: %s" % (what, out))
        check(read(path) == b"old", "%s: the file that was there before changed" % what)
        no_temporaries(disk, what)
        os.remove(path)
        os.remove(os.path.join(disk, "filler"))
finally:
    unmount(disk)
    shutil.rmtree(work, ignore_errors=True)

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("ok")
