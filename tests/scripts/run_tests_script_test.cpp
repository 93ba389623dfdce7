// The test runner (scripts/run-tests.py) runs the GoogleTest cases that
// ctest selects in groups, one process each. Here it runs a stand-in test
// program, a shell script that answers as GoogleTest does and whose cases
// pass, fail, skip, crash their process, hang, or pass and leave a process
// that fails at its exit: each case is still judged on its own and named,
// the cases after a crash or a hang still run, and only a run of cases
// that all passed answers 0. The harness's runner of shards
// (scripts/sharded.sh) runs each shard once and fails with any of them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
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
// exit(1) would). A process with a failed case ends with status 1, as
// GoogleTest's does.
constexpr const char kProgram[] = R"sh(#!/bin/bash
filter=${1#--gtest_filter=}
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
  esac
  echo "[       OK ] $name (1 ms)"
done
exit $status
)sh";

struct RunnerCase {
  const char* what;
  const char* cases;  // in the program's order
  int status;
  const char* failed;  // the names after "FAILED:", in the order listed
  const char* counts;
};

class RunTestsScriptTest : public ::testing::TestWithParam<RunnerCase> {};

TEST_P(RunTestsScriptTest, JudgesEachCaseAndNamesEveryFailure) {
  const RunnerCase& c = GetParam();
  TempDir dir;
  const std::string program = dir.file("program");
  std::ofstream(program) << kProgram;
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  // The cases as gtest_discover_tests registers them, a time limit of 3 s.
  std::ofstream tests(dir.file("CTestTestfile.cmake"));
  std::string list = c.cases;
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    const std::string name = "S." + list.substr(at, end - at);
    tests << "add_test([=[" << name << "]=] " << program
          << " [==[--gtest_filter=" << name << "]==])\n"
          << "set_tests_properties([=[" << name
          << "]=] PROPERTIES TIMEOUT 3)\n";
    at = end + 1;
  }
  tests.close();
  const std::string command = "cd " + dir.path().string() +
                              " && python3 " KV_SOURCE_DIR
                              "/scripts/run-tests.py --jobs 1 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, n);
  const int status = ::pclose(pipe);
  EXPECT_EQ(WEXITSTATUS(status), c.status) << output;
  std::string failed;
  const size_t list_at = output.find("The following tests FAILED:\n");
  if (list_at != std::string::npos) {
    std::istringstream lines(output.substr(list_at + 28));
    for (std::string line; std::getline(lines, line);)
      failed += (failed.empty() ? "" : ";") + line.substr(4);
  }
  EXPECT_EQ(failed, c.failed) << output;
  EXPECT_NE(output.find(c.counts), std::string::npos) << output;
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
                   "1 tests failed out of 3"}),
    [](const ::testing::TestParamInfo<RunnerCase>& param) {
      return std::string(param.param.what);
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
