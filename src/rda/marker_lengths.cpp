// Which column each marker of a statement writes, read from the statement's
// text once, and the lengths those columns declare.
#include "rda/marker_lengths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "rda/rda_impl.h"
#include "rda/too_long_value.h"

namespace {

enum class Kind { kEnd, kWord, kMarker, kOpen, kClose, kComma, kEqual, kOther };

struct Token {
  Kind kind;
  std::string text;  // a word's text, quotes and all

  bool is(const char* word) const {
    return kind == Kind::kWord && text.size() == std::strlen(word) &&
           std::equal(text.begin(), text.end(), word, [](char a, char b) {
             return std::toupper(static_cast<unsigned char>(a)) == b;
           });
  }
};

bool wordChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
         c == '.';
}

// The tokens of a statement, one at a time: words (names, keywords and
// numbers, a quoted name's quotes included), markers, brackets, commas,
// "=" and anything else, of which a quoted literal is one.
class Lexer {
 public:
  explicit Lexer(const std::string& sql) : sql_(sql) {}

  Token next() {
    while (at_ < sql_.size() &&
           std::isspace(static_cast<unsigned char>(sql_[at_])))
      ++at_;
    if (at_ == sql_.size()) return {Kind::kEnd, {}};
    const char c = sql_[at_];
    if (wordChar(c) || c == '"' || c == '`') return word();
    ++at_;
    switch (c) {
      case '?':
        return {Kind::kMarker, {}};
      case '(':
        return {Kind::kOpen, {}};
      case ')':
        return {Kind::kClose, {}};
      case ',':
        return {Kind::kComma, {}};
      case '=':
        return {Kind::kEqual, {}};
      default:
        if (c == '\'') skipPast(c);
        return {Kind::kOther, {}};
    }
  }

 private:
  Token word() {
    const size_t start = at_;
    while (at_ < sql_.size()) {
      const char c = sql_[at_];
      if (wordChar(c)) {
        ++at_;
      } else if (c == '"' || c == '`') {
        ++at_;
        skipPast(c);
      } else {
        break;
      }
    }
    return {Kind::kWord, sql_.substr(start, at_ - start)};
  }
  // Moves past the closing `quote`; a doubled quote stands for itself.
  void skipPast(char quote) {
    while (at_ < sql_.size()) {
      if (sql_[at_++] != quote) continue;
      if (at_ == sql_.size() || sql_[at_] != quote) return;
      ++at_;
    }
  }

  const std::string& sql_;
  size_t at_ = 0;
};

// One item of a list: its place, its first token, the kinds of its first
// three tokens and how many it has, those in brackets included.
struct Item {
  int place = 0;
  size_t tokens = 0;
  Token first{Kind::kEnd, {}};
  Kind kinds[3] = {Kind::kEnd, Kind::kEnd, Kind::kEnd};

  // The item is tokens of the kinds of `shape`, and no more.
  bool is(std::initializer_list<Kind> shape) const {
    return tokens == shape.size() &&
           std::equal(shape.begin(), shape.end(), kinds);
  }
};

// Reads a list of items separated by commas at its own depth, up to the
// bracket that closes it or, at its depth, the end of the statement or one
// of the words `ends` (null-terminated), and gives that token. Every
// marker is noted as writing no column, but where `column(item)` gives the
// column that an item whose last token is a marker writes.
template <class Column>
Token readList(Lexer& lex, WrittenColumns* out, const char* const* ends,
               const Column& column) {
  Item item;
  int depth = 0;
  for (;;) {
    Token token = lex.next();
    bool last =
        token.kind == Kind::kEnd || (depth == 0 && token.kind == Kind::kClose);
    for (const char* const* end = ends; depth == 0 && *end; ++end)
      last = last || token.is(*end);
    if (last || (depth == 0 && token.kind == Kind::kComma)) {
      const int written = column(item);
      if (written >= 0) out->markers.back() = written;
      if (last) return token;
      item = Item{item.place + 1};
      continue;
    }
    if (token.kind == Kind::kOpen) ++depth;
    if (token.kind == Kind::kClose) --depth;
    if (token.kind == Kind::kMarker) out->markers.push_back(-1);
    if (item.tokens < 3) item.kinds[item.tokens] = token.kind;
    if (item.tokens == 0) item.first = std::move(token);
    ++item.tokens;
  }
}

const char* const kNoEnds[] = {nullptr};
const char* const kSelectEnds[] = {"FROM", "WHERE", nullptr};
const char* const kSetEnds[] = {"WHERE", nullptr};

// "INSERT INTO <table> (<columns>) VALUES (...), ..." or "... SELECT ...":
// a value that is one marker writes the column at its place.
void readInsert(Lexer& lex, WrittenColumns* out) {
  if (!lex.next().is("INTO")) return;
  const Token table = lex.next();
  if (table.kind != Kind::kWord || lex.next().kind != Kind::kOpen) return;
  std::vector<std::string> columns;
  for (Token after{Kind::kComma, {}}; after.kind != Kind::kClose;) {
    if (after.kind != Kind::kComma) return;
    Token name = lex.next();
    if (name.kind != Kind::kWord) return;
    columns.push_back(std::move(name.text));
    after = lex.next();
  }
  out->table = table.text;
  out->columns = std::move(columns);
  const int count = static_cast<int>(out->columns.size());
  const auto byPlace = [count](const Item& item) {
    return item.is({Kind::kMarker}) && item.place < count ? item.place : -1;
  };
  const Token body = lex.next();
  if (body.is("SELECT")) {
    readList(lex, out, kSelectEnds, byPlace);
    return;
  }
  if (!body.is("VALUES")) return;
  do {
    if (lex.next().kind != Kind::kOpen) return;
    readList(lex, out, kNoEnds, byPlace);
  } while (lex.next().kind == Kind::kComma);
}

// "UPDATE <table> SET <term>, ... [WHERE ...]": a term "<column> = ?"
// writes its column.
void readUpdate(Lexer& lex, WrittenColumns* out) {
  const Token table = lex.next();
  if (table.kind != Kind::kWord || !lex.next().is("SET")) return;
  out->table = table.text;
  readList(lex, out, kSetEnds, [out](const Item& item) {
    if (!item.is({Kind::kWord, Kind::kEqual, Kind::kMarker})) return -1;
    out->columns.push_back(item.first.text);
    return static_cast<int>(out->columns.size()) - 1;
  });
}

}  // namespace

WrittenColumns writtenColumns(const std::string& sql) {
  WrittenColumns out;
  Lexer lex(sql);
  const Token first = lex.next();
  if (first.is("INSERT")) readInsert(lex, &out);
  if (first.is("UPDATE")) readUpdate(lex, &out);
  return out;
}

MarkerLengths::MarkerLengths(RDA_BaseImpl* connection, const std::string& sql)
    : connection_(connection) {
  if (!connection->cutsLongTexts()) return;
  WrittenColumns written = writtenColumns(sql);
  // A table that is not the repository's has no code, nor lengths known;
  // the engine quotes no column names.
  table_ = connection->ownTableCode(written.table);
  for (const std::string& column : written.columns) {
    names_.push_back(column);
    lengths_.push_back(
        connection->declaredTextLength(table_.asCstr(), column.c_str()));
  }
  markers_ = std::move(written.markers);
}

KvbString MarkerLengths::refusal(size_t marker, const KvbDatavar& value) const {
  if (marker >= markers_.size() || markers_[marker] < 0) return KvbString();
  const size_t column = static_cast<size_t>(markers_[marker]);
  const size_t characters = connection_->lengthPast(value, lengths_[column]);
  return characters ? tooLongText(table_, names_[column], "", characters,
                                  lengths_[column])
                    : KvbString();
}
