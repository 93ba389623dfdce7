// The shared part of every data-access object.
#include "access/base_rdaimpl.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "access/object_types.h"
#include "kvlogging/kvlogging.h"
#include "kvreposres/kvreposres.h"
#include "kvsysinfo/kvsysinfo.h"
#include "rda/rda_impl.h"
#include "rda/rda_statement.h"
#include "rda/repos_cache_cursor.h"
#include "rda/too_long_value.h"
#include "schema/log_printf.h"

namespace {
// The source name given to kvb_get_message for this file's library messages, and the file name
// that runTransaction and deletionPath pass to logPrintf.
const char kSourceFile[] = "base_rdaimpl";
}

// np_osinf_user fills the 256-byte buffer; any nonzero result gives an empty name rather than the
// buffer's contents.
KvbString getOSUserName() {
  char name[256];
  return np_osinf_user(name, sizeof name) == 0 ? KvbString(name)
                                               : KvbString("");
}

// A statement that runKept keeps, with the key it was made for.
struct BaseRDAImpl::KeptStatement {
  // The key's parts are held as std::string copies, so the pointers in a StatementKey need not
  // outlive the call that kept it; names holds the key's column list as columnList spells it.
  std::string verb, code, text, names;
  // The number of "?" markers the kept statement binds, compared first in matches as the cheapest
  // test.
  size_t markers;
  // Owned by the BaseRDAImpl that keeps this entry: released in its destructor or when runKeptBy
  // evicts the entry, never by KeptStatement itself.
  RDA_StatementBase* statement;

  // part turns a null verb, code or text into "", so a null text and an empty one find the same
  // kept statement.
  KeptStatement(const StatementKey& key, RDA_StatementBase* made)
      : verb(part(key.verb)),
        code(part(key.code)),
        text(part(key.text)),
        names(columnList(key)),
        markers(key.markers),
        statement(made) {}
  // A key matches only with the same marker count, code, verb, text and column names in order; a
  // key without columns matches only an entry that was kept with none, whose names is empty.
  bool matches(const StatementKey& key) const {
    if (markers != key.markers || code != part(key.code) ||
        verb != part(key.verb) || text != part(key.text))
      return false;
    return key.columns ? namesMatch(names, key.lead, *key.columns)
                       : names.empty();
  }
  // Maps null to "" so that a null part compares equal to an empty one instead of being handed to
  // std::string as null.
  static const char* part(const char* text) { return text ? text : ""; }

  // The names of a key's columns, each followed by `suffix`, joined by
  // ", "; empty for a key without columns.
  static std::string columnList(const StatementKey& key,
                                const char* suffix = "") {
    // Example: lead ID, columns {NAME, DESC} and suffix "=?" give "ID=?, NAME=?, DESC=?"; with the
    // default suffix, "ID, NAME, DESC".
    std::string list;
    const auto add = [&](const SqlField& column) {
      list.append(list.empty() ? "" : ", ").append(column.name).append(suffix);
    };
    if (key.lead) add(*key.lead);
    if (key.columns)
      for (const SqlField& column : *key.columns) add(column);
    return list;
  }

  // True when `text` is the names of `lead` (when given) and `columns` joined
  // by ", ", compared in place, character by character.
  static bool namesMatch(const std::string& text, const SqlField* lead,
                         const SqlFields& columns) {
    // The names are compared against the kept text in place rather than rebuilt with columnList,
    // so finding a kept statement builds no string. Example: text "ID, A" with lead ID and columns
    // {A} matches; with columns {A, B} the second name finds '\0' instead of ", " and fails.
    const char* at = text.c_str();
    const auto next = [&](const char* name) {
      if (at != text.c_str()) {
        if (at[0] != ',' || at[1] != ' ') return false;
        at += 2;
      }
      // The walk stops at the first differing character; text's terminating '\0' differs from any
      // character of a name, so it never reads past the end of text.
      while (*name)
        if (*at++ != *name++) return false;
      return true;
    };
    if (lead && !next(lead->name)) return false;
    for (const SqlField& column : columns)
      if (!next(column.name)) return false;
    // Rejects a kept text that has more names than the key, such as "ID, A, B" against lead ID and
    // columns {A}.
    return *at == '\0';
  }
};

namespace {
// The most statements an object keeps: more than any store repeats, so that
// a caller that builds many different texts cannot make the object grow.
const size_t kKeptStatements = 32;
}  // namespace

// The hold keeps the connection alive for this object's life; the destructor gives it back with
// release.
BaseRDAImpl::BaseRDAImpl(ReposDataAccess* rda)
    : rda_(rda), logger_(kvlogGetLogger("KV.Repos.ReposAdmin.BaseRDA")) {
  if (rda_) static_cast<RDA_BaseImpl*>(rda_)->hold();
}

// The kept statements end before the hold on the connection that made them.
BaseRDAImpl::~BaseRDAImpl() {
  // The connection is told of the release first, while this object's kept statements and its hold
  // on the connection still exist.
  if (rda_) static_cast<RDA_BaseImpl*>(rda_)->objectReleased(this);
  for (KeptStatement& kept : kept_) kept.statement->release();
  if (rda_) rda_->release();
}

// Differs from ready only in the text it logs when there is no connection.
bool BaseRDAImpl::haveConnection() {
  if (rda_) return true;
  logError(kvb_get_message(kSourceFile, __LINE__, "Repository Library", 1161));
  return false;
}

bool BaseRDAImpl::ready() {
  if (rda_) return true;
  logError("Repository Data Access object is null");
  return false;
}

// The QuietSteps that the calling thread holds.
thread_local int quietSteps = 0;

// A counter rather than a flag, so nested QuietSteps add up and logging returns only when the
// outermost one ends; being thread_local, one thread's quiet steps never silence another's errors.
BaseRDAImpl::QuietSteps::QuietSteps() { ++quietSteps; }

BaseRDAImpl::QuietSteps::~QuietSteps() { --quietSteps; }

// lossLogged is told of every text, even when this object is quiet; the text reaches the log only
// when neither quiet_ nor any QuietSteps of this thread is in force.
void BaseRDAImpl::logError(const KvbString& text, const char* file, int line) {
  // Logged here, or by the manager that keeps the store quiet.
  if (rda_) static_cast<RDA_BaseImpl*>(rda_)->lossLogged(text);
  if (!quiet_ && quietSteps == 0)
    logPrintf(logger_, kLogError, file, line, "%S", text);
}

// The text is recorded without waiting for the connection: a thread that
// another thread's transaction keeps waiting would otherwise lose its own
// reason to the lock's refusal.
bool BaseRDAImpl::failQuietly(const KvbString& text) {
  // Every connection of the engine is an RDA_BaseImpl.
  if (rda_) static_cast<RDA_BaseImpl*>(rda_)->noteFailure(text);
  // Returns false so that a caller can end with "return failQuietly(...)".
  return false;
}

// Records the text as the connection's failure, then logs it; returns false in every case.
bool BaseRDAImpl::fail(const KvbString& text, const char* file, int line) {
  failQuietly(text);
  logError(text, file, line);
  return false;
}

// The refusal carries two texts: text becomes the recorded failure a caller reads back, while
// record is what goes to the log.
bool BaseRDAImpl::refuse(const Refusal& refusal, const char* file, int line) {
  failQuietly(refusal.text);
  logError(refusal.record, file, line);
  return false;
}

// The transaction is this object's: releasing the object rolls it back.
bool BaseRDAImpl::beginTransaction(int immediate, int) {
  // Begins the transaction on behalf of this object, so it can be tied to it, with a nonzero
  // immediate turned into true.
  return haveConnection() && static_cast<RDA_BaseImpl*>(rda_)->beginFor(
                                 this, immediate != 0, nullptr);
}

bool BaseRDAImpl::endTransaction(bool commit) {
  return haveConnection() && rda_->endTransaction(commit);
}

// Without a connection the answer is the same library message that haveConnection logs.
KvbString BaseRDAImpl::getErrorMessage() {
  return rda_ ? rda_->getErrorMessage()
              : kvb_get_message(kSourceFile, __LINE__, "Repository Library",
                                1161);
}

bool BaseRDAImpl::setDDLCallback(ReposDDLCallback* callback) {
  return haveConnection() && rda_->setDDLCallback(callback);
}

// Empty without a connection; callers that build SQL from it check ready first.
KvbString BaseRDAImpl::table(const char* code) {
  return rda_ ? rda_->getTableName(code, true, -1) : KvbString("");
}

// Names the table's columns when the connection can list them, else "*".
KvbString BaseRDAImpl::selectAll(const char* code) {
  return "SELECT " + (rda_ ? rda_->getColumnList(code, nullptr) : "*") +
         " FROM " + table(code);
}

// ---------------------------------------------------------------------------
// Statements

namespace {
// `statement` (null when it could not be prepared) with `count` values,
// each bound by `bind`; null when a value cannot be bound.
template <class Bind>
ReposDataAccessStatement* bindEach(ReposDataAccessStatement* statement,
                                   size_t count, const Bind& bind) {
  // The loop also stops on a null statement, so a failed prepare comes back null with nothing
  // bound; on a failed bind the statement is released here, so a caller never holds a partly bound
  // statement.
  for (size_t i = 0; statement && i < count; ++i) {
    if (!bind(*statement, static_cast<int>(i))) {
      statement->release();
      return nullptr;
    }
  }
  return statement;
}
}  // namespace

ReposDataAccessStatement* boundStatement(
    ReposDataAccess* rda, const KvbString& sql,
    const std::vector<KvbDatavar>& values) {
  // values[i] is bound to the i-th marker, counting from 0, in order.
  return bindEach(rda->createStatement(sql), values.size(),
                  [&](ReposDataAccessStatement& statement, int i) {
                    return statement.setParameter(i, values[i]);
                  });
}

namespace {
// Declares and binds `params` to `statement` (see bindEach).
ReposDataAccessStatement* bindDeclared(ReposDataAccessStatement* statement,
                                       const QueryParamList& params) {
  // Each marker's type and size are declared before its value is bound, so the driver binds by the
  // declared type rather than by the value's own.
  return bindEach(
      statement, params.size(), [&](ReposDataAccessStatement& made, int i) {
        made.setParameterInfo(i, params[i].type, params[i].size);
        return made.setParameter(i, params[i].value);
      });
}

// The statement that `built` makes, told the columns that its markers
// write where the builder knows them all, with its values bound.
ReposDataAccessStatement* builtStatement(ReposDataAccess* rda,
                                         const SqlStatement& built) {
  // When the builder knows every column that its markers write, the statement is told those
  // columns, with the table code; otherwise it is only bound.
  ReposDataAccessStatement* statement = rda->createStatement(built.sql());
  std::vector<KvbString> columns;
  // Every statement of the engine is an RDA_StatementBase.
  if (statement && built.tableCode() && built.writtenColumns(&columns))
    static_cast<RDA_StatementBase*>(statement)->writesColumns(
        built.tableCode(), columns);
  return bindDeclared(statement, built.params());
}
}  // namespace

ReposDataAccessStatement* boundStatement(ReposDataAccess* rda,
                                         const KvbString& sql,
                                         const QueryParamList& params) {
  return bindDeclared(rda->createStatement(sql), params);
}

namespace {
// The rows of `statement` (released here); null without a statement.
ReposDataAccessCursor* selectOnce(ReposDataAccessStatement* statement) {
  // The statement is released once select has run, whether or not a cursor came back; the cursor
  // is the caller's.
  ReposDataAccessCursor* cursor = statement ? statement->select() : nullptr;
  if (statement) statement->release();
  return cursor;
}

// firstRow of the rows of `cursor` (released here; null: failed).
int readFirstRow(ReposDataAccessCursor* cursor,
                 const std::function<void(ReposDataAccessCursor&)>& read) {
  // Gives 1 after calling read on the first row, 0 when there is no row, and -1 when there is no
  // cursor or next answers anything but 0 or 1; the cursor is released in every case once it
  // exists.
  if (!cursor) return -1;
  const int fetched = cursor->next();
  if (fetched == 1) read(*cursor);
  cursor->release();
  return fetched == 1 ? 1 : fetched == 0 ? 0 : -1;
}
}  // namespace

ReposDataAccessCursor* boundSelect(ReposDataAccess* rda, const KvbString& sql,
                                   const std::vector<KvbDatavar>& values) {
  return selectOnce(boundStatement(rda, sql, values));
}

bool boundExecute(ReposDataAccess* rda, const KvbString& sql,
                  const std::vector<KvbDatavar>& values) {
  // The statement is released after the run on every path, also when execute fails.
  ReposDataAccessStatement* statement = boundStatement(rda, sql, values);
  const bool ok = statement && statement->execute();
  if (statement) statement->release();
  return ok;
}

int firstRow(ReposDataAccess* rda, const KvbString& sql,
             const std::vector<KvbDatavar>& values,
             const std::function<void(ReposDataAccessCursor&)>& read) {
  return readFirstRow(boundSelect(rda, sql, values), read);
}

ReposDataAccessCursor* BaseRDAImpl::selectFrom(
    ReposDataAccessStatement* statement) {
  // rda_ is read without a check here: callers reach this only after ready().
  ReposDataAccessCursor* cursor = selectOnce(statement);
  if (!cursor) logError(rda_->getErrorMessage());
  return cursor;
}

bool BaseRDAImpl::runStatement(ReposDataAccessStatement* statement, int* rows,
                               const SqlStatement* built) {
  // Every statement of the engine is an RDA_StatementBase, which also
  // counts the rows changed.
  auto* counted = static_cast<RDA_StatementBase*>(statement);
  // changed stays 0 when the run fails, so *rows is 0 then; the count is narrowed to int.
  int64_t changed = 0;
  const bool ok = counted && counted->run(&changed);
  if (counted) counted->release();
  // A built statement's failure is named through writeFailure with the columns it wrote; a text
  // statement logs the connection's own message.
  if (!ok)
    logError(built ? writeFailure(built->tableCode(), built->named())
                   : rda_->getErrorMessage());
  if (rows) *rows = static_cast<int>(changed);
  return ok;
}

ReposDataAccessCursor* BaseRDAImpl::openCursor(
    const KvbString& sql, const std::vector<KvbDatavar>& values) {
  // The values bind in order to the markers of sql; a failed prepare, bind or select gives null,
  // logged by selectFrom.
  return ready() ? selectFrom(boundStatement(rda_, sql, values)) : nullptr;
}

ReposDataAccessCursor* BaseRDAImpl::openCursor(const SqlStatement& statement) {
  return ready() ? selectFrom(boundStatement(rda_, statement.sql(),
                                             statement.params()))
                 : nullptr;
}

ReposDataAccessCursor* BaseRDAImpl::query(const KvbString& sql,
                                          const std::vector<KvbDatavar>& values,
                                          uint64_t limit) {
  // cacheCursor copies at most limit rows and releases the driver's cursor, so the caller reads a
  // copy.
  ReposDataAccessCursor* cursor = openCursor(sql, values);
  return cursor ? cacheCursor(cursor, limit) : nullptr;
}

ReposDataAccessCursor* BaseRDAImpl::query(const SqlStatement& statement,
                                          uint64_t limit) {
  ReposDataAccessCursor* cursor = openCursor(statement);
  return cursor ? cacheCursor(cursor, limit) : nullptr;
}

bool BaseRDAImpl::run(const KvbString& sql,
                      const std::vector<KvbDatavar>& values, int* rows) {
  return ready() && runStatement(boundStatement(rda_, sql, values), rows);
}

bool BaseRDAImpl::run(const SqlStatement& statement, int* rows) {
  // Without the lock no statement is made: runStatement then sees null, fails, and logs the named
  // failure.
  if (!ready()) return false;
  // The lock keeps the failure the last one until it is named.
  RDA_LockGuard guard(connectionLock(rda_));
  return runStatement(
      guard ? builtStatement(rda_, statement) : nullptr,
      rows, &statement);
}

template <class Bind, class Script>
bool BaseRDAImpl::runKeptBy(
    const StatementKey& key,
    const std::function<KvbString(const StatementKey&)>& build, int* rows,
    const Bind& bind, const Script& script) {
  // ddlActive bypasses the kept statements entirely: script builds the text and runs it as a
  // statement made anew.
  if (!ready()) return false;
  // Every connection of the engine is an RDA_BaseImpl. The lock keeps
  // another thread off the kept statement between its binds and its run.
  auto* connection = static_cast<RDA_BaseImpl*>(rda_);
  RDA_LockGuard guard(connectionLock(rda_));
  if (!guard) return false;
  if (connection->ddlActive()) return script(build(key));
  // A linear search: at most kKeptStatements entries are compared.
  auto found = std::find_if(
      kept_.begin(), kept_.end(),
      [&](const KeptStatement& kept) { return kept.matches(key); });
  if (found == kept_.end()) {
    // Every statement of the engine is an RDA_StatementBase.
    auto* statement =
        static_cast<RDA_StatementBase*>(rda_->createStatement(build(key)));
    if (!statement) {
      logError(rda_->getErrorMessage());
      return false;
    }
    // At the limit the front entry, the one used longest ago, is released and dropped before the
    // new one is added, so the list never grows past kKeptStatements.
    if (kept_.size() == kKeptStatements) {
      kept_.front().statement->release();
      kept_.erase(kept_.begin());
    }
    kept_.emplace_back(key, statement);
    // erase and emplace_back can move the entries, so the new one is found again at the back
    // rather than through an earlier iterator.
    found = kept_.end() - 1;
  } else {
    // The most recently used last, so that statements used once (a
    // deletion over many tables) go before the ones a store repeats.
    std::rotate(found, found + 1, kept_.end());
    // Example: kept [A, B, C] and A is used: rotate gives [B, C, A], so B is now the first to be
    // evicted.
    found = kept_.end() - 1;
  }
  RDA_StatementBase* statement = found->statement;
  int64_t changed = 0;
  // The run happens only when every bind succeeded; the failure is named by the key's columns,
  // which are in marker order.
  const bool ok = bind(*statement) && statement->run(&changed);
  if (!ok) logError(keptFailure(key));
  if (rows) *rows = static_cast<int>(changed);
  return ok;
}

KvbString BaseRDAImpl::keptFailure(const StatementKey& key) {
  // A key without columns names nothing, and writeFailure without a code gives the connection's
  // message.
  if (!key.columns) return writeFailure(nullptr, {});
  SqlFields written = *key.columns;
  // The lead goes first, as it does in the column list and among the markers: for lead ID and
  // columns {A, B}, the fields are ID, A, B.
  if (key.lead) written.insert(written.begin(), *key.lead);
  return writeFailure(key.code, written);
}

KvbString writeFailure(ReposDataAccess* rda, const char* code,
                       const SqlFields& written) {
  // Without a table code there is nothing to name a column by: the connection's message as it
  // stands.
  if (!code) return rda->getErrorMessage();
  // Every connection of the engine is an RDA_BaseImpl.
  auto* connection = static_cast<RDA_BaseImpl*>(rda);
  // The connection's message is read once, before failureNamedBy runs the naming, and each field
  // is tested against that one reason.
  const KvbString reason = rda->getErrorMessage();
  return connection->failureNamedBy([&] {
    // The first value, in column order, that the refusal fits: a server
    // meets the values in that order, and a bind binds them so.
    for (const SqlField& field : written) {
      const KvbString text =
          refusedValueText(reason, code, field.name, field.param.value,
                           connection->declaredTextLength(code, field.name),
                           connection->lengthUnit());
      // A null text means the refusal does not fit this field; the loop goes on to the next one.
      if (!text.isNull()) return text;
    }
    // No field fitted: the server's refusal is named by the table code alone.
    return connection->serverRefusalNamed(reason, code);
  });
}

bool BaseRDAImpl::runKept(
    const StatementKey& key,
    const std::function<KvbString(const StatementKey&)>& build,
    const std::vector<KvbDatavar>& values, int* rows) {
  // The values bind to the kept statement's markers from 0 in one call; while DDL is active the
  // text is built and run through run with the same values.
  return runKeptBy(
      key, build, rows,
      [&](RDA_StatementBase& statement) {
        return statement.setParameters(0, values.data(), values.size());
      },
      [&](const KvbString& sql) { return run(sql, values, rows); });
}

int BaseRDAImpl::firstRow(
    const KvbString& sql, const std::vector<KvbDatavar>& values,
    const std::function<void(ReposDataAccessCursor&)>& read) {
  if (!ready()) return -1;
  // The global firstRow, with the connection's message logged on failure; 0 (no row) is not
  // logged.
  const int found = ::firstRow(rda_, sql, values, read);
  if (found < 0) logError(rda_->getErrorMessage());
  return found;
}

int BaseRDAImpl::firstRow(
    const SqlStatement& statement,
    const std::function<void(ReposDataAccessCursor&)>& read) {
  if (!ready()) return -1;
  // The statement's values are bound with their declared types, and a failure is named by its
  // table code and its named fields.
  const int found = readFirstRow(
      selectOnce(boundStatement(rda_, statement.sql(), statement.params())),
      read);
  if (found < 0)
    logError(writeFailure(statement.tableCode(), statement.named()));
  return found;
}

int BaseRDAImpl::lookup(const KvbString& sql,
                        const std::vector<KvbDatavar>& values, int* value) {
  // A null value only asks whether a row exists; the result is firstRow's 1, 0 or -1.
  return firstRow(sql, values, [&](ReposDataAccessCursor& row) {
    if (value) *value = row.getInt(0);
  });
}

int BaseRDAImpl::lookup(const SqlStatement& statement, int* value) {
  return firstRow(statement, [&](ReposDataAccessCursor& row) {
    if (value) *value = row.getInt(0);
  });
}

bool BaseRDAImpl::nextId(const char* counter, int& id) {
  if (!ready()) return false;
  KvbDatavar value;
  // A null value counts as a failure, as does a refused call, so id is changed only on success.
  if (!rda_->getNextID(counter, value) || value.isNull()) {
    logError(rda_->getErrorMessage());
    return false;
  }
  id = value.asInt();
  return true;
}

KvbString subjectFailure(const KvbString& subject, const KvbString& reason) {
  // The platform's text: what was done, the SQL quoted, then the driver's
  // records, each beginning with its "[SQLSTATE]"; or a value that the
  // server refused as too long, named by its column, which stays whole.
  // The text may begin with what the failure cost ("The transaction was
  // rolled back by the database: "), which stays.
  for (const char* doing : {"Running \"", "Preparing \"", kTooLongValueLead}) {
    // Example: "Running \"INSERT ...\": [23000] text" starts with the lead, so start is 0, rest
    // points at "[23000] text", and the result is "<subject>: [23000] text".
    size_t start = 0;
    if (!reason.startsWith(doing)) {
      // With a lead text before it, such as "The transaction was rolled back by the database:
      // Running \"...\": [...] x", start lands on "Running" and the lead text is kept, giving
      // "<subject>: the transaction was rolled back by the database: [...] x".
      start = reason.find((KvbString(": ") + doing).asCstr());
      if (start == KvbString::npos) continue;
      start += 2;
    }
    size_t rest = start;
    // A too-long value has no quoted SQL to drop: rest stays at start and the refusal is kept from
    // its lead on.
    if (doing != kTooLongValueLead) {
      const size_t end = reason.find("\": [", start);
      if (end == KvbString::npos) continue;
      rest = end + 3;
    }
    // The reason follows the subject and a colon.
    std::string lead = reason.substr(0, start).str();
    if (!lead.empty())
      lead[0] =
          static_cast<char>(std::tolower(static_cast<unsigned char>(lead[0])));
    return subject + ": " + lead.c_str() + reason.substr(rest);
  }
  // A reason that matches none of the leads comes back unchanged, without the subject.
  return reason;
}

bool namedExecute(ReposDataAccess* rda, const KvbString& sql, const char* code,
                  const SqlFields& written) {
  // Held from the run to the naming, so that the text named is this run's.
  RDA_LockGuard guard(connectionLock(rda));
  if (!guard) return false;
  std::vector<KvbDatavar> values;
  // The fields' values bind in the order of `written`, which must be the order of the markers in
  // sql.
  for (const SqlField& field : written) values.push_back(field.param.value);
  if (boundExecute(rda, sql, values)) return true;
  // The named text is not returned here; the caller gets only false.
  writeFailure(rda, code, written);
  return false;
}

bool runTransaction(ReposDataAccess* rda, KvLogger* logger,
                    const std::function<bool()>& body, KvbString* failure) {
  // The connection records why a begin or commit failed; the failure is
  // logged here, once, after what was being done (when `doing` is given).
  auto failed = [&](const char* doing, int line) {
    // Read from the connection at the moment of the failure, before anything else runs on it.
    const KvbString reason = rda->getErrorMessage();
    const KvbString text =
        doing ? kvbStringFormat("%s: %S", doing, reason) : reason;
    logPrintf(logger, kLogError, kSourceFile, line, "%S", text);
    static_cast<RDA_BaseImpl*>(rda)->lossLogged(text);
    if (failure) *failure = text;
    return false;
  };
  // Threads that share the connection share its transaction: another
  // thread's statements must not run inside this one.
  RDA_LockGuard guard(connectionLock(rda));
  // The lock could not be taken: reported as a failed begin.
  if (!guard) return failed("The transaction could not begin", __LINE__);
  auto* connection = static_cast<RDA_BaseImpl*>(rda);
  // Inside a transaction that is lost (the database rolled it back, or its
  // object was released), the level is refused at once with what became of
  // it, which is the failure: also where the refusal closed the transaction
  // (a load's, see RDA_BaseImpl::transactionOfLoad).
  if (connection->inTransaction() && !connection->usable())
    return failed(nullptr, __LINE__);
  // A begin that fails because the transaction was lost reports the connection's own text without
  // the "could not begin" prefix.
  if (!connection->beginOrUndo(false, nullptr))
    return failed(connection->transactionLost()
                      ? nullptr
                      : "The transaction could not begin",
                  __LINE__);
  // The body logs its own failures: the transaction is only ended without commit, and nothing more
  // is logged here.
  if (!body()) {
    rda->endTransaction(false);
    return false;
  }
  // A failed commit is the one failure after the body that is logged here.
  return rda->endTransaction(true) ||
         failed("The transaction could not be committed", __LINE__);
}

bool BaseRDAImpl::transaction(const std::function<bool()>& body) {
  // A quiet object, or a thread inside QuietSteps, passes no logger, so a failure is still
  // recorded but not logged.
  return ready() &&
         runTransaction(rda_, quiet_ || quietSteps > 0 ? nullptr : logger_,
                        body);
}

bool BaseRDAImpl::addInOneStep(const std::function<bool()>& body,
                               const std::function<bool()>& undo) {
  if (!ready()) return false;
  auto* connection = static_cast<RDA_BaseImpl*>(rda_);
  // Outside a transaction, or where a failed statement leaves its changes behind, the body gets a
  // transaction of its own instead of an undo.
  if (!connection->inTransaction() ||
      !connection->failedStatementsUndoThemselves())
    return transaction(body);
  if (body()) return true;
  // Without an undo the body's failure is the answer as it stands.
  if (!undo) return false;
  // The body's reason stays the answer, whatever the undo leaves.
  const KvbString reason = rda_->getErrorMessage();
  // An undo that fails leaves the enclosing transaction to be rolled back instead.
  if (!undo()) connection->mustRollBack();
  return failQuietly(reason);
}

// ---------------------------------------------------------------------------
// Shared writes and lookups

bool BaseRDAImpl::runFields(
    const StatementKey& key,
    const std::function<KvbString(const StatementKey&)>& build,
    const SqlField* last, int* rows) {
  // The key names the columns in place, and the values are bound from the
  // fields themselves: a repeated write copies neither.
  const size_t first = key.lead ? 1 : 0;
  // Maps a marker's place to its field: lead first, then the columns, then last. Example for
  // update with set {A, B} and where ID: 0 is A, 1 is B, 2 is ID.
  const auto param = [&](size_t i) -> const QueryParam& {
    if (i < first) return key.lead->param;
    return i - first < key.columns->size() ? (*key.columns)[i - first].param
                                           : last->param;
  };
  return runKeptBy(
      key, build, rows,
      [&](RDA_StatementBase& statement) {
        // All key.markers values are bound from the fields by place, without copying them into a
        // list.
        return statement.setDeclared(0, key.markers, param);
      },
      [&](const KvbString& sql) {
        SqlStatement statement(sql);
        // While DDL is active the same fields are bound, in the same order, to a statement built
        // from the text.
        for (size_t i = 0; i < key.markers; ++i) statement.bind(param(i));
        return run(statement, rows);
      });
}

bool BaseRDAImpl::insert(const char* code, const SqlFields& columns,
                         const SqlField* lead) {
  // The builders capture no more than the object, which std::function
  // holds without an allocation.
  return runFields(
      {"INSERT", code, nullptr, columns.size() + (lead ? 1 : 0), lead,
       &columns},
      [this](const StatementKey& key) {
        // Example: lead ID and columns {NAME, DESC} give "INSERT INTO <table> (ID, NAME, DESC)
        // VALUES (?, ?, ?)".
        KvbString markers;
        for (size_t i = 0; i < key.markers; ++i)
          markers.append(i ? ", ?" : "?");
        return "INSERT INTO " + table(key.code) + " (" +
               KeptStatement::columnList(key).c_str() + ") VALUES (" + markers +
               ")";
      },
      nullptr, nullptr);
}

bool BaseRDAImpl::update(const char* code, const SqlFields& set,
                         const SqlField& where, int* rows) {
  // The WHERE column is the key's text, so updates that differ only in that column keep separate
  // statements; set {A, B} and where ID give "UPDATE <table> SET A=?, B=? WHERE ID=?".
  return runFields(
      {"UPDATE", code, where.name, set.size() + 1, nullptr, &set},
      [this](const StatementKey& key) {
        return "UPDATE " + table(key.code) + " SET " +
               KeptStatement::columnList(key, "=?").c_str() + " WHERE " +
               key.text + "=?";
      },
      &where, rows);
}

SqlStatement BaseRDAImpl::updateOf(const char* code) {
  // The table code goes with the statement, so a failure can be named by its columns.
  SqlStatement update("UPDATE " + table(code));
  update.on(code);
  return update;
}

int BaseRDAImpl::addNumbered(const char* code, const char* counter,
                             const char* idColumn, const SqlFields& columns,
                             const SqlFields& keys, const Refusal& refusal,
                             const char* file, int line) {
  return addNumberedAfter(nullptr, code, counter, idColumn, columns, keys,
                          refusal, file, line);
}

int BaseRDAImpl::addNumberedAfter(const std::function<bool()>& check,
                                  const char* code, const char* counter,
                                  const char* idColumn,
                                  const SqlFields& columns,
                                  const SqlFields& keys, const Refusal& refusal,
                                  const char* file, int line) {
  if (!ready()) return -1;
  // Stays -1 unless the body reaches a match or a new number, and is returned only when the whole
  // step succeeded.
  int id = -1;
  const bool ok = addInOneStep([&] {
    if (check && !check()) return false;
    int existing = -1;
    // Without keys nothing is looked up and a new row is always added; matching's 1 means a row
    // with these keys exists already, and -1 a failed lookup.
    switch (keys.empty() ? 0 : matching(code, idColumn, keys, &existing)) {
      case 0:
        break;
      case 1:
        // Without a refusal text, an existing row with the same keys is an answer, not a failure:
        // its id is returned and nothing is inserted.
        if (!refusal.text.isNull()) return refuse(refusal, file, line);
        id = existing;
        return true;
      default:
        return false;
    }
    if (!nextId(counter, id)) return false;
    // The new id is written through the lead column, so it comes first in the insert's column
    // list.
    const SqlField numbered(idColumn, id);
    return insert(code, columns, &numbered);
  });
  return ok ? id : -1;
}

KvbString BaseRDAImpl::missingFolder(int folderId) {
  return kvbStringFormat("Folder %d does not exist", folderId);
}

bool BaseRDAImpl::folderExists(int folderId) {
  // Folder 0 is the root and is never looked up.
  if (folderId == 0) return true;
  const int found =
      lookup("SELECT FLDR_ID FROM " + table("FOLDER") + " WHERE FLDR_ID=?",
             {folderId}, nullptr);
  // A failed lookup was already logged by firstRow; only an absent folder is refused here, with
  // its id.
  return found == 1 || (found == 0 && fail(missingFolder(folderId)));
}

bool BaseRDAImpl::inFolder(int folderId, const std::function<bool()>& write) {
  // Writing to the root needs no check, so it runs without a transaction of its own.
  if (folderId == 0) return write();  // the root exists
  return transaction([&] { return folderExists(folderId) && write(); });
}

bool BaseRDAImpl::runFiled(int folderId, const KvbString& sql,
                           const std::vector<KvbDatavar>& values, int* rows) {
  return inFolder(folderId, [&] { return run(sql, values, rows); });
}

bool BaseRDAImpl::runFiled(int folderId, const SqlStatement& statement,
                           int* rows) {
  return inFolder(folderId, [&] { return run(statement, rows); });
}

int BaseRDAImpl::addFiled(int folderId, const char* code, const char* counter,
                          const char* idColumn, const SqlFields& columns,
                          const SqlFields& keys, const Refusal& refusal,
                          const char* file, int line) {
  // The folder check runs first inside the same step as the key check and the insert.
  return addNumberedAfter([&] { return folderExists(folderId); }, code, counter,
                          idColumn, columns, keys, refusal, file, line);
}

Refusal keyInUse(const KvbString& refused) {
  // The refused action first, then the library message after ": ".
  return Refusal(refused + ": " +
                 kvb_get_message(kSourceFile, __LINE__, "Monitor Repository",
                                 1085));
}

BaseRDAImpl::UniqueKey BaseRDAImpl::newUuidKey(const char* column,
                                               const KvbString& uuid,
                                               const char* kind,
                                               const KvbString& name) {
  // The UUID column is the key's only column, marked Given::kNotEmpty.
  return {{{column, uuid, Given::kNotEmpty}},
          keyInUse(kvbStringFormat("Cannot add the %s \"%S\" with UUID \"%S\"",
                                   kind, name, uuid))};
}

BaseRDAImpl::UniqueKey BaseRDAImpl::uuidKey(const char* column,
                                            const KvbString& uuid,
                                            const char* kind, int id) {
  return {{{column, uuid, Given::kNotEmpty}},
          keyInUse(kvbStringFormat("Cannot give %s %d the UUID \"%S\"", kind,
                                   id, uuid))};
}

BaseRDAImpl::UniqueKey BaseRDAImpl::newNameKey(const SqlField& name,
                                               const char* kind,
                                               const KvbString& taken) {
  // The taken text is appended to the refusal after "Cannot add the <kind> \"<name>\": ".
  return {{name}, Refusal(kvbStringFormat("Cannot add the %s \"%S\": ", kind,
                                          name.param.value.asString()) +
                          taken)};
}

BaseRDAImpl::UniqueKey BaseRDAImpl::nameKey(const SqlField& name,
                                            const char* kind, int id,
                                            const KvbString& taken) {
  return {{name},
          Refusal(kvbStringFormat("Cannot give %s %d the name \"%S\": ", kind,
                                  id, name.param.value.asString()) +
                  taken)};
}

bool BaseRDAImpl::lookedFor(const UniqueKey& key) {
  // A key is looked for only when each of its columns was given; a key with no columns counts as
  // looked for.
  return std::all_of(key.columns.begin(), key.columns.end(),
                     [](const SqlField& column) { return column.given; });
}

bool BaseRDAImpl::writesSerialized(const char* code) {
  if (!ready()) return false;
  // Every connection of the engine is an RDA_BaseImpl.
  if (static_cast<RDA_BaseImpl*>(rda_)->serializeWrites(table(code)))
    return true;
  logError(rda_->getErrorMessage());
  return false;
}

bool BaseRDAImpl::writesSerializedOn(ReposDataAccess* rda, const char* code,
                                     KvbString& reason) {
  // A temporary store on rda, quiet so nothing is logged: its constructor holds rda and its
  // destructor releases it.
  BaseRDAImpl store(rda);
  store.setQuiet(true);
  if (store.writesSerialized(code)) return true;
  // The reason is read after the store ends, from the connection it used, or fixed when there is
  // none.
  reason = rda ? rda->getErrorMessage()
               : KvbString("There is no connection to take a turn on");
  return false;
}

// A write that looks for no key needs no turn.
bool BaseRDAImpl::keysFree(const char* code, const char* idColumn, int id,
                           std::initializer_list<UniqueKey> unique,
                           const char* file, int line) {
  if (std::none_of(unique.begin(), unique.end(), lookedFor)) return true;
  // One turn covers all the key checks that follow.
  if (!writesSerialized(code)) return false;
  for (const UniqueKey& key : unique)
    if (!keyFree(code, idColumn, id, key, file, line)) return false;
  return true;
}

bool BaseRDAImpl::keyFree(const char* code, const char* idColumn, int id,
                          const UniqueKey& key, const char* file, int line) {
  if (!lookedFor(key)) return true;
  SqlStatement select("SELECT 1 FROM " + table(code));
  select.on(code).whereEvery(key.columns);
  // Kept in a variable that lives to the end of the function, so the text handed to where stays
  // valid while the lookup runs.
  const std::string other = idColumn ? std::string(idColumn) + "<>?" : "";
  // On an update the row itself is left out, so keeping its own name or UUID is not a clash; adds
  // pass no idColumn.
  if (idColumn) select.where(other.c_str(), id);
  switch (lookup(select, nullptr)) {
    case 0:
      return true;
    case 1:
      return refuse(key.refusal, file, line);
    default:
      return false;
  }
}

bool BaseRDAImpl::namesFitPaths(const char* code, const SqlFields& columns,
                                const char* idColumn, int id) {
  // Tables of no known object type have no name to check.
  const ReposObjectType* type = findObjectTypeOfTable(code);
  if (!type) return true;
  for (const SqlField& column : columns) {
    // Only the given column that holds the type's object name is checked; the function answers
    // from the first such column.
    if (!column.given || std::strcmp(column.name, type->objectName) != 0)
      continue;
    const KvbString name = column.param.value.asString();
    if (nameFitsPath(name)) return true;
    if (idColumn) {
      const std::string term = std::string(idColumn) + "=?";
      // On an update, a name that the row already holds is kept even though it does not fit a
      // path; 1 allows it, -1 fails, and 0 falls through to the refusal.
      const int kept = lookup(SqlStatement("SELECT 1 FROM " + table(code))
                                  .on(code)
                                  .where(term.c_str(), id)
                                  .whereEvery({column}),
                              nullptr);
      if (kept != 0) return kept == 1;
    }
    return fail(slashInNameRefusal(type->name, name));
  }
  return true;
}

int BaseRDAImpl::addFiledUnique(int folderId, const char* code,
                                const char* counter, const char* idColumn,
                                const SqlFields& columns,
                                std::initializer_list<UniqueKey> unique,
                                const std::function<bool()>& first,
                                const char* file, int line) {
  return addNumberedAfter(
      [&] {
        // Checks run in this order: the name, the caller's own check, the folder, then the unique
        // keys; the new row has no id yet, so none is excluded.
        return namesFitPaths(code, columns) && (!first || first()) &&
               folderExists(folderId) &&
               keysFree(code, nullptr, 0, unique, file, line);
      },
      code, counter, idColumn, columns, {}, Refusal(), file, line);
}

KvbString BaseRDAImpl::missingObject(const char* kind, int id) {
  // Example: kind "folder" and id 5 give "Folder 5 does not exist".
  std::string text = kind;
  if (!text.empty())
    text[0] = static_cast<char>(
        std::toupper(static_cast<unsigned char>(text[0])));
  return kvbStringFormat("%s %d does not exist", text.c_str(), id);
}

int BaseRDAImpl::updateObject(const ObjectRow& row, const SqlFields& columns,
                              std::initializer_list<UniqueKey> unique,
                              const SqlFields& stamps, int folderId,
                              const std::function<bool()>& first,
                              const char* file, int line) {
  if (!ready()) return -1;
  // Nothing to write needs no transaction, nor a row to write it to.
  if (std::none_of(columns.begin(), columns.end(),
                   [](const SqlField& column) { return column.given; }))
    return 0;
  // An update that changed no row must not report a change that did not
  // happen: a host, or an import, would take it as stored.
  const bool written = transaction([&] {
    // A missing object is refused as such, before its name or UUID is
    // compared with those of others, which it does not have.
    if (row.kind && !objectExists(row, file, line)) return false;
    if (first && !first()) return false;
    if (!namesFitPaths(row.code, columns, row.idColumn, row.id)) return false;
    if (!keysFree(row.code, row.idColumn, row.id, unique, file, line))
      return false;
    int rows = 0;
    // updateGiven's 1 means the statement ran; 0 rows changed is a failure only for a row with a
    // kind, which names the missing object.
    return updateGiven(row.code, row.idColumn, row.id, columns, stamps,
                       folderId, &rows) == 1 &&
           (rows > 0 || !row.kind ||
            fail(missingObject(row.kind, row.id), file, line));
  });
  // 1 when the transaction committed, -1 otherwise; 0 only when no column was given.
  return written ? 1 : -1;
}

bool BaseRDAImpl::deleteRows(std::initializer_list<const char*> codes,
                             const char* column, int id) {
  return transaction([&] {
    // One kept DELETE per table code, keyed by the column, such as "DELETE FROM <table> WHERE
    // <column>=?"; the first failure stops the loop and the transaction is not committed.
    for (const char* code : codes)
      if (!runKept({"DELETE", code, column, 1},
                   [this](const StatementKey& key) {
                     return "DELETE FROM " + table(key.code) + " WHERE " +
                            key.text + "=?";
                   },
                   {id}))
        return false;
    return true;
  });
}

ReposDataAccessCursor* BaseRDAImpl::listGiven(const char* code,
                                              const SqlFields& filters,
                                              const char* order) {
  if (!ready()) return nullptr;
  // Every filter goes into the WHERE clause, and order is appended as it stands.
  return query(SqlStatement(selectAll(code)).where(filters).append(order));
}

ReposDataAccessCursor* BaseRDAImpl::find(const FindKeys& how, int id,
                                         const KvbString& name,
                                         const KvbString& uuid) {
  if (!ready()) return nullptr;
  const char* column;
  KvbDatavar value;
  // The id wins when positive; then the UUID, where the type has a UUID column and one is given;
  // then the name, when given or not required.
  if (id > 0) {
    column = how.idColumn;
    value = KvbDatavar(id);
  } else if (how.uuidColumn && !uuid.isEmpty()) {
    column = how.uuidColumn;
    value = KvbDatavar(uuid);
  } else if (!name.isEmpty() || !how.nameRequired) {
    column = how.nameColumn;
    value = KvbDatavar(name);
  } else {
    failQuietly(
        how.uuidColumn
            ? kvbStringFormat("No id, %s or name of a %s was given",
                              how.uuidName, how.subject)
            : kvbStringFormat("No id or name of a %s was given", how.subject));
    return nullptr;
  }
  const KvbString head = selectAll(how.table) + " WHERE ";
  ReposDataAccessCursor* cursor = query(head + column + "=?", {value});
  // Only a failed query is tried again by name: a query by id or UUID that finds no row returns
  // its empty cursor.
  if (cursor || column == how.nameColumn || name.isEmpty()) return cursor;
  // A lookup by id or UUID that fails is tried once more by name. When
  // that finds nothing, the failure stands: the object may well exist.
  cursor = query(head + how.nameColumn + "=?", {name});
  // The cast holds because query returns the cursor that cacheCursor made; an empty result by name
  // gives null, so the first failure stands.
  if (cursor && static_cast<ReposCacheCursor*>(cursor)->getRowCount() == 0) {
    cursor->release();
    return nullptr;
  }
  return cursor;
}

void postWhenStored(ReposDataAccess* rda, EventSender send) {
  // Without a connection nothing is posted.
  if (!rda) return;
  // Every connection of the engine is an RDA_BaseImpl.
  auto* connection = static_cast<RDA_BaseImpl*>(rda);
  // send is moved into the callback, which runs only after a commit and holds the connection by
  // pointer.
  connection->afterCommit([connection, send = std::move(send)] {
    RepositoryEventManager* events = getRepositoryEventManager();
    if (!events) return;
    // An event addressed to no repository would reach the wrong listeners.
    KvbString failure;
    const KvbString uuid = connection->eventRepositoryUUID(&failure);
    // The event goes out only when the repository's UUID was found without a failure.
    if (failure.isNull()) send(*events, uuid);
  });
}

void BaseRDAImpl::postChange(int changeType, const char* typeName, int objectId,
                             const KvbString& objectUuid) {
  // The type name is copied into a KvbString, and the callback captures by value, so nothing it
  // reads depends on the caller's pointers at commit.
  const KvbString type(typeName);
  post([=](RepositoryEventManager& events, const KvbString& repository) {
    events.postObjectChange(repository, changeType, type, objectId, objectUuid);
  });
}

void BaseRDAImpl::postDeletion(const KvbString& path, const char* typeName,
                               const KvbString& identity) {
  // An object without a path announces no deletion; deletionPath gives an empty path when its path
  // cannot be built.
  if (path.isEmpty()) return;
  KvReposURI* uri = getReposURIFromComponents("", path, typeName);
  if (!uri) return;
  // The URI's text is copied before the URI is released, so the event carries its own copy.
  const KvbString text = uri->getText();
  uri->release();
  post([=](RepositoryEventManager& events, const KvbString& repository) {
    events.postUriEvent(repository, text, kChangeDeleted, identity);
  });
}

// ---------------------------------------------------------------------------
// Cursors and paths

ReposDataAccessCursor* BaseRDAImpl::cacheCursor(ReposDataAccessCursor* cursor,
                                                uint64_t limit) {
  if (!cursor) {
    logError(
        kvb_get_message(kSourceFile, __LINE__, "Repository Library", 1161));
    return nullptr;
  }
  // fill copies at most limit rows from the driver's cursor, which is released here whether or not
  // the copy is complete.
  ReposCacheCursor* copy = new ReposCacheCursor;
  const bool filled = copy->fill(cursor, limit);
  cursor->release();
  if (filled) return copy;
  // A copy that stopped part-way would look complete to the reader: give
  // nothing instead.
  copy->release();
  logError("Reading the rows of a query failed");
  return nullptr;
}

bool BaseRDAImpl::getFolderPath(int folderId, KvbString& path,
                                KvbString& topFolderName,
                                KvbString& errorText) {
  // Only a complete path is true; any other result of folderPath is false, with errorText set.
  return folderPath(folderId, path, topFolderName, errorText) == 1;
}

int BaseRDAImpl::folderPath(int folderId, KvbString& path,
                            KvbString& topFolderName, KvbString& errorText) {
  // Cleared first, so a failure never leaves an older path behind.
  path = "";
  topFolderName = "";
  if (folderId < 0) {
    errorText = kvbStringFormat("Invalid folder id %d", folderId);
    return kPathUnbuilt;
  }
  if (!ready()) {
    errorText = "Repository Data Access object is null";
    return kPathUnbuilt;
  }
  const KvbString sql =
      "SELECT FLDR_NAM, FLDR_PAR FROM " + table("FOLDER") + " WHERE FLDR_ID=?";
  std::set<int> seen;
  // Walks from the folder up to the root (id 0), adding each name in front. Example: 7 "c" with
  // parent 3, and 3 "b" with parent 0, give path "b/c" and topFolderName "b"; folder 0 gives an
  // empty path and 1.
  for (int id = folderId; id != 0;) {
    // A folder met twice means the parents loop; without this set the walk would never reach 0.
    if (!seen.insert(id).second) {
      errorText =
          kvbStringFormat("The folders above folder %d form a cycle", folderId);
      return kPathUnbuilt;
    }
    const int found = firstRow(sql, {id}, [&](ReposDataAccessCursor& row) {
      topFolderName = row.getString(0);
      id = row.getInt(1);
    });
    if (found < 0) {
      errorText = rda_->getErrorMessage();
      return kPathUnread;
    }
    if (found == 0) {
      // read did not run, so id is still the missing folder, which may be an ancestor rather than
      // folderId.
      errorText = missingFolder(id);
      return kPathUnbuilt;
    }
    path = path.isEmpty() ? topFolderName : topFolderName + "/" + path;
  }
  return 1;
}

bool BaseRDAImpl::getObjectPath(int id, const KvbString& typeName,
                                KvbString& path, KvbString& uuid,
                                KvbString& errorText) {
  return objectPath(id, typeName, path, uuid, errorText) == 1;
}

KvbString BaseRDAImpl::deletionPath(int id, const char* typeName,
                                    KvbString& uuid) {
  KvbString path, reason;
  // A result below zero is logged as a warning; any result but 1 gives an empty path, which
  // postDeletion takes as nothing to announce.
  const int found = objectPath(id, typeName, path, uuid, reason);
  // The deletion goes on, unannounced: a warning, not a failure.
  if (found < 0)
    logPrintf(logger_, kLogWarning, kSourceFile, __LINE__,
              "The deletion of %s %d is not announced: its path cannot be "
              "built: %S",
              typeName, id, reason);
  return found == 1 ? path : KvbString("");
}

int BaseRDAImpl::objectPath(int id, const KvbString& typeName, KvbString& path,
                            KvbString& uuid, KvbString& errorText) {
  const ReposObjectType* type = findObjectType(typeName);
  if (!type) {
    errorText = "Unable to find type: " + typeName;
    return kPathUnbuilt;
  }
  if (!ready()) {
    errorText = "Repository Data Access object is null";
    return kPathUnbuilt;
  }
  KvbString name, stored;
  int folder = 0;
  // One row gives the name, folder and UUID through the type's own column names.
  const int found =
      firstRow("SELECT " + KvbString(type->objectName) + ", " + type->folderId +
                   ", " + type->uuid + " FROM " + table(type->table) +
                   " WHERE " + type->id + "=?",
               {id}, [&](ReposDataAccessCursor& row) {
                 name = row.getString(0);
                 folder = row.getInt(1);
                 stored = row.getString(2);
               });
  if (found < 0) {
    errorText = rda_->getErrorMessage();
    return kPathUnread;
  }
  if (name.isEmpty()) {
    errorText = kvbStringFormat("Unable to find the name of %s with id %d",
                                type->name, id);
    // No row gives 0; a row with an empty name cannot make a path.
    return found == 0 ? 0 : kPathUnbuilt;
  }
  if (!nameFitsPath(name)) {
    errorText = slashInPathRefusal(type->name, id, name);
    return kPathUnbuilt;
  }
  // The caller's uuid is replaced only by a stored one that is not empty.
  if (!stored.isEmpty()) uuid = stored;
  KvbString folders, top;
  // The folder's own failure codes are passed on as they are.
  const int filed = folderPath(folder, folders, top, errorText);
  if (filed != 1) return filed;
  path = folders.isEmpty() ? name : folders + "/" + name;
  return 1;
}

// ---------------------------------------------------------------------------
// Rows by condition

ReposDataAccessCursor* BaseRDAImpl::rowsWhere(
    const char* code, const char* condition,
    const std::vector<KvbDatavar>& values) {
  if (!ready()) return nullptr;
  // Without a condition every row is read; the values bind to the condition's markers in order.
  return query(
      condition ? selectAll(code) + " WHERE " + condition : selectAll(code),
      values);
}

int BaseRDAImpl::exists(const char* code, const char* condition,
                        const std::vector<KvbDatavar>& values) {
  if (!ready()) return -1;
  // Unlike rowsWhere, WHERE is always added, so a condition must be given.
  return lookup("SELECT 1 FROM " + table(code) + " WHERE " + condition, values,
                nullptr);
}

int BaseRDAImpl::matching(const char* code, const char* column,
                          const SqlFields& keys, int* value) {
  // The turn is taken before the lookup, so the answer and the write that follows it in the same
  // transaction come under one turn.
  if (!writesSerialized(code)) return -1;
  // Every key is a term, null too, as in the row that the add would write.
  return lookup(
      SqlStatement(KvbString("SELECT ") + column + " FROM " + table(code))
          .on(code)
          .whereEvery(keys),
      value);
}

bool BaseRDAImpl::insertUnless(IfPresent policy, const Refusal& refusal,
                               const char* code, const SqlFields& keys,
                               const SqlFields& columns,
                               const std::function<bool()>& first,
                               const char* file, int line) {
  if (!ready()) return false;
  return transaction([&] {
    if (first && !first()) return false;
    // Selects "1", so only whether a row exists counts: 0 inserts, 1 applies the policy, -1 fails.
    switch (matching(code, "1", keys, nullptr)) {
      case 0:
        return insert(code, columns);
      case 1:
        if (policy == IfPresent::kRefuse) return refuse(refusal, file, line);
        // kWarn logs the record and keeps the existing row; any other policy but kRefuse keeps it
        // silently.
        if (policy == IfPresent::kWarn)
          logPrintf(logger_, kLogWarning, file, line, "%S", refusal.record);
        return true;
      default:
        return false;
    }
  });
}

int BaseRDAImpl::updateGiven(const char* code, const char* keyColumn, int key,
                             const SqlFields& columns, const SqlFields& stamps,
                             int folderId, int* rows) {
  if (!ready()) return -1;
  SqlStatement update = updateOf(code);
  // Nothing given to set: 0, and the stamps alone never make a write.
  if (!update.set(columns).anySet()) return 0;
  update.set(stamps).where({keyColumn, key});
  // runFiled checks that the folder exists when folderId is not 0.
  return runFiled(folderId, update, rows) ? 1 : -1;
}

bool BaseRDAImpl::upsert(const char* code, const SqlFields& set,
                         const SqlFields& keys, const SqlFields& insertOnly) {
  if (!ready()) return false;
  SqlStatement update = updateOf(code);
  // A key left out would write other rows too.
  update.set(set).whereEvery(keys);
  // An update that changed no row changed nothing, so the insert after it
  // needs no savepoint of its own: one unit as an add is.
  return addInOneStep([&] {
    int rows = 0;
    // The turn is taken before the update, so the update and the insert after it run under the
    // same turn.
    if (!writesSerialized(code) || !run(update, &rows)) return false;
    if (rows > 0) return true;
    // Example: keys {ID=5}, set {NAME given, DESC not given}, insertOnly {CREATED given} insert
    // ID, NAME, CREATED; the keys go in whether given or not.
    SqlFields row = keys;
    for (const SqlFields* more : {&set, &insertOnly})
      for (const SqlField& column : *more)
        if (column.given) row.push_back(column);
    return insert(code, row);
  });
}
