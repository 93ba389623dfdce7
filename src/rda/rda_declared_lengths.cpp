// The columns of the repository's tables and the lengths of their texts as
// the database declares them: read from a server's catalogue at the open
// and after the engine changes tables, else (SQLite, a script, a table the
// catalogue does not hold) from the built-in definitions and the tables
// declared to the connection. A column that another client alters while
// the connection stays open is seen from the next open, or the engine's
// next change of tables.
#include "rda/rda_impl.h"
#include "schema/repos_tables.h"

namespace {
// Whether two column names are the same whatever their case.
bool sameName(const std::string& a, const std::string& b) {
  return KvbString(a).compare(KvbString(b), true) == 0;
}
}  // namespace

bool RDA_BaseImpl::readDeclaredLengths() {
  RDA_LockGuard guard(&lock_);
  if (!guard) return false;
  if (scripting_.load(std::memory_order_relaxed)) return true;
  std::vector<CataloguedColumn> columns;
  bool countsBytes = false;
  if (!cataloguedColumns_INT(columns, &countsBytes)) return false;
  KvbString prefix;
  getTablePrefix(true, &prefix, nullptr);
  std::map<std::string, std::vector<std::pair<std::string, int>>> tables;
  for (const CataloguedColumn& column : columns)
    if (column.table.length() > prefix.length())
      tables[KvbString(column.table.substr(prefix.length())).toUpper().str()]
          .emplace_back(column.column.str(), column.length);
  catalogued_.swap(tables);
  countsBytes_ = countsBytes;
  return true;
}

// A server cuts a name past its identifier limit, and the catalogue holds
// the name so cut.
const std::vector<std::pair<std::string, int>>* RDA_BaseImpl::cataloguedTable(
    const char* code) {
  if (catalogued_.empty() || !code) return nullptr;
  std::string key = KvbString(code).toUpper().str();
  KvbString prefix;
  getTablePrefix(true, &prefix, nullptr);
  const size_t limit = static_cast<size_t>(std::max(identifierLimit_INT(), 0));
  if (limit > prefix.length() && prefix.length() + key.size() > limit)
    key.resize(limit - prefix.length());
  const auto found = catalogued_.find(key);
  return found == catalogued_.end() ? nullptr : &found->second;
}

int RDA_BaseImpl::declaredTextLength(const char* code, const char* column) {
  const std::string name(column);
  if (const auto* table = cataloguedTable(code))
    for (const auto& held : *table)
      if (sameName(held.first, name)) return std::max(held.second, 0);
  const ReposColumnDef* def = findTableColumnDefs(code);
  if (!def) {
    for (const auto& declared : declaredLengths_)
      if (declared.first.first == code && sameName(declared.first.second, name))
        return declared.second ? declared.second : getMaxTextLength();
    return 0;
  }
  for (; !isEndRecord(*def); ++def) {
    if (def->flags & kColMetrics) {
      // MET_0..MET_23, sized as the table creation sizes them.
      for (int m = 0; m < kFieldMetricCount; ++m)
        if (sameName(name, "MET_" + std::to_string(m)))
          return fieldMetricDefs[m].size ? fieldMetricDefs[m].size
                                         : getMaxTextLength();
    } else if (sameName(name, def->columnName)) {
      if (def->type != kvbTypeString) return 0;
      return (def->flags & kColMaxText) ? getMaxTextLength() : def->length;
    }
  }
  return 0;
}

std::vector<std::string> RDA_BaseImpl::tableColumnNames(const char* code) {
  std::vector<std::string> names;
  if (const auto* table = cataloguedTable(code)) {
    for (const auto& held : *table) names.push_back(held.first);
    return names;
  }
  const ReposColumnDef* def = findTableColumnDefs(code);
  for (; def && !isEndRecord(*def); ++def) {
    if (def->flags & kColMetrics) {
      for (int m = 0; m < kFieldMetricCount; ++m)
        names.push_back("MET_" + std::to_string(m));
    } else {
      names.push_back(def->columnName);
    }
  }
  return names;
}

size_t RDA_BaseImpl::lengthPast(const KvbDatavar& value, int declared) {
  return lengthPastIn(lengthUnit(), value, declared);
}

void RDA_BaseImpl::declareTextLength(const KvbString& code,
                                     const KvbString& column, int length) {
  declaredLengths_[{code.str(), column.str()}] = length;
}

KvbString RDA_BaseImpl::serverRefusalNamed(const KvbString& reason,
                                           const char* code) {
  const int refused = serverDeclaredLength(reason);
  std::vector<std::string> columns;
  if (refused > 0)
    for (const std::string& column : tableColumnNames(code))
      if (declaredTextLength(code, column.c_str()) == refused)
        columns.push_back(column);
  return serverRefusalText(reason, getTableName(code, false, -1), columns,
                           lengthUnit());
}
