// AtOnce: how a test shows that a call does not wait for the connection
// lock, on a machine however busy. The test sets a busy timeout of 60 s
// (setLongBusyTimeout); a call that waited would take all of it, and one
// that goes on at once must return within half of it (kAtOnce): far more
// than such a call ever takes on two cores each beside two busy processes,
// under a sanitizer, with a PostgreSQL session's rollback and close.
#ifndef TESTS_SUPPORT_AT_ONCE_H_
#define TESTS_SUPPORT_AT_ONCE_H_

#include <chrono>

#include "kvbase/kvbase.h"

inline constexpr std::chrono::seconds kAtOnce{30};

inline void setLongBusyTimeout() {
  kvbGetConfigOptions("")->set("SQLITE/BUSY_TIMEOUT", "60000");
}

#endif  // TESTS_SUPPORT_AT_ONCE_H_
