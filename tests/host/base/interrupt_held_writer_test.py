#!/usr/bin/env python3
"""An interrupt that comes while a file is being put in place waits for it: the program exits
130, the file is in its place whole, and no temporary file is left. The writer holds its rename
open until told to go on; a handler that does not wait ends the program there, the file not in
place and its temporary file outliving the process for as long as the Wine server takes to
close the dead process's handles.

Usage: interrupt_held_writer_test.py HELD_WRITER_EXE
"""
import os
import signal
import subprocess
import sys
import tempfile

writer_exe = sys.argv[1]
# More than the writer's 1 MiB pieces, and not a whole number of them.
SIZE = (5 << 20) // 2
# Long enough for a handler that does not wait to end the program.
HANDLER_SECONDS = 2
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAILED: " + message)


with tempfile.TemporaryDirectory() as out:
    target = os.path.join(out, "frame.bin")
    writer = subprocess.Popen(["wine", writer_exe, target, str(SIZE)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    held = writer.stdout.readline()
    check(held == "held\n", "the writer's first line: %r" % held)
    writer.send_signal(signal.SIGINT)
    try:
        writer.wait(timeout=HANDLER_SECONDS)
        check(False, "the interrupt ended the program while its file was being put in place "
              "(exit %d); left: %s" % (writer.returncode, sorted(os.listdir(out))))
    except subprocess.TimeoutExpired:
        pass
    rest, err = writer.communicate("go\n", timeout=60)
    err = err.replace("\r", "")
    check(writer.returncode == 130, "exit %d, not 130; stderr: %s" % (writer.returncode, err))
    check(err.endswith("host: interrupted: the files being written were removed; those "
                       "finished are whole\n"), "stderr: %r" % err)
    names = sorted(os.listdir(out))
    check(names == ["frame.bin"], "files left: %s" % names)
    if "frame.bin" in names:
        with open(target, "rb") as f:
            written = f.read()
        expected = bytes((i * 7 + i // 4096) & 0xFF for i in range(SIZE))
        check(written == expected, "frame.bin: %d bytes, not the %d written" % (len(written), SIZE))

print("FAILED" if failures else "ok")
sys.exit(1 if failures else 0)
