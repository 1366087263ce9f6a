#!/usr/bin/env bash
# Replays a fuzz target on its seeds (written by the target itself) and on
# every input kept under tests/fuzz/regressions/<target>/: each runs once, and
# a crash or sanitizer report fails the test. Usage: replay_inputs.sh BINARY REGRESSION_FOLDER
set -euo pipefail
binary=$1
regressions=$2
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
RUNNER_FUZZ_WRITE_SEEDS="$seeds" "$binary" > /dev/null
shopt -s nullglob
inputs=("$seeds"/* "$regressions"/*)
[ ${#inputs[@]} -gt 0 ] || { echo "no inputs for $binary"; exit 1; }
"$binary" "${inputs[@]}"
