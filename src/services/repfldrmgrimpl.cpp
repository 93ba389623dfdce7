// RepositoryFolderManagerImpl: folders, paths, locks and filing over the
// metadata data access, with each failure logged and kept as the last
// error.
#include "services/repfldrmgrimpl.h"

#include <vector>

#include "access/base_rdaimpl.h"
#include "access/meta_rdaimpl.h"
#include "access/object_types.h"
#include "kvsync/kvnocancellation.h"
#include "reposadmin/metadata_data_access.h"
#include "reposadmin/repos_data_access.h"
#include "reposadmin/repository.h"
#include "schema/log_printf.h"
#include "services/scan_rows.h"

namespace {
// File name given to each log line this manager writes, alongside the line number of the call that
// logged it.
const char kSourceFile[] = "repfldrmgrimpl";
const char kLoggerName[] = "KV.Repos.ReposAdmin.FolderMgr";
}  // namespace

// The metadata data access is created once, here, and every folder, lock and path method goes
// through it. With a null repository it stays null, and usable() then refuses each call.
RepositoryFolderManagerImpl::RepositoryFolderManagerImpl(Repository* repository)
    : repository_(repository),
      logger_(kvlogGetLogger(kLoggerName)),
      meta_(repository ? quietly(repository->createMetadataDataAccess())
                       : nullptr) {}

// The manager holds the metadata data access for its whole life and releases it here exactly once;
// a null one, from a missing repository, is skipped.
RepositoryFolderManagerImpl::~RepositoryFolderManagerImpl() {
  if (meta_) meta_->release();
}

// Keeps `text` as the last error, logs it as an error under the caller's line, and answers false
// so that callers can write `return ok || failWith(...)`.
bool RepositoryFolderManagerImpl::failWith(const KvbString& text, int line) {
  lastErrors_.set(text);
  logPrintf(logger_, kLogError, kSourceFile, line, "%S", text);
  return false;
}

// Picks the most specific text for a failure: the caller's `reason` first, then the data access's
// own error message, and only when both are empty the generic `doing` text. It reads meta_, so it
// may only be called once usable() has passed.
bool RepositoryFolderManagerImpl::failed(const KvbString& doing,
                                         const KvbString& reason, int line) {
  // The store's texts name their subject ("Folder 5 does not exist"), so
  // what the manager was doing would name it twice.
  const KvbString text = reason.isEmpty() ? meta_->getErrorMessage() : reason;
  return failWith(text.isEmpty() ? doing : text, line);
}

// Answers true when the metadata data access exists. Otherwise it records a failure saying whether
// the repository is missing or gave no data access, and answers false; each public method checks
// this before touching meta_.
bool RepositoryFolderManagerImpl::usable(int line) {
  return meta_ ||
         failWith(
             kvbStringFormat("The folder manager cannot reach the repository's "
                             "folders: %s",
                             repository_
                                 ? "the repository gave no metadata data access"
                                 : "the manager has no repository"),
             line);
}

// Successful changes are logged at progress level; reads that succeed log nothing.
void RepositoryFolderManagerImpl::done(const KvbString& message, int line) {
  logPrintf(logger_, kLogProgress, kSourceFile, line, "%S", message);
}

// Walks every row of the listing and keeps the last one whose type and name match, so a later
// duplicate wins over an earlier one. Columns are read as 0 type, 1 uuid, 2 id and 3 name. Answers
// 1 when a row matched, 0 when none did, and -1, after recording the failure, when the listing
// could not be read.
int RepositoryFolderManagerImpl::lastMatch(ReposDataAccessCursor* cursor,
                                           const KvbString& objectType,
                                           const KvbString& name, int& objectId,
                                           KvbString& objectUuid) {
  bool matched = false;
  // The callback always answers true, so the scan reads the listing to its end rather than
  // stopping at the first match.
  const int read = scanRows(cursor, [&](ReposDataAccessCursor* row) {
    // The type column is a literal of the listing, which may carry blanks.
    KvbString type = row->getString(0);
    // The type is trimmed before comparing because the listing's type literal may be padded with
    // blanks.
    if (type.trim().equals(objectType, true) &&
        row->getString(3).equals(name, true)) {
      objectId = row->getInt(2);
      objectUuid = row->getString(1);
      matched = true;
    }
    return true;
  });
  if (read >= 0) return matched ? 1 : 0;
  failed("Error reading the objects of a folder");
  return -1;
}

// The callback answers false, so the scan stops after the first row. The result is used as 1 for a
// row, 0 for an empty listing and negative for a read failure, which is also recorded here.
int RepositoryFolderManagerImpl::hasRow(ReposDataAccessCursor* cursor) {
  const int found =
      scanRows(cursor, [](ReposDataAccessCursor*) { return false; });
  if (found < 0) failed("Error reading the contents of a folder");
  return found;
}

// ---------------------------------------------------------------------------
// Folders

ReposDataAccessCursor* RepositoryFolderManagerImpl::orFailed(
    ReposDataAccessCursor* cursor, const KvbString& message, int line) {
  // A null cursor from the data access becomes a recorded failure. An empty reason lets failed()
  // prefer the store's own message over `message`.
  if (!cursor) failed(message, KvbString(), line);
  return cursor;
}

// Lists the objects filed in the folder. On a null cursor the failure has already been recorded.
ReposDataAccessCursor* RepositoryFolderManagerImpl::getFolderItems(
    int folderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return nullptr;
  return orFailed(
      meta_->listObjects(folderId),
      kvbStringFormat("Error getting items in folder id=%d", folderId));
}

// Lists the folders directly below the folder; a null result has been recorded as a failure.
ReposDataAccessCursor* RepositoryFolderManagerImpl::getFolderChildren(
    int folderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return nullptr;
  return orFailed(
      meta_->listFolders(folderId),
      kvbStringFormat("Error getting child folders in folder id=%d", folderId));
}

// Lists the child folders of the parent that match `name`; a null result has been recorded as a
// failure.
ReposDataAccessCursor* RepositoryFolderManagerImpl::getFolderChildByName(
    int parentFolderId, const KvbString& name) {
  KvNoCancellation noCancellation;
  if (!usable()) return nullptr;
  return orFailed(
      meta_->findFolders(parentFolderId, name),
      kvbStringFormat("Error getting child folder name=\"%S\" in folder id=%d",
                      name, parentFolderId));
}

// On success `newFolderId` holds the id the store gave the new folder, which is also logged.
bool RepositoryFolderManagerImpl::createFolder(int parentFolderId,
                                               const KvbString& name,
                                               int& newFolderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  if (!meta_->addFolder(parentFolderId, name, newFolderId))
    return failed(kvbStringFormat("Error creating folder %S", name));
  done(kvbStringFormat("Created folder %S with id=%d", name, newFolderId));
  return true;
}

// `reason` carries the store's own explanation into failed(), so that text wins over the generic
// one.
bool RepositoryFolderManagerImpl::getFolderPath(int folderId, KvbString& path,
                                                KvbString& topFolderName) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  KvbString reason;
  return meta_->getFolderPath(folderId, path, topFolderName, reason) ||
         failed(kvbStringFormat("Error getting path from id=%d", folderId),
                reason);
}

// A missing folder counts as a failure here (missingFails true), so lastError() explains why the
// answer is false.
bool RepositoryFolderManagerImpl::getFolderId(const KvbString& folderPath,
                                              int& folderId) {
  KvNoCancellation noCancellation;
  return usable() && folderIdOf(folderPath, folderId, true) == 1;
}

// Answers 1 with `folderId` set, 0 when the path names no folder, and -1 on any other error. A
// missing folder is recognised by comparing the reason with the exact unfound-path text. It is
// recorded as a failure only when `missingFails` is set; other errors are always recorded. meta_
// must already be known to exist.
int RepositoryFolderManagerImpl::folderIdOf(const KvbString& folderPath,
                                            int& folderId, bool missingFails) {
  KvbString reason;
  if (meta_->getFolderIdFromPath(folderPath, folderId, reason)) return 1;
  const bool missing = reason == MetadataRDAImpl::unfoundPath(folderPath);
  if (!missing || missingFails)
    failed(kvbStringFormat("Error getting id from path=%S", folderPath),
           reason);
  return missing ? 0 : -1;
}

// Splits at the last slash: "a/b/c" gives folder "a/b" and item "c", and "c" gives folder "" and
// item "c". Earlier slashes stay in the folder path. It always answers true.
bool RepositoryFolderManagerImpl::splitPath(const KvbString& objectPath,
                                            KvbString& folderPath,
                                            KvbString& itemName) {
  const size_t slash = objectPath.rfind('/');
  if (slash == KvbString::npos) {
    folderPath = "";
    itemName = objectPath;
  } else {
    folderPath = objectPath.substr(0, slash);
    itemName = objectPath.substr(slash + 1);
  }
  return true;
}

// `reason` from the store, for instance a folder that still has contents, is preferred over the
// generic text.
bool RepositoryFolderManagerImpl::deleteFolder(int folderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  KvbString reason;
  if (!meta_->deleteFolder(folderId, reason))
    return failed(kvbStringFormat("Error deleting folder with id=%d", folderId),
                  reason);
  done(kvbStringFormat("Deleted folder with id=%d", folderId));
  return true;
}

bool RepositoryFolderManagerImpl::renameFolder(int folderId,
                                               const KvbString& newName) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  return meta_->renameFolder(folderId, newName) ||
         failed(kvbStringFormat("Error renaming folder to %S with id=%d",
                                newName, folderId));
}

// On success the move is logged with the new parent first, then the folder id.
bool RepositoryFolderManagerImpl::moveFolder(int folderId,
                                             int newParentFolderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  if (!meta_->moveFolder(folderId, newParentFolderId))
    return failed(kvbStringFormat("Error moving folder to %d with id=%d",
                                  newParentFolderId, folderId));
  done(kvbStringFormat("Move folder to %d with id=%d", newParentFolderId,
                       folderId));
  return true;
}

// A folder whose contents cannot be read is not called empty: a caller
// that deletes empty folders would otherwise delete a full one.
bool RepositoryFolderManagerImpl::isFolderEmpty(int folderId, bool& isEmpty) {
  // The answer lands in `isEmpty` only when both listings were read; a false return leaves it
  // untouched.
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  // A null listing has been reported already.
  auto any = [&](ReposDataAccessCursor* rows) {
    return rows ? hasRow(rows) : -1;
  };
  // Children are listed only when there are no items. For example, 3 items leave `children` at 0
  // and `isEmpty` false without a second listing.
  const int items = any(getFolderItems(folderId));
  const int children = items == 0 ? any(getFolderChildren(folderId)) : 0;
  // A failed read of either listing makes the whole answer a failure, never "empty".
  if (items < 0 || children < 0) return false;
  isEmpty = items == 0 && children == 0;
  return true;
}

bool RepositoryFolderManagerImpl::getParentFolder(int folderId,
                                                  int& parentFolderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  const KvbString doing = kvbStringFormat(
      "Error getting parent folder from folder id=%d", folderId);
  // A negative id is refused before the store is asked, with the reason appended to the generic
  // text.
  if (folderId < 0) return failWith(doing + ": no folder has a negative id");
  return meta_->getParentFolderId(folderId, parentFolderId) || failed(doing);
}

bool RepositoryFolderManagerImpl::getObjectFolder(const KvbString& objectType,
                                                  int objectId, int& folderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  return meta_->getObjectFolderId(objectType, objectId, folderId) ||
         failed(kvbStringFormat("Error getting folder for %S with id=%d",
                                objectType, objectId));
}

// The store's shared-data folder is the one that holds orphaned objects.
bool RepositoryFolderManagerImpl::getOrphanedObjectsFolderId(int& folderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  return meta_->getSharedDataFolderId(folderId) ||
         failed("Error getting orphaned objects folder id");
}

// A null cursor is recorded as a failure; a non-null cursor may still hold no rows.
ReposDataAccessCursor* RepositoryFolderManagerImpl::getUnfiledItems() {
  KvNoCancellation noCancellation;
  if (!usable()) return nullptr;
  ReposDataAccessCursor* cursor = meta_->listObjectsWithoutFolder();
  if (!cursor) {
    done("No items found that did not exist in a folder.");
    failed("Error getting the items that are in no folder");
  }
  return cursor;
}

// ---------------------------------------------------------------------------
// Locks and filing

bool RepositoryFolderManagerImpl::isObjectLocked(int objectId,
                                                 const KvbString& objectType) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  // A lock that cannot be read is no "not locked": a host told so would
  // take the lock over from its user.
  const int state = static_cast<MetadataRDAImpl*>(meta_)->objectLockState(
      objectId, objectType);
  // An unreadable lock is recorded as a failure, so lastError() tells it apart from an unlocked
  // object.
  if (state < 0)
    return failed(
        kvbStringFormat("Error reading the lock of %S object with id=%d",
                        objectType, objectId));
  return state == 1;
}

bool RepositoryFolderManagerImpl::lockObject(int objectId,
                                             const KvbString& objectType,
                                             const KvbString& user,
                                             const KvbString& objectUuid) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  if (!meta_->lockObject(objectId, objectType, user, objectUuid))
    return failed(
        kvbStringFormat("Error locking %S object with id=%d to user %S",
                        objectType, objectId, user));
  done(kvbStringFormat("Locked %S object with id=%d to user %S", objectType,
                       objectId, user));
  return true;
}

bool RepositoryFolderManagerImpl::unlockObject(int objectId,
                                               const KvbString& objectType) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  if (!meta_->unlockObject(objectId, objectType))
    return failed(kvbStringFormat("Error unlocking %S object with id=%d",
                                  objectType, objectId));
  done(kvbStringFormat("Unlocked %S object with id=%d", objectType, objectId));
  return true;
}

// The lock's uuid, user and date are filled only when the store answers; otherwise the failure is
// recorded.
bool RepositoryFolderManagerImpl::getLockInfo(int objectId,
                                              const KvbString& objectType,
                                              KvbString& objectUuid,
                                              KvbString& user,
                                              KvbDatavar& lockDate) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  return meta_->getObjectLock(objectId, objectType, objectUuid, user,
                              lockDate) ||
         failed(kvbStringFormat(
             "Error getting lock information for %S object with id=%d",
             objectType, objectId));
}

// The store's `reason`, when it gives one, is what lastError() will report.
bool RepositoryFolderManagerImpl::moveObject(int objectId,
                                             const KvbString& objectType,
                                             int folderId) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  KvbString reason;
  return meta_->moveObjectToFolder(objectId, objectType, folderId, reason) ||
         failed(
             kvbStringFormat("Error moving %S object with id=%d to folder %d",
                             objectType, objectId, folderId),
             reason);
}

// ---------------------------------------------------------------------------
// Object paths

bool RepositoryFolderManagerImpl::resolveObjectPath(
    const KvbString& objectPath, const KvbString& objectType, int& folderId,
    int& objectId, KvbString& itemName, KvbString& objectUuid,
    KvbString& errorText) {
  // Every false return also copies the last error into `errorText`, so callers get the reason
  // without a second call.
  KvNoCancellation noCancellation;
  if (!usable()) {
    errorText = lastError();
    return false;
  }
  // Both ids start at -1, so a caller sees -1 after any failure that comes later.
  objectId = -1;
  folderId = -1;
  KvbString folderPath;
  // The path is split at its last slash; the name ambiguity of earlier slashes is checked
  // afterwards by namesOneObject.
  splitPath(objectPath, folderPath, itemName);
  // The folder's own reason ("Unable to find folder/object by path:
  // \"<folder path>\"", or the database's) is the answer, as logged there.
  if (!getFolderId(folderPath, folderId)) {
    errorText = lastError();
    return false;
  }
  // A listing that cannot be read (of a type that is not registered, say)
  // gives its own reason: it says nothing about whether the object exists.
  const int found = lastMatch(meta_->listObjectsOfType(folderId, objectType),
                              objectType, itemName, objectId, objectUuid);
  if (found < 0) {
    errorText = lastError();
    return false;
  }
  // A folder that was read but holds no matching object is its own failure, naming the whole path.
  if (found == 0 || objectId < 0) {
    errorText = kvbStringFormat("Unable to determine object id from path: %S",
                                objectPath);
    return failWith(errorText);
  }
  // Even after a match, another split of the same path may name a different object; that ambiguity
  // is refused.
  if (!namesOneObject(objectPath, objectType, folderId, itemName)) {
    errorText = lastError();
    return false;
  }
  return true;
}

// Tries each split of the path before the one already resolved, treating the remaining names as
// one object name that contains "/". For "a/b/c" it looks in folder "" for "a/b/c" and in folder
// "a" for "b/c"; the split "a/b" + "c" is skipped because it is the one being checked. Any further
// match fails, naming both objects.
bool RepositoryFolderManagerImpl::namesOneObject(const KvbString& objectPath,
                                                 const KvbString& objectType,
                                                 int folderId,
                                                 const KvbString& itemName) {
  // The names of the path, empty ones skipped as a path is read.
  std::vector<KvbString> names;
  // Consecutive or edge slashes give empty names, which are dropped, so "/a//b" yields the names a
  // and b.
  for (size_t start = 0; start < objectPath.length();) {
    size_t end = objectPath.find('/', start);
    if (end == KvbString::npos) end = objectPath.length();
    if (end > start) names.push_back(objectPath.substr(start, end - start));
    start = end + 1;
  }
  // Each shorter folder path, with the names after it as one object name.
  for (size_t split = 0; split + 1 < names.size(); ++split) {
    KvbString folderPath(""), name("");
    for (size_t i = 0; i < names.size(); ++i) {
      KvbString& part = i < split ? folderPath : name;
      if (!part.isEmpty()) part += "/";
      part += names[i];
    }
    int otherFolder = -1, otherId = -1;
    KvbString otherUuid;
    // A folder that does not exist is no error here (missingFails false): it just means this split
    // names nothing, and `found` takes the 0.
    const int folder = folderIdOf(folderPath, otherFolder, false);
    const int found =
        folder == 1
            ? lastMatch(meta_->listObjectsOfType(otherFolder, objectType),
                        objectType, name, otherId, otherUuid)
            : folder;
    if (found < 0) return false;
    if (found == 1)
      return failWith(kvbStringFormat(
          "The path %S names two %S objects: \"%S\" in folder %d and "
          "\"%S\" in folder %d, whose name holds \"/\"; name the one meant "
          "by its id",
          objectPath, objectType, itemName, folderId, name, otherFolder));
  }
  return true;
}

// Answers false both for "not there" and for a read failure. Only a read failure sets the last
// error, so lastError() tells the two apart.
bool RepositoryFolderManagerImpl::objectExists(const KvbString& objectPath,
                                               const KvbString& objectType) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  KvbString folderPath, itemName, uuid;
  int folderId = -1, objectId = -1;
  splitPath(objectPath, folderPath, itemName);
  // A folder that is not there holds no object: a plain "no", which is
  // no failure. False also when the folder cannot be read;
  // getErrorMessage() then gives the reason.
  return folderIdOf(folderPath, folderId, false) == 1 &&
         lastMatch(getFolderItems(folderId), objectType, itemName, objectId,
                   uuid) == 1 &&
         objectId >= 0;
}

// Rebuilds the path from the object's name and its folder's path. It refuses objects that are
// missing, have no name, or have a name that cannot appear in a path.
bool RepositoryFolderManagerImpl::getObjectPath(int objectId,
                                                const KvbString& objectType,
                                                KvbString& objectPath) {
  KvNoCancellation noCancellation;
  if (!usable()) return false;
  ObjectItem object;
  KvbString reason;
  // `found` is negative on a read error, 0 when the object does not exist and positive when it was
  // read.
  const int found = readObjectItem(meta_, objectId, objectType, object, reason);
  if (found < 0)
    return failed(kvbStringFormat("Error reading %S object with id=%d",
                                  objectType, objectId),
                  reason);
  if (found == 0 || object.name.isEmpty()) {
    const KvbString missing =
        kvbStringFormat(found ? "The %S object with id=%d has no name"
                              : "The %S object with id=%d does not exist",
                        objectType, objectId);
    return failWith(missing);
  }
  // A name that does not fit a path, such as one holding "/", would give a path that resolves to
  // something else, so it is refused with its own reason.
  if (!nameFitsPath(object.name))
    return failWith(
        slashInPathRefusal(objectType.asCstr(), objectId, object.name));
  KvbString folderPath, top;
  if (!getFolderPath(object.folderId, folderPath, top)) return false;
  // A folder path that is empty gives the bare name, with no leading slash; the top folder name is
  // not used.
  objectPath =
      folderPath.isEmpty() ? object.name : folderPath + "/" + object.name;
  return true;
}
