#!/usr/bin/env bash
# One task of a farm render, run by Slurm as task SLURM_ARRAY_TASK_ID of the array job that
# farm.py submits. Every value arrives as an argument and is used quoted: a path is data.
#
#   task.sh FARM_DIR HOST_EXE PLUGINS SCENE OUT SCENE_SHA256 OPTIONS_SHA256 RANGE...
#
# RANGE i ("A-B") is the frames of task i. The task checks that the scene is still the one
# submitted, renders the frames of its range that are not complete already (a task that Slurm
# requeued after its node went down finds those of its first attempt) with `host render --strict
# --records` on SLURM_CPUS_PER_TASK threads, and follows the host's records as they come: for
# each frame whose files are in place it writes a record beside them (record_N.txt), the scene's
# and the options' hashes and each of the frame's files, as the host named them, with its size,
# so that a later --resume knows the frame is done, even when the job is cancelled in the middle.
#
# Its own records, in OUT/.farm/job-ID/: task_I.attempt-R.txt when attempt R starts (its node
# and start), and task_I.txt when it ends (node, frames, start, end and exit code). The exit
# status is the host's: 1 the input (fails again), 4 the machine (may pass on another), 143
# stopped by Slurm (cancelled, or out of time), other non-zero a fault.
set -uo pipefail

farm_dir=$1 host_exe=$2 plugins=$3 scene=$4 out=$5 scene_sha=$6 options_sha=$7
shift 7
ranges=("$@")
task=${SLURM_ARRAY_TASK_ID:?task.sh runs as a task of a Slurm array job}
range=${ranges[$task]}
first=${range%-*}
last=${range#*-}
node=${SLURMD_NODENAME:-$(hostname -s)}
attempt=$((${SLURM_RESTART_COUNT:-0} + 1))
job_dir=$out/.farm/job-${SLURM_ARRAY_JOB_ID:-local}
record=$job_dir/task_$task.txt
# The host's records of this attempt, and its lines for a person.
records=$job_dir/task_$task.attempt-$attempt.records
said=$job_dir/task_$task.attempt-$attempt.out
started=$(date +%s.%N)
stopped=

mkdir -p "$job_dir"

# Writes the printf of its arguments as the file, whole or not at all: through a temporary file
# of this node and process, renamed over the file (never into a folder of its name), and
# removed when anything failed.
write_whole() {
  local path=$1 temporary="$1.partial-$node-$$"
  shift
  # shellcheck disable=SC2059 # the format is the caller's
  if printf "$@" >"$temporary" 2>/dev/null && mv -fT "$temporary" "$path" 2>/dev/null; then return 0; fi
  rm -f "$temporary"
  return 1
}

finish() {
  local code=$1
  write_whole "$record" 'node %s\nframes %s\nattempt %s\nstart %s\nend %s\nexit %s\n' "$node" \
    "$range" "$attempt" "$started" "$(date +%s.%N)" "$code" ||
    echo "task $task: cannot write its record $record" >&2
  exit "$code"
}

frame_record() {
  printf '%s/record_%04d.txt' "$out" "$1"
}

# True when frame f's record is of this scene and these options, and each file it lists is in
# the folder with the size it gives.
frame_complete() {
  local path key value scene_ok="" options_ok="" files=0
  path=$(frame_record "$1")
  [ -f "$path" ] || return 1
  while read -r key value; do
    case $key in
      scene-sha256) [ "$value" = "$scene_sha" ] && scene_ok=1 ;;
      options-sha256) [ "$value" = "$options_sha" ] && options_ok=1 ;;
      "" | */*) return 1 ;;
      *)
        [ "$(stat -c %s -- "$out/$key" 2>/dev/null)" = "$value" ] || return 1
        files=$((files + 1))
        ;;
    esac
  done <"$path"
  [ -n "$scene_ok" ] && [ -n "$options_ok" ] && [ "$files" -gt 0 ]
}

# A record of the host's: its first members are the frame and its state (frame_records.h); a
# written frame's files follow, each a name in the output folder and a size.
written_re='^\{"frame":([0-9]+),"state":"written",'
file_re='\{"name":"([^"\\/]+)","size":([0-9]+)\}'

record_frame() {
  local line=$1 frame files="" rest
  [[ $line =~ $written_re ]] || return 0
  frame=$((10#${BASH_REMATCH[1]}))
  ((frame >= first && frame <= last)) || return 0
  rest=$line
  while [[ $rest =~ $file_re ]]; do
    files+="${BASH_REMATCH[1]} ${BASH_REMATCH[2]}"$'\n'
    rest=${rest#*"${BASH_REMATCH[0]}"}
  done
  [ -n "$files" ] || return 0
  write_whole "$(frame_record "$frame")" 'scene-sha256 %s\noptions-sha256 %s\n%s' "$scene_sha" \
    "$options_sha" "$files" || echo "task $task: cannot write the record of frame $frame" >&2
}

# Records the frames of the host's lines that came since the last call. Only whole lines count:
# a last one without its newline is being written, and is read again next time.
lines_seen=0
follow_records() {
  local line
  [ -f "$records" ] || return 0
  while IFS= read -r line; do
    lines_seen=$((lines_seen + 1))
    record_frame "$line"
  done < <(tail -n "+$((lines_seen + 1))" -- "$records")
}

# Slurm stops a task with SIGTERM (scancel, a time limit, a requeue) and kills it a while later:
# the records of the frames that are done are written before it goes.
trap 'stopped=1' TERM INT

# Renders frames a to b, recording each frame as its line comes; the host's exit code.
render() {
  local host sleeper finished status code="" interrupted=""
  # The host's output goes to a file, not a pipe: a host may start Wine's desktop process,
  # which outlives it holding the output it inherited, and a pipe's reader would wait for it.
  # Slurm's SIGTERM reaches every process of the task, and Wine ends a program on SIGTERM at
  # once, its handler unasked, leaving the files it was writing and its frame lock: the host
  # ignores SIGTERM, and is stopped below through its interrupt, which removes them.
  env --ignore-signal=TERM wine "$host_exe" render "$scene" --frames "$1-$2" --out "$out" \
    --threads "${SLURM_CPUS_PER_TASK:-1}" --strict --plugins "$plugins" --records "$records" \
    </dev/null >"$said" &
  host=$!
  # Until the host has ended, however long it takes: once stopped, Slurm kills what is left
  # after a while, and the frames finished meanwhile are recorded as they come.
  while [ -z "$code" ]; do
    if [ -n "$stopped" ] && [ -z "$interrupted" ]; then
      # The host's own interrupt, which removes the files it has yet to finish.
      kill -INT "$host" 2>/dev/null
      interrupted=1
    fi
    # Whichever ends first, the host or a while; a trapped signal ends the wait too.
    sleep "$([ -n "$stopped" ] && echo 0.05 || echo 0.2)" &
    sleeper=$!
    finished=""
    wait -n -p finished "$host" "$sleeper" 2>/dev/null
    status=$?
    # A signal leaves the name unset.
    [ "${finished:-}" = "$host" ] && code=$status
    kill "$sleeper" 2>/dev/null
    wait "$sleeper" 2>/dev/null
    # A host that ended while a signal cut the wait short is not waited for again by wait -n.
    if [ -z "$code" ] && ! kill -0 "$host" 2>/dev/null; then
      wait "$host"
      code=$?
    fi
    follow_records
  done
  tr -d '\r' <"$said"
  rm -f "$said"
  return "$code"
}

write_whole "$job_dir/task_$task.attempt-$attempt.txt" 'node %s\nstart %s\n' "$node" "$started" ||
  echo "task $task: cannot write $job_dir/task_$task.attempt-$attempt.txt" >&2
echo "task $task on $node, attempt $attempt: frames $first to $last of $scene"
# A record of this node that a process killed in the middle of its write left behind.
for partial in "$out"/record_*.txt.partial-"$node"-*; do
  [ -e "$partial" ] && ! kill -0 "${partial##*-}" 2>/dev/null && rm -f "$partial"
done
if [ "$(sha256sum <"$scene" | cut -d' ' -f1)" != "$scene_sha" ]; then
  echo "task $task: $scene changed since the job was submitted; submit again" >&2
  finish 1
fi

# The frames to render, as runs of consecutive frames: all of them, unless an earlier attempt
# completed some.
runs=() start="" done_frames=()
for ((f = first; f <= last; ++f)); do
  if frame_complete "$f"; then
    done_frames+=("$f")
    [ -n "$start" ] && runs+=("$start-$((f - 1))") && start=""
  elif [ -z "$start" ]; then
    start=$f
  fi
done
[ -n "$start" ] && runs+=("$start-$last")
[ ${#done_frames[@]} -gt 0 ] &&
  echo "task $task: frames ${done_frames[*]} are complete already; rendering ${runs[*]:-nothing}"
[ ${#runs[@]} -eq 0 ] && finish 0

prefix=$("$farm_dir/wine_node.sh" up "$node") || finish 4
export WINEARCH=win32 WINEPREFIX=$prefix WINEDLLOVERRIDES="mscoree,mshtml="
export WINEDEBUG="${WINEDEBUG:--all}"

code=0
for run in "${runs[@]}"; do
  [ -n "$stopped" ] && break
  render "${run%-*}" "${run#*-}"
  code=$?
  [ "$code" -ne 0 ] && break
done
[ -n "$stopped" ] && code=143
finish "$code"
