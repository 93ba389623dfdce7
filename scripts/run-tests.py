#!/usr/bin/env python3
"""Runs the tests that ctest selects, with the GoogleTest cases of one test
program grouped into few processes.

ctest starts one process for each GoogleTest case, and starting a test
program built with the sanitizers costs most of a short case's time. This
runner asks ctest which tests its arguments select (`ctest --show-only`, so
-R, -E and -L mean what they mean to ctest) and runs the same tests with the
same environment, working folder and time limit, the cases of one program
and one set of properties in groups, one process each, as many processes at
once as --jobs says. Any other ctest entry runs as ctest would run it. A
test that sets a property that this runner does not implement (a lock, a
fixture, an expected failure, ...) is refused by name before any test runs:
ctest runs it as it asks.

The GoogleTest settings that the reading of the output depends on are set
for each process, whatever the environment says (GTEST_BRIEF, GTEST_COLOR,
GTEST_PRINT_TIME, GTEST_REPEAT, GTEST_FAIL_FAST, sharding).

Every case is still judged on its own: its output is read as it runs, and a
case that fails is named with its output. A case that crashes its process
or outlives its time limit fails (its process is ended), and the cases
after it run in a new process. A process that fails after its cases ended
(a leak report at its exit, say; not GoogleTest's status 1 for a case that
failed) fails the run, and its cases run again one process each to name the
one at fault. A process that ran none of its cases fails them all, each
named; it does not start again.

Groups are cut to about the same expected time, from the times that earlier
runs in the same build folder took (--costs), longest first, so that the
jobs end together.

Usage (in a build folder):
  run-tests.py [--jobs N] [--log FILE] [--costs FILE] [ctest arguments...]
Answers 0 when every selected test passed or was skipped, 1 otherwise, 2
when a test sets a property that the runner does not implement.
"""
import argparse
import collections
import json
import os
import queue
import re
import signal
import subprocess
import sys
import threading
import time

RUN = re.compile(r"^\[ RUN      \] (\S+)$")
ENDED = re.compile(r"^\[ +(OK|FAILED|SKIPPED) +\] (\S+) \(\d+ ms\)$")
STATUS = {"OK": "Passed", "FAILED": "Failed", "SKIPPED": "Skipped"}
# GoogleTest's settings that the reading of a process's output depends on:
# each case begins and ends on a line of its own, uncoloured, its end with
# its time; each case of the filter runs once, and a failure does not turn
# the cases after it into skips. Given last on the command line, where they
# rank over the GTEST_* variables and the command's own flags, and in the
# environment, for the programs that a case starts in its turn.
GTEST_SETTINGS = {"brief": "0", "color": "no", "print_time": "1",
                  "repeat": "1", "fail_fast": "0"}
GTEST_FLAGS = [f"--gtest_{name}={value}"
               for name, value in GTEST_SETTINGS.items()]
GTEST_ENV = {f"GTEST_{name.upper()}": value
             for name, value in GTEST_SETTINGS.items()}
# Variables that would have a process run only a share of its cases.
GTEST_SHARDING = ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX")
# The properties that the runner honours: the first three as ctest does,
# LABELS in ctest's own choice of tests, DISABLED by leaving the test out,
# and GoogleTest's mark of a skipped case read as the case's end.
IMPLEMENTED = {"ENVIRONMENT", "TIMEOUT", "WORKING_DIRECTORY", "LABELS",
               "DISABLED", "SKIP_REGULAR_EXPRESSION"}
GTEST_SKIP_MARK = ["\\[  SKIPPED \\]"]
# A test's time limit when it sets none: ctest's own default.
DEFAULT_TIMEOUT = 1500.0
# Cases of one process at most: the filter is one argument, which the
# kernel takes up to 128 KiB long.
MAX_GROUP = 40
# Groups for each job: enough that the jobs end close together, few enough
# that starting the processes costs little.
GROUPS_PER_JOB = 6
# The expected time of a case that no earlier run timed.
UNKNOWN_COST = 1.0
# The least expected time of a group: its process starts in well under a
# second, which such a group repays many times over.
MIN_SHARE = 10.0


class Unit:
    """Work for one process: a GoogleTest program and the cases it runs,
    or a plain ctest command (cases is then None)."""

    def __init__(self, command, cases, env, timeout, cwd, labels):
        self.command, self.cases = command, cases
        self.env, self.timeout, self.cwd = env, timeout, cwd
        self.labels = labels  # case -> the name that ctest gives it

    def split(self, cases):
        return Unit(self.command, cases, self.env, self.timeout, self.cwd,
                    self.labels)


def selected_tests(ctest_args):
    out = subprocess.run(["ctest", "--show-only=json-v1", *ctest_args],
                         check=True, capture_output=True, text=True).stdout
    return json.loads(out)["tests"]


def refusals(tests):
    """A line for each property that a test to run sets and that the runner
    does not implement."""
    lines = []
    for test in tests:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED") or "command" not in test:
            continue
        is_case = sum(a.startswith("--gtest_filter=")
                      for a in test["command"]) == 1
        for name, value in props.items():
            if name not in IMPLEMENTED or (
                    name == "SKIP_REGULAR_EXPRESSION" and
                    (not is_case or value != GTEST_SKIP_MARK)):
                lines.append(f"{test['name']}: {name} {json.dumps(value)}\n")
    return lines


def plan(tests, jobs, costs):
    groups = collections.OrderedDict()
    plain = []
    for test in tests:
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        if props.get("DISABLED") or "command" not in test:
            continue
        env = dict(os.environ)
        env.update(item.partition("=")[::2]
                   for item in props.get("ENVIRONMENT", []))
        timeout = float(props.get("TIMEOUT", DEFAULT_TIMEOUT))
        cwd = props.get("WORKING_DIRECTORY")
        command = test["command"]
        filters = [a for a in command if a.startswith("--gtest_filter=")]
        if len(filters) != 1:
            plain.append(Unit(command, None, env, timeout, cwd,
                              {test["name"]: test["name"]}))
            continue
        case = filters[0][len("--gtest_filter="):]
        rest = [a for a in command if a is not filters[0]]
        key = (tuple(rest), timeout, cwd, tuple(sorted(env.items())))
        if key not in groups:
            groups[key] = Unit(rest, [], env, timeout, cwd, {})
        groups[key].cases.append(case)
        groups[key].labels[case] = test["name"]

    def cost(case):
        return costs.get(case, UNKNOWN_COST)

    count = sum(len(g.cases) for g in groups.values())
    share = max(MIN_SHARE, sum(cost(c) for g in groups.values()
                               for c in g.cases) / (jobs * GROUPS_PER_JOB))
    units = []
    for group in groups.values():
        cases, spent = [], 0.0
        for case in sorted(group.cases, key=cost, reverse=True):
            if cases and (spent + cost(case) > share or len(cases) == MAX_GROUP):
                units.append((spent, group.split(cases)))
                cases, spent = [], 0.0
            cases.append(case)
            spent += cost(case)
        if cases:
            units.append((spent, group.split(cases)))
    units.sort(key=lambda unit: unit[0], reverse=True)
    return [unit for _, unit in units] + plain, count


class Results:
    def __init__(self, total, log):
        self.lock = threading.Lock()
        self.total, self.done, self.log = total, 0, log
        self.failed = []
        self.skips = collections.Counter()
        self.times = {}

    def record(self, name, status, seconds, output):
        with self.lock:
            self.done += 1
            self.times[name] = seconds
            self.log.write("".join(output))
            self.log.flush()
            print(f"{self.done:>{len(str(self.total))}}/{self.total} {name} "
                  f"{'.' * max(3, 70 - len(name))} {status:>8} "
                  f"{seconds:6.2f} sec", flush=True)
            if status == "Skipped":
                # GoogleTest writes "<file>:<line>: Skipped", then the reason.
                reason = next((output[i + 1].strip()
                               for i, line in enumerate(output[:-1])
                               if line.rstrip().endswith(": Skipped")),
                              "(no reason given)")
                self.skips[reason] += 1
            elif status != "Passed":
                self.failed.append(name)
                sys.stdout.write("".join(output))
                sys.stdout.flush()

    def note(self, text):
        with self.lock:
            self.log.write(text)
            sys.stdout.write(text)
            sys.stdout.flush()


class Process:
    """A test process whose output is read line by line, each read ending
    at a deadline."""

    def __init__(self, unit, cases):
        command, env = list(unit.command), unit.env
        if cases is not None:
            command.insert(1, "--gtest_filter=" + ":".join(cases))
            command += GTEST_FLAGS
            env = {name: value for name, value in env.items()
                   if name not in GTEST_SHARDING}
            env.update(GTEST_ENV)
        self.popen = subprocess.Popen(
            command, env=env, cwd=unit.cwd, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True, errors="replace",
            start_new_session=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.timed_out = False

    def _read(self):
        for line in iter(self.popen.stdout.readline, ""):
            self.lines.put(line)
        self.lines.put(None)

    def next_line(self, deadline):
        """The next line, or None at the end of the output or at the
        deadline, when the process and its children are ended."""
        try:
            line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
        except queue.Empty:
            self.timed_out = True
            try:
                os.killpg(self.popen.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            return None
        return line

    def ending(self, limit):
        code = self.popen.wait()
        if self.timed_out:
            return f"no end within {limit:.0f} s"
        return f"signal {-code}" if code < 0 else f"status {code}"


def run_plain(unit, results):
    name = next(iter(unit.labels.values()))
    began = time.monotonic()
    process = Process(unit, None)
    output = []
    while (line := process.next_line(began + unit.timeout)) is not None:
        output.append(line)
    ending = process.ending(unit.timeout)
    passed = not process.timed_out and process.popen.returncode == 0
    if not passed:
        output.append(f"*** {name}: {ending}\n")
    results.record(name, "Passed" if passed else
                   "Timeout" if process.timed_out else "Failed",
                   time.monotonic() - began, output)


def run_once(unit, cases, results):
    """Runs `cases` in one process and records each case that ends, and the
    one that its process ended in. Answers the cases recorded, and how the
    process ended when it failed around its cases or ran none of them (else
    None)."""
    process = Process(unit, cases)
    current, output, head, recorded = None, [], [], set()
    began = time.monotonic()
    while (line := process.next_line(began + unit.timeout)) is not None:
        text = line.rstrip("\n")
        # A case's own children may run cases of the same program into the
        # same output: a case begins only between cases.
        run = RUN.match(text)
        if run and current is None and run.group(1) in unit.labels:
            current, output, began = run.group(1), [line], time.monotonic()
            continue
        if current is None:
            head.append(line)
            continue
        output.append(line)
        ended = ENDED.match(text)
        if ended and ended.group(2) == current:
            results.record(current, STATUS[ended.group(1)],
                           time.monotonic() - began, output)
            recorded.add(current)
            current, output, began = None, [], time.monotonic()
    ending = process.ending(unit.timeout)
    if current is not None:
        output.append(f"*** {current}: its process ended: {ending}\n")
        results.record(current, "Timeout" if process.timed_out else "Failed",
                       time.monotonic() - began, output)
        recorded.add(current)
        return recorded, None
    # GoogleTest answers 1 when a case failed: that failure is recorded.
    failed_here = any(name in results.failed for name in recorded)
    if failed_here and not process.timed_out and process.popen.returncode == 1:
        return recorded, None
    if process.timed_out or process.popen.returncode != 0 or not recorded:
        results.note("".join(head) + f"*** the process of {len(cases)} cases "
                     f"({', '.join(cases[:3])}{', ...' if len(cases) > 3 else ''}) "
                     f"ended: {ending}, after {len(recorded)} of them\n")
        return recorded, ending
    return recorded, None


def run_cases(unit, results):
    """Runs the unit's cases and records each. Every process that it starts
    records at least one case, or is the last for the cases it was given."""
    pending = list(unit.cases)
    while pending:
        recorded, failure = run_once(unit, pending, results)
        left = [case for case in pending if case not in recorded]
        if not recorded:
            # A process that ran none of its cases (it failed at its start,
            # or its output holds no case) would run none again.
            for case in left:
                results.record(case, "Failed", 0.0,
                               [f"*** {case}: its process ended without "
                                f"running it: {failure}\n"])
            return
        if failure is None:
            # The process ended in a case (crashed or timed out) or ended
            # well: the cases that it did not reach run in a new one.
            pending = left
        elif left:
            # The process failed between cases: the cases it did not reach
            # run one process each.
            for case in left:
                run_cases(unit.split([case]), results)
            return
        else:
            # Every case ended, the process failed at its exit: each runs
            # again on its own, to name the one whose process fails.
            culprits = pending if len(pending) == 1 else [
                case for case in pending
                if run_once(unit, [case], Results(1, open(os.devnull, "w")))[1]]
            for case in culprits or [", ".join(pending)]:
                results.record(f"{case} (at the exit of its process)",
                               "Failed", 0.0,
                               [f"*** {case}: its process ended: {failure}\n"])
            return


def load_costs(path):
    try:
        with open(path) as file:
            return json.load(file)
    except (OSError, ValueError):
        return {}


def main():
    parser = argparse.ArgumentParser(
        description="Runs the tests that ctest selects, GoogleTest cases "
                    "grouped into few processes.")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--log", help="where all output is kept")
    parser.add_argument("--costs", help="the times of earlier runs, read "
                        "to plan the groups and written anew")
    args, ctest_args = parser.parse_known_args()
    began = time.monotonic()
    costs = load_costs(args.costs) if args.costs else {}
    tests = selected_tests(ctest_args)
    refused = refusals(tests)
    if refused:
        sys.stderr.write("run-tests.py: refused, nothing run: these tests "
                         "set ctest properties that this runner does not "
                         "implement (ctest runs them as they ask):\n" +
                         "".join("    " + line for line in refused))
        return 2
    units, cases = plan(tests, args.jobs, costs)
    total = cases + sum(1 for unit in units if unit.cases is None)
    log = open(args.log or os.devnull, "w")
    results = Results(total, log)
    work = queue.Queue()
    for unit in units:
        work.put(unit)

    def worker():
        while True:
            try:
                unit = work.get_nowait()
            except queue.Empty:
                return
            (run_plain if unit.cases is None else run_cases)(unit, results)

    threads = [threading.Thread(target=worker) for _ in range(args.jobs)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    log.close()
    if args.costs:
        costs.update(results.times)
        with open(args.costs, "w") as file:
            json.dump(costs, file, indent=0, sort_keys=True)
    failed = len(results.failed)
    print(f"\n{100 * (results.done - failed) // max(1, results.done)}% tests "
          f"passed, {failed} tests failed out of {results.done}: {cases} "
          f"GoogleTest cases and {total - cases} other tests in "
          f"{len(units)} processes, {args.jobs} at once, "
          f"{time.monotonic() - began:.0f} s")
    if results.skips:
        print(f"{sum(results.skips.values())} tests skipped, by reason:")
        for reason, count in results.skips.most_common():
            print(f"    {count:>5} {reason}")
    if results.failed:
        print("The following tests FAILED:")
        for name in results.failed:
            print(f"    {name}")
    return 0 if not results.failed else 1


if __name__ == "__main__":
    sys.exit(main())
