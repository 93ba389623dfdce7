// Long texts through a copy, an export and an import, on every back end: a
// text of three-byte letters that fits its column in characters (though not
// in bytes) is copied as itself; a longer one becomes a long-text marker,
// and an export carries its text, never the marker.
#include <gtest/gtest.h>

#include <string>

#include "access/base_rdaimpl.h"
#include "impexp/repobjectmgr.h"
#include "rda/rda_impl.h"
#include "reposadmin/profile_data_access.h"
#include "support/admin_targets.h"
#include "support/impexp_side.h"

namespace {

std::string euros(size_t count) {
  std::string text;
  while (count--) text += "\xE2\x82\xAC";
  return text;
}
// 60000 bytes that fit a column of 32000 characters, and a longer text.
const std::string kFits = euros(20000), kOver = euros(40000);

// A stored text: its table and column, the column and value that find its
// row, and the text.
struct Stored {
  const char* table;
  const char* column;
  const char* key;
  const char* name;
  const std::string& text;
};
const Stored kStored[] = {
    {"RULE", "RU_EXPR", "RU_DESC", "fits", kFits},
    {"CUSTM", "CM_PREXP", "CM_DESC", "fits", kFits},
    {"CUSTM", "CM_EXP", "CM_DESC", "fits", kFits},
    {"JALERT", "AL_DESC", "AL_UID", "uid", kFits},
    {"RULE", "RU_EXPR", "RU_DESC", "over", kOver},
    {"CUSTM", "CM_EXP", "CM_DESC", "over", kOver},
    {"JALERT", "AL_RULE", "AL_UID", "uid", kOver},
};

// An exported object (its type, table, id column, and the column and value
// that find it) and where its longer text lands: the rule "fits" carries it
// in its custom metric, the rule "over" itself, the job in its alert.
struct Exported {
  const char* type;
  const char* table;
  const char* id;
  const char* key;
  const char* name;
  const Stored& lands;
};
const Exported kExported[] = {
    {"Rule", "RULE", "RU_ID", "RU_DESC", "fits", kStored[5]},
    {"Rule", "RULE", "RU_ID", "RU_DESC", "over", kStored[4]},
    {"ProfileJob", "JSETUP", "SU_ID", "SU_NAME", "job", kStored[6]},
};

// Column `column` of the row of `table` whose `key` is `name`; "none".
std::string valueOf(ImpExpSide& side, const char* table, const char* column,
                    const char* key, const char* name) {
  std::string value = "none";
  ReposDataAccess* rda = side.repos->getDataAccess();
  firstRow(rda,
           KvbString("SELECT ") + column + " FROM " +
               rda->getTableName(table, true, -1) + " WHERE " + key + "=?",
           {KvbString(name)},
           [&](ReposDataAccessCursor& row) { value = row.getString(0).str(); });
  return value;
}
std::string stored(ImpExpSide& side, const Stored& s) {
  return valueOf(side, s.table, s.column, s.key, s.name);
}

class LongTextTest : public AdminTargetTest {
 protected:
  // A new repository, a SQLite file or one of the test's back end.
  void openNew(ImpExpSide& side, bool file) {
    if (file) {
      const std::string path = dir_.file(uniqueTestName("file") + ".db");
      ASSERT_TRUE(admin_->createFileRepository(path.c_str())) << error();
      side.open(static_cast<RepositoryImpl*>(
          admin_->openFileRepository(path.c_str(), false)));
      return;
    }
    const AdminDatabase db = newDatabase();
    ASSERT_TRUE(create(db)) << error();
    side.open(open(db));
  }
  // A SQLite file with the texts of kStored, copied into a repository of
  // the back end, `copy`.
  void copied(ImpExpSide& source, ImpExpSide& copy) {
    ASSERT_NO_FATAL_FAILURE(openNew(source, true));
    ASSERT_NO_FATAL_FAILURE(openNew(copy, false));
    CommonRepositoryDataAccess* c = source.common;
    const int fits =
        c->addRule("fits", "T", kFits, "", "", "me", "u-fits", 0, "", "");
    ASSERT_GT(fits, 0) << c->getErrorMessage().str();
    ASSERT_GT(c->addRule("over", "T", kOver, "", "", "me", "u-over", 0, "", ""),
              0);
    ASSERT_GT(c->addCustomMetric("fits", kFits, kFits, ""), 0);
    ASSERT_TRUE(
        c->addRuleCustomMetric(fits, c->addCustomMetric("over", "", kOver, ""),
                               1));
    ScopedAccess<ProfileRepositoryDataAccess> p(
        source.repos->createProfileDataAccess());
    const int job = p->addProfileJob("job", "", "u-job", 1, 1, "", "", 0);
    ASSERT_GT(p->addJobAlert(job, "D", "", "", "T", "F", "", kFits, kOver, "",
                             "M", "uid"),
              0);
    ASSERT_TRUE(admin_->copyRepository(source.repos, copy.repos)) << error();
  }
  // The export of `e` from `side`.
  static bool exported(ImpExpSide& side, const Exported& e, KvbString& text,
                       KvbString& error) {
    const std::string id = valueOf(side, e.table, e.id, e.key, e.name);
    return side.manager->exportObject(std::stoi(id), e.type, "", text, error,
                                      nullptr);
  }
};

// Copied from a SQLite file into the back end and from there into another
// file, a text that fits arrives as itself; a longer one as a marker of
// the target's, whose text readLongText gives.
TEST_P(LongTextTest, ACopyStoresATextThatFitsAsItselfAndALongerOneAside) {
  ImpExpSide source, middle, back;
  ASSERT_NO_FATAL_FAILURE(copied(source, middle));
  ASSERT_NO_FATAL_FAILURE(openNew(back, true));
  ASSERT_TRUE(admin_->copyRepository(middle.repos, back.repos)) << error();
  for (ImpExpSide* side : {&middle, &back})
    for (const Stored& s : kStored) {
      SCOPED_TRACE(std::string(s.column) + " of " + s.name);
      const std::string value = stored(*side, s);
      KvbString full;
      ASSERT_TRUE(side->repos->readLongText(value.c_str(), &full, 0));
      EXPECT_TRUE(full.str() == s.text) << full.length() << " bytes";
      EXPECT_EQ(longTextMarkerId(value.c_str()) != 0, &s.text == &kOver);
    }
}

// The export of a copied object carries the text of its marker: a SQLite
// file imports it whole, PostgreSQL refuses it as longer than its column.
// A file that carries a marker in place of the text, as exports did before
// they carried it, is refused whole; a marker whose text is gone fails the
// export, naming its column.
TEST_P(LongTextTest, AnExportCarriesTheTextOfAMarkerToAnyImport) {
  ImpExpSide source, copy, file, target;
  ASSERT_NO_FATAL_FAILURE(copied(source, copy));
  ASSERT_NO_FATAL_FAILURE(openNew(file, true));
  ASSERT_NO_FATAL_FAILURE(openNew(target, false));
  const std::string marker = "_~_velMoranRef_1_~_";
  for (const Exported& e : kExported) {
    SCOPED_TRACE(std::string(e.type) + " " + e.name);
    KvbString text, error;
    ASSERT_TRUE(exported(copy, e, text, error)) << error.str();
    std::string marked = text.str();
    ASSERT_NE(marked.find(kOver), std::string::npos);
    EXPECT_EQ(marked.find("_~_velMoranRef_"), std::string::npos);
    marked.replace(marked.find(kOver), kOver.size(), marker);
    EXPECT_FALSE(target.manager->importObject(marked, 0, error));
    EXPECT_NE(error.str().find("The value \"" + marker + "\" of " +
                               e.lands.column + " in the "),
              std::string::npos)
        << error.str();
    EXPECT_EQ(stored(target, e.lands), "none");

    ASSERT_TRUE(file.manager->importObject(text, 0, error)) << error.str();
    EXPECT_TRUE(stored(file, e.lands) == kOver);
    const bool imported = target.manager->importObject(text, 0, error);
    EXPECT_EQ(imported, !isPostgres()) << error.str();
    EXPECT_TRUE(stored(target, e.lands) == (imported ? kOver : "none"));
    EXPECT_TRUE(imported ||
                error.str().find(std::string(e.lands.column) + " of table " +
                                 e.lands.table +
                                 " is 40000 characters long; the column "
                                 "holds at most 32000") != std::string::npos)
        << error.str();
  }
  ReposDataAccess* rda = copy.repos->getDataAccess();
  ASSERT_TRUE(rda->paramExec(
      "DELETE FROM " + rda->getTableName("BIGSTR", true, -1), nullptr, 0));
  for (const Exported& e : kExported) {
    KvbString text, error;
    EXPECT_FALSE(exported(copy, e, text, error));
    EXPECT_NE(error.str().find(std::string("The long text of ") +
                               e.lands.column + " could not be read: "),
              std::string::npos)
        << error.str();
  }
}

// A source's marker whose text fits the target (as a repository whose limit
// counted bytes wrote it) arrives as that text, through the attached
// file's one INSERT ... SELECT and through the row path alike: the copy
// empties the target's long-text table, so a marker would lose the text.
TEST_P(LongTextTest, ACopyStoresTheTextBehindASourceMarkerThatFits) {
  ImpExpSide source, copy, file;
  ASSERT_NO_FATAL_FAILURE(openNew(source, true));
  ASSERT_NO_FATAL_FAILURE(openNew(copy, false));
  ASSERT_NO_FATAL_FAILURE(openNew(file, true));
  KvbString marker;
  ASSERT_TRUE(source.repos->writeLongText(kOver.c_str(), &marker, 0));
  ReposDataAccess* rda = source.repos->getDataAccess();
  const KvbString pieces = rda->getTableName("BIGSTR", true, -1);
  KvbDatavar fits{KvbString(kFits)};
  ASSERT_TRUE(rda->paramExec("DELETE FROM " + pieces + " WHERE BS_SEQ > 0",
                             nullptr, 0));
  ASSERT_TRUE(
      rda->paramExec("UPDATE " + pieces + " SET BS_TEXT = ?", nullptr, 1, &fits));
  ASSERT_GT(source.common->addRule("behind", "T", marker, "", "", "me",
                                   "u-behind", 0, "", ""),
            0);
  const Stored behind{"RULE", "RU_EXPR", "RU_DESC", "behind", kFits};
  for (ImpExpSide* target : {&copy, &file}) {
    ASSERT_TRUE(admin_->copyRepository(source.repos, target->repos))
        << error();
    const std::string value = stored(*target, behind);
    EXPECT_TRUE(value == kFits) << value.substr(0, 40);
  }
}

// A value shaped like a marker in a column that holds no long texts is a
// value: exported and imported as given, also where it is the marker of a
// long text that the source holds.
TEST_P(LongTextTest, AMarkerShapedValueOfAPlainColumnIsImportedAsGiven) {
  ImpExpSide source, target;
  ASSERT_NO_FATAL_FAILURE(openNew(source, true));
  ASSERT_NO_FATAL_FAILURE(openNew(target, false));
  KvbString shaped;
  ASSERT_TRUE(source.repos->writeLongText(kOver.c_str(), &shaped, 0));
  ASSERT_EQ(shaped.str(), "_~_velMoranRef_1_~_");
  ASSERT_GT(source.common->addRule(shaped, "T", "x", "", "", "me", "u-shaped",
                                   0, "", ""),
            0);
  const Exported rule{"Rule",  "RULE",         "RU_ID",
                      "RU_DESC", shaped.asCstr(), kStored[0]};
  KvbString text, error;
  ASSERT_TRUE(exported(source, rule, text, error)) << error.str();
  ASSERT_TRUE(target.manager->importObject(text, 0, error)) << error.str();
  EXPECT_EQ(valueOf(target, "RULE", "RU_EXPR", "RU_DESC", shaped.asCstr()),
            "x");
}

INSTANTIATE_ADMIN_TARGETS(LongTextTest);

}  // namespace
