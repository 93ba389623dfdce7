// A text column that the database declares narrower or wider than the
// engine's own definitions: a server's columns are read from its catalogue
// at the open (and after the engine changes tables), so that a value past
// the column that the database really has is refused with the length text,
// never stored cut, and a value that the wider column holds is stored whole.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "refdata/refdata_fixture.h"
#include "reposadmin/common_data_access.h"
#include "services/owned.h"
#include "support/admin_targets.h"
#include "support/dac_targets.h"
#include "support/repos_content.h"
#include "support/temp_dir.h"

namespace {

class DeclaredLengthsTest : public RefDataTest {
 protected:
  void SetUp() override {
    RefDataTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!isPostgres()) GTEST_SKIP() << "SQLite cuts no text";
    common_ = repos_->createCommonDataAccess();
    ASSERT_NE(common_, nullptr);
  }
  void TearDown() override {
    if (common_) common_->release();
    RefDataTest::TearDown();
  }

  // Alters `column` of table `code` to varchar(`length`) through a
  // connection of its own, as another client would.
  void alter(const char* code, const char* column, int length) {
    ASSERT_TRUE(runOnPostgres("ALTER TABLE " + table(code) + " ALTER COLUMN " +
                              column + " TYPE varchar(" +
                              std::to_string(length) + ")"));
  }
  // Opens the repository afresh, as a new process would.
  void reopen() {
    common_->release();
    common_ = nullptr;
    rd_->release();
    rd_ = nullptr;
    repos_->release();
    repos_ = new RepositoryImpl();
    KvbString error;
    ASSERT_TRUE(repos_->init(0, nullptr, 1, location().c_str(),
                             prefix_.c_str(), "", nullptr, &error))
        << error.asCstr();
    db_ = repos_->getDataAccess();
    rd_ = repos_->createRefDataDataAccess();
    common_ = repos_->createCommonDataAccess();
    ASSERT_NE(common_, nullptr);
  }
  // The failure text of `write`, "" when it succeeded.
  std::string failure(const std::function<bool()>& write,
                      ReposDataAccessObject* object) {
    return write() ? "" : object->getErrorMessage().str();
  }
  std::string addRule(const std::string& type) {
    return failure(
        [&] {
          const std::string name = "R" + std::to_string(++rules_);
          return common_->addRule(name.c_str(), type.c_str(), "", "", "", "u",
                                  name.c_str(), 0, "", "") > 0;
        },
        common_);
  }
  std::string addLanguage(const std::string& name) {
    return failure([&] { return rd_->addLanguage(name.c_str(), "x", nullptr); },
                   rd_);
  }
  static std::string lowered(std::string text) {
    for (char& c : text)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
  static std::string tooLong(const char* column, const char* code, int length,
                             int declared) {
    return std::string("The value of column ") + column + " of table " + code +
           " is " + std::to_string(length) +
           " characters long; the column holds at most " +
           std::to_string(declared);
  }

  CommonRepositoryDataAccess* common_ = nullptr;
  int rules_ = 0;
};

// RU_TYPE narrowed to 16 and seen by a new open, or by the upgrade on the
// open repository: a value past it by blanks or by a letter is refused, one
// at it is stored whole.
TEST_P(DeclaredLengthsTest, ANarrowedColumnIsSeenByANewOpenAndByAnUpgrade) {
  const std::string letters16(16, 'r');
  for (const bool byUpgrade : {false, true}) {
    SCOPED_TRACE(byUpgrade ? "upgrade" : "new open");
    alter("RULE", "RU_TYPE", byUpgrade ? 32 : 16);
    reopen();
    if (byUpgrade) {
      alter("RULE", "RU_TYPE", 16);
      repos_->upgradeRepository();
    }
    EXPECT_EQ(addRule(letters16 + "    "), tooLong("RU_TYPE", "RULE", 20, 16));
    EXPECT_EQ(addRule(letters16 + "r"), tooLong("RU_TYPE", "RULE", 17, 16));
    EXPECT_EQ(addRule(letters16), "");
    EXPECT_EQ(count("RULE", "RU_TYPE = ?", {KvbDatavar(letters16.c_str())}),
              byUpgrade ? 2 : 1);
  }
}

// A table set's LANGNAME (32) narrowed to 20 refuses 20 letters and 5
// blanks; widened to 64, 40 letters are stored whole.
TEST_P(DeclaredLengthsTest, ATableSetColumnIsMeasuredAsTheDatabaseDeclaresIt) {
  struct Case {
    int declared;
    std::string name;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {20, std::string(20, 'n') + "     ", tooLong("LANGNAME", "RDLANS", 25, 20)},
      {20, std::string(20, 'm'), ""},
      {64, std::string(40, 'w'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alter("RDLANS", "LANGNAME", c.declared);
    reopen();
    EXPECT_EQ(addLanguage(c.name), c.refusal);
    EXPECT_EQ(count("RDLANS", "LANGNAME = ?", {KvbDatavar(c.name.c_str())}),
              c.refusal.empty() ? 1 : 0);
  }
}

// A column narrowed while the repository stays open is not seen until the
// next open: the server's refusal of a value past it is named all the same,
// by the column and the length that the server gives, not as its bare text.
TEST_P(DeclaredLengthsTest, AServersRefusalOfAColumnAlteredMeanwhileIsNamed) {
  alter("RULE", "RU_TYPE", 16);
  EXPECT_EQ(addRule(std::string(17, 's')), tooLong("RU_TYPE", "RULE", 17, 16));
  EXPECT_EQ(count("RULE"), 0);
}

// A SQL_ASCII database counts a varchar's length in bytes: "ä"x15 and 3
// blanks (18 characters, 33 bytes) pass RU_TYPE's 32 and are refused, not
// stored cut; "ä"x16 (32 bytes) is stored whole.
TEST_P(DeclaredLengthsTest, ASqlAsciiDatabaseCountsBytes) {
  const std::string database = uniqueTestName("kvascii");
  ASSERT_TRUE(runOnPostgres("CREATE DATABASE " + database +
                            " WITH ENCODING 'SQL_ASCII' TEMPLATE template0 "
                            "LC_COLLATE 'C' LC_CTYPE 'C'"));
  std::string connection = postgresConnectionString();
  std::string lower = connection;
  for (char& c : lower) c = static_cast<char>(std::tolower(c));
  const size_t at = lower.find("database=");
  if (at != std::string::npos)
    connection.erase(at, connection.find(';', at) - at + 1);
  connection += ";Database=" + database + ";";
  {
    KvbString error;
    Owned<RepositoryImpl> ascii(new RepositoryImpl());
    ASSERT_TRUE(ascii->init(0, nullptr, 1, connection.c_str(), "kv", "",
                            nullptr, &error))
        << error.asCstr();
    TableCreateOptions core;
    core.createTables = true;
    ASSERT_TRUE(ascii->getDataAccess()->createTables(core))
        << ascii->getDataAccess()->getErrorMessage().asCstr();
    Owned<CommonRepositoryDataAccess> common(ascii->createCommonDataAccess());
    const std::string ae = "\xc3\xa4";
    std::string fits, past;
    for (int i = 0; i < 16; ++i) fits += ae;
    for (int i = 0; i < 15; ++i) past += ae;
    past += "   ";
    EXPECT_LT(common->addRule("A", past.c_str(), "", "", "", "u", "A", 0, "",
                              ""),
              0);
    EXPECT_EQ(common->getErrorMessage().str(),
              "The value of column RU_TYPE of table RULE is 33 bytes long; "
              "the column holds at most 32");
    EXPECT_GT(common->addRule("B", fits.c_str(), "", "", "", "u", "B", 0, "",
                              ""),
              0)
        << common->getErrorMessage().asCstr();
    EXPECT_EQ(cursorRows(ascii->getDataAccess()->paramSelect(
                  "SELECT RU_TYPE FROM kvRULE", 0)),
              Rows{fits});
  }
  EXPECT_TRUE(runOnPostgres("DROP DATABASE " + database + " WITH (FORCE)"));
}

// A table that a table file made declares its text column's length in the
// database only: a repository opened afterwards, as another process would,
// refuses a host statement's value past it by blanks and stores one at it
// whole.
TEST_P(DeclaredLengthsTest, ATableFileTableIsMeasuredByALaterOpen) {
  TempDir files;
  const std::string path = files.file("notepad.xml");
  std::ofstream(path) << "<?xml version=\"1.0\"?>\n<kvTable>\n"
                         "<table_name>NOTEPAD</table_name>\n<fields>\n"
                         "<field name=\"ID\" type=\"integer\" len=\"0\"/>\n"
                         "<field name=\"NOTE\" type=\"text\" len=\"12\"/>\n"
                         "</fields>\n<data/>\n</kvTable>\n";
  ASSERT_TRUE(repos_->importTable(path.c_str()))
      << repos_->getErrorMessage().asCstr();
  reopen();
  const std::string insert =
      "INSERT INTO " + table("NOTEPAD") + " (ID, NOTE) VALUES (?, ?)";
  const std::string letters(12, 'n');
  struct Case {
    std::string note;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {letters + "  ", tooLong("NOTE", "NOTEPAD", 14, 12)},
      {letters + "n", tooLong("NOTE", "NOTEPAD", 13, 12)},
      {letters, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.note + "'");
    Owned<ReposDataAccessStatement> statement(db_->createStatement(insert));
    ASSERT_NE(statement.get(), nullptr) << db_->getErrorMessage().asCstr();
    const bool written = statement->setParameter(0, 1) &&
                         statement->setParameter(1, KvbDatavar(c.note)) &&
                         statement->execute();
    EXPECT_EQ(written ? "" : lowered(statement->getErrorMessage().str()),
              lowered(c.refusal));
  }
  EXPECT_EQ(cursorRows(db_->paramSelect(
                "SELECT NOTE FROM " + table("NOTEPAD"), 0)),
            Rows{letters});
}

// An older repository whose RU_TYPE the database declares narrower than
// the engine makes it keeps that length through the upgrade: the upgraded
// object and a later open both refuse a rule type past it by blanks or by
// a letter, and store none of them.
TEST_P(DeclaredLengthsTest, AnUpgradedOlderRepositoryKeepsItsNarrowerColumn) {
  const std::string info = table("INFO"), rule = table("RULE");
  ASSERT_TRUE(runOnPostgres("DROP SCHEMA " + schema_ + " CASCADE"));
  ASSERT_TRUE(runOnPostgres("CREATE SCHEMA " + schema_));
  ASSERT_TRUE(runOnPostgres("CREATE TABLE " + info +
                            " (I_TYPE VARCHAR(32), I_VERS INTEGER)"));
  ASSERT_TRUE(runOnPostgres("INSERT INTO " + info + " VALUES ('MONITOR', 3)"));
  ASSERT_TRUE(runOnPostgres("CREATE TABLE " + rule +
                            " (RU_ID INTEGER, RU_DESC VARCHAR(255), "
                            "RU_TYPE VARCHAR(32))"));
  alter("RULE", "RU_TYPE", 16);
  reopen();
  ASSERT_TRUE(repos_->upgradeRepository())
      << repos_->getErrorMessage().asCstr();
  const std::string letters16(16, 'u');
  for (const bool laterOpen : {false, true}) {
    SCOPED_TRACE(laterOpen ? "a later open" : "the upgraded object");
    if (laterOpen) reopen();
    EXPECT_EQ(addRule(letters16 + "    "), tooLong("RU_TYPE", "RULE", 20, 16));
    EXPECT_EQ(addRule(letters16 + "u"), tooLong("RU_TYPE", "RULE", 17, 16));
  }
  EXPECT_EQ(count("RULE", "RU_TYPE LIKE ?", {KvbDatavar("uuu%")}), 0);
}

INSTANTIATE_RDA_TARGETS(DeclaredLengthsTest);

// A copy into a PostgreSQL target whose RU_TYPE the database declares
// narrower than the engine's 32, narrowed before the target opens or while
// it stays open: the copy measures the target's columns as it begins, so a
// source's rule type that fits 32 but passes 16, by blanks or by a letter,
// is refused by its row and the target keeps nothing of it; one at 16 is
// copied whole.
class DeclaredLengthsCopyTest : public AdminTargetTest {
 protected:
  void SetUp() override {
    AdminTargetTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!isPostgres()) GTEST_SKIP() << "SQLite cuts no text";
  }
  LogCapture log_;  // keeps the expected failures off the console
};

TEST_P(DeclaredLengthsCopyTest, ACopyIntoANarrowedTargetStoresNothingCut) {
  const std::string path = dir_.file("source.db");
  ASSERT_TRUE(admin_->createFileRepository(path.c_str())) << error();
  Owned<RepositoryImpl> source(static_cast<RepositoryImpl*>(
      admin_->openFileRepository(path.c_str(), true)));
  ASSERT_NE(source.get(), nullptr) << error();
  Owned<CommonRepositoryDataAccess> rules(source->createCommonDataAccess());
  const std::string letters16(16, 'c');
  struct Case {
    std::string type;
    int length;  // 0: copied whole
  };
  const std::vector<Case> cases{
      {letters16 + "    ", 20}, {letters16 + "c", 17}, {letters16, 0}};
  for (const bool whileOpen : {false, true}) {
    SCOPED_TRACE(whileOpen ? "narrowed while open" : "narrowed before open");
    AdminDatabase db = newDatabase();
    ASSERT_TRUE(create(db)) << error();
    Owned<RepositoryImpl> target;
    if (whileOpen) target.reset(open(db, true));
    ASSERT_TRUE(runOnPostgres("ALTER TABLE " + db.prefix +
                              "RULE ALTER COLUMN RU_TYPE TYPE varchar(16)"));
    if (!whileOpen) target.reset(open(db, true));
    ASSERT_NE(target.get(), nullptr) << error();
    const std::string targetRules = tableName(target.get(), "RULE");
    for (const Case& c : cases) {
      SCOPED_TRACE("'" + c.type + "'");
      const std::vector<std::string> before =
          tableRows(target.get(), targetRules);
      const KvbString name(("C" + std::to_string(c.length)).c_str());
      const int id = rules->addRule(name, c.type.c_str(), "", "", "", "u",
                                    name, 0, "", "");
      ASSERT_GT(id, 0) << rules->getErrorMessage().asCstr();
      const bool copied = admin_->copyRepository(source.get(), target.get());
      if (c.length) {
        EXPECT_FALSE(copied);
        EXPECT_EQ(error(), "The value of column RU_TYPE of table RULE in the "
                           "row with RU_ID " + std::to_string(id) + " is " +
                               std::to_string(c.length) +
                               " characters long; the column holds at most 16");
        EXPECT_EQ(tableRows(target.get(), targetRules), before);
        ASSERT_TRUE(rules->deleteRule(id)) << rules->getErrorMessage().asCstr();
      } else {
        EXPECT_TRUE(copied) << error();
        EXPECT_EQ(cursorRows(target->getDataAccess()->paramSelect(
                      "SELECT RU_TYPE FROM " + targetRules, 0)),
                  std::vector<std::string>{letters16});
        ASSERT_TRUE(rules->deleteRule(id)) << rules->getErrorMessage().asCstr();
      }
    }
  }
}

INSTANTIATE_ADMIN_TARGETS(DeclaredLengthsCopyTest);

}  // namespace
