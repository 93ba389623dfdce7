#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# build-asan/ and runs every test that ctest knows, through
# scripts/run-tests.py (cases of one program in groups, one process each,
# each case judged and named on its own). The PostgreSQL cases run when
# KV_TEST_PG_CONNECTION holds an ODBC connection string; otherwise they are
# skipped, and the end of each run counts the skipped tests by reason. Each
# stage says how long it took.
#
# With a server, every test that reaches it (each carries "Postgres" in its
# name; see postgresConnectionString in tests/support/dac_targets.h) runs
# in three modes of the driver: its default, which undoes a failed
# statement alone; "Protocol=7.4-0", where a failed statement leaves the
# whole transaction aborted as the server itself does; and
# "Protocol=7.4-1", where the driver rolls the whole transaction back at
# once and the next statement begins a new one. Only the last two show
# work that fails inside a transaction without a savepoint of its own, and
# a transaction lost without a word.
#
# When KV_TEST_PGBOUNCER_CONNECTION holds the connection string of a
# connection pooler in transaction mode in front of the same server
# (scripts/start-test-pgbouncer.sh), the PostgreSQL tests of several
# connections, processes or threads run once more through it, in the
# driver's default mode and with "Protocol=7.4-1": turns, uniqueness,
# references against a racing delete, deadlocks, id counters, loads, lost
# sessions and isolation levels, chosen by the words in their names
# (pooled_tests below). They run side by side as far as the pool's server
# sessions allow: KV_TEST_PGBOUNCER_POOL_SIZE, the pool size that
# scripts/start-test-pgbouncer.sh was started with (4 when not set), is
# shared out at 6 server sessions per test, up to two tests a core, one
# test at a time for a smaller pool.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
began=$SECONDS
# The tests make their files in memory where the machine has a few
# gigabytes there: a SQLite test creates, syncs and deletes a journal at
# each commit, which on a disk costs the kernel a sixth of the test's time.
# The folder is this tree's own and goes when the run ends.
scratch=$PWD/build-asan/tests/tmp
if [ "$(df --output=avail -k /dev/shm 2>/dev/null | tail -n 1)" -ge 4194304 ] 2>/dev/null; then
  scratch=/dev/shm/kv-tests-$(pwd | md5sum | cut -c1-12)
  trap 'rm -rf "$scratch"' EXIT
fi
# Line tables alone (-g1) name every frame of a sanitizer's report by file
# and line, and take a tenth less to compile than full debug information.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON \
  -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
  -DKV_TEST_TMPDIR="$scratch"
cmake --build build-asan -j"$(nproc)"
echo "== the build took $((SECONDS - began)) s"
# The allocator fills the first 256 bytes of each new block with its
# pattern rather than the first 4096: filling whole large buffers took a
# quarter of the tests' time, and no check depends on the pattern. It keeps
# the memory that a test process freed rather than handing it back to the
# system every 5 s: the process soon takes it again, and each page handed
# back was faulted in anew (the SQLite cases took a twentieth less time).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:max_malloc_fill_size=256:allocator_release_to_os_interval_ms=-1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd build-asan

# Runs the tests that ctest selects with the arguments after the first,
# through scripts/run-tests.py: the GoogleTest cases of one program run in
# groups, one process each (a test program built with the sanitizers takes
# most of a short case's time to start), $test_jobs processes at once (by
# default two per core: many cases wait on the database server). Each case
# is judged and named on its own. The run's output is kept as
# Testing/Temporary/<first argument>.log, and the cases' times in
# Testing/Temporary/run-tests-costs.json, from which later runs cut groups
# of about the same time. Prints how long the stage took.
run_tests() {
  local name=$1 began=$SECONDS status=0
  shift
  mkdir -p Testing/Temporary
  python3 ../scripts/run-tests.py --jobs "${test_jobs:-$((2 * $(nproc)))}" \
    --log "Testing/Temporary/$name.log" \
    --costs Testing/Temporary/run-tests-costs.json "$@" || status=$?
  echo "== stage $name took $((SECONDS - began)) s"
  return "$status"
}

run_tests all
if [ -n "${KV_TEST_PG_CONNECTION:-}" ]; then
  for mode in 7.4-0 7.4-1; do
    echo "== the PostgreSQL cases with Protocol=$mode"
    KV_TEST_PG_CONNECTION="${KV_TEST_PG_CONNECTION%;};Protocol=$mode;" \
      run_tests "postgres-protocol-$mode" -R Postgres
  done
fi

# The PostgreSQL tests that use more than one connection, or one that
# threads share, by the words of their suites and cases.
pooled_words='Threads|Process|Across|Connections|Writers|Importers|Others|Held'
pooled_words+='|Wait|Turn|Deadlock|Racing|Race|AtOnce|Counter|Load|Lost|Reconnect'
pooled_words+='|Session|Isolation|SearchPath|Schema|Pool|TransactionOwner|FirstAdds'
pooled_tests="($pooled_words).*Postgres|Postgres.*($pooled_words)"
if [ -n "${KV_TEST_PGBOUNCER_CONNECTION:-}" ]; then
  # A test holds several server sessions at once (a transaction, other
  # connections waiting for it, one watching them); tests side by side
  # that found the pool taken would wait for each other at the pooler.
  pooled_jobs=$(( ${KV_TEST_PGBOUNCER_POOL_SIZE:-4} / 6 ))
  [ "$pooled_jobs" -ge 1 ] || pooled_jobs=1
  [ "$pooled_jobs" -le $((2 * $(nproc))) ] || pooled_jobs=$((2 * $(nproc)))
  for mode in default 7.4-1; do
    echo "== the PostgreSQL cases of several connections through the pooler, driver mode $mode, $pooled_jobs at once"
    connection="${KV_TEST_PGBOUNCER_CONNECTION%;};"
    [ "$mode" = default ] || connection+="Protocol=$mode;"
    test_jobs=$pooled_jobs KV_TEST_PG_CONNECTION=$connection \
      run_tests "pooled-$mode" -R "$pooled_tests"
  done
fi
