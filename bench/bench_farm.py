#!/usr/bin/env python3
"""The farm's overhead: 12 frames of the demo at 1280x720 with 16 samples, rendered by one
`host render` on all cores against farm.py on a private cluster of three nodes on this machine,
each node a third of the cores, in chunks of 4 frames (one task a node). Both write the same
files and a contact sheet. The rounds alternate which goes first; the best of each is compared.

    bench_farm.py BIN_DIR [ROUNDS]

What the ratio measures is what the farm adds on one machine: the scheduler (submitting,
starting tasks, noticing their end), a Wine process a task, and the contact sheet made from the
files rather than from memory. The nodes' Wine prefixes are made before the first round, as a
farm makes them once. A control in each round, one node's share alone (4 frames on a third of
the cores, one process, no scheduler), tells how far the one big render falls short of three
processes a third its size, which the machine's load and the render's own scaling decide.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FARM = os.path.join(SOURCE, "farm")
sys.path.insert(0, FARM)
import private_cluster  # noqa: E402

NODES = ["n1", "n2", "n3"]
TARGET = 1.3


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def timed(args, env):
    start = time.monotonic()
    done = subprocess.run(args, env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        raise RuntimeError("%s failed (%d):\n%s%s" % (args[:3], done.returncode, done.stdout,
                                                      done.stderr))
    return seconds, done.stdout


def main():
    bin_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    host = os.path.join(bin_dir, "host.exe")
    cores = os.cpu_count() or 3
    per_node = max(1, cores // len(NODES))
    top = tempfile.mkdtemp(prefix="orvanti-bench-farm-")
    cluster = os.path.join(top, "cluster")
    os.makedirs(cluster)
    env = dict(os.environ, ORVANTI_FARM_WINE_ROOT=os.path.join(top, "wine"), WINEDEBUG="-all")
    down = [os.path.join(FARM, "wine_node.sh"), "down"] + NODES
    private_cluster.watch(cluster, os.getpid(), then=down, env=env)
    try:
        env["SLURM_CONF"] = private_cluster.start(cluster, nodes=len(NODES), cpus=per_node)
        ups = [subprocess.run([os.path.join(FARM, "wine_node.sh"), "up", n], env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              check=True) for n in NODES]
        env.update(WINEPREFIX=ups[0].stdout.strip(), WINEARCH="win32")
        with open(os.path.join(SOURCE, "examples", "demo.json")) as f:
            scene = json.load(f)
        scene["image"].update(width=1280, height=720, samples=16)
        scene_path = os.path.join(top, "demo_1280x720x16.json")
        with open(scene_path, "w") as f:
            json.dump(scene, f)

        print("12 frames of the demo at 1280x720x16; %d cores; the cluster: 3 nodes of %d CPUs, "
              "chunks of 4; load before: %s" % (cores, per_node, load()))
        local_times, farm_times, task_spans, share_times = [], [], [], []
        for r in range(rounds):
            local_out, farm_out = (os.path.join(top, "%s-%d" % (k, r)) for k in ("local", "farm"))
            local = ["wine", host, "render", scene_path, "--frames", "0-11", "--out", local_out,
                     "--threads", str(cores), "--contact-sheet"]
            farm = [sys.executable, os.path.join(FARM, "farm.py"), scene_path, "--frames", "0-11",
                    "--chunk", "4", "--cpus-per-task", str(per_node), "--out", farm_out, "--host",
                    host, "--wait"]
            share = ["wine", host, "render", scene_path, "--frames", "0-3", "--out",
                     local_out + "-share", "--threads", str(per_node)]
            order = [("local", local), ("farm", farm), ("share", share)]
            if r % 2:
                order.reverse()
            for name, args in order:
                seconds, out = timed(args, env)
                {"local": local_times, "farm": farm_times, "share": share_times}[name].append(
                    seconds)
                if name == "farm":
                    job = [l.split()[2].rstrip(";") for l in out.splitlines() if l.startswith("submitted job")]
                    folder = os.path.join(farm_out, ".farm", "job-%s" % job[0])
                    spans = []
                    for t in range(3):
                        with open(os.path.join(folder, "task_%d.txt" % t)) as f:
                            record = dict(l.split(" ", 1) for l in f.read().splitlines())
                        spans.append(float(record["end"]) - float(record["start"]))
                    task_spans.append(max(spans))
            print("round %d: local %.2f s, farm %.2f s (longest task %.2f s), one node's share "
                  "alone %.2f s; load %s" % (r + 1, local_times[-1], farm_times[-1],
                                             task_spans[-1], share_times[-1], load()))
            shutil.rmtree(local_out, ignore_errors=True)
            shutil.rmtree(local_out + "-share", ignore_errors=True)
            shutil.rmtree(farm_out, ignore_errors=True)
        best_local, best_farm = min(local_times), min(farm_times)
        ratio = best_farm / best_local
        print("best: local %.2f s, farm %.2f s: farm / local = %.2f (target at most %.1f: %s); "
              "the longest task of the best farm round %.2f s, so scheduling and the sheet "
              "%.2f s" % (best_local, best_farm, ratio, TARGET, "met" if ratio <= TARGET
                          else "missed", task_spans[farm_times.index(best_farm)],
                          best_farm - task_spans[farm_times.index(best_farm)]))
        print("control: one node's share alone, best %.2f s: the local render on all cores "
              "takes %.2f times as long as a third of it on a third of the cores" % (
                  min(share_times), best_local / min(share_times)))
        print("load after: %s" % load())
        return 0
    finally:
        private_cluster.stop(cluster)
        subprocess.run(down, env=env, stdin=subprocess.DEVNULL)
        shutil.rmtree(top, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
