// The object-type registry.
#include "access/object_types.h"

#include <cstring>

namespace {

// The global names of the types, set when the library is loaded.
const ReposObjectType kTypes[] = {
    {"DataExploration", "MPRJ", "PRJ_ID", "PRJ_UUID", "FLDR_ID", "PRJ_NM",
     "PRJ_COMM", "PRJ_DATE", "PCUSER", "PMDATE", "PMUSER"},
    {"ProfileJob", "JSETUP", "SU_ID", "SU_UUID", "FLDR_ID", "SU_NAME",
     "SU_DESC", "SU_CRDAT", "SU_CRUSR", "SU_EDDAT", "SU_EDUSR"},
    {"Rule", "RULE", "RU_ID", "RU_UUID", "FLDR_ID", "RU_DESC", "RU_COMM",
     "RU_CRDAT", "RU_CRUSR", "RU_EDDAT", "RU_USER"},
    {"Task", "MJOB", "JB_ID", "JB_CODE", "FLDR_ID", "JB_DESC", "JB_COMM",
     "JB_CRDAT", "JB_CRUSR", "JB_EDDAT", "JB_EDUSR"},
    {"Source", "EXSRC", "ES_ID", "ES_UUID", "FLDR_ID", "ES_NAME", "ES_DESC",
     "ES_CRDAT", "ES_CRUSR", "ES_EDDAT", "ES_EDUSR"},
    {"Dimension", "DIMENS", "DIM_ID", "UUID", "FLDR_ID", "DIM_NAME",
     "DIM_DESC", "CRDAT", "CRUSR", "EDDAT", "EDUSR"},
    {"Dashboard", "RPTGRP", "GRP_ID", "UUID", "FLDR_ID", "GRP_NAME",
     "GRP_DESC", "CRDAT", "CRUSR", "EDDAT", "EDUSR"},
    {"Threshold", "THRHLD", "THR_ID", "UUID", "FLDR_ID", "THR_NAME",
     "THR_DESC", "CRDAT", "CRUSR", "EDDAT", "EDUSR"},
};

}  // namespace

// Looks the key up in a table of nine pairs built from this type's members, compared exactly: for
// DataExploration, "Name" gives "PRJ_NM", while "name" gives null.
const char* ReposObjectType::column(const KvbString& key) const {
  const struct {
    const char* key;
    const char* column;
  } columns[] = {{"Id", id},
                 {"UUID", uuid},
                 {"FolderId", folderId},
                 {"Name", objectName},
                 {"Desc", description},
                 {"CreatedDate", createdDate},
                 {"CreatedUser", createdUser},
                 {"ModifiedDate", modifiedDate},
                 {"ModifiedUser", modifiedUser}};
  for (const auto& c : columns)
    if (key == c.key) return c.column;
  return nullptr;
}

// The count comes from the array's size at compile time, eight here; a null `count` is left
// unwritten and the array is still returned.
const ReposObjectType* reposObjectTypes(int* count) {
  if (count) *count = static_cast<int>(sizeof kTypes / sizeof kTypes[0]);
  return kTypes;
}

// A linear scan in registry order: "Rule" gives the entry whose table is "RULE".
const ReposObjectType* findObjectType(const KvbString& name) {
  for (const ReposObjectType& type : kTypes)
    if (name == type.name) return &type;
  return nullptr;
}

// std::strcmp needs a non-null `code`; "JSETUP" gives ProfileJob, and a lower-case "jsetup" gives
// null.
const ReposObjectType* findObjectTypeOfTable(const char* code) {
  for (const ReposObjectType& type : kTypes)
    if (std::strcmp(code, type.table) == 0) return &type;
  return nullptr;
}

// The arguments follow the format's order, name first: "Rule" and "a/b" give "\"a/b\" cannot be a
// Rule name: ...".
KvbString slashInNameRefusal(const char* typeName, const KvbString& name) {
  return kvbStringFormat(
      "\"%S\" cannot be a %s name: it holds \"/\", which separates the "
      "names of a path",
      name, typeName);
}

// Type, id and name fill the format in that order: "Task", 7 and "x/y" give "The Task object with
// id=7 has no path: its name \"x/y\" ...".
KvbString slashInPathRefusal(const char* typeName, int id,
                             const KvbString& name) {
  return kvbStringFormat(
      "The %s object with id=%d has no path: its name \"%S\" holds \"/\", "
      "which separates the names of a path",
      typeName, id, name);
}
