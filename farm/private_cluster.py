#!/usr/bin/env python3
"""A private Slurm cluster on this machine, for the tests and the benchmark.

One slurmctld and one slurmd per node (n1, n2, ...), all run by the user who starts them, every
file in one folder of its own: configuration, state, spool, pid files, logs and the job records
(jobcomp/filetxt, one line per task). Nothing is shared with another cluster on the machine:
a daemon kills whatever holds the lock on its pid file, so pid files and ports are its own.

    private_cluster.py start DIR [--nodes N] [--cpus C]   prints the SLURM_CONF to export
    private_cluster.py stop DIR
    private_cluster.py watch DIR PID    stops the cluster once process PID has ended

Stopping signals every daemon named by a pid file in DIR together and waits for them. A test
starts a watcher beside its cluster, so that the daemons go even when the test is killed.
"""

import argparse
import getpass
import os
import shutil
import signal
import socket
import subprocess
import sys
import time


def free_ports(count):
    """Ports nothing listens on now; held open together so that none is handed out twice."""
    sockets = []
    try:
        for _ in range(count):
            s = socket.socket()
            s.bind(("127.0.0.1", 0))
            sockets.append(s)
        return [s.getsockname()[1] for s in sockets]
    finally:
        for s in sockets:
            s.close()


def node_names(nodes):
    return ["n%d" % i for i in range(1, nodes + 1)]


def write_config(folder, nodes, cpus, slurmd_timeout=30, requeue_delay=120):
    user = getpass.getuser()
    host = socket.gethostname().split(".")[0]
    ports = free_ports(nodes + 1)
    for sub in ("state", "spool", "log", "run"):
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
    lines = [
        "ClusterName=orvanti-private",
        "SlurmctldHost=%s(127.0.0.1)" % host,
        "SlurmctldPort=%d" % ports[0],
        "SlurmUser=%s" % user,
        "SlurmdUser=%s" % user,
        "AuthType=auth/none",
        # The credentials' lifetime, which is also how long a requeued job waits to start again.
        "AuthInfo=cred_expire=%d" % requeue_delay,
        "CredType=cred/none",
        # The cgroup defaults need root and a cgroup tree of the daemons' own.
        "ProctrackType=proctrack/linuxproc",
        "TaskPlugin=task/none",
        # The default select/linear, cons_tres without CR_Core and a node without CPUs= each run
        # one task at a time. CR_LLN spreads tasks over the nodes before doubling up on one.
        "SelectType=select/cons_tres",
        "SelectTypeParameters=CR_Core,CR_LLN",
        "StateSaveLocation=%s" % os.path.join(folder, "state"),
        "SlurmdSpoolDir=%s" % os.path.join(folder, "spool", "%n"),
        "SlurmctldPidFile=%s" % os.path.join(folder, "run", "slurmctld.pid"),
        "SlurmdPidFile=%s" % os.path.join(folder, "run", "slurmd-%n.pid"),
        "SlurmctldLogFile=%s" % os.path.join(folder, "log", "slurmctld.log"),
        "SlurmdLogFile=%s" % os.path.join(folder, "log", "slurmd-%n.log"),
        "JobCompType=jobcomp/filetxt",
        "JobCompLoc=%s" % os.path.join(folder, "log", "jobs.txt"),
        "ReturnToService=2",
        "MpiDefault=none",
        "SchedulerType=sched/backfill",
        "SchedulerParameters=sched_interval=1",
        "MinJobAge=300",
        "InactiveLimit=0",
        "KillWait=2",
        # How long a node may not answer before it is down and its jobs are requeued.
        "SlurmdTimeout=%d" % slurmd_timeout,
    ]
    for name, port in zip(node_names(nodes), ports[1:]):
        lines.append("NodeName=%s NodeHostname=%s NodeAddr=127.0.0.1 Port=%d CPUs=%d State=UNKNOWN"
                     % (name, host, port, cpus))
    lines.append("PartitionName=farm Nodes=%s Default=YES MaxTime=INFINITE State=UP"
                 % ",".join(node_names(nodes)))
    conf = os.path.join(folder, "slurm.conf")
    with open(conf, "w") as f:
        f.write("\n".join(lines) + "\n")
    return conf


def pid_files(folder):
    run = os.path.join(folder, "run")
    if not os.path.isdir(run):
        return []
    return [os.path.join(run, n) for n in sorted(os.listdir(run)) if n.endswith(".pid")]


def read_pid(path):
    try:
        with open(path) as f:
            return int(f.read().strip())
    except (OSError, ValueError):
        return None


def alive(pid):
    """True while the process runs; an ended one that its parent has not reaped yet is not."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def cancel_jobs(folder, timeout=10):
    """Cancels what the cluster still runs and waits for it: a job step outlives its slurmd."""
    env = dict(os.environ, SLURM_CONF=os.path.join(folder, "slurm.conf"))
    quiet = dict(env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=10)
    try:
        if subprocess.run(["scancel", "--partition=farm"], **quiet).returncode != 0:
            return
        deadline = time.time() + timeout
        while time.time() < deadline:
            listed = subprocess.run(["squeue", "-h", "-o", "%i"], **quiet)
            if listed.returncode != 0 or not listed.stdout.strip():
                return
            time.sleep(0.2)
    except (OSError, subprocess.TimeoutExpired):
        pass


def stop(folder, timeout=20):
    """Cancels the cluster's jobs, then signals every daemon together and waits for them."""
    if any(alive(p) for p in (read_pid(f) for f in pid_files(folder)) if p):
        cancel_jobs(folder)
    pids = [p for p in (read_pid(f) for f in pid_files(folder)) if p]
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.time() + timeout
    while time.time() < deadline and any(alive(p) for p in pids):
        time.sleep(0.1)
    for pid in pids:
        if alive(pid):
            os.kill(pid, signal.SIGKILL)


def daemon_path(name):
    """The daemon's full path. Debian puts the daemons in /usr/sbin, which is not on an ordinary
    user's PATH, although such a user runs them here."""
    path = shutil.which(name, path=os.pathsep.join(
        [os.environ.get("PATH", os.defpath), "/usr/local/sbin", "/usr/sbin", "/sbin"]))
    if path is None:
        raise RuntimeError("%s is not installed (./run setup installs Slurm)" % name)
    return path


def start(folder, nodes=3, cpus=2, timeout=60, slurmd_timeout=30, requeue_delay=120):
    """Starts the cluster and waits until every node is idle; returns the SLURM_CONF path.
    On failure the daemons already started are stopped and the logs' ends are in the error."""
    folder = os.path.abspath(folder)
    conf = write_config(folder, nodes, cpus, slurmd_timeout, requeue_delay)
    env = dict(os.environ, SLURM_CONF=conf)
    # Each daemon forks into the background and writes its pid file; our standard streams stay
    # out of it, so that a caller reading them is not held open.
    try:
        daemons = [[daemon_path("slurmctld"), "-i", "-f", conf]]
        daemons += [[daemon_path("slurmd"), "-N", name, "-f", conf] for name in node_names(nodes)]
        for daemon in daemons:
            started = subprocess.run(daemon, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            if started.returncode != 0:
                raise RuntimeError("%s failed: %s\n%s" % (" ".join(daemon), started.stderr,
                                                          log_tails(folder)))
        deadline = time.time() + timeout
        while True:
            states = subprocess.run(["sinfo", "-h", "-N", "-o", "%N %t"], env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, text=True)
            idle = [l for l in states.stdout.split("\n") if l.endswith(" idle")]
            if states.returncode == 0 and len(idle) == nodes:
                return conf
            if time.time() > deadline:
                raise RuntimeError("the private cluster in %s did not come up within %d s: %s\n%s"
                                   % (folder, timeout, states.stdout + states.stderr,
                                      log_tails(folder)))
            time.sleep(0.2)
    except BaseException:
        stop(folder)
        raise


def log_tails(folder, lines=8):
    text = []
    log = os.path.join(folder, "log")
    for name in sorted(os.listdir(log)) if os.path.isdir(log) else []:
        with open(os.path.join(log, name), errors="replace") as f:
            text.append("== %s\n%s" % (name, "".join(f.readlines()[-lines:])))
    return "\n".join(text)


def job_records(folder):
    """The cluster's record of each finished task (jobcomp/filetxt): a dict of its fields,
    JobId, NodeList, StartTime, EndTime, JobState, ExitCode among them."""
    path = os.path.join(folder, "log", "jobs.txt")
    records = []
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                fields = {}
                for word in line.split():
                    key, _, value = word.partition("=")
                    fields[key] = value
                records.append(fields)
    return records


_watchers = []  # kept, since a watcher outlives the caller by design


def watch(folder, pid, then=None, env=None):
    """Starts a process of its own that waits for `pid` to end, then stops the cluster in folder
    and runs the argument list `then`, if any, in the environment `env` (by default this one's):
    `then` needs the environment its caller's own cleanup has."""
    command = [sys.executable, os.path.abspath(__file__), "watch", folder, str(pid)]
    if then:
        command += ["--then"] + list(then)
    _watchers.append(subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      start_new_session=True))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("action", choices=["start", "stop", "watch"])
    parser.add_argument("folder")
    parser.add_argument("pid", nargs="?", type=int)
    parser.add_argument("--then", nargs=argparse.REMAINDER, default=[])
    parser.add_argument("--nodes", type=int, default=3)
    parser.add_argument("--cpus", type=int, default=2)
    args = parser.parse_args()
    if args.action == "stop":
        stop(args.folder)
        return 0
    if args.action == "watch":
        while alive(args.pid):
            time.sleep(0.5)
        stop(args.folder)
        if args.then:
            subprocess.run(args.then, stdin=subprocess.DEVNULL)
        return 0
    os.makedirs(args.folder, exist_ok=True)
    try:
        conf = start(args.folder, args.nodes, args.cpus)
    except RuntimeError as e:
        print("private_cluster: %s" % e, file=sys.stderr)
        return 1
    print("export SLURM_CONF=%s" % conf)
    return 0


if __name__ == "__main__":
    sys.exit(main())
