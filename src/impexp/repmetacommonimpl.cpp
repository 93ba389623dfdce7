// The metadata-object frame and the custom-metric steps of rules and custom
// metrics.
#include "impexp/repmetacommonimpl.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "access/base_rdaimpl.h"
#include "impexp/repimpexpmgr.h"
#include "impexp/repmetaruleimpl.h"
#include "impexp/repobjectmgr.h"
#include "kvreposres/kvreposres.h"
#include "reposadmin/common_data_access.h"
#include "reposadmin/repository.h"
#include "schema/log_printf.h"
#include "schema/repos_tables.h"
#include "services/scan_rows.h"

namespace {
const char kSourceFile[] = "repmetacommonimpl";
}  // namespace

// Export side: common_ is only made when the owner has a repository, so it is null otherwise.
// importEmbeddedCustomMetric and importDependentRule test it before use, and the destructor
// releases it only when set.
MetadataObject::MetadataObject(RepositoryImportExportManagerImpl* owner,
                               int objectId, const KvbString& uuid)
    : owner_(owner),
      repository_(owner->repository()),
      common_(repository_ ? quietly(repository_->createCommonDataAccess())
                          : nullptr),
      objectId_(objectId),
      uuid_(uuid) {}

// Import side: the id and UUID start as 0 and empty, then come from the record's TARGETID and
// TARGETUUID properties. record_ is kept for the type's import steps.
MetadataObject::MetadataObject(RepositoryImportExportManagerImpl* owner,
                               MetadataRecord* record)
    : MetadataObject(owner, 0, KvbString()) {
  record_ = record;
  context()->getProperty(record, "TARGETUUID", uuid_);
  context()->getIntProperty(record, "TARGETID", objectId_);
}

MetadataObject::~MetadataObject() {
  if (common_) common_->release();
}

MetadataSerializationContext* MetadataObject::context() const {
  return owner_->context();
}

void MetadataObject::event(int level, const KvbString& text) {
  context()->logEvent(level, text);
}

bool MetadataObject::failWith(KvbString& errorText, const KvbString& text) {
  event(0, text);
  errorText = text;
  return false;
}

// Needs common_ to be set, since its error message is appended to prefix.
bool MetadataObject::failData(KvbString& errorText, const char* prefix) {
  return failWith(errorText, KvbString(prefix) + common_->getErrorMessage());
}

bool MetadataObject::eachRow(
    ReposDataAccessCursor* rows,
    const std::function<bool(ReposDataAccessCursor*)>& each,
    KvbString& errorText) {
  // A negative scanRows count is a read error: only then does failRead run, and its false ends the
  // chain before longTextsRead. A count of, say, 3 skips failRead, and the answer is
  // longTextsRead's.
  return (scanRows(rows, each) >= 0 || failRead(errorText)) &&
         longTextsRead(errorText);
}

bool MetadataObject::failRead(KvbString& errorText) {
  return failData(errorText, "Unable to read the repository: ");
}

int MetadataObject::readFirstRow(ReposDataAccessCursor* rows,
                                 MetadataRecord* record, KvbString& errorText) {
  // The callback answers false after writing the first row, so scanRows stops there and at most
  // one row reaches record.
  const int found = scanRows(rows, [&](ReposDataAccessCursor* row) {
    setRowValues(record, row, false);
    return false;
  });
  // A negative count is passed back as it is, with failRead's text. A long text that could not be
  // read turns a found row into -1.
  if (found < 0) failRead(errorText);
  else if (!longTextsRead(errorText)) return -1;
  return found;
}

void MetadataObject::setRowValues(MetadataRecord* record,
                                  ReposDataAccessCursor* row, bool sorted) {
  // Columns are gathered first so that, when sorted, they can be set in ascending name order.
  // Pairs with equal names fall back to comparing the value.
  std::vector<std::pair<std::string, KvbString>> columns;
  for (int i = 0; i < row->getNumCols(); ++i) {
    const KvbString name = row->getColName(i), value = row->getString(i);
    KvbString text = value;
    // text starts as the raw column value, so a long text that cannot be read leaves the marker in
    // the record. Only the first such failure is kept: with two unreadable columns, longTextsRead
    // reports the first one's reason.
    if (isLongTextColumn(name) && !repository_->readLongText(value, &text, 0) &&
        unreadLongText_.isNull())
      unreadLongText_ =
          kvbStringFormat("The long text of %S could not be read: %S", name,
                          repository_->getErrorMessage());
    columns.emplace_back(name.str(), text);
  }
  if (sorted) std::sort(columns.begin(), columns.end());
  for (auto& column : columns)
    record->setValue(KvbString(column.first), column.second);
}

bool MetadataObject::longTextsRead(KvbString& errorText) {
  return unreadLongText_.isNull() || failWith(errorText, unreadLongText_);
}

KvbString MetadataObject::value(MetadataRecord* record,
                                const char* key) const {
  return owner_->recordValue(record, key);
}

bool MetadataObject::exportCustomMetricFields(MetadataRecord* record, int cmId,
                                              KvbString& errorText) {
  return eachRow(
      common_->listCustomMetricFields(cmId),
      [&](ReposDataAccessCursor* row) {
        // Each field row becomes a new CustomMetricField child with a fresh UUID and its columns
        // in name order. The callback answers true, so all rows are read.
        MetadataRecord* child =
            context()->createRecord("CustomMetricField", kvbGetUUID());
        setRowValues(child, row, true);
        record->addChildRecord("Fields", child);
        event(3, kvbStringFormat(
                     "Including custom metric field in export, name=%S",
                     value(child, "CM_FLDNM")));
        return true;
      },
      errorText);
}

namespace {
// The key of a custom-metric field: name and type, without regard to case.
std::string fieldKey(const KvbString& name, const KvbString& type) {
  // A null type gives the name alone. For example, name "Amount" with type "NUM" gives
  // "amount_num", and with a null type gives "amount"; an empty but non-null type gives "amount_".
  KvbString key = type.isNull() ? name : name + "_" + type.str();
  return key.toLower().str();
}
}  // namespace

bool MetadataObject::importCustomMetricFields(MetadataRecord* record, int cmId,
                                              KvbString& errorText) {
  MetadataRecordIterator* children = record->getChildRecords("Fields");
  // A record without a "Fields" section has nothing to add, which counts as success.
  if (!children) {
    logPrintf(owner_->logger(), kLogTrace, kSourceFile, __LINE__,
              "No custom metric fields found to import.");
    return true;
  }
  std::set<std::string> known;
  bool result = eachRow(
      common_->listCustomMetricFields(cmId),
      [&](ReposDataAccessCursor* row) {
        // Seeds the set with the metric's existing fields, taking column 0 as the name and column
        // 1 as the type.
        known.insert(fieldKey(row->getString(0), row->getString(1)));
        return true;
      },
      errorText);
  while (result && children->next()) {
    MetadataRecord* child = children->current();
    const KvbString name = value(child, "CM_FLDNM");
    const KvbString type = value(child, "CM_TYPE");
    // insert fails for a key already present. This skips the fields the metric already has and
    // also repeats within the record, since each added key joins the set.
    if (!known.insert(fieldKey(name, type)).second) continue;
    event(2, kvbStringFormat("Creating custom metric field \"%S\", type=%S "
                             "for custom metric import.",
                             name, type));
    if (!common_->addCustomMetricField(cmId, name, type))
      result = failData(errorText, "Error creating field for custom metric: ");
  }
  children->release();
  return result;
}

bool MetadataObject::importEmbeddedCustomMetric(MetadataRecord* record,
                                                int& cmId,
                                                KvbString& errorText) {
  if (!record) return true;
  if (!made(common_, "CustomMetric", errorText)) return false;
  cmId = -1;
  // A record that already carries TARGETID was resolved before, as this method sets it at its end,
  // so a second call on the same record answers at once.
  context()->getIntProperty(record, "TARGETID", cmId);
  if (cmId >= 0) return true;
  const KvbString name = value(record, "CM_DESC");
  // Every custom metric has a name; an empty one would match any of them.
  if (name.isEmpty())
    return failWith(errorText, "An embedded custom metric has no name");
  KvbString reason;
  if (!importTurnTaken(repository_, "CUSTM", reason))
    return failWith(errorText, reason);
  if (!eachRow(
          common_->listCustomMetrics(name),
          [&](ReposDataAccessCursor* row) {
            cmId = row->getInt(0);
            return false;
          },
          errorText))
    return false;
  if (cmId == -1) {
    event(2,
          kvbStringFormat("Creating custom metric \"%S\" for import.", name));
    cmId = common_->addCustomMetric(name, value(record, "CM_PREXP"),
                                    value(record, "CM_EXP"),
                                    value(record, "CM_POSTXP"));
    // A non-positive id is a failure; cmId goes back to -1 so the caller never gets it.
    if (cmId <= 0) {
      cmId = -1;
      return failData(errorText, "Error creating custom metric for import: ");
    }
  } else {
    event(2, kvbStringFormat("Using existing custom metric \"%S\" for import.",
                             name));
  }
  // Fields are merged into a found metric as well as a new one, and TARGETID is set even when that
  // merge failed.
  const bool result = importCustomMetricFields(record, cmId, errorText);
  context()->setIntProperty(record, "TARGETID", cmId);
  return result;
}

bool MetadataObject::importDependentRule(MetadataRecord* item, int folderId,
                                         const char* holder, int& ruleId,
                                         KvbString* ruleName,
                                         KvbString& errorText) {
  ruleId = -1;
  const KvbString failure =
      kvbStringFormat("Error inserting rule for %s: ", holder);
  if (!item)
    return failWith(errorText,
                    failure + "Attempt to persist non-existent rule.");
  KvbString name = value(item, "RU_DESC");
  if (ruleName) *ruleName = name;
  // A TARGETID already on the item means the rule was resolved before, as this method sets it
  // below; that id is taken as is, and ruleName keeps the exported name.
  if (context()->getIntProperty(item, "TARGETID", ruleId)) return true;
  if (!common_) return failWith(errorText, failure + "no data access");
  const KvbString uuid = value(item, "RU_UUID");
  KvbString reason;
  if (!importTurnTaken(repository_, "RULE", reason))
    return failWith(errorText, failure + reason);
  for (const KvbString& key : {uuid, KvbString("")}) {
    // By the UUID first, then by the name. The UUID lookup is given no
    // name: one that fails must fail the import, not be answered by name.
    // Without a name or a UUID there is nothing to look up.
    const int found =
        name.isEmpty() && key.isEmpty()
            ? 0
            : scanRows(common_->findRule(-1, nameToLookUp(name, key), key),
                       [&](ReposDataAccessCursor* row) {
                         ruleId = row->getInt(row->getColumnIndex("RU_ID"));
                         if (ruleName)
                           *ruleName =
                               row->getString(row->getColumnIndex("RU_DESC"));
                         return false;
                       });
    if (found < 0) return failData(errorText, failure.str().c_str());
    // found is 1 only for a hit, since the callback stops at the first row. The id is then
    // recorded on the item so that a later call answers at once.
    if (found == 1) {
      logPrintf(owner_->logger(), kLogTrace, kSourceFile, __LINE__,
                "Rule %S with UUID=%S already exists.", name, uuid);
      context()->setIntProperty(item, "TARGETID", ruleId);
      return true;
    }
    // Without a name the second pass has nothing to look up, so the search ends after the UUID.
    if (name.isEmpty()) break;
  }
  // A nameless rule is created under its UUID: name "" with UUID "u1" gives a rule named "u1".
  if (name.isEmpty()) name = uuid;
  KvbString normalized;
  // The name is replaced only when it holds an invalid character and normalizing it succeeds;
  // otherwise it is kept.
  if (isInvalidCharInName(name) && getNormalizedNameValue(name, normalized)) {
    event(2, kvbStringFormat(
                 "Changing target dependent rule name from \"%S\" to \"%S\".",
                 name, normalized));
    name = normalized;
  }
  event(1, kvbStringFormat("Creating dependent rule \"%S\".", name));
  ruleId = common_->addRule(
      name, value(item, "RU_TYPE"), value(item, "RU_EXPR"),
      value(item, "RU_GROUP"), value(item, "RU_META"), getOSUserName(), uuid,
      folderId, value(item, "RU_COMM"), value(item, "RU_DISP"));
  if (ruleId <= 0) {
    ruleId = -1;
    return failData(errorText, failure.str().c_str());
  }
  if (ruleName) *ruleName = name;
  // With TARGETID and TARGETUUID set, a later call with this item answers at once from TARGETID.
  context()->setIntProperty(item, "TARGETID", ruleId);
  context()->setProperty(item, "TARGETUUID", uuid);
  // The rule's own content is read from the item through RuleMetadata's import side, and its
  // answer is this method's answer.
  RuleMetadata rule(owner_, item);
  return rule.importRuleContent(errorText);
}
