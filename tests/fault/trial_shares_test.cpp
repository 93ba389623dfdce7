// The shares of the kill trials that shards take add up to every trial.
#include "fault/trial_shares.h"

#include <gtest/gtest.h>

#include <vector>

TEST(TrialSharesTest, SharesDifferByOneAtMostAndAddUpToTheTotal) {
  struct Case {
    int total, shards;
    std::vector<int> shares;
  };
  const std::vector<Case> cases = {{20, 1, {20}},     {20, 2, {10, 10}},
                                   {21, 2, {11, 10}}, {1, 2, {1, 0}},
                                   {0, 2, {0, 0}},    {7, 3, {3, 2, 2}}};
  for (const Case& c : cases) {
    std::vector<int> shares;
    for (int index = 0; index < c.shards; ++index)
      shares.push_back(trialShare(c.total, c.shards, index));
    EXPECT_EQ(shares, c.shares) << c.total << " trials in " << c.shards;
  }
}
