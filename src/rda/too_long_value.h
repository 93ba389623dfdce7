// A text value that a database server refused as longer than its column
// (SQLSTATE 22001), named by what it is rather than by the statement that
// wrote it: the writers know the columns they write and the lengths those
// declare, and look for the value that passes its length, measured in
// characters as the server measures a varchar(n). A NaN that SQLite
// refuses in an INSERT of many rows is named by its column the same way.
#ifndef RDA_TOO_LONG_VALUE_H_
#define RDA_TOO_LONG_VALUE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "kvbase/kvbase.h"

class RDA_BatchWriter;

// How a database counts the length of a varchar: in characters, or in
// bytes (a PostgreSQL database of the SQL_ASCII encoding).
enum class TextLengthUnit { kCharacters, kBytes };

// True when `reason`, the text of a statement that failed, is a server's
// refusal of a value longer than its column, or the statement's own (a
// tooLongText).
bool refusedAsTooLong(const KvbString& reason);

// True when `reason` is the refusal of one value that its writer can name
// by its column: refusedAsTooLong, or a bind's refusal of a text that holds
// a NUL byte where the database stores none (dacNulByteRefusal).
bool refusedValue(const KvbString& reason);

// The text that names `value`, written to `column` of `table` (declared
// `declared` long in `unit`, 0 when unknown), as the cause of `reason`, a
// refusedValue: tooLongText for a text past its length, or past the length
// that the server's refusal gives (serverDeclaredLength: the column was
// altered since its length was read), or "The value of column <column> of
// table <table> holds a NUL byte, which <database> cannot store" for a
// text that holds one. Null when the value is not the cause.
KvbString refusedValueText(const KvbString& reason, const KvbString& table,
                           const KvbString& column, const KvbDatavar& value,
                           int declared, TextLengthUnit unit);

// The length of `value`, counted in `unit`, when it is a text longer than
// `declared`; 0 for any other value, and for a `declared` of 0.
size_t lengthPastIn(TextLengthUnit unit, const KvbDatavar& value,
                    int declared);

// The length that a server's refusal `reason` of a value too long for its
// column gives the column ("character varying(16)" gives 16); 0 when it
// gives none.
int serverDeclaredLength(const KvbString& reason);

// The number of characters (UTF-8) of the `bytes` bytes at `text`: every
// byte but a continuation byte begins one.
size_t utf8Characters(const char* text, size_t bytes);

// The number of bytes that the first `characters` characters (UTF-8, as
// utf8Characters counts them) of the `bytes` bytes at `text` take: a text
// cut there holds at most `characters` characters and splits none. All
// `bytes` when the text holds no more characters than that.
size_t utf8PrefixBytes(const char* text, size_t bytes, size_t characters);

// The number of characters (UTF-8) of `value` when it is a text longer than
// `declared` characters; 0 for any other value, and for a `declared` of 0
// (no length known).
size_t charactersPast(const KvbDatavar& value, int declared);

// "The value of column <column> of table <table> is <length> characters
// long; the column holds at most <declared>" ("bytes" for kBytes), with
// " in the row with <rowKey>" after the table when `rowKey` is not empty.
// Every such text, and every text of refusedValueText, begins with
// kTooLongValueLead.
extern const char kTooLongValueLead[];
KvbString tooLongText(const KvbString& table, const KvbString& column,
                      const KvbString& rowKey, size_t length, int declared,
                      TextLengthUnit unit = TextLengthUnit::kCharacters);

// "The value of column <columns> of table <table> is longer than the
// column holds: the database refused it as longer than <declared>
// characters", for a server's refusal `reason` of a value whose column the
// writer cannot tell: `columns` are the table's text columns of the length
// that the refusal gives ("A or B"). Null when `reason` gives no length or
// no column has it.
KvbString serverRefusalText(const KvbString& reason, const KvbString& table,
                            const std::vector<std::string>& columns,
                            TextLengthUnit unit);

// The tooLongText of the first value of the batch that `writer` failed to
// write, row by row and column by column as the server meets them, that
// passes the length its column declares, counted in `unit`: `names` and
// `lengths` give each column's name and length (0: none known), `keys` the
// columns of a row's key, which name the row ("ID 7", "A 1, B \"x\"").
// Failing that, the first text that passes the length that the server's
// refusal gives (serverDeclaredLength), a column altered since its length
// was read. Null when none does.
KvbString tooLongInBatch(const RDA_BatchWriter& writer, const KvbString& table,
                         const std::vector<KvbString>& names,
                         const std::vector<int>& lengths,
                         const std::vector<size_t>& keys,
                         TextLengthUnit unit);

// `reason`, the failure of the batch that `writer` failed to write, with
// its NaN refusal (sqliteNanRefusal) naming by `names` the column of the
// batch's first NaN where the refusal gives only its parameter number:
// binding stops at the first NaN that the database refuses. `reason`
// unchanged when it is no such refusal.
KvbString nanNamedInBatch(const KvbString& reason,
                          const RDA_BatchWriter& writer,
                          const std::vector<KvbString>& names);

#endif  // RDA_TOO_LONG_VALUE_H_
