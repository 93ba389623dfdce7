// The test runner (scripts/run-tests.py) runs the GoogleTest cases that
// ctest selects in groups, one process each. Here it runs a stand-in test
// program, a shell script that answers as GoogleTest does and whose cases
// pass, fail, skip, crash their process, hang, or pass and leave a process
// that fails at its exit: each case is still judged on its own and named,
// the cases after a crash or a hang still run, and only a run of cases
// that all passed answers 0. A process that runs none of its cases fails
// them, each named, and is not started again. The runner honours the
// ctest properties it implements and refuses, before it runs anything, a
// test that sets another. A real GoogleTest program, this one, is judged
// alike whatever GoogleTest settings its environment holds. The harness's
// runner of shards (scripts/sharded.sh) runs each shard once and fails with
// any of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/script_lines.h"
#include "support/temp_dir.h"

namespace {

// Runs its cases (from --gtest_filter) in order, as GoogleTest does, each
// by its name: Pass*, Fail*, Skip*, Crash* (SIGSEGV), Hang* (sleeps past
// its time limit), Spawn* (a child that runs Pass0 into the same output,
// as the tests of the configuration file do), ExitFails* (passes; the
// process then ends with status 23, as at a leak report), ExitsOne*
// (passes; the process then ends with status 1, as an exit handler's
// exit(1) would), Env* (passes when KV_STAND_IN is set), InRoot* (passes
// in the folder /). A process with a failed case ends with status 1, as
// GoogleTest's does. A process whose cases include Quits* ends at once
// with status 0, having run none. Each start adds a line to starts.
constexpr const char kProgram[] = R"sh(#!/bin/bash
echo >>"${0%/*}/starts"
filter=${1#--gtest_filter=}
[[ $filter != *Quits* ]] || exit 0
status=0
for name in ${filter//:/ }; do
  echo "[ RUN      ] $name"
  case ${name#S.} in
    Crash*) kill -SEGV $$ ;;
    Hang*) sleep 60 ;;
    Fail*) echo "it failed"; echo "[  FAILED  ] $name (1 ms)"
           [ $status -ne 0 ] || status=1; continue ;;
    Skip*) echo "x.cpp:1: Skipped"; echo "not here"
           echo "[  SKIPPED ] $name (0 ms)"; continue ;;
    Spawn*) "$0" --gtest_filter=S.Pass0 ;;
    ExitFails*) status=23 ;;
    ExitsOne*) status=1 ;;
    Env*) [ -n "$KV_STAND_IN" ] || { echo "[  FAILED  ] $name (1 ms)"
                                      status=1; continue; } ;;
    InRoot*) [ "$PWD" = / ] || { echo "[  FAILED  ] $name (1 ms)"
                                 status=1; continue; } ;;
  esac
  echo "[       OK ] $name (1 ms)"
done
exit $status
)sh";

struct RunnerRun {
  int status;
  std::string failed;  // the names after "FAILED:", ";" between them
  std::string output;
};

// Runs the runner (at most a minute) in `dir` on the GoogleTest cases of
// `program` named `suite`.<each word of `cases`>, registered as
// gtest_discover_tests registers them, with a time limit of `limit` s and
// the further `properties`; `environment` and `args` go to the runner.
RunnerRun runRunner(const TempDir& dir, const std::string& program,
                    const std::string& suite, const std::string& cases,
                    const std::string& properties,
                    const std::string& environment, const std::string& args,
                    int limit = 3) {
  std::ofstream tests(dir.file("CTestTestfile.cmake"));
  for (size_t at = 0; at < cases.size();) {
    const size_t end = std::min(cases.find(' ', at), cases.size());
    const std::string name = suite + "." + cases.substr(at, end - at);
    tests << "add_test([=[" << name << "]=] " << program
          << " [==[--gtest_filter=" << name
          << "]==] --gtest_also_run_disabled_tests)\n"
          << "set_tests_properties([=[" << name
          << "]=] PROPERTIES TIMEOUT " << limit << " " << properties
          << ")\n";
    at = end + 1;
  }
  tests.close();
  const std::string command = "cd " + dir.path().string() + " && " +
                              environment + " timeout 60 python3 " KV_SOURCE_DIR
                              "/scripts/run-tests.py --jobs 1 " + args +
                              " 2>&1";
  RunnerRun run{};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return RunnerRun{-1, "", "popen failed"};
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    run.output.append(buffer, n);
  run.status = WEXITSTATUS(::pclose(pipe));
  const size_t list_at = run.output.find("The following tests FAILED:\n");
  if (list_at != std::string::npos) {
    std::istringstream lines(run.output.substr(list_at + 28));
    for (std::string line; std::getline(lines, line);)
      run.failed += (run.failed.empty() ? "" : ";") + line.substr(4);
  }
  return run;
}

struct RunnerCase {
  const char* what;
  const char* cases;  // in the program's order
  int status;
  const char* failed;  // the names after "FAILED:", in the order listed
  const char* counts;  // a text of the output
  const char* properties = "";
  const char* args = "";
  int starts = -1;  // the program's starts; -1: not counted
};

class RunTestsScriptTest : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(RunTestsScriptTest, JudgesEachCaseAndNamesEveryFailure) {
  const RunnerCase& c = GetParam();
  TempDir dir;
  const std::string program = dir.file("program");
  std::ofstream(program) << kProgram;
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const RunnerRun run =
      runRunner(dir, program, "S", c.cases, c.properties, "", c.args);
  EXPECT_EQ(run.status, c.status) << run.output;
  EXPECT_EQ(run.failed, c.failed) << run.output;
  EXPECT_NE(run.output.find(c.counts), std::string::npos) << run.output;
  if (c.starts >= 0) {
    std::ifstream starts(dir.file("starts"));
    const std::string lines((std::istreambuf_iterator<char>(starts)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), c.starts);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunTestsScriptTest,
    ::testing::Values(
        RunnerCase{"passes", "Pass0 Skip1 Spawn2 Pass3", 0, "",
                   "0 tests failed out of 4: 4 GoogleTest cases and 0 other "
                   "tests in 1 processes"},
        RunnerCase{"fails", "Pass0 Fail1 Pass2", 1, "S.Fail1",
                   "1 tests failed out of 3"},
        RunnerCase{"crash", "Pass0 Crash1 Pass2 Fail3", 1, "S.Crash1;S.Fail3",
                   "2 tests failed out of 4"},
        RunnerCase{"hang", "Hang0 Pass1", 1, "S.Hang0",
                   "1 tests failed out of 2"},
        RunnerCase{"exit", "Pass0 ExitFails1 Pass2", 1,
                   "S.ExitFails1 (at the exit of its process)",
                   "1 tests failed out of 4"},
        RunnerCase{"failAndExit", "Fail0 ExitFails1 Pass2", 1,
                   "S.Fail0;S.ExitFails1 (at the exit of its process)",
                   "2 tests failed out of 4"},
        RunnerCase{"statusOneWithoutAFailure", "Pass0 ExitsOne1", 1,
                   "S.ExitsOne1 (at the exit of its process)",
                   "1 tests failed out of 3"},
        RunnerCase{"exitAlone", "ExitFails0", 1,
                   "S.ExitFails0 (at the exit of its process)",
                   "1 tests failed out of 2", "", "", 1},
        RunnerCase{"quitsAlone", "Quits0", 1, "S.Quits0",
                   "S.Quits0: its process ended without running it: status 0",
                   "", "", 1},
        RunnerCase{"quitsInAGroup", "Pass0 Quits1 Pass2", 1,
                   "S.Pass0;S.Quits1;S.Pass2", "3 tests failed out of 3", "",
                   "", 1},
        RunnerCase{"environment", "Env0", 0, "", "0 tests failed out of 1",
                   "ENVIRONMENT KV_STAND_IN=1"},
        RunnerCase{"workingDirectory", "InRoot0", 0, "",
                   "0 tests failed out of 1", "WORKING_DIRECTORY /"},
        RunnerCase{"labels", "Fail0", 0, "", "0 tests failed out of 0",
                   "LABELS fast", "-L slow", 0},
        RunnerCase{"disabled", "Fail0", 0, "", "0 tests failed out of 0",
                   "DISABLED ON", "", 0},
        RunnerCase{"resourceLock", "Pass0", 2, "", "S.Pass0: RESOURCE_LOCK",
                   "RESOURCE_LOCK db", "", 0},
        RunnerCase{"runSerial", "Pass0", 2, "", "S.Pass0: RUN_SERIAL",
                   "RUN_SERIAL ON", "", 0},
        RunnerCase{"processors", "Pass0", 2, "", "S.Pass0: PROCESSORS",
                   "PROCESSORS 2", "", 0},
        RunnerCase{"fixtures", "Pass0", 2, "", "S.Pass0: FIXTURES_REQUIRED",
                   "FIXTURES_REQUIRED db", "", 0},
        RunnerCase{"willFail", "Pass0", 2, "", "S.Pass0: WILL_FAIL",
                   "WILL_FAIL ON", "", 0},
        RunnerCase{"skipReturnCode", "Pass0", 2, "", "S.Pass0: SKIP_RETURN_CODE",
                   "SKIP_RETURN_CODE 4", "", 0},
        RunnerCase{"otherSkipExpression", "Pass0", 2, "",
                   "S.Pass0: SKIP_REGULAR_EXPRESSION", "SKIP_REGULAR_EXPRESSION x",
                   "", 0}),
    [](const ::testing::TestParamInfo<RunnerCase>& param) {
      return std::string(param.param.what);
    });

// Three cases that the table below runs through the runner; the second
// fails there (KV_RUNNER_STAND_IN set), all pass in the suite.
TEST(RunnerStandIn, Passes0) {}
TEST(RunnerStandIn, Fails1) {
  EXPECT_EQ(std::getenv("KV_RUNNER_STAND_IN"), nullptr) << "it failed";
}
TEST(RunnerStandIn, Passes2) {}

// This program's three cases above, as gtest_discover_tests registers
// them: the runner names the one failure and the two passes, as without
// any GoogleTest setting in its environment.
class RunTestsSettingsTest : public ::testing::TestWithParam<const char*> {};

// This program, built with the sanitizers, may take seconds to start on a
// busy machine; its cases themselves take none.
constexpr int kStandInLimit = 30;

TEST_P(RunTestsSettingsTest, JudgesGoogleTestCasesWhateverTheSetting) {
  const std::string program = std::filesystem::read_symlink("/proc/self/exe");
  TempDir dir;
  const RunnerRun run = runRunner(
      dir, program, "RunnerStandIn", "Passes0 Fails1 Passes2",
      "ENVIRONMENT KV_RUNNER_STAND_IN=1 SKIP_REGULAR_EXPRESSION "
      "[==[\\[  SKIPPED \\]]==]",
      GetParam(), "", kStandInLimit);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.failed, "RunnerStandIn.Fails1") << run.output;
  EXPECT_NE(run.output.find("1 tests failed out of 3"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("tests skipped"), std::string::npos)
      << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RunTestsSettingsTest,
    ::testing::Values("", "GTEST_BRIEF=1", "GTEST_PRINT_TIME=0",
                      "GTEST_COLOR=yes", "GTEST_REPEAT=2", "GTEST_FAIL_FAST=1",
                      "GTEST_TOTAL_SHARDS=3 GTEST_SHARD_INDEX=1",
                      "GTEST_FILTER=-*"),
    [](const ::testing::TestParamInfo<const char*>& param) {
      std::string name = *param.param ? param.param : "NONE";
      name = name.substr(0, name.find('='));
      return name.substr(name.find('_') + 1);
    });

// Each shard prints its index and count, then a second line; the shard
// given fails. The shards' outputs come whole, in shard order, and the
// status is 1 when any shard failed, whichever it was.
TEST(ShardedScriptTest, RunsEachShardOnceAndFailsWithAnyShard) {
  struct Case {
    int shards;
    int failing;  // -1: none
    const char* status;
  };
  for (const Case& c : {Case{1, -1, "status 0"}, Case{3, -1, "status 0"},
                        Case{3, 0, "status 1"}, Case{3, 2, "status 1"}}) {
    const std::string shard =
        "echo $GTEST_SHARD_INDEX/$GTEST_TOTAL_SHARDS; "
        "echo end of $GTEST_SHARD_INDEX; "
        "[ $GTEST_SHARD_INDEX != " + std::to_string(c.failing) + " ]";
    const std::string script = "source " KV_SOURCE_DIR
                               "/scripts/sharded.sh; sharded " +
                               std::to_string(c.shards) + " bash -c " +
                               shellQuoted(shard) + "; echo status $?";
    std::vector<std::string> expected;
    for (int index = 0; index < c.shards; ++index) {
      expected.push_back(std::to_string(index) + "/" +
                         std::to_string(c.shards));
      expected.push_back("end of " + std::to_string(index));
    }
    expected.push_back(c.status);
    EXPECT_EQ(scriptLines("bash -c " + shellQuoted(script), expected.size()),
              expected)
        << c.shards << " shards, failing " << c.failing;
  }
}

}  // namespace
