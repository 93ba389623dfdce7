// A host's own statement that writes a text past its column, in each
// spelling that a server resolves to that column: the bind refuses it with
// the length text before the server could store it cut (a text past its
// column only by blanks) or refuse it bare, and the host's transaction
// goes on.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/rda_targets.h"

namespace {

using Rows = std::vector<std::string>;

class HostStatementLengthsTest : public RdaTargetTest {
 protected:
  void SetUp() override {
    RdaTargetTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!isPostgres()) GTEST_SKIP() << "SQLite stores every text whole";
    ASSERT_TRUE(createCoreTables()) << rda_->getErrorMessage().asCstr();
    exec("INSERT INTO " + table("RULE") + " (RU_ID, RU_TYPE) VALUES (1, 'a')");
    exec("INSERT INTO " + table("KEYVAL") +
         " (V_KEY, V_VALUE) VALUES ('k', 'v')");
  }
  // Every value of `column` of table `code`, read through a statement of
  // its own.
  Rows stored(const char* code, const char* column) {
    return rows(rda_->paramSelect(
        "SELECT " + KvbString(column) + " FROM " + table(code).c_str(), 0));
  }
  static std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  }
};

// One spelling: its text ("%T" for the table as the server spells it,
// "%Q" for it quoted), the values of its markers ("%V" for the long one),
// the table code and column the long value goes to, and that column's
// length.
struct Spelling {
  const char* name;
  const char* sql;
  std::vector<const char*> values;
  const char* code;
  const char* column;
  size_t length;
};

TEST_P(HostStatementLengthsTest, EachSpellingRefusesATextPastItsColumn) {
  const std::string schema = lower(schema_);
  const std::vector<Spelling> spellings = {
      {"lower-case names",
       "insert into %T (ru_id, ru_type) values (2, ?)", {"%V"}, "RULE",
       "RU_TYPE", 32},
      {"quoted names",
       "INSERT INTO %Q (\"ru_id\", \"ru_type\") VALUES (2, ?)", {"%V"},
       "RULE", "RU_TYPE", 32},
      {"no column list", "INSERT INTO %T VALUES (2, ?, ?)", {"d", "%V"},
       "RULE", "RU_TYPE", 32},
      {"a leading comment",
       "/* host */ -- ?\nUPDATE %T SET RU_TYPE = ? WHERE RU_ID = 1", {"%V"},
       "RULE", "RU_TYPE", 32},
      {"WITH ... INSERT",
       "WITH k AS (SELECT 2 AS id) INSERT INTO %T (RU_ID, RU_TYPE) "
       "SELECT id, ? FROM k",
       {"%V"}, "RULE", "RU_TYPE", 32},
      {"an alias", "UPDATE %T AS r SET ru_type = ? WHERE r.ru_id = 1",
       {"%V"}, "RULE", "RU_TYPE", 32},
      {"a row of SET",
       "UPDATE %T SET (ru_desc, ru_type) = (?, ?) WHERE ru_id = 1",
       {"d", "%V"}, "RULE", "RU_TYPE", 32},
      {"SET ROW", "UPDATE %T SET (ru_type) = ROW(?) WHERE ru_id = 1", {"%V"},
       "RULE", "RU_TYPE", 32},
      {"a key", "insert into %T (v_key, v_value) values (?, 'v')", {"%V"},
       "KEYVAL", "V_KEY", 255},
      {"ON CONFLICT ... DO UPDATE",
       "INSERT INTO %T (V_KEY, V_VALUE) VALUES ('k', ?) ON CONFLICT (V_KEY) "
       "DO UPDATE SET v_key = ?",
       {"w", "%V"}, "KEYVAL", "V_KEY", 255},
  };
  for (const Spelling& spelling : spellings)
    for (const char* past : {"   ", " ", "x"}) {
      SCOPED_TRACE(spelling.name + std::string(" + '") + past + "'");
      std::string bare = table(spelling.code);
      bare = lower(bare.substr(bare.find('.') + 1));
      std::string sql = spelling.sql;
      const size_t at = sql.find('%');
      sql.replace(at, 2, sql[at + 1] == 'T'
                             ? schema + "." + bare
                             : "\"" + schema + "\".\"" + bare + "\"");
      const std::string value = std::string(spelling.length, 'h') + past;
      const Rows before = stored(spelling.code, spelling.column);
      ASSERT_TRUE(rda_->beginTransaction(false, nullptr));
      ReposDataAccessStatement* statement = rda_->createStatement(sql.c_str());
      ASSERT_NE(statement, nullptr) << rda_->getErrorMessage().asCstr();
      bool bound = true;
      for (size_t i = 0; bound && i < spelling.values.size(); ++i) {
        const std::string given = spelling.values[i];
        bound = statement->setParameter(
            static_cast<int>(i), KvbDatavar(given == "%V" ? value : given));
      }
      EXPECT_FALSE(bound);
      EXPECT_EQ(lower(statement->getErrorMessage().str()),
                lower("The value of column " + std::string(spelling.column) +
                      " of table " + spelling.code + " is " +
                      std::to_string(value.size()) +
                      " characters long; the column holds at most " +
                      std::to_string(spelling.length)));
      statement->release();
      // The host's transaction goes on: the value never reached the server.
      exec("UPDATE " + table("RULE") + " SET RU_DESC = 'after' WHERE RU_ID = 1");
      EXPECT_TRUE(rda_->endTransaction(true)) << rda_->getErrorMessage().asCstr();
      EXPECT_EQ(stored(spelling.code, spelling.column), before);
      EXPECT_EQ(count("RULE", "RU_DESC = 'after'"), 1);
      exec("UPDATE " + table("RULE") + " SET RU_DESC = NULL");
    }
}

INSTANTIATE_RDA_TARGETS(HostStatementLengthsTest);

}  // namespace
