#!/usr/bin/env python3
"""What farm.py decides before it submits: which frames are complete, how frames make tasks,
and how its values reach Slurm. No cluster is needed."""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

FARM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "farm")
sys.path.insert(0, FARM)
import farm  # noqa: E402

SCENE, OPTIONS = "a" * 64, "b" * 64
# The files a record lists are the host's to name; these stand for them.
KINDS = ("beauty", "id", "ids", "final", "frame")


def file_of(out, kind, frame):
    return os.path.join(out, "%s_%04d.%s" % (kind, frame, "exr" if kind == "frame" else "png"))


def write_frame(out, frame, sizes=None, scene=SCENE, options=OPTIONS, extra=()):
    """A frame's files of 1, 2, ... bytes, and its record (which may lie about the sizes)."""
    lines = ["scene-sha256 " + scene, "options-sha256 " + options]
    for n, kind in enumerate(KINDS, 1):
        path = file_of(out, kind, frame)
        with open(path, "wb") as f:
            f.write(b"x" * n)
        size = (sizes or {}).get(kind, n)
        lines.append("%s %d" % (os.path.basename(path), size))
    with open(farm.record_path(out, frame), "w") as f:
        f.write("\n".join(lines + list(extra)) + "\n")


class FrameCompleteTest(unittest.TestCase):
    def test_a_frame_is_complete_only_with_its_files_and_a_matching_record(self):
        def no_record(out):
            os.remove(farm.record_path(out, 3))

        def file_gone(out):
            os.remove(file_of(out, "final", 3))

        def file_rewritten(out):
            with open(file_of(out, "frame", 3), "ab") as f:
                f.write(b"more")

        def no_files(out):
            with open(farm.record_path(out, 3), "w") as f:
                f.write("scene-sha256 %s\noptions-sha256 %s\n" % (SCENE, OPTIONS))

        outside = os.path.join(tempfile.gettempdir(), "outside-%d" % os.getpid())
        with open(outside, "wb") as f:
            f.write(b"1")
        self.addCleanup(os.remove, outside)

        cases = [
            ("complete", lambda out: None, {}, True),
            ("no record", no_record, {}, False),
            ("a file missing", file_gone, {}, False),
            ("a file of another size", file_rewritten, {}, False),
            ("another scene", lambda out: None, {"scene": "c" * 64}, False),
            ("other options", lambda out: None, {"options": "d" * 64}, False),
            ("a record naming other sizes", lambda out: None, {"sizes": {"id": 99}}, False),
            ("a record of no file", no_files, {}, False),
            ("a record naming a file outside the folder", lambda out: None,
             {"extra": ["%s 1" % outside]}, False),
            ("a line that is not a name and a size", lambda out: None,
             {"extra": ["beauty_0003.png"]}, False),
        ]
        for name, damage, record, complete in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as out:
                write_frame(out, 3, **record)
                damage(out)
                self.assertEqual(complete, farm.frame_complete(out, 3, SCENE, OPTIONS))


class PlanTest(unittest.TestCase):
    def test_frames_make_chunks_of_consecutive_frames(self):
        cases = [
            (list(range(12)), 3, [(0, 2), (3, 5), (6, 8), (9, 11)]),
            (list(range(10)), 4, [(0, 3), (4, 7), (8, 9)]),
            ([0, 1, 2, 5, 6, 9], 4, [(0, 2), (5, 6), (9, 9)]),
            ([7, 3, 4], 10, [(3, 4), (7, 7)]),
            ([4], 1, [(4, 4)]),
            ([], 3, []),
        ]
        for frames, size, ranges in cases:
            self.assertEqual(ranges, farm.chunks(frames, size), (frames, size))

    def test_only_incomplete_frames_are_planned_again(self):
        with tempfile.TemporaryDirectory() as out:
            for frame in (0, 1, 2, 4, 5):
                write_frame(out, frame)
            todo = [f for f in range(8) if not farm.frame_complete(out, f, SCENE, OPTIONS)]
            self.assertEqual([(3, 3), (6, 7)], farm.chunks(todo, 3))
            # The scene changed: everything again.
            todo = [f for f in range(8) if not farm.frame_complete(out, f, "e" * 64, OPTIONS)]
            self.assertEqual([(0, 2), (3, 5), (6, 7)], farm.chunks(todo, 3))

    def test_frame_ranges_and_their_errors(self):
        self.assertEqual((0, 11), farm.parse_range("0-11"))
        self.assertEqual((5, 5), farm.parse_range("5"))
        self.assertEqual((0, 100000), farm.parse_range("0-100000"))
        for text in ("", "a-b", "3-", "-3", "5-2", "1-2-3", "0x1", "0-100001", "100001", "1-\u00b2"):
            with self.assertRaises(farm.FarmError, msg=text) as raised:
                farm.parse_range(text)
            self.assertEqual(farm.EXIT_COMMAND_LINE, raised.exception.code)

    def test_a_folder_with_a_percent_sign_stays_itself_for_slurm(self):
        self.assertEqual("/farm/100%%/a%%Ab", farm.slurm_pattern("/farm/100%/a%Ab"))

    def test_the_job_is_one_argument_list_with_the_options_passed_through(self):
        scene = "/farm/shot $(rm -rf ~); 'one'/scene.json"
        options = farm.parse_options([scene, "--frames", "0-9", "--chunk", "4", "--out",
                                      "/farm/out 100%", "--max-running", "2",
                                      "--cpus-per-task", "6", "--partition", "render",
                                      "--time", "1:00:00", "--mem", "4G", "--host",
                                      "/farm/bin/host.exe"])
        command = farm.sbatch_command(options, farm.chunks(range(10), 4), SCENE, OPTIONS)
        task = command.index(os.path.join(farm.FARM_DIR, "task.sh"))
        self.assertEqual(
            ["sbatch", "--parsable", "--array=0-2%2", "--requeue", "--open-mode=append",
             "--cpus-per-task=6",
             "--job-name=orvanti-scene.json",
             "--output=/farm/out 100%%/.farm/logs/job-%A_task-%a.log",
             "--partition=render", "--time=1:00:00", "--mem=4G"], command[:task])
        self.assertEqual([farm.FARM_DIR, "/farm/bin/host.exe", "/farm/bin/plugins", scene,
                          "/farm/out 100%", SCENE, OPTIONS, "0-3", "4-7", "8-9"],
                         command[task + 1:])
        # Without the optional ones, nothing of them reaches sbatch.
        options = farm.parse_options(["s.json", "--frames", "3", "--chunk", "1", "--out", "o"])
        command = farm.sbatch_command(options, [(3, 3)], SCENE, OPTIONS)
        self.assertIn("--array=0-0", command)
        self.assertIn("--cpus-per-task=1", command)
        self.assertFalse([w for w in command if w.split("=")[0] in
                          ("--partition", "--time", "--mem")])
        self.assertEqual(os.path.abspath("s.json"), command[-5])

    def test_options_change_with_the_modules(self):
        with tempfile.TemporaryDirectory() as plugins:
            with open(os.path.join(plugins, "a.dlt"), "wb") as f:
                f.write(b"one")
            before = farm.options_hash(plugins)
            with open(os.path.join(plugins, "notes.txt"), "w") as f:
                f.write("not a module")
            self.assertEqual(before, farm.options_hash(plugins))
            with open(os.path.join(plugins, "a.dlt"), "wb") as f:
                f.write(b"two")
            self.assertNotEqual(before, farm.options_hash(plugins))


class FarmNamesNoFrameFileTest(unittest.TestCase):
    def test_the_farm_takes_frame_file_names_from_the_hosts_records_only(self):
        # The host's frame files, by any spelling of their names: a pattern, a wildcard, a kind
        # and its extension apart.
        named = re.compile(r"\b(beauty|final|ids?|frame)(_|\b[\"']\s*,)|\.(png|exr)\b")
        # The farm's own files: a run leaves Python's cache folder beside them.
        for name in sorted(n for n in os.listdir(FARM) if os.path.isfile(os.path.join(FARM, n))):
            with open(os.path.join(FARM, name)) as f:
                for number, line in enumerate(f, 1):
                    self.assertIsNone(named.search(line.replace("frame_record", "")
                                                   .replace("frame_complete", "")
                                                   .replace("frames_", "")),
                                      "farm/%s:%d names a frame's file: %s" % (name, number, line))


# Stands for Wine running the host: for each frame of --frames, two files of 1 and 2 bytes and a
# record line as the host writes them, until FAKE_FAIL_AT, whose line it leaves cut off before
# it ends with exit 4. Its command lines go to FAKE_WINE_LOG.
FAKE_WINE = r"""#!/usr/bin/env bash
echo "$*" >>"$FAKE_WINE_LOG"
while [ $# -gt 0 ]; do
  case $1 in --frames) frames=$2 ;; --out) out=$2 ;; --records) records=$2 ;; esac
  shift
done
for ((f = ${frames%-*}; f <= ${frames#*-}; ++f)); do
  if [ "$f" -eq "$FAKE_FAIL_AT" ]; then printf '{"frame":%d,"state":"wri' "$f" >>"$records"; exit 4; fi
  line='{"frame":'$f',"state":"written","files":['
  for n in 1 2; do
    name=$(printf 'kind%d_%04d.pic' "$n" "$f")
    head -c "$n" /dev/zero >"$out/$name"
    line+=$([ "$n" -eq 1 ] || echo ,)'{"name":"'$name'","size":'$n'}'
  done
  echo "$line]}" >>"$records"
done
"""


def read(path):
    with open(path) as f:
        return f.read()


class TaskScriptTest(unittest.TestCase):
    """task.sh as Slurm runs it, with stand-ins for Wine and for the node's Wine prefix."""

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="orvanti-task-test-")
        self.addCleanup(subprocess.run, ["rm", "-rf", self.top])
        self.bin, self.farm_dir = os.path.join(self.top, "bin"), os.path.join(self.top, "farm")
        self.out = os.path.join(self.top, "out")
        for folder in (self.bin, self.farm_dir, self.out):
            os.makedirs(folder)
        for path, text in ((os.path.join(self.bin, "wine"), FAKE_WINE),
                           (os.path.join(self.farm_dir, "wine_node.sh"), "#!/bin/sh\necho /x\n")):
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, 0o755)
        self.scene = os.path.join(self.top, "scene.json")
        with open(self.scene, "w") as f:
            f.write("{}")
        self.scene_sha = farm.sha256_of(self.scene)
        self.log = os.path.join(self.top, "wine.log")

    def task(self, restarts, fail_at):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"],
                   SLURM_ARRAY_TASK_ID="1", SLURM_ARRAY_JOB_ID="7", SLURMD_NODENAME="n9",
                   SLURM_RESTART_COUNT=str(restarts), FAKE_WINE_LOG=self.log,
                   FAKE_FAIL_AT=str(fail_at))
        return farm.run([os.path.join(FARM, "task.sh"), self.farm_dir, "host.exe", "plugins",
                         self.scene, self.out, self.scene_sha, OPTIONS, "0-1", "2-6"],
                        env=env, timeout=60)

    def test_records_come_from_the_hosts_lines_and_a_requeued_task_renders_the_rest(self):
        # Frame 4's record cannot be written (a folder has its name), and frame 5's line is cut
        # off when the host fails.
        os.makedirs(farm.record_path(self.out, 4))
        done = self.task(0, 5)
        self.assertEqual(4, done.returncode, done.stdout + done.stderr)
        self.assertIn("cannot write the record of frame 4", done.stderr)
        for frame in (2, 3):
            with open(farm.record_path(self.out, frame)) as f:
                self.assertEqual("scene-sha256 %s\noptions-sha256 %s\nkind1_%04d.pic 1\n"
                                 "kind2_%04d.pic 2\n" % (self.scene_sha, OPTIONS, frame, frame),
                                 f.read())
            self.assertTrue(farm.frame_complete(self.out, frame, self.scene_sha, OPTIONS))
        self.assertFalse(os.path.exists(farm.record_path(self.out, 5)))
        self.assertEqual([], glob.glob(os.path.join(self.out, "**", "*.partial-*"), recursive=True))
        job = os.path.join(self.out, ".farm", "job-7")
        self.assertEqual("exit 4", read(os.path.join(job, "task_1.txt")).splitlines()[-1])

        # Requeued: the second attempt renders only what the first left, and keeps its files.
        os.rmdir(farm.record_path(self.out, 4))
        done = self.task(1, -1)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        self.assertIn("frames 2 3 are complete already; rendering 4-6", done.stdout)
        with open(self.log) as f:
            frames = [l.split("--frames ")[1].split()[0] for l in f]
        self.assertEqual(["2-6", "4-6"], frames)
        self.assertEqual([f for f in range(2, 7)],
                         [f for f in range(8) if farm.frame_complete(self.out, f, self.scene_sha,
                                                                     OPTIONS)])
        # Each attempt's host lines kept apart: three whole ones each (the first's fourth cut off).
        for attempt in (1, 2):
            records = read(os.path.join(job, "task_1.attempt-%d.records" % attempt))
            self.assertEqual(3, records.count("\n"), records)
            self.assertIn("node n9", read(os.path.join(job, "task_1.attempt-%d.txt" % attempt)))


class RunFarmHelpTest(unittest.TestCase):
    def test_the_usage_needs_no_build_and_no_wine(self):
        # Under ./run test the Wine prefix is held: a ./run farm that started Wine would wait
        # for it, and one that built would say so.
        run_script = os.path.join(FARM, "..", "run")
        for words in (["--help"], ["scene.json", "--frames", "0-3", "-h"]):
            done = subprocess.run(["bash", run_script, "farm"] + words, stdin=subprocess.DEVNULL,
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(0, done.returncode, done.stderr)
            self.assertTrue(done.stdout.startswith("usage: farm"), done.stdout)
            self.assertIn("--resume", done.stdout)
            self.assertEqual("", done.stderr)


class RunTest(unittest.TestCase):
    def test_a_program_returns_when_it_ends_though_a_process_it_left_holds_its_output(self):
        # As Wine's services do when a Wine program starts them.
        done = farm.run(["sh", "-c", "sleep 60 & echo $!; echo said >&2"], timeout=30)
        os.kill(int(done.stdout), 9)
        self.assertEqual((0, "said\n"), (done.returncode, done.stderr))


if __name__ == "__main__":
    unittest.main()
