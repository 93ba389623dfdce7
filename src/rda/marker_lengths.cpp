// The lengths of the columns that a statement's markers write, known from
// its writer or read from its text once.
#include "rda/marker_lengths.h"

#include "kvsqlstore/sql_written_columns.h"
#include "rda/rda_impl.h"
#include "rda/too_long_value.h"

MarkerLengths::MarkerLengths(RDA_BaseImpl* connection, const std::string& sql)
    : connection_(connection) {
  // When the connection stores every text whole, markers_ stays empty, so refusal returns null for
  // every marker.
  if (!connection->cutsLongTexts()) return;
  // A table that is not the repository's has no code, nor lengths known.
  const std::vector<SqlMarkerColumn> markers = sqlMarkerColumns(
      sql, [connection](const std::string& table) {
        // Columns are listed only for the repository's own tables; any other table yields an empty
        // list.
        const KvbString code = connection->ownTableCode(table);
        return code.isEmpty() ? std::vector<std::string>()
                              : connection->tableColumnNames(code.asCstr());
      });
  for (const SqlMarkerColumn& marker : markers) {
    // A marker that only reads a column gets no code and therefore index -1.
    const KvbString code =
        marker.writes() ? connection->ownTableCode(marker.table) : KvbString();
    // One statement writes one table: the first that a marker writes.
    if (!code.isEmpty() && table_.isNull()) table_ = code;
    // Markers that write a table other than table_ also get -1, so only the first written table is
    // checked.
    markers_.push_back(!code.isEmpty() && code == table_
                           ? columnIndex(marker.column.text)
                           : -1);
  }
}

MarkerLengths::MarkerLengths(RDA_BaseImpl* connection, const KvbString& code,
                             const std::vector<KvbString>& columns,
                             size_t rows)
    : connection_(connection), table_(code) {
  if (!connection->cutsLongTexts()) return;
  std::vector<int> row;
  for (const KvbString& column : columns)
    row.push_back(column.isEmpty() ? -1 : columnIndex(column));
  // The row of indices repeats once per row: columns {A, "", B} with rows 2 gives {0, -1, 1, 0,
  // -1, 1}.
  for (size_t r = 0; r < rows; ++r)
    markers_.insert(markers_.end(), row.begin(), row.end());
}

// names_ and lengths_ grow together, so one index reaches both a column's name and its declared
// length.
int MarkerLengths::columnIndex(const KvbString& column) {
  for (size_t i = 0; i < names_.size(); ++i)
    if (names_[i] == column) return static_cast<int>(i);
  names_.push_back(column);
  lengths_.push_back(
      connection_->declaredTextLength(table_.asCstr(), column.asCstr()));
  return static_cast<int>(names_.size()) - 1;
}

KvbString MarkerLengths::refusal(size_t marker, const KvbDatavar& value) const {
  // Markers past the end or with no checked column are never refused.
  if (marker >= markers_.size() || markers_[marker] < 0) return KvbString();
  const size_t column = static_cast<size_t>(markers_[marker]);
  // A zero count means the value fits, so the result is null.
  const size_t characters = connection_->lengthPast(value, lengths_[column]);
  return characters ? tooLongText(table_, names_[column], "", characters,
                                  lengths_[column], connection_->lengthUnit())
                    : KvbString();
}
