#!/usr/bin/env python3
"""A node of a farm render dies in the middle of its task: Slurm requeues the task on another
node, which renders only the frames the first attempt did not complete, and farm.py --wait says
so. A private cluster of two nodes of its own, which notices a dead node within seconds and
starts a requeued task ten seconds later (Slurm's defaults: five minutes and two).

    farm_node_failure_test.py BIN_DIR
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

NODES = ["n1", "n2"]
# Twelve frames of a few tenths of a second each on one thread, every one different.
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
  "objects": [{"shape": "sphere", "center": [0, 0, 0], "radius": 1.2, "material": "wall"}]
}
"""


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        return int(f.read().rsplit(")", 1)[1].split()[1])


def name_of(pid):
    with open("/proc/%d/comm" % pid) as f:
        return f.read().strip()


def processes_of_node(conf, node):
    """The processes of the node's tasks and the slurmstepd each runs under. Their environment
    names the node and this cluster's configuration: other clusters on this machine, of other
    tests, have nodes of the same names."""
    tags = {b"SLURMD_NODENAME=" + node.encode(), b"SLURM_CONF=" + conf.encode()}
    tasks, steps = set(), set()
    for pid in map(int, filter(str.isdigit, os.listdir("/proc"))):
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                if not tags.issubset(f.read().split(b"\0")):
                    continue
            tasks.add(pid)
            up = parent_of(pid)
            while up > 1 and not name_of(up).startswith("slurmstepd"):
                up = parent_of(up)
            if up > 1:
                steps.add(up)
        except OSError:
            continue
    return steps | tasks


def kill_node(cluster, node):
    """As a machine that loses power: its slurmd, its job steps and their processes. A process
    may have started one more as it was killed, so they are looked for until none is left; what
    the node wrote is all there when this returns."""
    slurmd = private_cluster.read_pid(os.path.join(cluster, "run", "slurmd-%s.pid" % node))
    killed = set()
    for _ in range(50):
        victims = processes_of_node(os.path.join(cluster, "slurm.conf"), node) - killed
        for pid in ([slurmd] if slurmd and not killed else []) + sorted(victims):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if not victims:
            break
        killed |= victims
        time.sleep(0.05)
    return killed


class NodeFailureTest(unittest.TestCase):
    def setUp(self):
        self.host = os.path.join(os.path.abspath(sys.argv[1]), "host.exe")
        self.top = tempfile.mkdtemp(prefix="orvanti-farm-node-test-")
        self.cluster = os.path.join(self.top, "cluster")
        os.makedirs(self.cluster)
        wine_root = os.path.join(self.top, "wine")
        env = dict(os.environ, ORVANTI_FARM_WINE_ROOT=wine_root, WINEDEBUG="-all")
        down = [os.path.join(FARM, "wine_node.sh"), "down"] + NODES
        private_cluster.watch(self.cluster, os.getpid(), then=down, env=env)
        self.addCleanup(shutil.rmtree, self.top, ignore_errors=True)
        self.addCleanup(subprocess.run, down, env=env, stdin=subprocess.DEVNULL)
        self.addCleanup(private_cluster.stop, self.cluster)
        env["SLURM_CONF"] = private_cluster.start(self.cluster, nodes=len(NODES), cpus=1,
                                                  slurmd_timeout=5, requeue_delay=10)
        prefixes = []
        for node in NODES:
            up = farm.run([os.path.join(FARM, "wine_node.sh"), "up", node], env=env, timeout=120)
            self.assertEqual(0, up.returncode, up.stderr)
            prefixes.append(up.stdout.strip())
        env.update(WINEPREFIX=prefixes[0], WINEARCH="win32")
        self.env = env
        self.scene = os.path.join(self.top, "scene.json")
        with open(self.scene, "w") as f:
            f.write(SCENE)

    def test_a_requeued_task_renders_only_what_its_dead_node_left_undone(self):
        out = os.path.join(self.top, "frames")
        follower = subprocess.Popen(
            [sys.executable, os.path.join(FARM, "farm.py"), self.scene, "--frames", "0-11",
             "--chunk", "12", "--out", out, "--host", self.host, "--wait"],
            env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.PIPE, text=True)
        self.addCleanup(follower.kill)
        records = lambda: sorted(glob.glob(os.path.join(out, "record_*.txt")))
        deadline = time.time() + 90
        while len(records()) < 3 and time.time() < deadline and follower.poll() is None:
            time.sleep(0.05)
        self.assertGreaterEqual(len(records()), 3, "no frame was recorded")
        job_dir = glob.glob(os.path.join(out, ".farm", "job-*"))[0]
        with open(os.path.join(job_dir, "task_0.attempt-1.txt")) as f:
            first_node = dict(l.split(" ", 1) for l in f.read().splitlines())["node"]
        self.assertTrue(kill_node(self.cluster, first_node), "no process of %s" % first_node)
        done_before = records()
        self.assertLess(len(done_before), 12, "the task ended before its node was killed")
        kept = {path: os.stat(path).st_mtime_ns for path in done_before}

        said, errors = follower.communicate(timeout=200)
        self.assertEqual(0, follower.returncode, said + errors)
        other = [n for n in NODES if n != first_node][0]
        self.assertIn("requeued: task 0 (frames 0 to 11), attempt 2 on %s after attempt 1 ended "
                      "unfinished (its node %s is DOWN" % (other, first_node), said)
        self.assertIn("all 12 frames rendered", said)
        # The frames of the first attempt were not rendered again: their records stand as
        # they were written, and the second attempt says which it left.
        self.assertEqual(kept, {path: os.stat(path).st_mtime_ns for path in kept})
        log = glob.glob(os.path.join(out, ".farm", "logs", "*.log"))
        self.assertEqual(1, len(log), log)
        with open(log[0]) as f:
            text = f.read()
        self.assertIn("task 0 on %s, attempt 1" % first_node, text)
        self.assertIn("task 0 on %s, attempt 2" % other, text)
        self.assertIn("are complete already", text)
        with open(os.path.join(job_dir, "task_0.attempt-2.records")) as f:
            again = [l for l in f if '"state":"written"' in l]
        self.assertEqual(12 - len(kept), len(again), "the second attempt rendered done frames")


if __name__ == "__main__":
    passed = unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful()
    sys.exit(0 if passed else 1)
