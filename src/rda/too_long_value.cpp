// Recognising and naming a text value too long for its column, and a NaN
// that SQLite refuses, by the column that the writer knows.
#include "rda/too_long_value.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "kvdataaccess/kvdataaccess.h"
#include "kvsqlstore/kvsqlstore.h"
#include "rda/rda_batch_writer.h"

namespace {
// What every tooLongText holds between its numbers, after its unit.
const char kTooLongValueMiddle[] = " long; the column holds at most ";

// The unit word that follows the length in both refusal texts. Any unit other than kBytes reads
// "characters".
const char* unitName(TextLengthUnit unit) {
  return unit == TextLengthUnit::kBytes ? "bytes" : "characters";
}
}  // namespace

// Recognises two forms. The first is a text built by tooLongText, found by its middle phrase
// because that text carries no SQLSTATE. The second is any reason that carries the bracketed
// SQLSTATE 22001.
bool refusedAsTooLong(const KvbString& reason) {
  // The data-access library puts each driver record's SQLSTATE in
  // brackets; the statement before it has its values bound, not written in.
  // A statement refuses such a value itself where a server would cut it
  // (see RDA_BaseImpl::cutsLongTexts), with the length text.
  if (reason.find(kTooLongValueMiddle) != KvbString::npos) return true;
  return reason.find("[22001]") != KvbString::npos;
}

// dacNulByteRefusal gives npos when the reason holds no NUL-byte refusal, so any other position
// counts as one.
bool refusedValue(const KvbString& reason) {
  return refusedAsTooLong(reason) ||
         dacNulByteRefusal(reason) != KvbString::npos;
}

namespace {
// True when `byte` begins a UTF-8 character: it is no continuation byte
// (10xxxxxx).
bool beginsCharacter(char byte) {
  // The mask keeps the top two bits. For example, 0xA9 & 0xC0 = 0x80, a continuation byte, while
  // 'A' (0x41) & 0xC0 = 0x40 begins a character. Malformed bytes are counted by the same rule and
  // are not rejected.
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}
}  // namespace

// Counts lead bytes over exactly `bytes` bytes, with no NUL needed. For example, "é" is C3 A9: C3
// begins a character and A9 does not, so the count is 1.
size_t utf8Characters(const char* text, size_t bytes) {
  size_t characters = 0;
  for (size_t i = 0; i < bytes; ++i)
    if (beginsCharacter(text[i])) ++characters;
  return characters;
}

// Returns the index of the lead byte of character number `characters`, counting from 0, because
// the comparison uses the count before its increment. For example, "aéb" is 61 C3 A9 62 and
// characters=2: 61 gives begun 1, C3 gives 2, A9 is skipped, and at 62 begun==2, so it returns 3,
// the length of "aé".
size_t utf8PrefixBytes(const char* text, size_t bytes, size_t characters) {
  size_t begun = 0;
  for (size_t i = 0; i < bytes; ++i)
    if (beginsCharacter(text[i]) && begun++ == characters) return i;
  return bytes;
}

// The byte test exits early: a text of no more bytes than `declared` cannot hold more characters,
// since each character takes at least one byte. For example, with declared 4, "ééé" is 6 bytes, so
// it passes the byte test, but it has 3 characters and the result is 0.
size_t charactersPast(const KvbDatavar& value, int declared) {
  if (declared <= 0 || value.isNull() || value.getType() != kvbTypeString ||
      value.textLength() <= static_cast<size_t>(declared))
    return 0;
  const size_t characters = utf8Characters(value.textData(), value.textLength());
  return characters > static_cast<size_t>(declared) ? characters : 0;
}

size_t lengthPastIn(TextLengthUnit unit, const KvbDatavar& value,
                    int declared) {
  // Both branches return the whole length of the value, not how far it goes past the limit.
  if (unit == TextLengthUnit::kCharacters)
    return charactersPast(value, declared);
  if (declared <= 0 || value.isNull() || value.getType() != kvbTypeString)
    return 0;
  return value.textLength() > static_cast<size_t>(declared)
             ? value.textLength()
             : 0;
}

// PostgreSQL's refusal names the column's type: "value too long for type
// character varying(16)", or "character(16)" for a char column.
int serverDeclaredLength(const KvbString& reason) {
  // Only a reason carrying 22001 is parsed. atoi reads the digits after the parenthesis and stops
  // at ')'. If no digits follow, it gives 0, which callers treat as no length.
  if (reason.find("[22001]") == KvbString::npos) return 0;
  const std::string text = reason.str();
  for (const char* type : {"character varying(", "character("}) {
    const size_t at = text.find(type);
    if (at != std::string::npos)
      return std::atoi(text.c_str() + at + std::strlen(type));
  }
  return 0;
}

const char kTooLongValueLead[] = "The value of column ";

KvbString tooLongText(const KvbString& table, const KvbString& column,
                      const KvbString& rowKey, size_t length, int declared,
                      TextLengthUnit unit) {
  const KvbString row =
      rowKey.isEmpty() ? KvbString("") : " in the row with " + rowKey;
  // The text embeds kTooLongValueMiddle, so when it comes back as a failure reason,
  // refusedAsTooLong recognises it.
  return kvbStringFormat("%s%S of table %S%S is %d %s%s%d", kTooLongValueLead,
                         column, table, row, static_cast<int>(length),
                         unitName(unit), kTooLongValueMiddle, declared);
}

KvbString serverRefusalText(const KvbString& reason, const KvbString& table,
                            const std::vector<std::string>& columns,
                            TextLengthUnit unit) {
  // Without a length from the server there is nothing to name, so the result is null.
  const int declared = serverDeclaredLength(reason);
  if (declared <= 0 || columns.empty()) return KvbString();
  KvbString named("");
  for (const std::string& column : columns)
    named.append(named.isEmpty() ? "" : " or ").append(column.c_str());
  return kvbStringFormat(
      "%s%S of table %S is longer than the column holds: the database "
      "refused it as longer than %d %s",
      kTooLongValueLead, named, table, declared, unitName(unit));
}

KvbString refusedValueText(const KvbString& reason, const KvbString& table,
                           const KvbString& column, const KvbDatavar& value,
                           int declared, TextLengthUnit unit) {
  // The NUL-byte refusal is checked first. memchr scans the full textLength, so it also finds an
  // embedded NUL.
  const size_t nul = dacNulByteRefusal(reason);
  if (nul != KvbString::npos) {
    const bool holdsNul =
        value.getType() == kvbTypeString && !value.isNull() &&
        std::memchr(value.textData(), 0, value.textLength()) != nullptr;
    // A value with no NUL byte is not the cause, and the null result lets the caller try its other
    // columns.
    if (!holdsNul) return KvbString();
    return kvbStringFormat("%s%S of table %S", kTooLongValueLead, column,
                           table) +
           reason.substr(nul);
  }
  if (!refusedAsTooLong(reason)) return KvbString();
  // Tries the writer's declared length first, then the server's. lengthPastIn gives 0 for a length
  // of 0 or less, so an unknown length is skipped. For example, if the declared length is 16 but
  // the column now holds 10, a 12-character text passes only the second test and is reported
  // against 10.
  for (const int length : {declared, serverDeclaredLength(reason)})
    if (const size_t past = lengthPastIn(unit, value, length))
      return tooLongText(table, column, "", past, length, unit);
  return KvbString();
}

namespace {

// Builds the row's name from its key columns and quotes text values. For example, keys {0,1} with
// A=1 and B="x" gives A 1, B "x".
KvbString rowKey(const std::vector<KvbString>& names,
                 const std::vector<size_t>& keys, const KvbDatavar* row) {
  KvbString key("");
  for (size_t c : keys) {
    const KvbDatavar& value = row[c];
    const KvbString shown = value.getType() == kvbTypeString
                                ? "\"" + value.asString() + "\""
                                : value.asString();
    key.append(key.isEmpty() ? "" : ", ")
        .append(names[c])
        .append(' ')
        .append(shown);
  }
  return key;
}

}  // namespace

KvbString tooLongInBatch(const RDA_BatchWriter& writer, const KvbString& table,
                         const std::vector<KvbString>& names,
                         const std::vector<int>& lengths,
                         const std::vector<size_t>& keys,
                         TextLengthUnit unit) {
  size_t rows = 0;
  // The values are walked as consecutive rows of lengths.size() values each. `rows` says how many
  // rows there are.
  const KvbDatavar* first = writer.lastBatch(&rows);
  const int refused = serverDeclaredLength(writer.errorText());
  // The declared lengths first; then the server's, for every column alike.
  for (const bool byServer : {false, true}) {
    if (byServer && refused <= 0) break;
    const KvbDatavar* row = first;
    for (size_t r = 0; r < rows; ++r, row += lengths.size())
      for (size_t c = 0; c < lengths.size(); ++c) {
        const int length = byServer ? refused : lengths[c];
        if (const size_t past = lengthPastIn(unit, row[c], length))
          return tooLongText(table, names[c], rowKey(names, keys, row), past,
                             length, unit);
      }
  }
  return KvbString();
}

KvbString nanNamedInBatch(const KvbString& reason,
                          const RDA_BatchWriter& writer,
                          const std::vector<KvbString>& names) {
  size_t rows = 0;
  const KvbDatavar* values = writer.lastBatch(&rows);
  // The batch is treated as rows of names.size() values each.
  const KvbDatavar* end = values + rows * names.size();
  const KvbDatavar* nan =
      std::find_if(values, end, [](const KvbDatavar& value) {
        return value.getType() == kvbTypeReal && !value.isNull() &&
               std::isnan(value.asDouble());
      });
  if (nan == end) return reason;
  // `at` is the flat index of the value. The refusal counts parameters from 1 across every row, so
  // the parameter number is at+1, and at % columns gives the column. For example, with 3 columns
  // and a NaN in row 2, column 3, at=5, which matches "parameter 6" and is named by names[2].
  const size_t at = static_cast<size_t>(nan - values);
  const KvbString unnamed = sqliteNanRefusalOf(
      kvbStringFormat("parameter %d", static_cast<int>(at + 1)));
  const size_t found = reason.find(unnamed.asCstr());
  // If the refusal does not mention that parameter, it is about some other value and the reason is
  // kept unchanged.
  if (found == KvbString::npos) return reason;
  return reason.substr(0, found) +
         sqliteNanRefusalOf(names[at % names.size()]) +
         reason.substr(found + unnamed.length());
}
