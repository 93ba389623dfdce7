// The import/export manager: dispatch by type name, object paths, the
// import log and the one transaction around each import.
#include "impexp/repimpexpmgr.h"

#include <memory>

#include "access/base_rdaimpl.h"
#include "access/object_types.h"
#include "impexp/repactionevent.h"
#include "impexp/repcollmgr.h"
#include "impexp/repcustmmgr.h"
#include "impexp/repexplmgr.h"
#include "impexp/repmonitormgr.h"
#include "impexp/repobjectmgr.h"
#include "impexp/repprofjobmgr.h"
#include "impexp/reprulemgr.h"
#include "impexp/reptaskmgr.h"
#include "kvsync/kvnocancellation.h"
#include "rda/rda_impl.h"
#include "reposadmin/common_data_access.h"
#include "reposadmin/metadata_data_access.h"
#include "reposadmin/repos_data_access.h"
#include "reposadmin/repository.h"
#include "reposadmin/repository_folder_manager.h"
#include "schema/log_printf.h"
#include "schema/repos_tables.h"
#include "services/scan_rows.h"

namespace {
// Names this file in every log line and catalogue message it writes, so entries can be told apart
// from those of the other import/export files.
const char kSourceFile[] = "repimpexpmgr";
}  // namespace

// The refusal of an import or update that is given no text to read.
static const char kNothingToImport[] =
    "There is no object to import: the input text is empty";
// What a failed import was doing, for its failure's record: reading its
// text, or importing `record`.
static const char kReadingImport[] = "Error reading the object to import";
// Builds the `doing` text that inTransaction hands to reported, so a failed import's error reads
// as this prefix, a colon, then the reason. For a Task record that is "Error importing Task
// object: " followed by the work's own text.
static KvbString importing(MetadataRecord* record) {
  return kvbStringFormat("Error importing %S object", record->getTypeName());
}

// Registers one manager per exported type name, each holding this manager as its parent. The three
// monitor types share one class and differ only in the type constant they are given. A context
// that cannot be created leaves context_ null, which begin refuses, so no entry point that calls
// begin reaches a null context.
RepositoryImportExportManagerImpl::RepositoryImportExportManagerImpl(
    Repository* repository)
    : repository_(repository),
      context_(createRepositoryMetadataSerializationContext()),
      logger_(kvlogGetLogger("KV.Repos.ReposAdmin.ImportExport")) {
  // These keys are the exact strings managerOf looks up. A type name that matches none of them,
  // including one that differs only in case, has no manager.
  managers_["Task"] = new TaskManagerImpl(this);
  managers_["Rule"] = new RuleManagerImpl(this);
  managers_["CustomMetric"] = new CustomMetricManagerImpl(this);
  managers_["DataExploration"] = new DataExplorationManagerImpl(this);
  managers_["Collection"] = new CollectionManagerImpl(this);
  managers_["ProfileJob"] = new ProfileJobManagerImpl(this);
  managers_["Source"] = new MonitorObjectManagerImpl(this, kSourceType);
  managers_["Threshold"] = new MonitorObjectManagerImpl(this, kThresholdType);
  managers_["Dimension"] = new MonitorObjectManagerImpl(this, kDimensionType);
}

// Every registered manager is released. The context is released only when it was created.
RepositoryImportExportManagerImpl::~RepositoryImportExportManagerImpl() {
  for (auto& entry : managers_) entry.second->release();
  if (context_) context_->release();
}

RepositoryObjectManagerImpl* RepositoryImportExportManagerImpl::managerOf(
    const KvbString& typeName) const {
  // A plain ordered-map lookup on the name's text, so the match is case-sensitive. Unknown types
  // give nullptr, which each caller turns into its own "not a known type" refusal.
  auto found = managers_.find(typeName.str());
  return found == managers_.end() ? nullptr : found->second;
}

// Returns false so callers can write `return fail(...)`. Pass `logged` as true where another
// component has already logged the text, so it is not written twice. The text still goes to the
// context's event log and to errorText.
bool RepositoryImportExportManagerImpl::fail(KvbString& errorText,
                                             const KvbString& text,
                                             bool logged) {
  if (!logged) logPrintf(logger_, kLogError, kSourceFile, __LINE__, "%S", text);
  if (context_) context_->logEvent(0, text);
  errorText = text;
  return false;
}

// Call this first in an operation. It checks the two things every operation needs and clears the
// state of any earlier call. Without clearing markerValue_ and unfoundPath_, an earlier object's
// marker would refuse this import, or an earlier path would be logged after this success.
bool RepositoryImportExportManagerImpl::begin(const KvbString& doing,
                                              KvbString& errorText) {
  if (!repository_)
    return fail(errorText, doing + ": the manager has no repository");
  if (!context_)
    return fail(errorText,
                doing + ": the manager has no serialization context");
  context_->reset();
  unfoundPath_ = "";
  markerValue_ = "";
  return true;
}

// Only the first long-text marker of the call is kept, because the isEmpty test blocks later ones.
// inTransaction then turns it into the refusal. A record with an empty UUID leaves the UUID, and
// the space before it, out of the message.
KvbString RepositoryImportExportManagerImpl::recordValue(MetadataRecord* record,
                                                         const char* key) {
  KvbString out;
  record->getValue(key, out);
  if (markerValue_.isEmpty() && longTextMarkerId(out) != 0 &&
      isLongTextColumn(key)) {
    const KvbString uuid = record->getUUID();
    markerValue_ = kvbStringFormat(
        "The value \"%S\" of %s in the %S%S record is a long-text marker, not "
        "the text it stands for; export the object again to carry its text",
        out, key, record->getTypeName(),
        uuid.isEmpty() ? KvbString("") : " " + uuid);
  }
  return out;
}

// Serializes with the option last given to setSerializationOption. The context reports the result
// and errorText; this method only brackets the call with trace lines.
bool RepositoryImportExportManagerImpl::serializeObject(MetadataRecord* record,
                                                        KvbString& output,
                                                        KvbString& errorText) {
  logPrintf(logger_, kLogTrace, kSourceFile, __LINE__,
            "Serialization started...");
  const bool result =
      context_->serialize(record, output, errorText, serializationOption_);
  logPrintf(logger_, kLogTrace, kSourceFile, __LINE__,
            "Serialization complete...");
  return result;
}

// The lookup is quiet: an object that is not there fails the call that
// names it, which says so, and a path that cannot be read is reported by
// the caller; only the types kept in folders have a path to look for
// (custom metrics and collections have none).
bool RepositoryImportExportManagerImpl::setObjectPath(int objectId,
                                                      const KvbString& typeName,
                                                      const KvbString& uuid,
                                                      KvbString* errorText) {
  // `path` starts empty so that a type with no folder, or a lookup that finds nothing, falls
  // through to the placeholder below.
  KvbString path(""), stored, reason;
  unfoundPath_ = "";
  bool read = true;
  if (findObjectType(typeName)) {
    // A repository that is not this engine's gives no connection, and the
    // path is then not found.
    BaseRDAImpl paths(repositoryConnection(repository_.get()));
    paths.setQuiet(true);
    const int found =
        paths.objectPath(objectId, typeName, path, stored, reason);
    // Only an unreadable path fails the call. A path that is simply not there still lets the
    // export or update go on.
    read = found != BaseRDAImpl::kPathUnread;
    // Covers both "not found" and "unread". The text is kept in unfoundPath_ and logged by
    // reported only if the whole operation succeeds. On failure, the failure's own report stands
    // instead.
    if (found != 1)
      unfoundPath_ =
          kvbStringFormat("%S (id=%d): %S",
                          kvb_get_message(kSourceFile, __LINE__,
                                          "Repository Library", 1591, typeName),
                          objectId, reason);
  }
  // Example: type Rule, id 7 and UUID U give the placeholder "[UNKNOWN Rule Id=7 UUID=U]". The
  // object then still has a path in the serialized text.
  if (path.isEmpty())
    path =
        kvbStringFormat("[UNKNOWN %S Id=%d UUID=%S]", typeName, objectId, uuid);
  // The path is set on the context even when the lookup could not be read, before the caller gives
  // up.
  context_->setObjectPath(path, typeName);
  if (!read && errorText) *errorText = reason;
  return read;
}

RepositoryFolderManager* RepositoryImportExportManagerImpl::folderManager(
    const KvbString& objectPath, KvbString& errorText) {
  // The caller owns the returned manager and wraps it in ScopedAccess. A null result has already
  // been logged and written to errorText through fail.
  RepositoryFolderManager* folders = repository_->createFolderManager();
  if (!folders)
    fail(errorText,
         "The repository gives no folder manager for the path " + objectPath);
  return folders;
}

bool RepositoryImportExportManagerImpl::resolveObjectPath(
    const KvbString& objectPath, const KvbString& typeName, int& folderId,
    int& objectId, KvbString& itemName, KvbString& uuid, KvbString& errorText) {
  // Both ids start at -1, so a failure at any step leaves them -1 rather than stale.
  objectId = folderId = -1;
  ScopedAccess<RepositoryFolderManager> folders(
      folderManager(objectPath, errorText));
  // These errors are returned without passing through reported, so they carry no "doing" prefix.
  // The folder manager's text, or fail's text, is the whole message.
  return folders.get() &&
         folders->resolveObjectPath(objectPath, typeName, folderId, objectId,
                                    itemName, uuid, errorText);
}

// 1 when folder `folderId` holds an object of `typeName` named `name` (both
// without regard to case), 0 when not, -1 when its rows cannot be read and
// -2 when the folder manager cannot list them (it logged why).
static int folderHolds(RepositoryFolderManager* folders, int folderId,
                       const KvbString& typeName, const KvbString& name) {
  // Column 0 holds the type name, which is trimmed before comparing, and column 3 holds the item
  // name.
  ReposDataAccessCursor* rows = folders->getFolderItems(folderId);
  if (!rows) return -2;
  int found = 0, status = 0;
  // The loop stops at the first match, so later rows are not read once the object is found.
  while (!found && (status = rows->next()) == 1)
    found = rows->getString(0).trim().equals(typeName, true) &&
            rows->getString(3).equals(name, true);
  // A read error (status 2) counts only when nothing matched first. Any other status that ends the
  // loop leaves 0, meaning "not there".
  if (!found && status == 2) found = -1;
  rows->release();
  return found;
}

bool RepositoryImportExportManagerImpl::reported(bool done,
                                                 const KvbString& doing,
                                                 KvbString& errorText) {
  if (done) {
    // A path that was looked for and not found did not stop a successful operation. It is logged
    // here, once, and then forgotten.
    if (!unfoundPath_.isEmpty())
      logPrintf(logger_, kLogError, kSourceFile, __LINE__, "%S", unfoundPath_);
    unfoundPath_ = "";
    return true;
  }
  // The host's text is the one record: what was being done, then why.
  errorText = errorText.isEmpty() ? doing : doing + ": " + errorText;
  logPrintf(logger_, kLogError, kSourceFile, __LINE__, "%S", errorText);
  return false;
}

bool RepositoryImportExportManagerImpl::inTransaction(
    const KvbString& doing, KvbString& errorText,
    const std::function<bool()>& work, const bool* logged) {
  // The data access is used for this one transaction and released before any return below the null
  // check.
  CommonRepositoryDataAccess* common =
      quietly(repository_->createCommonDataAccess());
  if (!common)
    return fail(errorText, doing + ": the repository gives no data access");
  bool result = common->beginTransaction(1, 0);
  if (!result) {
    errorText = common->getErrorMessage();
    // A failed begin still gets its end, so the level it raised is dropped.
    common->endTransaction(false);  // a failed begin leaves its level raised
  } else {
    result = work();
    // A number of the import that could not be read refuses the object,
    // whatever the work made of it, and nothing of it stays; so does a
    // long-text marker in place of a text (see recordValue).
    KvbString refusal = context_->getUnreadableValue();
    if (refusal.isEmpty()) refusal = markerValue_;
    if (!refusal.isEmpty()) {
      errorText = refusal;
      result = false;
    }
    // A failed commit leaves the reason of the connection.
    if (!common->endTransaction(result) && result) {
      errorText = common->getErrorMessage();
      result = false;
    }
  }
  common->release();
  // When the work already logged its failure, the call returns without reported. errorText then
  // keeps the work's text with no prefix, and the failure is not logged a second time.
  if (!result && logged && *logged) return false;
  return reported(result, doing, errorText);
}

bool RepositoryImportExportManagerImpl::exportObject(
    int objectId, const KvbString& typeName, const KvbString& uuid,
    KvbString& output, KvbString& errorText, RepositoryActionEvent* listener) {
  KvNoCancellation noCancellation;
  const KvbString doing = kvbStringFormat(
      "Error exporting %S object with id=%d", typeName, objectId);
  if (!begin(doing, errorText)) return false;
  // A null listener leaves whatever listener the context already has.
  if (listener) context_->setActionListener(listener);
  // The path is resolved before the type is checked. An unreadable path therefore fails even a
  // call whose type is empty or unknown.
  if (!setObjectPath(objectId, typeName, uuid, &errorText))
    return reported(false, doing, errorText);
  context_->logEvent(2, "Starting serialization of Database object.");
  if (typeName.isEmpty())
    return fail(errorText,
                "Type not specified to export object.  You must specify a "
                "type for export.");
  RepositoryObjectManagerImpl* manager = managerOf(typeName);
  if (!manager)
    return fail(
        errorText,
        kvbStringFormat("The object type \"%S\" is not a known type to export.",
                        typeName));
  // The manager's result goes through reported. On success, any unfound path is logged; on
  // failure, the text gets the "doing" prefix with the object's id.
  return reported(manager->exportObject(objectId, uuid, output, errorText),
                  doing, errorText);
}

bool RepositoryImportExportManagerImpl::exportObjectByPath(
    const KvbString& objectPath, const KvbString& typeName, KvbString& output,
    KvbString& errorText) {
  KvNoCancellation noCancellation;
  logPrintf(logger_, kLogTrace, kSourceFile, __LINE__,
            "Export object by path started...");
  int folderId = -1, objectId = -1;
  KvbString itemName, uuid;
  // Each step runs only if the one before it succeeded. exportObject calls begin again, so the
  // context is reset once more before serializing.
  const bool result =
      begin(kvbStringFormat("Error exporting %S object at path %S", typeName,
                            objectPath),
            errorText) &&
      resolveObjectPath(objectPath, typeName, folderId, objectId, itemName,
                        uuid, errorText) &&
      exportObject(objectId, typeName, uuid, output, errorText, nullptr);
  logPrintf(logger_, kLogTrace, kSourceFile, __LINE__,
            "Export object by path completed...");
  return result;
}

bool RepositoryImportExportManagerImpl::importObjectToPath(
    const KvbString& objectPath, const KvbString& input, KvbString& errorText) {
  KvNoCancellation noCancellation;
  if (!begin("Error importing the object at path " + objectPath, errorText))
    return false;
  // The record is read first, because its type name picks both the folder check and the manager.
  MetadataRecord* record = context_->deserialize(input, errorText);
  if (!record) return reported(false, kReadingImport, errorText);
  ScopedAccess<RepositoryFolderManager> folders(
      folderManager(objectPath, errorText));
  KvbString folderPath, itemName("");
  int folderId = -1;
  // folderManager has already filled errorText and logged, so the call just returns false.
  if (!folders.get()) return false;
  // A path with no item part, such as one naming only a folder, is refused here before any folder
  // lookup.
  if (!folders->splitPath(objectPath, folderPath, itemName) ||
      itemName.isEmpty())
    return fail(errorText,
                kvbStringFormat("Unable to determine folder path and item "
                                "name from given export path: %S",
                                objectPath));
  // Where the folder manager failed, its own reason (the folder store's
  // "Unable to find folder/object by path: \"<folder path>\"", or the
  // database's) is the answer, as it logged it.
  const auto failedInFolders = [&] {
    return fail(errorText, folders->getErrorMessage(), true);
  };
  // failedInFolders passes the folder manager's text as already logged, so fail records it without
  // logging it again.
  if (!folders->getFolderId(folderPath, folderId)) return failedInFolders();
  // False, logged, when the folder holds an object at the path or cannot
  // be listed.
  const auto pathFree = [&] {
    const int exists =
        folderHolds(folders.get(), folderId, record->getTypeName(), itemName);
    // -2 means the folder manager could not list the folder, so its own reason is used.
    if (exists == -2) return failedInFolders();
    // 1 becomes "already exists" and -1 becomes "unable to read". Both are logged through fail.
    return exists == 0 ||
           fail(errorText,
                exists > 0
                    ? kvbStringFormat("An object already exists at the path: %S",
                                      objectPath)
                    : kvbStringFormat("Unable to read the folder of path: %S",
                                      objectPath));
  };
  // This first check, outside any transaction, refuses an occupied path before a transaction is
  // opened.
  if (!pathFree()) return false;
  RepositoryObjectManagerImpl* manager = managerOf(record->getTypeName());
  if (!manager)
    return fail(
        errorText,
        kvbStringFormat("The object type \"%S\" is not a known type to import.",
                        record->getTypeName()));
  // The path is looked at again in the import's transaction, after the
  // turn of the type's table, so that of two imports to one path at the
  // same moment the second finds the first's object there.
  const ReposObjectType* filed = findObjectType(record->getTypeName());
  // The lambda sets `logged` when pathFree failed inside the transaction. inTransaction then skips
  // reported, because fail has already logged the text.
  bool logged = false;
  return inTransaction(
      importing(record), errorText,
      [&] {
        // Only types kept in folders have a table to take a turn on. The folder check below runs
        // either way.
        if (filed &&
            !importTurnTaken(repository_.get(), filed->table, errorText))
          return false;
        logged = !pathFree();
        return !logged &&
               manager->importNewObject(record, folderId, itemName, errorText);
      },
      &logged);
}

// The object is resolved before its type is checked, so a path that does not resolve fails first,
// with the folder manager's reason.
bool RepositoryImportExportManagerImpl::deleteObjectByPath(
    const KvbString& objectPath, const KvbString& typeName,
    KvbString& errorText) {
  KvNoCancellation noCancellation;
  int folderId = -1, objectId = -1;
  KvbString itemName, uuid;
  if (!begin(kvbStringFormat("Error deleting %S object at path %S", typeName,
                             objectPath),
             errorText) ||
      !resolveObjectPath(objectPath, typeName, folderId, objectId, itemName,
                         uuid, errorText))
    return false;
  RepositoryObjectManagerImpl* manager = managerOf(typeName);
  if (!manager)
    return fail(
        errorText,
        kvbStringFormat("The object type \"%S\" is not a known type to delete.",
                        typeName));
  // The success or failure text names the resolved id rather than the path.
  return reported(manager->deleteObject(objectId, uuid, errorText),
                  kvbStringFormat("Error deleting %S object with id=%d",
                                  typeName, objectId),
                  errorText);
}

// The stored option is passed to every later serializeObject call. The return value is just the
// value that was set.
bool RepositoryImportExportManagerImpl::setSerializationOption(bool pretty) {
  serializationOption_ = pretty;
  return pretty;
}

bool RepositoryImportExportManagerImpl::importObject(const KvbString& input,
                                                     int folderId,
                                                     KvbString& errorText) {
  KvNoCancellation noCancellation;
  if (!begin(
          kvbStringFormat("Error importing an object into folder %d", folderId),
          errorText))
    return false;
  // Empty input is refused before a listener is attached, so this early return leaves nothing to
  // detach.
  if (input.isEmpty()) return fail(errorText, kNothingToImport);
  // The listener collects the import's log text. It is owned here and destroyed when the call
  // returns.
  std::unique_ptr<RepositoryActionEventStringImpl> log(
      new RepositoryActionEventStringImpl());
  context_->setActionListener(log.get());
  bool result = false;
  MetadataRecord* record = context_->deserialize(input, errorText);
  if (!record) {
    // A read failure is reported with the reading prefix, and result stays false, so any log
    // collected so far is still appended below.
    reported(false, kReadingImport, errorText);
  } else {
    RepositoryObjectManagerImpl* manager = managerOf(record->getTypeName());
    if (manager)
      result = inTransaction(importing(record), errorText, [&] {
        // An empty item name is passed, as this entry point takes only a folder.
        return manager->importNewObject(record, folderId, "", errorText);
      });
    else
      fail(errorText,
           kvbStringFormat(
               "The object type \"%S\" is not a known type to import.",
               record->getTypeName()));
  }
  // The log goes with every failure that logged anything; the listener
  // never outlives the call.
  if (!result && !log->getText().isEmpty())
    errorText.append("\nImport Log:\n").append(log->getText());
  context_->reset();
  return result;
}

bool RepositoryImportExportManagerImpl::updateObject(
    int objectId, const KvbString& typeName, const KvbString& uuid,
    const KvbString& input, int folderId, KvbString& errorText,
    RepositoryActionEvent* listener) {
  KvNoCancellation noCancellation;
  const KvbString doing = kvbStringFormat(
      "Error updating %S object with id=%d on import", typeName, objectId);
  if (!begin(doing, errorText)) return false;
  // The listener is set even when null, unlike in exportObject.
  context_->setActionListener(listener);
  if (input.isEmpty()) return fail(errorText, kNothingToImport);
  if (!setObjectPath(objectId, typeName, uuid, &errorText))
    return reported(false, doing, errorText);
  context_->logEvent(2, "Starting de-serialization of Database object.");
  MetadataRecord* record = context_->deserialize(input, errorText);
  if (!record) {
    // The context is reset on this failure only. Later refusals leave the deserialized record in
    // the context until the next begin.
    context_->reset();
    return reported(false, kReadingImport, errorText);
  }
  // The comparison ignores case, so "task" against a Task record passes. The manager is still
  // looked up by the record's own type name below.
  if (!record->getTypeName().equals(typeName, true))
    return fail(errorText,
                kvbStringFormat("The object type \"%S\" appears to differ "
                                "from imported object type \"%S\".",
                                typeName, record->getTypeName()));
  ScopedAccess<MetadataRepositoryDataAccess> meta(
      quietly(repository_->createMetadataDataAccess()));
  if (!meta.get()) return fail(errorText, noDataAccess(typeName, objectId));
  // A target that cannot be read is reported as such, not as missing.
  ObjectItem target;
  KvbString reason;
  // A negative result means the target could not be read, zero means it is not there, and anything
  // else means it was read into `target`.
  const int found =
      readObjectItem(meta.get(), objectId, typeName, target, reason);
  // The read's own reason is preferred. The data access's last error is used only when the read
  // gave none.
  if (found < 0)
    return fail(errorText, reason.isEmpty() ? meta->getErrorMessage() : reason);
  // An empty UUID names nothing, so the text leaves it out.
  if (found == 0)
    return fail(errorText,
                kvbStringFormat("The %S object with id=%d%S does not exist "
                                "and cannot be updated.",
                                typeName, objectId,
                                uuid.isEmpty()
                                    ? KvbString("")
                                    : kvbStringFormat(" and uuid=%S", uuid)));
  // Both values are set on the record before the import, so the manager sees which stored object
  // it is replacing.
  context_->setIntProperty(record, "TARGETID", objectId);
  context_->setProperty(record, "TARGETUUID", uuid);
  RepositoryObjectManagerImpl* manager = managerOf(record->getTypeName());
  if (!manager)
    return fail(errorText, kvbStringFormat("The object type \"%S\" is not a "
                                           "known type to update on import.",
                                           typeName));
  // The name and UUID passed in come from the stored target that was just read, not from the
  // caller's `uuid` argument.
  return inTransaction(doing, errorText, [&] {
    return manager->importOverObject(record, objectId, target.uuid, folderId,
                                     target.name, errorText);
  });
}
