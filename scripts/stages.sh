# Stage names and times for the build scripts (sourced, not run): each stage
# prints its name as it starts and its time as it ends, and a failing stage
# says which it was and how long it ran, so a run of many minutes shows
# where it stands.

# Minutes and seconds since a SECONDS value.
since() {
  local elapsed=$((SECONDS - $1))
  printf '%d min %02d s' $((elapsed / 60)) $((elapsed % 60))
}
run_started=$SECONDS
stage_name=
stage_started=0
# Starts a stage; the one before it ended in order.
stage() {
  if [ -n "$stage_name" ]; then echo "== $stage_name: done in $(since "$stage_started")"; fi
  stage_name=$1
  stage_started=$SECONDS
  echo "== $stage_name"
}
# Ends the last stage in order and prints the whole run's time after WHAT.
stages_done() {
  if [ -n "$stage_name" ]; then echo "== $stage_name: done in $(since "$stage_started")"; fi
  stage_name=
  echo "$1 in $(since "$run_started")"
}
trap 'status=$?; if [ "$status" -ne 0 ] && [ -n "$stage_name" ]; then
        echo "== $stage_name: FAILED after $(since "$stage_started") (the whole run: $(since "$run_started"))" >&2; fi' EXIT
