// Walking and validating the built-in table definitions, and the standard
// field metrics. The definition arrays themselves are in
// repos_table_defs.cpp.
#include "schema/repos_tables.h"

#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "kvlogging/kvlogging.h"
#include "schema/log_printf.h"

namespace {

// Number of records of an array, up to and including its closing pair of
// end records.
size_t arrayLength(const ReposColumnDef* defs) {
  // Scans until two end records stand side by side and counts both. The array must end that way,
  // or the scan runs past it. For example, T1a, T1b, END, T2a, END, END stops at i=4 and returns
  // 6.
  size_t i = 0;
  while (!(isEndRecord(defs[i]) && isEndRecord(defs[i + 1]))) ++i;
  return i + 2;
}

size_t coreLength() {
  // The length is computed once per process, on first use.
  static const size_t n = arrayLength(reposCoreColumnDefs);
  return n;
}
size_t ncoaLength(bool extension) {
  static const size_t base = arrayLength(reposNcoaColumnDefs);
  static const size_t ext = arrayLength(reposNcoaExtColumnDefs);
  return extension ? ext : base;
}

// The cursors are thread_local, so each thread walks on its own and a reset affects only the
// calling thread.
thread_local size_t coreCursor = 0;
// One position per NCOA array, so that walking one array never moves the
// other: a walk of the NCOA array and then of the extension sees both whole.
thread_local size_t ncoaCursor[2] = {0, 0};

}  // namespace

// Must be called before a fresh walk. Otherwise the walk resumes where the last one stopped, or
// returns nullptr at once if that walk reached the end.
void resetColumnDefCursor() { coreCursor = 0; }

// Returns every record, the end records between tables included, and nullptr only once the
// position passes the closing pair.
const ReposColumnDef* nextColumnDef() {
  if (coreCursor >= coreLength()) return nullptr;
  return &reposCoreColumnDefs[coreCursor++];
}

void resetNcoaColumnDefCursor() { ncoaCursor[0] = ncoaCursor[1] = 0; }

const ReposColumnDef* nextNcoaColumnDef(bool extension) {
  // The bool selects slot 0 for the NCOA array and slot 1 for the extension.
  size_t& position = ncoaCursor[extension];
  if (position >= ncoaLength(extension)) return nullptr;
  return &(extension ? reposNcoaExtColumnDefs
                     : reposNcoaColumnDefs)[position++];
}

const ReposColumnDef* ncoaColumnDefAt(int index, bool extension) {
  if (index < 0 || static_cast<size_t>(index) >= ncoaLength(extension))
    return nullptr;
  return &(extension ? reposNcoaExtColumnDefs : reposNcoaColumnDefs)[index];
}

// Returns the first record of the named table. Its columns follow until an end record. Only the
// core and NCOA arrays are searched, and records with no table code are skipped.
const ReposColumnDef* findTableColumnDefs(const char* tableCode) {
  if (!tableCode) return nullptr;
  for (const ReposColumnDef* defs :
       {reposCoreColumnDefs, reposNcoaColumnDefs}) {
    for (size_t i = 0, n = arrayLength(defs); i < n; ++i)
      if (defs[i].tableCode && strcmp(defs[i].tableCode, tableCode) == 0)
        return &defs[i];
  }
  return nullptr;
}

bool isLongTextColumn(const KvbString& name) {
  // The set is built once from the core and NCOA arrays and holds only text columns flagged
  // kColMaxText.
  static const std::set<std::string> names = [] {
    std::set<std::string> found;
    for (const ReposColumnDef* defs : {reposCoreColumnDefs, reposNcoaColumnDefs})
      for (size_t i = 0, n = arrayLength(defs); i < n; ++i)
        if (defs[i].columnName && defs[i].type == kvbTypeString &&
            (defs[i].flags & kColMaxText))
          found.insert(defs[i].columnName);
    return found;
  }();
  KvbString upper(name);
  // The name is upper-cased before the lookup, so a lower-case spelling matches the stored
  // upper-case name.
  return names.count(upper.toUpper().str()) != 0;
}

// ---------------------------------------------------------------------------
// Validation

namespace {

// Upper-case letters, digits and underscores, starting with a letter.
bool isIdentifier(const char* name, size_t maxLength) {
  size_t n = name ? strlen(name) : 0;
  // A null or empty name fails, as does one that starts with a digit or an underscore. The cast
  // keeps isupper defined for bytes above 127.
  if (n == 0 || n > maxLength || !isupper(static_cast<unsigned char>(name[0])))
    return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (!isupper(c) && !isdigit(c) && c != '_') return false;
  }
  return true;
}

bool hasText(const char* text) { return text && *text; }

// One instance holds the table codes and index numbers of every set it checks. This catches a
// table or index number repeated across arrays. Each fault is logged and counted rather than
// stopping the check, so one run reports them all.
class Validator {
 public:
  Validator() : logger_(kvlogGetLogger("KV.Repos.ReposAdmin.Tables")) {}

  // `table` is null between tables. The first record after an end opens a table. An end record
  // while a table is open closes it and must carry the table's description. An end record with no
  // table open is the second of the closing pair and stops the walk.
  void checkSet(const ReposColumnDef* defs) {
    std::set<std::string> columns;
    const char* table = nullptr;
    for (size_t i = 0;; ++i) {
      const ReposColumnDef& def = defs[i];
      if (isEndRecord(def)) {
        if (!table) break;  // second end record: end of the array
        if (!hasText(def.description))
          fault("Table %s has no description", table);
        table = nullptr;
        columns.clear();
        continue;
      }
      if (!table) {
        table = def.tableCode;
        if (!isIdentifier(table, kMaxTableCodeLength))
          fault(
              "Table code \"%s\" is not 1 to %d upper-case letters, digits "
              "or underscores",
              table, static_cast<int>(kMaxTableCodeLength));
        // tables_ outlives this set, so a code repeated in a later set is also reported.
        if (!tables_.insert(table).second)
          fault("Table %s is defined twice", table);
      } else if (strcmp(table, def.tableCode) != 0) {
        fault("Table %s is not ended before table %s", table, def.tableCode);
        // Switching to the new code makes later records compare against the table actually being
        // read.
        table = def.tableCode;
      }
      checkColumn(def, columns);
    }
  }

  // The list ends at a record with a null table code, and a null list is allowed. Known tables
  // come from earlier checkSet calls, so this must run after them.
  void checkComposites(const ReposCompositeIndex* list) {
    for (; list && list->tableCode; ++list) {
      if (!tables_.count(list->tableCode))
        fault("Composite index %d names unknown table %s", list->indexNumber,
              list->tableCode);
      checkIndexNumber(list->tableCode, list->indexNumber);
      // Only the first two column slots are tested. Two non-null columns are the minimum.
      if (!list->columns[0] || !list->columns[1])
        fault("Composite index %d of %s has fewer than two columns",
              list->indexNumber, list->tableCode);
      if (!hasText(list->description))
        fault("Composite index %d of %s has no description", list->indexNumber,
              list->tableCode);
    }
  }

  bool ok() const { return faults_ == 0; }

 private:
  void checkColumn(const ReposColumnDef& def, std::set<std::string>& columns) {
    const char* table = def.tableCode;
    // A metric placeholder stands for the 24 columns MET_0..MET_23. It is reported by that range,
    // must carry no name of its own, and is exempt from the text-length rule.
    const bool placeholder = (def.flags & kColMetrics) != 0;
    const char* name = placeholder ? "MET_0..MET_23" : def.columnName;
    if (!placeholder && !isIdentifier(def.columnName, kMaxColumnNameLength))
      fault(
          "Table %s: column name \"%s\" is not 1 to %d upper-case letters, "
          "digits or underscores",
          table, name ? name : "(null)",
          static_cast<int>(kMaxColumnNameLength));
    if (placeholder && def.columnName)
      fault("Table %s: the metric placeholder has a column name", table);
    // A null name is stored as "", so two unnamed records still clash.
    if (!columns.insert(name ? name : "").second)
      fault("Table %s: column %s is defined twice", table, name);
    if (def.type != kvbTypeInt && def.type != kvbTypeReal &&
        def.type != kvbTypeString)
      fault("Table %s: column %s has unknown type %d", table, name, def.type);
    // A text column is sized either by a positive length or by the kColMaxText flag.
    const bool sized = def.length > 0 || (def.flags & kColMaxText);
    if (def.type == kvbTypeString && !sized && !placeholder)
      fault("Table %s: text column %s has no length", table, name);
    if (def.type != kvbTypeString && sized)
      fault("Table %s: column %s has a length but is not text", table, name);
    if (def.length < 0)
      fault("Table %s: column %s has a negative length", table, name);
    if ((def.flags & kColPrimaryKey) && !(def.flags & kColNotNull))
      fault("Table %s: primary-key column %s may be null", table, name);
    if ((def.flags & kColIndexed) != 0 && def.indexNumber <= 0)
      fault("Table %s: indexed column %s has no index number", table, name);
    if ((def.flags & kColUnique) && !(def.flags & kColIndexed))
      fault("Table %s: column %s is unique but not indexed", table, name);
    if ((def.flags & kColIndexed) == 0 && def.indexNumber != 0)
      fault("Table %s: column %s has an index number but is not indexed", table,
            name);
    if (def.indexNumber > 0) checkIndexNumber(table, def.indexNumber);
    if (!hasText(def.description))
      fault("Table %s: column %s has no description", table, name);
  }

  void checkIndexNumber(const char* table, int number) {
    // emplace keeps the first table that claims a number. That is why the message can name it.
    // Column indexes and composite indexes share one numbering.
    auto seen = indexNumbers_.emplace(number, table);
    if (!seen.second)
      fault("Index number %d of table %s is already used by table %s", number,
            table, seen.first->second.c_str());
  }

  template <typename... Args>
  void fault(const char* format, const Args&... args) {
    ++faults_;
    // __LINE__ expands here, so every fault is logged with this same line.
    logPrintf(logger_, kLogWarning, "repos_tables", __LINE__, format, args...);
  }

  KvLogger* logger_;
  std::set<std::string> tables_;
  std::map<int, std::string> indexNumbers_;
  int faults_ = 0;
};

}  // namespace

// `sets` ends with a null pointer. One Validator covers all sets, so duplicates across them are
// found, and composites are checked last because they name tables from those sets.
bool validateColumnDefSets(const ReposColumnDef* const* sets,
                           const ReposCompositeIndex* composites) {
  Validator validator;
  for (; *sets; ++sets) validator.checkSet(*sets);
  validator.checkComposites(composites);
  return validator.ok();
}

bool validateTableDefinitions() {
  // The extension array describes statistics of NCOAEX that are stored as
  // rows, so it is checked on its own: its table code repeats NCOAEX.
  const ReposColumnDef* const main[] = {reposCoreColumnDefs,
                                        reposNcoaColumnDefs, nullptr};
  const ReposColumnDef* const extension[] = {reposNcoaExtColumnDefs, nullptr};
  // Both results are computed before they are combined, so the extension is checked and its faults
  // are logged even when the main sets fail.
  bool mainOk = validateColumnDefSets(main, reposCompositeIndexes);
  bool extensionOk = validateColumnDefSets(extension, nullptr);
  return mainOk && extensionOk;
}

// ---------------------------------------------------------------------------
// Standard field metrics

const FieldMetricDef fieldMetricDefs[kFieldMetricCount] = {
    {20, "Count", "Total record count", "COUNT"},
    {20, "Unique Count", "Count of unique values", "UNIQUECOUNT"},
    {20, "Null Count", "Count of null values", "NULLCOUNT"},
    {20, "Non-null Count", "Count of non-null values", "NONNULLCOUNT"},
    {20, "Blank Count", "Count of blank values, nulls excluded", "BLANKCOUNT"},
    {20, "Pattern Count", "Count of unique patterns", "PATCOUNT"},
    {0, "Minimum Value", "Minimum data value", "MINVAL"},
    {0, "Maximum Value", "Maximum data value", "MAXVAL"},
    {20, "Minimum Length", "Minimum data length", "MINLENGTH"},
    {20, "Maximum Length", "Maximum data length", "MAXLENGTH"},
    {32, "Mean", "Mean of the values", "MEAN"},
    {32, "Median", "Median of the values", "MEDIAN"},
    {0, "Mode", "Mode of the values", "MODE"},
    {32, "Standard Deviation", "Standard deviation of the values", "STDEV"},
    {32, "Standard Error", "Standard error of the values", "STDERR"},
    {30, "Data Type", "Defined data type of the field", "TYPE"},
    {20, "Data Length", "Defined data length of the field", "LENGTH"},
    {20, "Ordinal Position", "Position of the field in the table", "ORDINAL"},
    {7, "Primary Key Candidate", "Whether the field can serve as a primary key",
     "PKCAND"},
    {7, "Nullable", "Whether the field can hold nulls", "NULLABLE"},
    {20, "Decimal Places", "Precision of the values", "PRECISION"},
    {30, "Actual Type", "Calculated data type of the field", "ACTTYPE"},
    {32, "Uniqueness", "Percentage of unique values", "UNIQUEPCT"},
    {32, "Percent Null", "Percentage of null values", "NULLPCT"},
};
