// Which column each "?" marker of a statement stands for (see
// sql_written_columns.h), and the refusal of a NaN that names it.
#include "kvsqlstore/sql_written_columns.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "kvsqlstore/kvsqlstore.h"

std::string SqlName::folded() const {
  if (quoted) return text;
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

namespace {

enum class Kind {
  kEnd,
  kWord,     // a name or a keyword, quoted or not
  kMarker,   // "?"
  kOpen,     // "("
  kClose,    // ")"
  kComma,
  kEqual,    // "="
  kCompare,  // "<", ">", "<=", ">=", "<>", "!="
  kDot,
  kSemicolon,  // the end of the statement
  kOther,    // a literal, a number, any other sign
};

struct Token {
  Kind kind = Kind::kEnd;
  SqlName name;  // a word's
  int marker = -1;  // a marker's place among the statement's markers

  // An unquoted word that is `keyword` (upper case), whatever its case.
  bool is(const char* keyword) const {
    if (kind != Kind::kWord || name.quoted ||
        name.text.size() != std::strlen(keyword))
      return false;
    for (size_t i = 0; i < name.text.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(name.text[i])) != keyword[i])
        return false;
    return true;
  }
  bool isAny(std::initializer_list<const char*> keywords) const {
    for (const char* keyword : keywords)
      if (is(keyword)) return true;
    return false;
  }
};

bool wordStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool wordChar(char c) {
  return wordStart(c) || std::isdigit(static_cast<unsigned char>(c)) ||
         c == '$';
}

// The tokens of a statement, ending with a kEnd token.
class Lexer {
 public:
  explicit Lexer(const std::string& sql) : sql_(sql) {}

  std::vector<Token> tokens() {
    std::vector<Token> out;
    int markers = 0;
    do {
      out.push_back(next());
      if (out.back().kind == Kind::kMarker) out.back().marker = markers++;
    } while (out.back().kind != Kind::kEnd);
    return out;
  }

 private:
  Token of(Kind kind) {
    Token token;
    token.kind = kind;
    return token;
  }
  bool at(size_t i, char c) const { return i < sql_.size() && sql_[i] == c; }

  Token next() {
    skipBlanks();
    if (at_ >= sql_.size()) return of(Kind::kEnd);
    const char c = sql_[at_];
    if (c == '"' || c == '`') return quotedName(c);
    if (c == '\'') {
      skipText(false);
      return of(Kind::kOther);
    }
    if (c == '$') {
      if (!skipDollarQuoted()) {  // "$1": a numbered parameter
        ++at_;
        while (at_ < sql_.size() &&
               std::isdigit(static_cast<unsigned char>(sql_[at_])))
          ++at_;
      }
      return of(Kind::kOther);
    }
    if (wordStart(c)) return word();
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (at_ < sql_.size() && (wordChar(sql_[at_]) || sql_[at_] == '.'))
        ++at_;
      return of(Kind::kOther);
    }
    if (std::strchr("<>=!", c)) {
      const size_t start = at_;
      while (at_ < sql_.size() && std::strchr("<>=!", sql_[at_])) ++at_;
      const std::string sign = sql_.substr(start, at_ - start);
      if (sign == "=") return of(Kind::kEqual);
      for (const char* compare : {"<", ">", "<=", ">=", "<>", "!="})
        if (sign == compare) return of(Kind::kCompare);
      return of(Kind::kOther);
    }
    ++at_;
    switch (c) {
      case '?':
        return of(Kind::kMarker);
      case '(':
        return of(Kind::kOpen);
      case ')':
        return of(Kind::kClose);
      case ',':
        return of(Kind::kComma);
      case '.':
        return of(Kind::kDot);
      case ';':
        return of(Kind::kSemicolon);
      default:
        return of(Kind::kOther);
    }
  }

  // Blanks and comments: "--" to the end of the line, "/* */" nested.
  void skipBlanks() {
    while (at_ < sql_.size()) {
      if (std::isspace(static_cast<unsigned char>(sql_[at_]))) {
        ++at_;
      } else if (at(at_, '-') && at(at_ + 1, '-')) {
        while (at_ < sql_.size() && sql_[at_] != '\n') ++at_;
      } else if (at(at_, '/') && at(at_ + 1, '*')) {
        int depth = 0;
        do {
          if (at(at_, '/') && at(at_ + 1, '*')) {
            ++depth;
            at_ += 2;
          } else if (at(at_, '*') && at(at_ + 1, '/')) {
            --depth;
            at_ += 2;
          } else {
            ++at_;
          }
        } while (depth > 0 && at_ < sql_.size());
      } else {
        return;
      }
    }
  }

  // A name, or a literal with a letter before its quote (E'...', B'...',
  // X'...', N'...').
  Token word() {
    const size_t start = at_;
    while (at_ < sql_.size() && wordChar(sql_[at_])) ++at_;
    Token token = of(Kind::kWord);
    token.name.text = sql_.substr(start, at_ - start);
    if (at(at_, '\'') && token.isAny({"E", "B", "X", "N"})) {
      skipText(token.is("E"));
      return of(Kind::kOther);
    }
    return token;
  }

  Token quotedName(char quote) {
    Token token = of(Kind::kWord);
    token.name.quoted = true;
    ++at_;
    while (at_ < sql_.size()) {
      const char c = sql_[at_++];
      if (c != quote) {
        token.name.text += c;
      } else if (at(at_, quote)) {
        token.name.text += c;
        ++at_;
      } else {
        break;
      }
    }
    return token;
  }

  // Past the closing quote of the literal that opens at at_; '' stands
  // for a quote, and with `escapes` a backslash takes the next character.
  void skipText(bool escapes) {
    ++at_;
    while (at_ < sql_.size()) {
      const char c = sql_[at_++];
      if (escapes && c == '\\') {
        ++at_;
      } else if (c == '\'') {
        if (!at(at_, '\'')) return;
        ++at_;
      }
    }
  }

  // Past the text between "$<tag>$" at at_ and the next one; false when
  // at_ opens none.
  bool skipDollarQuoted() {
    size_t end = at_ + 1;
    if (end < sql_.size() && wordStart(sql_[end]))
      while (end < sql_.size() && wordChar(sql_[end]) && sql_[end] != '$')
        ++end;
    if (!at(end, '$')) return false;
    const std::string tag = sql_.substr(at_, end + 1 - at_);
    const size_t close = sql_.find(tag, end + 1);
    at_ = close == std::string::npos ? sql_.size() : close + tag.size();
    return true;
  }

  const std::string& sql_;
  size_t at_ = 0;
};

// A run of tokens [begin, end).
struct Range {
  size_t begin;
  size_t end;
  size_t size() const { return end - begin; }
};

class Resolver {
 public:
  Resolver(const std::string& sql, const SqlTableColumns& tableColumns)
      : tokens_(Lexer(sql).tokens()), tableColumns_(tableColumns) {}

  std::vector<SqlMarkerColumn> markers() {
    for (size_t i = 0; i < tokens_.size(); ++i)
      if (tokens_[i].kind == Kind::kMarker) out_.emplace_back();
    nameCompared();
    size_t p = 0;
    if (at(p).is("WITH")) p = mainStatement(p + 1);
    if (at(p).is("INSERT")) readInsert(p + 1);
    if (at(p).is("UPDATE")) readUpdate(p + 1);
    return std::move(out_);
  }

  // The main statement reads (SELECT, VALUES, TABLE), and no statement of
  // a leading WITH list writes.
  bool query() const {
    size_t p = 0;
    if (at(p).is("WITH")) {
      p = mainStatement(p + 1);
      for (size_t i = 1; i < p; ++i)
        if (tokens_[i].isAny({"INSERT", "UPDATE", "DELETE", "MERGE"}) &&
            !tokens_[i - 1].is("FOR") && !tokens_[i - 1].is("KEY"))
          return false;
    }
    return at(p).isAny({"SELECT", "VALUES", "TABLE"});
  }

 private:
  const Token& at(size_t i) const {
    return tokens_[i < tokens_.size() ? i : tokens_.size() - 1];
  }
  bool ends(size_t i) const {
    return at(i).kind == Kind::kEnd || at(i).kind == Kind::kSemicolon;
  }
  // The token after the group that opens at `open`, or the end.
  size_t after(size_t open) const {
    int depth = 0;
    for (size_t i = open; !ends(i); ++i) {
      if (at(i).kind == Kind::kOpen) ++depth;
      if (at(i).kind == Kind::kClose && --depth == 0) return i + 1;
    }
    return tokens_.size() - 1;
  }
  // The first token from `p` on, outside groups, that `stop` accepts; the
  // statement's end at the latest.
  template <class Stop>
  size_t find(size_t p, const Stop& stop) const {
    while (!ends(p) && !stop(at(p)))
      p = at(p).kind == Kind::kOpen ? after(p) : p + 1;
    return p;
  }
  // The items of [begin, end) between its commas outside groups.
  std::vector<Range> items(size_t begin, size_t end) const {
    std::vector<Range> list;
    size_t start = begin;
    for (size_t p = begin; p < end;) {
      if (at(p).kind == Kind::kComma) {
        list.push_back({start, p});
        start = p + 1;
      }
      p = at(p).kind == Kind::kOpen ? std::min(after(p), end) : p + 1;
    }
    if (start < end || !list.empty()) list.push_back({start, end});
    return list;
  }
  bool oneMarker(Range item) const {
    return item.size() == 1 && at(item.begin).kind == Kind::kMarker;
  }

  void write(size_t marker, const std::string& table, const SqlName& column) {
    if (column.text.empty()) return;
    SqlMarkerColumn& entry = out_[static_cast<size_t>(at(marker).marker)];
    entry.table = table;
    entry.column = column;
  }

  // A marker after "<name> <comparison>" is compared with that column.
  void nameCompared() {
    for (size_t i = 2; i < tokens_.size(); ++i) {
      const Kind sign = tokens_[i - 1].kind;
      if (tokens_[i].kind == Kind::kMarker &&
          (sign == Kind::kEqual || sign == Kind::kCompare) &&
          tokens_[i - 2].kind == Kind::kWord)
        out_[static_cast<size_t>(tokens_[i].marker)].column =
            tokens_[i - 2].name;
    }
  }

  // The first word of the statement that follows a WITH list.
  size_t mainStatement(size_t p) const {
    return find(p, [](const Token& token) {
      return token.isAny({"INSERT", "UPDATE", "DELETE", "SELECT", "VALUES",
                          "MERGE", "TABLE"});
    });
  }

  // A table's name from `*p` on, its parts read as a server reads them and
  // joined by "."; *last is its last part.
  std::string tableName(size_t* p, std::string* last) const {
    std::string table;
    while (at(*p).kind == Kind::kWord) {
      *last = at(*p).name.folded();
      table += (table.empty() ? "" : ".") + *last;
      if (at(*p + 1).kind != Kind::kDot) {
        ++*p;
        break;
      }
      *p += 2;
    }
    return table;
  }

  void readInsert(size_t p) {
    if (!at(p).is("INTO")) return;
    std::string table, last;
    table = tableName(&++p, &last);
    if (table.empty()) return;
    std::vector<std::string> qualifiers{last};
    if (at(p).is("AS") && at(p + 1).kind == Kind::kWord) {
      qualifiers.push_back(at(p + 1).name.folded());
      p += 2;
    }
    std::vector<SqlName> columns;
    if (at(p).kind == Kind::kOpen &&
        !at(p + 1).isAny({"SELECT", "VALUES", "WITH"})) {
      const size_t end = after(p) - 1;
      for (const Range& item : items(p + 1, end))
        columns.push_back(item.size() == 1 && at(item.begin).kind == Kind::kWord
                              ? at(item.begin).name
                              : SqlName());
      p = end + 1;
    } else if (tableColumns_) {
      for (std::string& name : tableColumns_(table))
        columns.push_back({std::move(name), true});
    }
    if (at(p).is("OVERRIDING")) p += 3;
    const auto byPlace = [&](const std::vector<Range>& list,
                             const std::function<bool(Range)>& writes) {
      for (size_t place = 0; place < list.size() && place < columns.size();
           ++place)
        if (writes(list[place]))
          write(list[place].begin, table, columns[place]);
    };
    if (at(p).is("VALUES")) {
      ++p;
      while (at(p).kind == Kind::kOpen) {
        const size_t end = after(p) - 1;
        byPlace(items(p + 1, end),
                [this](Range item) { return oneMarker(item); });
        p = end + 1;
        if (at(p).kind != Kind::kComma) break;
        ++p;
      }
    } else if (at(p).is("SELECT")) {
      ++p;
      if (at(p).isAny({"DISTINCT", "ALL"})) ++p;
      const size_t end = find(p, [](const Token& token) {
        return token.isAny({"FROM", "WHERE", "GROUP", "HAVING", "WINDOW",
                            "UNION", "INTERSECT", "EXCEPT", "ORDER", "LIMIT",
                            "OFFSET", "FETCH", "FOR", "ON", "RETURNING"});
      });
      // "?", "? AS name" or "? name": the marker's value, named.
      byPlace(items(p, end), [this](Range item) {
        return at(item.begin).kind == Kind::kMarker &&
               (item.size() == 1 ||
                (item.size() == 2 && at(item.begin + 1).kind == Kind::kWord &&
                 !at(item.begin + 1).is("AS")) ||
                (item.size() == 3 && at(item.begin + 1).is("AS")));
      });
      p = end;
    }
    const auto on = [](const Token& token) { return token.is("ON"); };
    size_t conflict = find(p, on);
    while (!ends(conflict) && !at(conflict + 1).is("CONFLICT"))
      conflict = find(conflict + 1, on);
    if (ends(conflict)) return;
    const size_t action = find(conflict + 2, [](const Token& token) {
      return token.is("DO");
    });
    if (at(action + 1).is("UPDATE") && at(action + 2).is("SET"))
      readSet(action + 3, table, qualifiers);
  }

  void readUpdate(size_t p) {
    if (at(p).is("ONLY")) ++p;
    std::string table, last;
    table = tableName(&p, &last);
    if (table.empty()) return;
    std::vector<std::string> qualifiers{last};
    if (at(p).kind == Kind::kOther) ++p;  // "*": its descendant tables too
    if (at(p).is("AS")) ++p;
    if (at(p).kind == Kind::kWord && !at(p).is("SET"))
      qualifiers.push_back(at(p++).name.folded());
    if (at(p).is("SET")) readSet(p + 1, table, qualifiers);
  }

  // The terms of a SET list from `p` on, of `table`, whose columns may be
  // qualified by one of `qualifiers`.
  void readSet(size_t p, const std::string& table,
               const std::vector<std::string>& qualifiers) {
    const size_t end = find(p, [](const Token& token) {
      return token.isAny({"WHERE", "FROM", "RETURNING"});
    });
    for (const Range& term : items(p, end)) {
      const size_t equal = find(term.begin, [](const Token& token) {
        return token.kind == Kind::kEqual;
      });
      if (equal >= term.end) continue;
      const Range target{term.begin, equal}, value{equal + 1, term.end};
      if (at(target.begin).kind != Kind::kOpen) {
        const SqlName column = targetColumn(target, qualifiers);
        if (oneMarker(value)) write(value.begin, table, column);
        continue;
      }
      // "(a, b) = (?, ?)" or "(a, b) = ROW(?, ?)".
      if (after(target.begin) != target.end) continue;
      size_t open = value.begin;
      if (at(open).is("ROW")) ++open;
      if (at(open).kind != Kind::kOpen || after(open) != value.end ||
          at(open + 1).isAny({"SELECT", "WITH"}))
        continue;
      const std::vector<Range> names = items(target.begin + 1, target.end - 1);
      const std::vector<Range> values = items(open + 1, value.end - 1);
      for (size_t place = 0; place < names.size() && place < values.size();
           ++place)
        if (oneMarker(values[place]))
          write(values[place].begin, table,
                targetColumn(names[place], qualifiers));
    }
  }

  // The column that a SET target names: "c", or "q.c" with q one of
  // `qualifiers`; none for any other (a field or an element of a column).
  SqlName targetColumn(Range target,
                       const std::vector<std::string>& qualifiers) const {
    if (target.size() == 1 && at(target.begin).kind == Kind::kWord)
      return at(target.begin).name;
    if (target.size() == 3 && at(target.begin).kind == Kind::kWord &&
        at(target.begin + 1).kind == Kind::kDot &&
        at(target.begin + 2).kind == Kind::kWord)
      for (const std::string& qualifier : qualifiers)
        if (at(target.begin).name.folded() == qualifier)
          return at(target.begin + 2).name;
    return SqlName();
  }

  std::vector<Token> tokens_;
  const SqlTableColumns& tableColumns_;
  std::vector<SqlMarkerColumn> out_;
};

}  // namespace

std::vector<SqlMarkerColumn> sqlMarkerColumns(
    const std::string& sql, const SqlTableColumns& tableColumns) {
  return Resolver(sql, tableColumns).markers();
}

KvbString sqlMarkerColumn(const char* sql, int index) {
  const std::vector<SqlMarkerColumn> markers =
      sqlMarkerColumns(sql ? sql : "");
  if (index >= 0 && static_cast<size_t>(index) < markers.size() &&
      !markers[index].column.text.empty())
    return KvbString(markers[index].column.text);
  return kvbStringFormat("parameter %d", index + 1);
}

KvbString sqliteNanRefusalOf(const KvbString& column) {
  return "NaN cannot be stored in " + column +
         ": SQLite keeps no NaN (it would store NULL)";
}

KvbString sqliteNanRefusal(const char* sql, int index) {
  return sqliteNanRefusalOf(sqlMarkerColumn(sql, index));
}

bool sqlIsQuery(const std::string& sql) { return Resolver(sql, nullptr).query(); }
