// The length that the column written through each "?" marker of a
// statement declares, so that a text longer than its column is refused
// before a server stores it: a server cuts such a text without an error
// when everything past the length is blanks, and refuses any other.
#ifndef RDA_MARKER_LENGTHS_H_
#define RDA_MARKER_LENGTHS_H_

#include <string>
#include <vector>

#include "kvbase/kvbase.h"

class RDA_BaseImpl;

// The declared lengths of the columns that the markers of one statement
// write: the lengths that its connection knows for the repository's tables
// (RDA_BaseImpl::declaredTextLength), with no round trip to the database.
// None where the database stores every text whole (see
// RDA_BaseImpl::cutsLongTexts).
class MarkerLengths {
 public:
  // For a statement that the engine did not build, its markers' columns
  // read from its text `sql` (sqlMarkerColumns).
  MarkerLengths(RDA_BaseImpl* connection, const std::string& sql);
  // For one that a writer built: `columns` names the column of table
  // `code` (a table code) that each marker writes, "" for none, and the
  // markers after them write the same again, row after row, up to `rows`
  // rows.
  MarkerLengths(RDA_BaseImpl* connection, const KvbString& code,
                const std::vector<KvbString>& columns, size_t rows);
  // The length text (tooLongText, without a row) of `value`, bound to
  // marker `marker`, when it is a text longer than the column that the
  // marker writes declares, counted as the database counts; null
  // otherwise.
  KvbString refusal(size_t marker, const KvbDatavar& value) const;
  // The code of the repository's table that the statement writes; "" when
  // it writes none of them.
  const KvbString& table() const { return table_; }

 private:
  // The place of `column` in names_, added with its length when new.
  int columnIndex(const KvbString& column);

  RDA_BaseImpl* connection_;  // counts a text as its database does
  KvbString table_;           // the table's code
  std::vector<KvbString> names_;
  std::vector<int> lengths_;  // per column of names_
  std::vector<int> markers_;  // per marker: its column in names_, or -1
};

#endif  // RDA_MARKER_LENGTHS_H_
