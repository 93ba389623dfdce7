// The "given" rules, SqlField and SqlStatement.
#include "access/sql_statement.h"

#include <utility>

QueryParam declaredParam(KvbDatavar value, int type, int size) {
  QueryParam param;
  param.value = std::move(value);
  param.type = type;
  param.size = size;
  return param;
}

// -1 is refused by kNotMinusOne and kNotNegative, and 0 passes both; each of the two checks for
// null before asInt, so a null is never read as a number.
bool isGiven(const KvbDatavar& value, Given rule) {
  switch (rule) {
    case Given::kAlways:
      return true;
    case Given::kNotNull:
      return !value.isNull();
    case Given::kNotEmpty:
      return value.textLength() > 0;
    case Given::kNotMinusOne:
      return !value.isNull() && value.asInt() != -1;
    case Given::kNotNegative:
      return !value.isNull() && value.asInt() >= 0;
  }
  // Reached only for a value outside the enumerators, which counts as not given.
  return false;
}

// `given` is declared after `param`, so it tests the moved-in value; swapping the two members
// would test a moved-from one.
SqlField::SqlField(const char* column, QueryParam declaredParam, Given rule)
    : name(column),
      param(std::move(declaredParam)),
      given(isGiven(param.value, rule)) {}

// kWhere and kSet are 0 and 1 and index both tables: a first WHERE term "A=?" appends " WHERE
// A=?", the next " AND B=?". A WHERE clause passed to the constructor leaves anyWhere false.
void SqlStatement::open(Clause clause, const char* term, const char* suffix) {
  static const char* const kOpen[] = {" WHERE ", " SET "};
  static const char* const kJoin[] = {" AND ", ", "};
  bool& isOpen = clause == kWhere ? whereOpen_ : setOpen_;
  sql_.append(isOpen ? kJoin[clause] : kOpen[clause])
      .append(term)
      .append(suffix);
  isOpen = true;
  if (clause == kWhere) whereTerms_ = true;
}

// No column is recorded, so a WHERE marker added here reads as "" in writtenColumns, while a SET
// one makes it answer false.
SqlStatement& SqlStatement::add(Clause clause, const char* term,
                                const KvbDatavar& value, Given rule) {
  if (isGiven(value, rule)) {
    open(clause, term, "");
    params_.push_back(declaredParam(value, value.getType(), 0));
    // A SET term's marker may write a column that the term names.
    if (clause == kSet) unknownMarkers_ = true;
  }
  return *this;
}

// Only a SET field's column counts as written; a WHERE field's is kept only to name a refused
// value.
SqlStatement& SqlStatement::add(Clause clause, const SqlField& field) {
  if (field.given) {
    open(clause, field.name, "=?");
    bindNamed(field.name, field.param, clause == kSet);
  }
  return *this;
}

SqlStatement& SqlStatement::where(const char* term, const SqlField& field) {
  if (field.given) {
    open(kWhere, term, "");
    bindNamed(field.name, field.param, false);
  }
  return *this;
}

// named_ takes the index before the push, and padding written_ with nulls for earlier unnamed
// markers keeps each entry on its own marker: with two markers bound already, the new one is index
// 2.
void SqlStatement::bindNamed(const char* name, const QueryParam& param,
                             bool writes) {
  named_.push_back({name, params_.size()});
  written_.resize(params_.size());
  written_.push_back(writes ? name : nullptr);
  params_.push_back(param);
}

bool SqlStatement::writtenColumns(std::vector<KvbString>* columns) const {
  if (unknownMarkers_) return false;
  columns->assign(params_.size(), KvbString(""));
  for (size_t i = 0; i < written_.size(); ++i)
    if (written_[i]) (*columns)[i] = written_[i];
  return true;
}

SqlFields SqlStatement::named() const {
  SqlFields fields;
  for (const auto& column : named_)
    fields.push_back({column.first, params_[column.second], Given::kAlways});
  return fields;
}

SqlStatement& SqlStatement::addAll(Clause clause, const SqlField* begin,
                                   const SqlField* end) {
  for (const SqlField* field = begin; field != end; ++field)
    add(clause, *field);
  return *this;
}

SqlStatement& SqlStatement::append(const KvbString& text) {
  sql_.append(text);
  return *this;
}

// Sets only whereOpen_; whereTerms_ stays as it was, since the text added is no term of this
// builder.
SqlStatement& SqlStatement::append(const KvbString& text, bool whereOpen) {
  sql_.append(text);
  whereOpen_ = whereOpen;
  return *this;
}

SqlStatement& SqlStatement::bind(const KvbDatavar& value) {
  return bind(declaredParam(value, value.getType(), 0));
}

// The marker's column is not known, so writtenColumns answers false from now on.
SqlStatement& SqlStatement::bind(QueryParam param) {
  params_.push_back(std::move(param));
  unknownMarkers_ = true;
  return *this;
}

// field.given is ignored: a null key still gets its "=?" term.
SqlStatement& SqlStatement::whereEvery(const SqlFields& fields) {
  for (const SqlField& field : fields) {
    open(kWhere, field.name, "=?");
    bindNamed(field.name, field.param, false);
  }
  return *this;
}
