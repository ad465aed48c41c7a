#!/usr/bin/env python3
"""Renders a frame range of a scene on a Slurm cluster: one array job, a task per chunk of frames.

    farm.py SCENE --frames A-B --chunk K --out DIR [--max-running M] [--cpus-per-task C]
            [--partition P] [--time T] [--mem M] [--wait] [--resume]
            [--host HOST_EXE] [--plugins DIR]

The scene, the host, its plug-in folder, this folder and DIR must lie where every node sees them
under the same path. Every command runs from an argument list: no value is ever shell text.

Exit status: 0 every frame of the range rendered (or, without --wait, the job submitted);
1 frames failed or the input is wrong; 2 a wrong command line; 4 the cluster or the machine
failed (submitting, following); 130 cancelled with Ctrl-C.
"""

import argparse
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import time

FARM_DIR = os.path.dirname(os.path.abspath(__file__))
EXIT_FRAMES_FAILED = 1
EXIT_COMMAND_LINE = 2
EXIT_ENVIRONMENT = 4
EXIT_CANCELLED = 130
# A shared file system may show a node's file here some seconds after the node wrote it: a task
# that has left the queue without a record is taken for failed only after this long.
RECORD_GRACE = 10
# The last frame a scene and `host render --frames` take: a task given a later one would fail.
LAST_FRAME = 100000


class FarmError(Exception):
    def __init__(self, message, code=EXIT_FRAMES_FAILED):
        super().__init__(message)
        self.code = code


def record_path(out, frame):
    """The farm's record of a frame, written by task.sh from the host's record of it."""
    return os.path.join(out, "record_%04d.txt" % frame)


def sha256_of(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def options_hash(plugins):
    """What besides the scene decides a frame's pixels: the modules' contents and --strict."""
    modules = {}
    for name in sorted(os.listdir(plugins)):
        path = os.path.join(plugins, name)
        if name.lower().endswith(".dlt") and os.path.isfile(path):
            modules[name] = sha256_of(path)
    text = json.dumps({"modules": modules, "strict": True}, sort_keys=True)
    return hashlib.sha256(text.encode()).hexdigest()


def frame_complete(out, frame, scene_sha, options_sha):
    """True when the frame's record says it came from this scene with these options and each
    file it lists (the host's files of the frame, as the host named them) is there with the
    size the record gives."""
    try:
        with open(record_path(out, frame)) as f:
            lines = [l.split() for l in f.read().splitlines() if l.strip()]
    except OSError:
        return False
    if any(len(l) != 2 for l in lines):
        return False
    fields = dict(lines)
    if fields.pop("scene-sha256", None) != scene_sha or \
            fields.pop("options-sha256", None) != options_sha or not fields:
        return False
    for name, size in fields.items():
        try:
            if os.path.basename(name) != name or str(os.path.getsize(os.path.join(out, name))) != size:
                return False
        except OSError:
            return False
    return True


def chunks(frames, size):
    """Consecutive frames in ranges of at most `size`: [(first, last), ...]."""
    ranges = []
    for f in sorted(frames):
        if ranges and ranges[-1][1] == f - 1 and ranges[-1][1] - ranges[-1][0] + 1 < size:
            ranges[-1] = (ranges[-1][0], f)
        else:
            ranges.append((f, f))
    return ranges


def parse_range(text):
    """The frames that `host render --frames` takes: whole numbers from 0 to LAST_FRAME."""
    first, dash, last = text.partition("-")
    def number(word):
        return word.isascii() and word.isdigit() and int(word) <= LAST_FRAME
    if not number(first) or (dash and not number(last)):
        raise FarmError("--frames \"%s\": expected A-B, whole frames from 0 to %d"
                        % (text, LAST_FRAME), EXIT_COMMAND_LINE)
    a, b = int(first), int(last if dash else first)
    if b < a:
        raise FarmError("--frames \"%s\": the last frame comes before the first" % text,
                        EXIT_COMMAND_LINE)
    return a, b


def slurm_pattern(path):
    """A path as a Slurm file name pattern that means the path itself."""
    return path.replace("%", "%%")


def run(args, **kwargs):
    """The program's exit and its output. The output goes through files, not pipes: a Wine
    program may start Wine's services, which outlive it holding the output they inherited, and
    reading a pipe to its end would wait for them."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=out, stderr=err, **kwargs)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, done.returncode,
                                           out.read().decode(errors="replace"),
                                           err.read().decode(errors="replace"))


def run_host(options, *words):
    """host.exe under Wine on this machine, in the Wine environment this program was given."""
    return run(["wine", options.host, *words, "--plugins", options.plugins])


def check(options):
    """What can be known before submitting: paths, the range, the output folder, the scene."""
    for path, what in ((options.scene, "scene file"), (options.host, "host program")):
        if not os.path.isfile(path):
            raise FarmError("%s: the %s does not exist" % (path, what))
    if not os.path.isdir(options.plugins):
        raise FarmError("%s: the plug-in folder does not exist" % options.plugins)
    # As the host says of its --out: a file in its place is a mistake of the command line, a
    # folder that cannot be made or written a failure of the machine.
    if os.path.exists(options.out) and not os.path.isdir(options.out):
        raise FarmError("%s: the output folder is a file, not a folder" % options.out,
                        EXIT_COMMAND_LINE)
    probe = os.path.join(options.out, ".farm", "write-test-%d" % os.getpid())
    try:
        os.makedirs(os.path.join(options.out, ".farm", "logs"), exist_ok=True)
        with open(probe, "w"):
            pass
        os.remove(probe)
    except OSError as e:
        raise FarmError("%s: the output folder cannot be written: %s" % (options.out, e.strerror),
                        EXIT_ENVIRONMENT)
    if options.partition:
        check_partition(options.partition)
    # --strict, as every task renders: a class that no module offers fails it (exit 4).
    loaded = run_host(options, "info", options.scene, "--strict")
    if loaded.returncode != 0:
        raise FarmError("%s does not load with the modules of %s; a farm render refuses it: %s"
                        % (options.scene, options.plugins, loaded.stderr.strip()),
                        loaded.returncode if loaded.returncode == EXIT_ENVIRONMENT
                        else EXIT_FRAMES_FAILED)


def check_partition(partition):
    shown = run(["scontrol", "show", "partition", partition])
    if shown.returncode == 0 and shown.stdout.strip():
        return
    said = (shown.stderr + shown.stdout).strip()
    if "not found" in said.lower() or "invalid partition" in said.lower():
        raise FarmError("--partition %s: Slurm has no such partition" % partition,
                        EXIT_COMMAND_LINE)
    raise FarmError("scontrol show partition %s: %s" % (partition, said), EXIT_ENVIRONMENT)


def sbatch_command(options, ranges, scene_sha, options_sha):
    """The argument list that submits the job: every value one word, none of it shell text."""
    array = "0-%d" % (len(ranges) - 1)
    if options.max_running:
        array += "%%%d" % options.max_running
    # A task whose node goes down is requeued, and its second attempt's log follows the first's.
    command = ["sbatch", "--parsable", "--array=" + array, "--requeue", "--open-mode=append",
               "--cpus-per-task=%d" % options.cpus_per_task,
               "--job-name=orvanti-" + os.path.basename(options.scene),
               "--output=" + os.path.join(slurm_pattern(options.out), ".farm", "logs",
                                          "job-%A_task-%a.log")]
    for flag in ("partition", "time", "mem"):
        value = getattr(options, flag)
        if value:
            command.append("--%s=%s" % (flag, value))
    command += [os.path.join(FARM_DIR, "task.sh"), FARM_DIR, options.host, options.plugins,
                options.scene, options.out, scene_sha, options_sha]
    return command + ["%d-%d" % r for r in ranges]


def submit(options, ranges, scene_sha, options_sha):
    submitted = run(sbatch_command(options, ranges, scene_sha, options_sha))
    if submitted.returncode != 0:
        raise FarmError("sbatch refused the job: %s" % submitted.stderr.strip(), EXIT_ENVIRONMENT)
    return submitted.stdout.strip().split(";")[0]


def job_folder(out, job):
    return os.path.join(out, ".farm", "job-%s" % job)


def write_job_record(out, job, ranges):
    """The record that the folder's frames `ranges` belong to this job while it runs."""
    path = os.path.join(job_folder(out, job), "job.txt")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = "%s.partial-%d" % (path, os.getpid())
    try:
        with open(temporary, "w") as f:
            f.write("job %s\nframes %s\n" % (job, " ".join("%d-%d" % r for r in ranges)))
        os.replace(temporary, path)
    except OSError as e:
        try:
            os.remove(temporary)
        except OSError:
            pass
        raise FarmError("%s: cannot write the job's record: %s" % (path, e.strerror),
                        EXIT_ENVIRONMENT)


def jobs_of_folder(out):
    """[(job, [(first, last), ...])] of every job that a record in the folder names."""
    farm_dir = os.path.join(out, ".farm")
    jobs = []
    for name in sorted(os.listdir(farm_dir)) if os.path.isdir(farm_dir) else []:
        try:
            with open(os.path.join(farm_dir, name, "job.txt")) as f:
                fields = dict(l.split(" ", 1) for l in f.read().splitlines() if " " in l)
            ranges = [parse_range(r) for r in fields["frames"].split()]
        except (OSError, KeyError, ValueError, FarmError):
            continue
        jobs.append((fields["job"].strip(), ranges))
    return jobs


def refuse_live_owner(out, frames):
    """A job still queued or running that owns any of `frames` in the folder: submitting them
    again would render them twice at once. Slurm is asked whether each job named lives."""
    wanted = set(frames)
    for job, ranges in jobs_of_folder(out):
        held = sorted(wanted.intersection(f for a, b in ranges for f in range(a, b + 1)))
        if held and queued_tasks(job):
            raise FarmError("job %s is still running on frames %s of %s: wait for it (or scancel "
                            "%s), then submit again" % (job, frames_text(held), out, job),
                            EXIT_ENVIRONMENT)


def frames_text(frames):
    return ", ".join("%d-%d" % r if r[0] != r[1] else str(r[0])
                     for r in chunks(frames, len(frames)))


def log_path(options, job, task):
    return os.path.join(options.out, ".farm", "logs", "job-%s_task-%d.log" % (job, task))


def read_fields(path):
    try:
        with open(path) as f:
            return dict(l.split(" ", 1) for l in f.read().splitlines() if " " in l)
    except OSError:
        return None


def task_record(options, job, task):
    """A finished task's own record: {node, frames, attempt, start, end, exit}, or None."""
    return read_fields(os.path.join(job_folder(options.out, job), "task_%d.txt" % task))


def task_attempts(options, job, task):
    """{attempt: {node, start}} of the task's attempts that have started: Slurm runs a task
    again when its node went down."""
    attempts, attempt = {}, 1
    while True:
        fields = read_fields(os.path.join(job_folder(options.out, job),
                                          "task_%d.attempt-%d.txt" % (task, attempt)))
        if fields is None:
            return attempts
        attempts[attempt] = fields
        attempt += 1


def node_state(node):
    """Slurm's state of a node, "DOWN*" for one that stopped answering, or None."""
    shown = run(["scontrol", "show", "node", "-o", node])
    for word in shown.stdout.split():
        if word.startswith("State="):
            return word[len("State="):]
    return None


def describe_requeue(options, job, ranges, task, attempts, attempt):
    first, last = ranges[task]
    before = attempts.get(attempt - 1, {}).get("node", "?")
    state = node_state(before)
    why = "its node %s is %s" % (before, state) if state else "its node was %s" % before
    return "requeued: task %d (frames %d to %d), attempt %d on %s after attempt %d ended " \
           "unfinished (%s); log %s" % (task, first, last, attempt, attempts[attempt].get("node", "?"),
                                        attempt - 1, why, log_path(options, job, task))


def queued_tasks(job):
    """{task: state} of the job's tasks that Slurm still holds (pending, running, ending)."""
    listed = run(["squeue", "-h", "-r", "-j", job, "-o", "%K %t"])
    if listed.returncode != 0:
        # A job that has left the controller is "Invalid job id" to squeue.
        if "Invalid job id" in listed.stderr:
            return {}
        raise FarmError("squeue: %s" % listed.stderr.strip(), EXIT_ENVIRONMENT)
    tasks = {}
    for line in listed.stdout.splitlines():
        words = line.split()
        if len(words) == 2 and words[0].isdigit():
            tasks[int(words[0])] = words[1]
    return tasks


def follow(options, job, ranges, scene_sha, options_sha):
    """Prints progress, and each failed task as it is known, until every task has ended;
    returns the failed tasks."""
    frames = [f for a, b in ranges for f in range(a, b + 1)]
    last_line, failures, told, gone, requeues, settled = None, 0, set(), {}, set(), set()
    while True:
        try:
            queued = queued_tasks(job)
            failures = 0
        except FarmError:
            failures += 1
            if failures >= 10:
                raise
            time.sleep(1)
            continue
        done = sum(frame_complete(options.out, f, scene_sha, options_sha) for f in frames)
        running = sum(1 for s in queued.values() if s in ("R", "CG"))
        pending = sum(1 for s in queued.values() if s == "PD")
        failed, unsure = [], False
        for task in range(len(ranges)):
            # A task's attempts are looked at while Slurm holds it, and once after.
            if task not in settled:
                attempts = task_attempts(options, job, task)
                for attempt in sorted(a for a in attempts if a > 1 and (task, a) not in requeues):
                    print(describe_requeue(options, job, ranges, task, attempts, attempt),
                          flush=True)
                    requeues.add((task, attempt))
            if task in queued:
                continue
            record = task_record(options, job, task)
            if record is None and time.time() - gone.setdefault(task, time.time()) < RECORD_GRACE:
                unsure = True
                continue
            settled.add(task)
            if record is None or record.get("exit") != "0":
                failed.append((task, record))
                if task not in told:
                    print(describe_failure(options, job, ranges, task, record), file=sys.stderr,
                          flush=True)
                    told.add(task)
        line = "job %s: %d of %d frames done, %d tasks running, %d pending, %d failed" % (
            job, done, len(frames), running, pending, len(failed))
        if line != last_line:
            print(line, flush=True)
            last_line = line
        if not queued and not unsure:
            return failed
        # squeue costs the controller little; the job's end is noticed within a quarter second.
        time.sleep(0.25)


def cancel(job, timeout=20):
    """scancel, then wait for the tasks to be gone, so that none still writes when we return;
    a second Ctrl-C stops waiting."""
    run(["scancel", job])
    deadline = time.time() + timeout
    try:
        while time.time() < deadline and queued_tasks(job):
            time.sleep(0.5)
    except (KeyboardInterrupt, FarmError):
        pass


def describe_failure(options, job, ranges, task, record):
    first, last = ranges[task]
    # The host's exit codes: what to do next depends on them.
    if record is None:
        how = "ended without a record (killed, cancelled or its node failed): may pass again"
    elif record["exit"] == "1":
        how = "exit 1: the scene or a module is wrong and will fail again"
    elif record["exit"] == "3":
        how = "exit 3: a fault of the host"
    elif record["exit"] == "4":
        how = "exit 4: the machine failed (disk, memory, a folder): may pass again"
    elif record["exit"] == "143":
        how = "exit 143: stopped by Slurm (cancelled or out of time): may pass again"
    else:
        how = "exit %s" % record["exit"]
    where = " on %s" % record["node"] if record else ""
    return "failed: task %d (frames %d to %d)%s, %s; log %s" % (
        task, first, last, where, how, log_path(options, job, task))


def parse_options(argv):
    parser = argparse.ArgumentParser(
        prog="farm", description="Render a frame range of a scene on a Slurm cluster.")
    parser.add_argument("scene")
    parser.add_argument("--frames", required=True, help="A-B")
    parser.add_argument("--chunk", type=int, required=True, help="frames per task")
    parser.add_argument("--out", required=True, help="the output folder, seen by every node")
    parser.add_argument("--max-running", type=int, default=0, help="tasks at once at most")
    parser.add_argument("--cpus-per-task", type=int, default=1)
    parser.add_argument("--partition")
    parser.add_argument("--time")
    parser.add_argument("--mem")
    parser.add_argument("--wait", action="store_true", help="follow the job to its end")
    parser.add_argument("--resume", action="store_true",
                        help="render only the frames of the range that are not complete")
    parser.add_argument("--host", default=os.path.join(FARM_DIR, "..", "build", "bin", "host.exe"))
    parser.add_argument("--plugins")
    options = parser.parse_args(argv)
    options.first, options.last = parse_range(options.frames)
    if options.chunk < 1 or options.cpus_per_task < 1 or options.max_running < 0:
        raise FarmError("--chunk and --cpus-per-task take a whole number from 1, --max-running "
                        "one from 0", EXIT_COMMAND_LINE)
    # Nodes see the paths as given: relative ones would name another folder in each task.
    options.scene = os.path.abspath(options.scene)
    options.out = os.path.abspath(options.out)
    options.host = os.path.abspath(options.host)
    options.plugins = os.path.abspath(options.plugins or
                                      os.path.join(os.path.dirname(options.host), "plugins"))
    return options


def farm(argv):
    options = parse_options(argv)
    check(options)
    scene_sha, options_sha = sha256_of(options.scene), options_hash(options.plugins)
    wanted = range(options.first, options.last + 1)
    if options.resume:
        todo = [f for f in wanted if not frame_complete(options.out, f, scene_sha, options_sha)]
    else:
        todo = list(wanted)
    ranges = chunks(todo, options.chunk)
    refuse_live_owner(options.out, todo)
    print("%d of %d frames to render, in %d tasks" % (len(todo), len(wanted), len(ranges)),
          flush=True)
    if ranges:
        job = submit(options, ranges, scene_sha, options_sha)
        write_job_record(options.out, job, ranges)
        print("submitted job %s; logs in %s" % (job, os.path.join(options.out, ".farm", "logs")),
              flush=True)
        if not options.wait:
            return 0
        try:
            follow(options, job, ranges, scene_sha, options_sha)
        except KeyboardInterrupt:
            cancel(job)
            print("cancelled job %s" % job, file=sys.stderr)
            return EXIT_CANCELLED
    elif not options.wait:
        return 0
    missing = [f for f in wanted if not frame_complete(options.out, f, scene_sha, options_sha)]
    if missing:
        print("%d of %d frames are not rendered: %s; finish them with --resume" % (
            len(missing), len(wanted), frames_text(missing)), file=sys.stderr)
        return EXIT_FRAMES_FAILED
    sheet = run_host(options, "contact-sheet", options.out, "--frames", options.frames)
    sys.stdout.write(sheet.stdout)
    if sheet.returncode != 0:
        print("farm: every frame rendered, but the contact sheet failed: %s" % sheet.stderr.strip(),
              file=sys.stderr)
        return EXIT_ENVIRONMENT
    print("all %d frames rendered in %s" % (len(wanted), options.out))
    return 0


def main():
    try:
        return farm(sys.argv[1:])
    except FarmError as e:
        print("farm: %s" % e, file=sys.stderr)
        return e.code
    except KeyboardInterrupt:
        return EXIT_CANCELLED


if __name__ == "__main__":
    sys.exit(main())
