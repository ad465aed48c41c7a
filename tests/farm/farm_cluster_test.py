#!/usr/bin/env python3
"""farm.py on a real Slurm cluster of three nodes on this machine, against a local render.

    farm_cluster_test.py BIN_DIR

The cluster, its Wine prefixes and every output lie in one temporary folder; the daemons are
stopped by their pid files when the test ends, and by a watcher process should it be killed.
With ORVANTI_KEEP_FAILED=1 the folder of a run that failed stays, with the daemons' logs, the
job records and the tasks' logs, and its path is printed.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FARM = os.path.join(SOURCE, "farm")
sys.path.insert(0, FARM)
import farm  # noqa: E402
import private_cluster  # noqa: E402

NODES = ["n1", "n2", "n3"]
# A folder nobody may make anything in, root included.
READ_ONLY_OUT = "/sys/orvanti-farm-test"
FRAME_FILES = ("beauty_%04d.png", "id_%04d.png", "ids_%04d.png", "final_%04d.png",
               "frame_%04d.exr")
# Every frame different (the threshold falls across the range), and each long enough on one
# thread (a few tenths of a second) that two tasks rendering at once write their frames at once.
SCENE = """{
  "image": {"width": 320, "height": 240, "samples": 8},
  "frames": {"start": 0, "end": 11},
  "camera": {"position": [0, 0, 5], "target": [0, 0, 0]},
  "lights": [{"position": [2, 3, 6], "color": [1, 1, 1], "intensity": 1, "shadows": true}],
  "textures": {
    "ramp": {"class": "Gradient"},
    "check": {"class": "Checker"},
    "tagger": {"class": "Orvanti",
               "params": {"map": "check", "mask": "ramp", "MaterialID": 5,
                          "Threshold": {"keys": [[0, 0.95], [11, 0.05]]}}}
  },
  "materials": {"wall": {"class": "Standard", "effectsChannel": 3,
                         "params": {"diffuseMap": "tagger"}}},
  "objects": [{"shape": "sphere", "center": [0, 0, 0], "radius": 1.2, "material": "wall"}],
  "effects": [{"type": "glow", "id": 5, "color": [1, 0.6, 0.2], "size": 3, "intensity": 1}]
}
"""


def wineserver_of(prefix):
    """The process id of the wineserver serving the Wine prefix, or None. A server works in a
    folder named after the prefix's device and inode."""
    st = os.stat(prefix)
    suffix = "/server-%x-%x" % (st.st_dev, st.st_ino)
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/comm" % pid) as f:
                if f.read().startswith("wineserver") and \
                        os.readlink("/proc/%s/cwd" % pid).endswith(suffix):
                    return int(pid)
        except OSError:
            continue
    return None


def run(args, env):
    return farm.run(args, env=env, timeout=100)


class FarmClusterTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        bin_dir = os.path.abspath(sys.argv[1])
        cls.host = os.path.join(bin_dir, "host.exe")
        cls.top = tempfile.mkdtemp(prefix="orvanti-farm-test-")
        cluster = os.path.join(cls.top, "cluster")
        os.makedirs(cluster)
        wine_root = os.path.join(cls.top, "wine")
        env = dict(os.environ, ORVANTI_FARM_WINE_ROOT=wine_root, WINEDEBUG="-all")
        private_cluster.watch(cluster, os.getpid(),
                              then=[os.path.join(FARM, "wine_node.sh"), "down"] + NODES, env=env)
        try:
            env["SLURM_CONF"] = private_cluster.start(cluster, nodes=len(NODES), cpus=2)
            # Each node's prefix made once, before the jobs, as on a real farm.
            ups = [subprocess.Popen([os.path.join(FARM, "wine_node.sh"), "up", n], env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
                   for n in NODES]
            prefixes = [p.communicate()[0].decode().strip() for p in ups]
            assert all(p.returncode == 0 for p in ups), "a node's Wine prefix failed"
            cls.prefixes = dict(zip(NODES, prefixes))
            cls.servers = {n: wineserver_of(p) for n, p in cls.prefixes.items()}
            assert all(cls.servers.values()), "no wineserver for a prefix: %s" % cls.servers
        except BaseException:
            cls.tearDownClass()
            raise
        # This machine's own commands (the local render, farm.py's checks) use n1's prefix.
        env.update(WINEPREFIX=prefixes[0], WINEARCH="win32")
        cls.env, cls.cluster = env, cluster
        cls.scene = os.path.join(cls.top, "scene with spaces.json")
        with open(cls.scene, "w") as f:
            f.write(SCENE)
        cls.local = os.path.join(cls.top, "local")
        rendered = run(["wine", cls.host, "render", cls.scene, "--frames", "0-11", "--out",
                        cls.local, "--contact-sheet"], env)
        assert rendered.returncode == 0, rendered.stderr

    @classmethod
    def tearDownClass(cls):
        private_cluster.stop(os.path.join(cls.top, "cluster"))
        subprocess.run([os.path.join(FARM, "wine_node.sh"), "down"] + NODES,
                       env=dict(os.environ, ORVANTI_FARM_WINE_ROOT=os.path.join(cls.top, "wine")),
                       stdin=subprocess.DEVNULL)

    def farm(self, out, *extra):
        return run([sys.executable, os.path.join(FARM, "farm.py"), self.scene, "--frames", "0-11",
                    "--chunk", "3", "--out", out, "--host", self.host, "--wait", *extra],
                   self.env)

    def assert_same_as_local(self, out, frames=range(12)):
        for frame in frames:
            for pattern in FRAME_FILES:
                name = pattern % frame
                with open(os.path.join(self.local, name), "rb") as a, \
                        open(os.path.join(out, name), "rb") as b:
                    self.assertTrue(a.read() == b.read(), "%s differs from the local render" % name)

    def task_records(self, out, job):
        folder = os.path.join(out, ".farm", "job-%s" % job)
        records = {}
        for name in os.listdir(folder):
            if name.startswith("task_") and name.endswith(".txt") and name[5:-4].isdigit():
                with open(os.path.join(folder, name)) as f:
                    records[int(name[5:-4])] = dict(l.split(" ", 1) for l in f.read().splitlines())
        return records

    def job_of(self, output):
        for line in output.splitlines():
            if line.startswith("submitted job "):
                return line.split()[2].rstrip(";")
        self.fail("no job id in:\n" + output)

    def test_frames_on_three_nodes_are_the_local_render(self):
        out = os.path.join(self.top, "farm")
        done = self.farm(out)
        self.assertEqual(0, done.returncode, done.stdout + done.stderr)
        self.assertIn("12 of 12 frames to render, in 4 tasks", done.stdout)
        self.assert_same_as_local(out)
        # The sheet is made once, by farm.py at the end, and is the one-machine render's.
        self.assertEqual(1, done.stdout.count("contact sheet of frames 0 to 11"), done.stdout)
        with open(os.path.join(self.local, "contact_sheet.png"), "rb") as a, \
                open(os.path.join(out, "contact_sheet.png"), "rb") as b:
            self.assertTrue(a.read() == b.read(), "the contact sheets differ")
        job = self.job_of(done.stdout)
        logs = os.path.join(out, ".farm", "logs")
        for task in range(4):
            with open(os.path.join(logs, "job-%s_task-%d.log" % (job, task))) as f:
                self.assertNotIn("contact sheet", f.read())

        # The cluster's own records: four tasks that ended well, on all three nodes.
        cluster = [r for r in private_cluster.job_records(self.cluster)
                   if r.get("ArrayJobId") == job]
        self.assertEqual(["COMPLETED"] * 4, [r["JobState"] for r in cluster], cluster)
        self.assertEqual(set(NODES), {r["NodeList"] for r in cluster})
        # Two tasks shared a node, and they rendered at once: nothing made them take turns on the
        # node's Wine prefix. A task rendered from its first beauty picture to its last EXR file.
        records = self.task_records(out, job)
        self.assertEqual(["0"] * 4, [records[t]["exit"] for t in range(4)])
        by_node = {}
        for record in records.values():
            first, last = (int(f) for f in record["frames"].split("-"))
            span = (os.stat(os.path.join(out, "beauty_%04d.png" % first)).st_mtime,
                    os.stat(os.path.join(out, "frame_%04d.exr" % last)).st_mtime)
            by_node.setdefault(record["node"], []).append(span)
        shared = [spans for spans in by_node.values() if len(spans) == 2]
        self.assertEqual(1, len(shared), records)
        (a_start, a_end), (b_start, b_end) = shared[0]
        self.assertTrue(a_start < b_end and b_start < a_end,
                        "the tasks on one node ran one after the other: %s" % records)
        # Tasks came and went; each node's wineserver, started before the jobs, still serves.
        self.assertEqual(self.servers, {n: wineserver_of(p) for n, p in self.prefixes.items()})

    def test_a_failed_task_is_named_and_resume_renders_only_its_frames(self):
        out = os.path.join(self.top, "failing")
        # Frame 7 cannot be written: a folder stands where its final picture goes.
        os.makedirs(os.path.join(out, "final_0007.png"))
        failed = self.farm(out)
        self.assertNotEqual(0, failed.returncode)
        job = self.job_of(failed.stdout)
        log = os.path.join(out, ".farm", "logs", "job-%s_task-2.log" % job)
        self.assertIn("failed: task 2 (frames 6 to 8)", failed.stderr)
        self.assertIn("exit 4: the machine failed", failed.stderr)
        self.assertIn("log " + log, failed.stderr)
        # Frame 6 was written before frame 7 failed.
        self.assertIn("2 of 12 frames are not rendered: 7-8", failed.stderr)
        with open(log) as f:
            self.assertIn("final_0007.png", f.read())
        self.assertNotIn("contact sheet", failed.stdout)
        self.assertFalse(os.path.exists(os.path.join(out, "contact_sheet.png")))

        os.rmdir(os.path.join(out, "final_0007.png"))
        kept = {name: os.stat(os.path.join(out, name)).st_mtime_ns
                for f in range(12) if f not in (7, 8) for name in [p % f for p in FRAME_FILES]}
        resumed = self.farm(out, "--resume")
        self.assertEqual(0, resumed.returncode, resumed.stdout + resumed.stderr)
        self.assertIn("2 of 12 frames to render, in 1 tasks", resumed.stdout)
        records = self.task_records(out, self.job_of(resumed.stdout))
        self.assertEqual({0: "7-8"}, {t: r["frames"] for t, r in records.items()})
        self.assertEqual(kept, {name: os.stat(os.path.join(out, name)).st_mtime_ns
                                for name in kept}, "--resume rendered a complete frame again")
        self.assert_same_as_local(out)
        self.assertEqual(1, resumed.stdout.count("contact sheet of frames 0 to 11"))

    def test_what_can_be_checked_is_checked_before_submitting(self):
        broken = os.path.join(self.top, "broken.json")
        with open(broken, "w") as f:
            f.write('{"textures": {"t": {"class": "NoSuchClass"}}}')
        a_file = os.path.join(self.top, "a file")
        with open(a_file, "w") as f:
            f.write("not a folder")
        out = os.path.join(self.top, "checked")
        farm_py = [sys.executable, os.path.join(FARM, "farm.py")]
        queued = run(["squeue", "-h", "-o", "%i"], self.env).stdout
        cases = [
            ([os.path.join(self.top, "absent.json"), "--out", out], 1,
             "the scene file does not exist"),
            ([broken, "--out", out], 1, "does not load"),
            ([self.scene, "--out", a_file], 2, "is a file, not a folder"),
            # As the host says of it (below): the machine's folder, not the command.
            ([self.scene, "--out", READ_ONLY_OUT], 4, "the output folder cannot be written"),
            ([self.scene, "--out", out, "--partition", "nosuch"], 2, "no such partition"),
            ([self.scene, "--out", out, "--host", os.path.join(self.top, "no.exe")], 1,
             "the host program does not exist"),
            ([self.scene, "--out", out, "--frames", "5-2"], 2, "comes before the first"),
            ([self.scene, "--out", out, "--chunk", "0"], 2, "--chunk"),
        ]
        for words, code, message in cases:
            with self.subTest(message):
                # A later option overrides these defaults.
                done = run(farm_py + ["--frames", "0-11", "--chunk", "3", "--host", self.host] +
                           words, self.env)
                self.assertEqual(code, done.returncode, done.stdout + done.stderr)
                self.assertIn(message, done.stderr)
                self.assertNotIn("submitted job", done.stdout)
        self.assertEqual(queued, run(["squeue", "-h", "-o", "%i"], self.env).stdout)
        host = run(["wine", self.host, "render", self.scene, "--frames", "0", "--out",
                    READ_ONLY_OUT], self.env)
        self.assertEqual(4, host.returncode, host.stderr)

    def test_a_cancelled_job_keeps_the_records_of_its_finished_frames(self):
        out = os.path.join(self.top, "cancelled midway")
        farm_py = [sys.executable, os.path.join(FARM, "farm.py"), self.scene, "--frames", "0-11",
                   "--out", out, "--host", self.host]
        submitted = run(farm_py + ["--chunk", "12"], self.env)
        self.assertEqual(0, submitted.returncode, submitted.stderr)
        job = self.job_of(submitted.stdout)
        try:
            records = lambda: glob.glob(os.path.join(out, "record_*.txt"))
            deadline = time.time() + 60
            while len(records()) < 3 and time.time() < deadline:
                time.sleep(0.05)
            self.assertGreaterEqual(len(records()), 3, "no frame was recorded while it ran")
            # The job owns frames 0-11 while it runs: resuming now would render them twice.
            again = run(farm_py + ["--chunk", "3", "--resume"], self.env)
            self.assertEqual(4, again.returncode, again.stdout + again.stderr)
            self.assertIn("job %s is still running on frames" % job, again.stderr)
            self.assertNotIn("submitted job", again.stdout)
        finally:
            run(["scancel", job], self.env)
        deadline = time.time() + 30
        while run(["squeue", "-h", "-j", job, "-o", "%i"], self.env).stdout.strip():
            self.assertLess(time.time(), deadline, "the job outlived scancel")
            time.sleep(0.2)

        # Every frame the host said it wrote has its record, and only those.
        with open(os.path.join(out, ".farm", "job-%s" % job, "task_0.attempt-1.records")) as f:
            written = [int(l.split(",")[0].split(":")[1]) for l in f
                       if l.endswith("\n") and '"state":"written"' in l]
        self.assertGreaterEqual(len(written), 3)
        self.assertLess(len(written), 12, "the job was not cancelled midway")
        scene_sha = farm.sha256_of(self.scene)
        options_sha = farm.options_hash(os.path.join(os.path.dirname(self.host), "plugins"))
        complete = [f for f in range(12) if farm.frame_complete(out, f, scene_sha, options_sha)]
        self.assertEqual(written, complete)
        # The host was stopped through its interrupt: nothing half-written, no lock held.
        self.assertEqual([], glob.glob(os.path.join(out, "*.partial-*")) +
                         glob.glob(os.path.join(out, ".render-*")))
        task = self.task_records(out, job)[0]
        self.assertEqual("143", task["exit"], task)

        kept = {name: os.stat(os.path.join(out, name)).st_mtime_ns
                for f in complete for name in [p % f for p in FRAME_FILES]}
        resumed = self.farm(out, "--resume")
        self.assertEqual(0, resumed.returncode, resumed.stdout + resumed.stderr)
        self.assertIn("%d of 12 frames to render" % (12 - len(complete)), resumed.stdout)
        self.assertEqual(kept, {name: os.stat(os.path.join(out, name)).st_mtime_ns
                                for name in kept}, "--resume rendered a complete frame again")
        self.assert_same_as_local(out)
        self.assertEqual([], glob.glob(os.path.join(out, "*.partial-*")))

    def test_ctrl_c_while_waiting_cancels_the_job(self):
        out = os.path.join(self.top, "cancelled")
        follower = subprocess.Popen(
            [sys.executable, os.path.join(FARM, "farm.py"), self.scene, "--frames", "0-11",
             "--chunk", "12", "--out", out, "--host", self.host, "--wait"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        job = None
        for line in follower.stdout:
            if line.startswith("submitted job "):
                job = line.split()[2].rstrip(";")
            if " 1 tasks running" in line:
                break
        follower.send_signal(signal.SIGINT)
        rest, errors = follower.communicate(timeout=60)
        self.assertEqual(130, follower.returncode, rest + errors)
        self.assertIn("cancelled job %s" % job, errors)
        queued = run(["squeue", "-h", "-j", job, "-o", "%i %t"], self.env)
        self.assertEqual("", queued.stdout.strip(), "the job still runs after Ctrl-C")


if __name__ == "__main__":
    passed = unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful()
    top = getattr(FarmClusterTest, "top", None)
    if top and not passed and os.environ.get("ORVANTI_KEEP_FAILED") == "1":
        print("kept the failed run's folder %s" % top, file=sys.stderr)
    elif top:
        shutil.rmtree(top, ignore_errors=True)
    sys.exit(0 if passed else 1)
