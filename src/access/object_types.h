// The registry of the repository's object types: for each type name its
// table and the columns that hold its id, UUID, folder, name, description
// and creation and modification date and user.
#ifndef ACCESS_OBJECT_TYPES_H_
#define ACCESS_OBJECT_TYPES_H_

#include "kvbase/kvbase.h"

struct ReposObjectType {
  const char* name;  // "Rule", "Task", ...
  const char* table;
  const char* id;
  const char* uuid;
  const char* folderId;
  const char* objectName;
  const char* description;
  const char* createdDate;
  const char* createdUser;
  const char* modifiedDate;
  const char* modifiedUser;

  // The column for one of the keys "Id", "UUID", "FolderId", "Name",
  // "Desc", "CreatedDate", "CreatedUser", "ModifiedDate", "ModifiedUser";
  // null for any other key.
  const char* column(const KvbString& key) const;
};

// The registered types in a fixed order; `count` receives their number.
const ReposObjectType* reposObjectTypes(int* count);
// The type of that name (compared exactly); null when it is not registered.
const ReposObjectType* findObjectType(const KvbString& name);
// The type kept in the table of that code ("RULE"); null for a table that
// holds no registered type.
const ReposObjectType* findObjectTypeOfTable(const char* code);

// A path joins names with "/", so an object whose name holds one would be
// read back as a folder and a shorter name: its path would lead to
// another object, or to none.
inline bool nameFitsPath(const KvbString& name) {
  return name.find('/') == KvbString::npos;
}
// The refusal of such a name for a new or renamed object of `typeName`:
// "\"<name>\" cannot be a <typeName> name: it holds \"/\", which
// separates the names of a path".
KvbString slashInNameRefusal(const char* typeName, const KvbString& name);
// What a path of object `id` of `typeName`, stored under such a name,
// answers instead: "The <typeName> object with id=<id> has no path: its
// name \"<name>\" holds \"/\", which separates the names of a path".
KvbString slashInPathRefusal(const char* typeName, int id,
                             const KvbString& name);

#endif  // ACCESS_OBJECT_TYPES_H_
