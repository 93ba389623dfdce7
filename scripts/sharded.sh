# Sourced by the harness: runs a GoogleTest program in shards at once.
#
# sharded N program [arguments...] runs the program as N processes at once,
# each a shard of its cases (GoogleTest's sharding: each case runs in
# exactly one shard), and shows each shard's output whole once all have
# ended. Answers 1 when a shard failed, else 0. For the stages whose cases
# wait on locks, timeouts and the server, where one process at a time
# leaves a core idle: on two cores such a stage then takes a half to
# three-quarters of its time.
sharded() {
  local shards=$1 outputs status=0 pids=() index
  shift
  outputs=$(mktemp -d)
  for ((index = 0; index < shards; index++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "$@" \
      >"$outputs/$index" 2>&1 &
    pids+=("$!")
  done
  for index in "${!pids[@]}"; do
    wait "${pids[$index]}" || status=1
    cat "$outputs/$index"
  done
  rm -rf "$outputs"
  return "$status"
}
