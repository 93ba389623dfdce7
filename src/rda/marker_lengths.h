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

// The columns that the markers of `sql` write. A marker writes a column
// when it is a whole value of an INSERT's VALUES rows (one row or many) or
// of the list of its SELECT, matched by place with the INSERT's column
// list, or the whole value of a "<column> = ?" term of an UPDATE's SET
// list. A marker in a condition or inside an expression writes none, nor
// does one of any other statement.
struct WrittenColumns {
  std::string table;                 // as the statement names it; "" for none
  std::vector<std::string> columns;  // the columns that markers may write
  // For each marker in order, the index in `columns` of the column it
  // writes, or -1; a marker past the end writes none.
  std::vector<int> markers;
};
WrittenColumns writtenColumns(const std::string& sql);

// The declared lengths of the columns that the markers of one statement
// write: the lengths that its connection knows for the repository's tables
// (RDA_BaseImpl::declaredTextLength), with no round trip to the database.
// None where the database stores every text whole (see
// RDA_BaseImpl::cutsLongTexts).
class MarkerLengths {
 public:
  MarkerLengths(RDA_BaseImpl* connection, const std::string& sql);
  // The length text (tooLongText, without a row) of `value`, bound to
  // marker `marker`, when it is a text longer, in characters, than the
  // column that the marker writes declares; null otherwise.
  KvbString refusal(size_t marker, const KvbDatavar& value) const;

 private:
  RDA_BaseImpl* connection_;  // counts a text as its database does
  KvbString table_;           // the table's code
  std::vector<KvbString> names_;
  std::vector<int> lengths_;  // per column of names_
  std::vector<int> markers_;  // per marker: its column in names_, or -1
};

#endif  // RDA_MARKER_LENGTHS_H_
