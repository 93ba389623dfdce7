// The column that each marker of a statement writes, which decides the
// length a text bound to it is held to: a whole value of an INSERT's rows
// or SELECT list by its place, a "<column> = ?" SET term; never a marker in
// a condition, an expression or a quoted text.
#include <gtest/gtest.h>

#include <string>

#include "rda/marker_lengths.h"

namespace {

// "<table>: " and, for each marker, the column it writes or "-".
std::string written(const std::string& sql) {
  const WrittenColumns columns = writtenColumns(sql);
  std::string out = columns.table + ":";
  for (int column : columns.markers)
    out += " " + (column < 0 ? std::string("-") : columns.columns[column]);
  return out;
}

TEST(MarkerLengths, MarkersWriteTheColumnsTheirValuesGoTo) {
  const struct {
    const char* sql;
    const char* written;
  } cases[] = {
      {"INSERT INTO s.pRULE (RU_ID, RU_TYPE) VALUES (?, ?)",
       "s.pRULE: RU_ID RU_TYPE"},
      {"insert into \"pA\" (A, B) values (?, ?), (?, ?), (?, ?)",
       "\"pA\": A B A B A B"},
      {"INSERT INTO T (A, B, C) VALUES (0, ?, CAST(? AS VARCHAR(9)))",
       "T: B -"},
      {"INSERT INTO T (A, B) VALUES ('it''s ?', ?) ON CONFLICT DO NOTHING",
       "T: B"},
      {"INSERT INTO T (A, B) SELECT ?, ? FROM P A0 WHERE A0.K=? AND NOT "
       "EXISTS (SELECT 1 FROM T WHERE A=?)",
       "T: A B"},
      {"INSERT INTO T (K, A, D) SELECT ?, A, ? FROM T WHERE K=?", "T: K D"},
      {"INSERT INTO T (A, B) SELECT COALESCE(?, 'x'), ? WHERE 1=1", "T: - B"},
      {"UPDATE T SET A=?, B = ?, C=C+?, D=COALESCE(?, D) WHERE E=?",
       "T: A B - -"},
      {"UPDATE T SET A=(SELECT X FROM U WHERE Y=?), B=? WHERE C=?", "T: - B"},
      {"SELECT A FROM T WHERE A=?", ":"},
      {"INSERT INTO T VALUES (?, ?)", ":"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(written(c.sql), c.written);
  }
}

}  // namespace
