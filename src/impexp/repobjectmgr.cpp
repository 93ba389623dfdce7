// The steps that the object managers of every type share.
#include "impexp/repobjectmgr.h"

#include "access/base_rdaimpl.h"
#include "access/held_repository.h"
#include "impexp/repimpexpmgr.h"
#include "kvreposres/kvreposres.h"
#include "kvreposres/kvserialization.h"
#include "reposadmin/common_data_access.h"
#include "reposadmin/metadata_data_access.h"
#include "reposadmin/repos_data_access.h"
#include "reposadmin/repository.h"
#include "schema/log_printf.h"
#include "services/scan_rows.h"

namespace {
// The source name that renamed passes to logPrintf with each progress line it writes.
const char kSourceFile[] = "repobjectmgr";
}  // namespace

// An objectId above 0 names an existing object: ("Folder", 7) gives "...for the Folder object with
// id=7"; an id of 0 or less gives the text for a new object of that type.
KvbString noDataAccess(const KvbString& typeName, int objectId) {
  return objectId > 0
             ? kvbStringFormat(
                   "The repository gives no data access for the "
                   "%S object with id=%d",
                   typeName, objectId)
             : kvbStringFormat(
                   "The repository gives no data access for a new %S object",
                   typeName);
}

// Forwards to owner_ on each call; the manager keeps no repository pointer of its own, and
// context() works the same way.
Repository* RepositoryObjectManagerImpl::repository() const {
  return owner_->repository();
}

MetadataSerializationContext* RepositoryObjectManagerImpl::context() const {
  return owner_->context();
}

bool RepositoryObjectManagerImpl::folderExists(int folderId,
                                               KvbString& errorText) {
  // The root folder is answered before any data access is made, so a check of folder 0 cannot
  // fail.
  if (folderId == 0) return true;
  // ScopedAccess releases the metadata access on every return path below, including the failure
  // ones.
  ScopedAccess<MetadataRepositoryDataAccess> meta(
      newAccess(&Repository::createMetadataDataAccess));
  if (!meta.get()) return failWith(errorText, noDataAccess("Folder", folderId));
  int parentId = 0;
  // Only the success of getParentFolderId counts as proof that the folder exists; the parent id it
  // writes is not used. On failure the access's own message becomes errorText through failWith.
  return meta->getParentFolderId(folderId, parentId) ||
         failWith(errorText, meta->getErrorMessage());
}

// The reason is filled by BaseRDAImpl::writesSerializedOn and is not logged here; turnTaken is the
// variant that logs it.
bool importTurnTaken(Repository* repository, const char* code,
                     KvbString& reason) {
  return BaseRDAImpl::writesSerializedOn(repositoryConnection(repository), code,
                                         reason);
}

bool RepositoryObjectManagerImpl::turnTaken(const char* code,
                                            KvbString& errorText) {
  // A local reason keeps errorText untouched when the turn is taken.
  KvbString reason;
  return importTurnTaken(repository(), code, reason) ||
         failWith(errorText, reason);
}

bool RepositoryObjectManagerImpl::uuidForPath(
    const KvbString& typeName, MetadataRecord* record, const char* uuidColumn,
    const std::function<ReposDataAccessCursor*(const KvbString&)>& byUuid,
    const char* idColumn, ReposDataAccessObject* access,
    KvbString& errorText) {
  // A record without its own UUID takes the value of uuidColumn, so the look-up below and the
  // logged text both use that value.
  if (record->getUUID().isEmpty()) record->setUUID(value(record, uuidColumn));
  const KvbString original = record->getUUID();
  int holderId = -1;
  // An empty UUID skips the look-up (held 0), so the record keeps its empty UUID and the "Using
  // original" line is logged. Otherwise lastId reads only the id column, because uuidColumn is
  // passed as null.
  const int held = original.isEmpty()
                       ? 0
                       : lastId(byUuid(original), idColumn, nullptr, access,
                                errorText, holderId);
  // lastId has already logged and stored the reason through failWith.
  if (held < 0) return false;
  // No row holds the UUID, so the record keeps it: for example, "U1" with no row gives "Using
  // original ... \"U1\"".
  if (held == 0) {
    event(2, kvbStringFormat("Using original '%S' UUID \"%S\" on import.",
                             typeName, original));
    return true;
  }
  // Some row already holds the UUID, so the record gets a fresh one and the path gets an object of
  // its own instead of reusing that holder.
  const KvbString fresh = kvbGetUUID();
  event(2, kvbStringFormat("Changing '%S' UUID from original \"%S\" to new "
                           "\"%S\" on import.",
                           typeName, original, fresh));
  record->setUUID(fresh);
  return true;
}

void RepositoryObjectManagerImpl::event(int level, const KvbString& text) {
  context()->logEvent(level, text);
}

KvbString RepositoryObjectManagerImpl::value(MetadataRecord* record,
                                             const char* key) const {
  return owner_->recordValue(record, key);
}

bool RepositoryObjectManagerImpl::failWith(KvbString& errorText,
                                           const KvbString& text) {
  // The event is sent at level 0 before errorText is set. The false result lets callers write
  // `return step() || failWith(...)`.
  event(0, text);
  errorText = text;
  return false;
}

bool RepositoryObjectManagerImpl::failNoAccess(KvbString& errorText,
                                               const KvbString& typeName,
                                               int objectId) {
  return failWith(errorText, noDataAccess(typeName, objectId));
}

bool RepositoryObjectManagerImpl::exportRecord(
    const KvbString& typeName, const KvbString& uuid, const char* noRecordText,
    const std::function<bool(MetadataRecord*)>& fill, KvbString& output,
    KvbString& errorText) {
  // A null record sets noRecordText without an event, unlike failWith.
  MetadataRecord* record = context()->createRecord(typeName, uuid);
  if (!record) {
    errorText = noRecordText;
    return false;
  }
  // serializeObject runs only when fill succeeds; a fill that fails skips serialization and
  // returns false.
  return fill(record) && owner_->serializeObject(record, output, errorText);
}

void RepositoryObjectManagerImpl::announceCreated(MetadataRecord* record,
                                                  int newId,
                                                  const char* createdText) {
  // TARGETID is set on the record before the owner records the object path for the new id, and the
  // created text is logged last at level 2.
  context()->setIntProperty(record, "TARGETID", newId);
  owner_->setObjectPath(newId, record->getTypeName(), record->getUUID());
  event(2, createdText);
}

KvbString RepositoryObjectManagerImpl::chooseName(const KvbString& typeName,
                                                  const KvbString& recordName,
                                                  const KvbString& targetName) {
  // An empty target name, or one that equals the record's name under equals(..., true), keeps the
  // record's name. Record "Sales" with target "Sales 2" gives "Sales 2".
  if (!targetName.isEmpty() && !targetName.equals(recordName, true)) {
    event(2, kvbStringFormat("Changing '%S' name from original \"%S\" to new "
                             "\"%S\" on import.",
                             typeName, recordName, targetName));
    return targetName;
  }
  event(2, kvbStringFormat("Using original '%S' name \"%S\" on import.",
                           typeName, recordName));
  return recordName;
}

bool RepositoryObjectManagerImpl::chooseUuid(
    const KvbString& typeName, const KvbString& recordUuid,
    const KvbString& targetUuid, int targetId,
    const std::function<ReposDataAccessCursor*()>& byUuid, const char* idColumn,
    ReposDataAccessObject* access, KvbString& uuid, KvbString& errorText) {
  // No look-up is needed when there is no target UUID or the target already carries the record's
  // UUID.
  if (targetUuid.isEmpty() || targetUuid.equals(recordUuid, true)) {
    event(2, kvbStringFormat("Using original '%S' UUID \"%S\" on import.",
                             typeName, recordUuid));
    uuid = recordUuid;
    return true;
  }
  int holderId = -1;
  // An empty record UUID or a missing byUuid skips the look-up, and held is then 0.
  const int held =
      recordUuid.isEmpty() || !byUuid
          ? 0
          : lastId(byUuid(), idColumn, nullptr, access, errorText, holderId);
  if (held < 0) return false;
  // The record's UUID is held by some other object: with the holder 5 and targetId 9, the target's
  // UUID is written so that two objects do not share one.
  if (held == 1 && holderId != targetId) {
    event(2, kvbStringFormat("Changing '%S' UUID from original \"%S\" to new "
                             "\"%S\" on import.",
                             typeName, recordUuid, targetUuid));
    uuid = targetUuid;
    return true;
  }
  event(2, kvbStringFormat("Reset '%S' UUID to original \"%S\" from new "
                           "\"%S\" on import.",
                           typeName, recordUuid, targetUuid));
  // A record without a UUID cannot take one from nowhere.
  uuid = recordUuid.isEmpty() ? targetUuid : recordUuid;
  return true;
}

bool RepositoryObjectManagerImpl::failUpdate(KvbString& errorText,
                                             const char* what,
                                             const KvbString& reason) {
  KvbString text = kvbStringFormat("Error updating %s in database", what);
  // An empty reason leaves the text as "Error updating <what> in database" with no colon.
  if (!reason.isEmpty()) text.append(": ").append(reason);
  return failWith(errorText, text);
}

int RepositoryObjectManagerImpl::lastId(ReposDataAccessCursor* rows,
                                        const char* idColumn,
                                        const char* uuidColumn,
                                        ReposDataAccessObject* access,
                                        KvbString& errorText, int& id,
                                        KvbString* storedUuid) {
  // scanRows visits every row and the callback overwrites id each time, so the last row's values
  // are the ones left in id and *storedUuid.
  const int found = scanRows(rows, [&](ReposDataAccessCursor* row) {
    id = row->getInt(row->getColumnIndex(idColumn));
    if (storedUuid)
      *storedUuid = row->getString(row->getColumnIndex(uuidColumn));
    return true;
  });
  // Only a negative count logs the reason; 0 and 1 are returned as they are, with id left
  // untouched on 0.
  if (found < 0) failWith(errorText, access->getErrorMessage());
  return found;
}

bool RepositoryObjectManagerImpl::deleted(bool done,
                                          ReposDataAccessObject* access,
                                          const char* typeName, int objectId,
                                          const KvbString& uuid,
                                          KvbString& errorText) {
  // A delete that failed reports the message of the access that ran it, and no change is posted.
  if (!done) return failWith(errorText, access->getErrorMessage());
  // The type name is copied into a KvbString so that the by-value lambda owns its text instead of
  // holding the caller's pointer.
  const KvbString type(typeName);
  // The deleted change is not posted here directly: it is handed to postWhenStored together with
  // the captured type, id and uuid.
  postWhenStored(repositoryConnection(repository()),
                 [=](RepositoryEventManager& events, const KvbString& repos) {
                   events.postObjectChange(repos, kChangeDeleted, type,
                                           objectId, uuid);
                 });
  return true;
}

KvbString RepositoryObjectManagerImpl::renamed(const char* format,
                                               const KvbString& name,
                                               const KvbString& itemName) {
  // An empty itemName keeps the name and logs nothing.
  if (itemName.isEmpty()) return name;
  // The old and new names fill the two %S of format, logged at kLogProgress under kSourceFile.
  logPrintf(owner_->logger(), kLogProgress, kSourceFile, __LINE__, format, name,
            itemName);
  return itemName;
}
