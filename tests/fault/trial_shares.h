// The trials that one of several processes at once takes of a number of
// them: the kill trials run as shards (scripts/sharded.sh), and every trial
// must still run exactly once.
#ifndef KV_TESTS_FAULT_TRIAL_SHARES_H
#define KV_TESTS_FAULT_TRIAL_SHARES_H

// Shard `index` of `shards` runs this many of `total` trials: the shares
// differ by one at most and add up to the total.
inline int trialShare(int total, int shards, int index) {
  return total / shards + (index < total % shards ? 1 : 0);
}

#endif  // KV_TESTS_FAULT_TRIAL_SHARES_H
