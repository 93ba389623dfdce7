// Which table and column each "?" marker of a statement stands for, read
// from the statement's text once, with its names read as a server reads
// them: an unquoted name folds to lower case, a quoted one ("..." or `...`,
// a doubled quote inside standing for itself) keeps its case. Comments (--
// to the end of the line, /* */ nested), string literals ('...' with ''
// for a quote, E'...' with backslash escapes) and dollar-quoted texts
// ($$...$$, $tag$...$tag$) hold no marker, as the drivers count markers.
//
// A marker writes a column when its value is stored whole in it:
// - INSERT INTO <table> [AS <alias>] [(<columns>)] VALUES (...), (...):
//   a value that is one marker, in any row, writes the column at its place;
//   without a column list, the table's columns in the database's order;
// - INSERT INTO ... SELECT [DISTINCT | ALL] <list> ...: an item of the list
//   that is one marker (with or without a name given to it), by its place;
// - UPDATE [ONLY] <table> [[AS] <alias>] SET <terms>, and an INSERT's
//   ON CONFLICT ... DO UPDATE SET <terms>: a term "<column> = ?" (the column
//   qualified by the alias or the table, or not), and the row forms
//   "(<a>, <b>) = (?, ?)" and "(<c>) = ROW(?)", by place;
// each of them also after a leading WITH list. A marker inside an
// expression, a condition, a sub-query, a RETURNING list or any other
// statement writes none.
#ifndef KVSQLSTORE_SQL_WRITTEN_COLUMNS_H_
#define KVSQLSTORE_SQL_WRITTEN_COLUMNS_H_

#include <functional>
#include <string>
#include <vector>

// A name as a statement writes it.
struct SqlName {
  std::string text;  // without its quotes
  bool quoted = false;
  // The name as a server reads it: an unquoted one in lower case.
  std::string folded() const;
};

// What one marker stands for.
struct SqlMarkerColumn {
  // The table that the marker writes a column of, its parts (schema and
  // name) read as a server reads them and joined by "."; empty when the
  // marker writes no column.
  std::string table;
  // The column that the marker writes; for a marker that writes none, the
  // column it is compared with ("WHERE s.ID <= ?", "SET B = ?" of any
  // statement), else an empty text.
  SqlName column;
  bool writes() const { return !table.empty(); }
};

// The columns of a table (named as SqlMarkerColumn::table names it) in the
// order that the database holds them, as it spells them; empty when not
// known.
using SqlTableColumns =
    std::function<std::vector<std::string>(const std::string& table)>;

// One entry per marker of `sql`, in order. `tableColumns`, when given,
// names the columns that an INSERT without a column list writes.
std::vector<SqlMarkerColumn> sqlMarkerColumns(
    const std::string& sql, const SqlTableColumns& tableColumns = nullptr);

// Whether `sql` only reads: a SELECT, VALUES or TABLE statement, also after
// a leading WITH list none of whose statements writes (a WITH list before
// an INSERT, or holding one, writes).
bool sqlIsQuery(const std::string& sql);

#endif  // KVSQLSTORE_SQL_WRITTEN_COLUMNS_H_
