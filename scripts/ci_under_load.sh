#!/usr/bin/env bash
# ci_under_load.sh [ROUNDS [COMMAND...]]: runs CI (COMMAND, by default
# .ci/run) from fresh clones of the current commit, two at a time, each
# pinned to a pair of cores of its own (0,1 and 2,3), while busy loops fill
# every other core; ROUNDS times (default 1), with new clones each round.
# Timed and threaded tests must pass on a busy machine too: run it after
# adding such tests. Uncommitted changes are not in the clones.
#
# Prints each run's result and the end of a failed run's output; exits 1
# when a run failed. The clones and logs live in a temporary folder, which
# is removed at the end unless a run failed (its path is printed then). The
# runs use the usual compiler cache; point CCACHE_DIR at an empty folder for
# a cold run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-1}
shift || true
command=("$@")
[ ${#command[@]} -gt 0 ] || command=(.ci/run)
if ! [[ $rounds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [ROUNDS [COMMAND...]]" >&2
  exit 2
fi
cores=$(nproc)
if [ "$cores" -lt 4 ]; then
  echo "two runs on two cores each need 4 cores; this machine has $cores" >&2
  exit 2
fi
commit=$(git -C "$top" rev-parse HEAD)
work=$(mktemp -d)
busy=()
failed=0
cleanup() {
  local pid
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ $failed = 0 ]; then rm -rf "$work"; else echo "clones and logs kept in $work"; fi
}
trap cleanup EXIT

# The load: one busy loop on each core the two runs do not use.
for core in $(seq 4 $((cores - 1))); do
  taskset -c "$core" sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "commit $commit; ${#busy[@]} busy loop(s) on cores 4-$((cores - 1)); command: ${command[*]}"

for round in $(seq "$rounds"); do
  pids=()
  for run in 1 2; do
    dir=$work/round$round.run$run
    git clone -q --no-checkout "$top" "$dir"
    git -C "$dir" checkout -q --detach "$commit"
    cpus=$((2 * run - 2)),$((2 * run - 1))
    (cd "$dir" && CI=true taskset -c "$cpus" "${command[@]}" >"$dir.log" 2>&1) &
    pids+=($!)
  done
  for run in 1 2; do
    dir=$work/round$round.run$run
    if wait "${pids[$((run - 1))]}"; then
      echo "round $round, run $run (cores $((2 * run - 2)),$((2 * run - 1))): passed"
      # its stage times, before its log goes
      sed -n '/^stage times/,$p' "$dir.log" | sed 's/^/  | /'
    else
      failed=1
      echo "round $round, run $run (cores $((2 * run - 2)),$((2 * run - 1))): FAILED; the end of $dir.log:"
      tail -n 40 "$dir.log" | sed 's/^/  | /'
    fi
  done
  # A passed round's clones are not needed any more.
  [ $failed = 1 ] || rm -rf "$work/round$round.run1" "$work/round$round.run2" "$work/round$round".run?.log
done
exit $failed
