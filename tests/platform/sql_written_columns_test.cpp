// The column that each marker of a statement writes, which decides the
// length a text bound to it is held to: a whole value of an INSERT's rows
// or SELECT list by its place, a SET term's or its row form's, with names
// read as a server reads them; never a marker in a condition, an
// expression, a comment or a quoted text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvsqlstore/sql_written_columns.h"

namespace {

// For each marker, "<table>.<column>" as a server reads them when it
// writes one, else "-".
std::string written(const std::string& sql) {
  const SqlTableColumns columnsOf = [](const std::string& table) {
    return table == "s.prule" ? std::vector<std::string>{"ru_id", "RU_Type"}
                              : std::vector<std::string>{};
  };
  std::string out;
  for (const SqlMarkerColumn& marker : sqlMarkerColumns(sql, columnsOf))
    out += (out.empty() ? "" : " ") +
           (marker.writes() ? marker.table + "." + marker.column.folded()
                            : std::string("-"));
  return out;
}

TEST(SqlWrittenColumns, MarkersWriteTheColumnsTheirValuesGoTo) {
  const struct {
    const char* sql;
    const char* written;
  } cases[] = {
      {"INSERT INTO s.pRULE (RU_ID, RU_TYPE) VALUES (?, ?)",
       "s.prule.ru_id s.prule.ru_type"},
      {"insert into \"pA\" (A, B) values (?, ?), (?, ?), (?, ?)",
       "pA.a pA.b pA.a pA.b pA.a pA.b"},
      {"INSERT INTO T (A, B, C) VALUES (0, ?, CAST(? AS VARCHAR(9)))",
       "t.b -"},
      {"INSERT INTO T (A, B) VALUES ('it''s ?', ?) ON CONFLICT DO NOTHING",
       "t.b"},
      {"INSERT INTO T (A, B) SELECT ?, ? FROM P A0 WHERE A0.K=? AND NOT "
       "EXISTS (SELECT 1 FROM T WHERE A=?)",
       "t.a t.b - -"},
      {"INSERT INTO T (K, A, D) SELECT ?, A, ? FROM T WHERE K=?",
       "t.k t.d -"},
      {"INSERT INTO T (A, B) SELECT COALESCE(?, 'x'), ? WHERE 1=1", "- t.b"},
      {"UPDATE T SET A=?, B = ?, C=C+?, D=COALESCE(?, D) WHERE E=?",
       "t.a t.b - - -"},
      {"UPDATE T SET A=(SELECT X FROM U WHERE Y=?), B=? WHERE C=?",
       "- t.b -"},
      {"SELECT A FROM T WHERE A=?", "-"},
      {"INSERT INTO T VALUES (?, ?)", "- -"},
      // Names as a server reads them: quoted ones keep their case.
      {"INSERT INTO \"S\".\"pRule\" (\"Ru_Type\", \"a\"\"b\") VALUES (?, ?)",
       "S.pRule.Ru_Type S.pRule.a\"b"},
      {"INSERT INTO `T` (`Col`) VALUES (?)", "T.Col"},
      // Without a column list: the table's columns in the database's order.
      {"INSERT INTO S.PRULE VALUES (?, ?, ?)", "s.prule.ru_id s.prule.RU_Type -"},
      {"INSERT INTO s.prule AS r VALUES (?, 1), (2, ?)",
       "s.prule.ru_id s.prule.RU_Type"},
      // Comments, literals and dollar quotes hold no marker.
      {"-- a leading ? comment\nINSERT INTO T (A) VALUES (?)", "t.a"},
      {"/* one /* nested ? */ ? */ UPDATE T SET A = ? -- B = ?", "t.a"},
      {"INSERT INTO T (A, B) VALUES (E'it\\'s ?', ?)", "t.b"},
      {"INSERT INTO T (A, B) VALUES ($$ ? $$, ?)", "t.b"},
      {"INSERT INTO T (A, B, C) VALUES ($x$ $$ ? $x$, ?, $1)", "t.b"},
      {"UPDATE T SET \"A?\" = ? WHERE B = 'x?'", "t.A?"},
      // WITH before the statement; its own markers write none.
      {"WITH v AS (SELECT ? AS x) INSERT INTO T (A, B) SELECT ?, x FROM v",
       "- t.a"},
      {"with recursive r (n) as (select 1) update T set A = ? from r", "t.a"},
      // Aliases.
      {"INSERT INTO T AS x (A) VALUES (?) ON CONFLICT (A) DO UPDATE SET "
       "A = ?, B = EXCLUDED.B || ? WHERE x.A <> ?",
       "t.a t.a - -"},
      {"UPDATE ONLY s.T AS r SET r.A = ?, q.B = ?, C = ? WHERE r.K = ?",
       "s.t.a - s.t.c -"},
      {"UPDATE T r SET t.A = ? RETURNING r.A = ?", "t.a -"},
      // The row forms of SET.
      {"UPDATE T SET (A, B) = (?, ?), (C) = ROW(?), (D, E) = (?, E || ?)",
       "t.a t.b t.c t.d -"},
      {"UPDATE T SET (A, B) = (SELECT ?, ? FROM U)", "- -"},
      // Upserts.
      {"INSERT INTO T (K, A) VALUES (?, ?) ON CONFLICT (K) WHERE K > ? "
       "DO UPDATE SET A = ?, (B) = ROW(?) RETURNING K",
       "t.k t.a - t.a t.b"},
      {"INSERT INTO T (K) SELECT ? FROM U JOIN V ON U.X = V.Y ON CONFLICT "
       "ON CONSTRAINT tk DO UPDATE SET K = ?",
       "t.k t.k"},
      {"INSERT INTO T (A) SELECT DISTINCT ? AS a UNION SELECT ?", "t.a -"},
      {"DELETE FROM T WHERE A = ?", "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(written(c.sql), c.written);
  }
}

// A statement reads only when its main statement does and no statement of
// its WITH list writes; a row hold's FOR UPDATE writes nothing.
TEST(SqlWrittenColumns, OnlyAStatementThatWritesNothingIsAQuery) {
  const struct {
    const char* sql;
    bool query;
  } cases[] = {
      {"SELECT A FROM T WHERE B = ?", true},
      {"  select 1", true},
      {"WITH v AS (SELECT 1) SELECT * FROM v", true},
      {"WITH v AS (SELECT 1) TABLE v", true},
      {"SELECT A FROM T WHERE B = ? FOR UPDATE", true},
      {"WITH v AS (SELECT A FROM T FOR NO KEY UPDATE) SELECT * FROM v", true},
      {"WITH v AS (SELECT 1) INSERT INTO T (A) VALUES (?)", false},
      {"WITH v AS (INSERT INTO T (A) VALUES (?) RETURNING A) SELECT * FROM v",
       false},
      {"WITH v AS (DELETE FROM T RETURNING A) SELECT * FROM v", false},
      {"/* SELECT */ UPDATE T SET A = ?", false},
      {"INSERT INTO T (A) SELECT ?", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sqlIsQuery(c.sql), c.query) << c.sql;
}

}  // namespace
