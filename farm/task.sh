#!/usr/bin/env bash
# One task of a farm render, run by Slurm as task SLURM_ARRAY_TASK_ID of the array job that
# farm.py submits. Every value arrives as an argument and is used quoted: a path is data.
#
#   task.sh FARM_DIR HOST_EXE PLUGINS SCENE OUT SCENE_SHA256 OPTIONS_SHA256 RANGE...
#
# RANGE i ("A-B") is the frames of task i. The task checks that the scene is still the one
# submitted, renders its frames with `host render --strict` on SLURM_CPUS_PER_TASK threads, and
# writes for each frame whose files it wrote a record beside them (record_N.txt): the scene's
# and the options' hashes and each file with its size, so that a later --resume knows the frame
# is done. Its own record, OUT/.farm/job-ID/task_I.txt, says where and when it ran and how it
# ended. The exit status is the host's: 1 the input (fails again), 4 the machine (may pass on
# another), other non-zero a fault.
set -uo pipefail

farm_dir=$1 host_exe=$2 plugins=$3 scene=$4 out=$5 scene_sha=$6 options_sha=$7
shift 7
ranges=("$@")
task=${SLURM_ARRAY_TASK_ID:?task.sh runs as a task of a Slurm array job}
range=${ranges[$task]}
first=${range%-*}
last=${range#*-}
node=${SLURMD_NODENAME:-$(hostname -s)}
job_dir=$out/.farm/job-${SLURM_ARRAY_JOB_ID:-local}
record=$job_dir/task_$task.txt
started=$(date +%s.%N)

mkdir -p "$job_dir"
rendered=$job_dir/task_$task.frames

finish() {
  local code=$1
  local temporary="$record.partial-$node-$$"
  printf 'node %s\nframes %s\nstart %s\nend %s\nexit %s\n' "$node" "$range" "$started" \
    "$(date +%s.%N)" "$code" >"$temporary" && mv -f "$temporary" "$record"
  exit "$code"
}

frame_name() {
  printf '%s_%04d.%s' "$1" "$2" "$3"
}

# The files of frame f with their sizes.
frame_files() {
  local f=$1 kind file
  for kind in beauty.png id.png ids.png final.png frame.exr; do
    file=$out/$(frame_name "${kind%.*}" "$f" "${kind#*.}")
    printf '%s %s\n' "$(basename "$file")" "$(stat -c %s "$file")" || return 1
  done
}

# The host prints "frame N: ..." once every file of frame N is in place: those frames, and only
# those, are this task's to record; files of the others may be an earlier run's.
write_record() {
  local f=$1 files path temporary
  grep -q "^frame $f: " "$rendered" || return 0
  files=$(frame_files "$f") || return 0
  path=$out/$(frame_name record "$f" txt)
  temporary="$path.partial-$node-$$"
  printf 'scene-sha256 %s\noptions-sha256 %s\n%s\n' "$scene_sha" "$options_sha" "$files" \
    >"$temporary" && mv -f "$temporary" "$path"
}

echo "task $task on $node: frames $first to $last of $scene"
if [ "$(sha256sum <"$scene" | cut -d' ' -f1)" != "$scene_sha" ]; then
  echo "task $task: $scene changed since the job was submitted; submit again" >&2
  finish 1
fi

prefix=$("$farm_dir/wine_node.sh" up "$node") || finish 4
export WINEARCH=win32 WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"

# The host's output goes to a file, not a pipe: a host may start Wine's desktop process, which
# outlives it holding the output it inherited, and a pipe's reader would wait for it to end.
wine "$host_exe" render "$scene" --frames "$first-$last" --out "$out" \
  --threads "${SLURM_CPUS_PER_TASK:-1}" --strict --plugins "$plugins" </dev/null >"$rendered.out"
code=$?
tr -d '\r' <"$rendered.out" | tee "$rendered"
rm -f "$rendered.out"
for ((f = first; f <= last; ++f)); do write_record "$f"; done
finish "$code"
