// The texts of every load kind against their columns' lengths, which count
// characters, on every back end (the bulk loader on PostgreSQL, a prepared
// insert elsewhere and for the rule log): a text of two-, three- or
// four-byte letters as long as its column is stored whole, and one letter
// longer is cut to the column's length between two letters. Values are
// read back through the engine's own listings.
#include <gtest/gtest.h>

#include <string>

#include "profile/prof_fixture.h"

namespace {

// A load of one text into one column of field (or table) `id`, and the
// listing column that reads it back.
struct TextLoad {
  const char* column;
  int length;  // in characters
  bool (*load)(ProfileRDAImpl& p, int id, const KvbString& text);
  ReposDataAccessCursor* (*list)(ProfileRDAImpl& p, int id);
  int read;
};

bool sharedFrequency(ProfileRDAImpl& p, int id, const KvbString& value,
                     const KvbString& matchCode) {
  return p.beginFrequencyLoad(id, true, 0) &&
         p.addFrequencyRow(id, value, matchCode, 1) && p.endFrequencyLoad(id);
}
bool fieldFrequency(ProfileRDAImpl& p, int id, const KvbString& value,
                    const KvbString& matchCode) {
  return p.beginFrequencyLoad(id, false, 0) &&
         p.addFrequencyRow(id, value, matchCode, 1) && p.endFrequencyLoad(id);
}
bool matchCode(ProfileRDAImpl& p, int id, const KvbString& value,
               const KvbString& code) {
  return p.beginMatchCodeLoad(0) && p.addMatchCodeRow(id, value, code, 1, 1) &&
         p.endMatchCodeLoad(0);
}
ReposDataAccessCursor* sharedFrequencies(ProfileRDAImpl& p, int id) {
  return p.listFrequencyDistribution(id, true, false, -1);
}
ReposDataAccessCursor* fieldFrequencies(ProfileRDAImpl& p, int id) {
  return p.listFrequencyDistribution(id, false, false, -1);
}
ReposDataAccessCursor* matchCodes(ProfileRDAImpl& p, int id) {
  return p.listFrequencyDistribution(id, true, true, -1);
}

const TextLoad kTextLoads[] = {
    {"FRQDST.FR_VAL", 255,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return sharedFrequency(p, id, t, "m");
     },
     sharedFrequencies, 0},
    {"FRQDST.FR_MC", 255,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return sharedFrequency(p, id, "v", t);
     },
     sharedFrequencies, 2},
    {"FRQDST<id>.FR_VALUE", 32000,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return fieldFrequency(p, id, t, "m");
     },
     fieldFrequencies, 0},
    {"FRQDST<id>.FR_MCVAL", 32000,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return fieldFrequency(p, id, "v", t);
     },
     fieldFrequencies, 2},
    {"PATDST.PA_VALUE", 255,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return p.beginPatternLoad(0) && p.addPatternRow(id, t, 1) &&
              p.endPatternLoad(0);
     },
     [](ProfileRDAImpl& p, int id) { return p.listPatternDistribution(id); },
     1},
    {"MCDIST.MC_VALUE", 255,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return matchCode(p, id, "v", t);
     },
     matchCodes, 2},
    {"MCDIST.FR_VAL", 255,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return matchCode(p, id, t, "m");
     },
     matchCodes, 0},
    {"PBRLOG.LOG_DATA", 255,
     [](ProfileRDAImpl& p, int id, const KvbString& t) {
       return p.beginRuleLogLoad() && p.addRuleLogRow(id, 5, 1, 0, 0, t) &&
              p.endRuleLogLoad();
     },
     [](ProfileRDAImpl& p, int id) {
       return p.listBusinessRuleLog(id, 1, false);
     },
     3},
};

// Letters of two, three and four bytes.
const char* const kLetters[] = {"\xC3\xA9", "\xE2\x82\xAC",
                                "\xF0\x9F\x98\x80"};

std::string repeated(const char* letter, int count) {
  std::string text;
  while (count-- > 0) text += letter;
  return text;
}

class ProfileLoadLengthTest : public ProfileRdaTest {
 protected:
  // Column `column` of the listing's one row; "none" without one.
  static std::string listed(ReposDataAccessCursor* cursor, int column) {
    std::string value = "none";
    if (cursor && cursor->next() == 1)
      value = cursor->getString(column).str();
    if (cursor) cursor->release();
    return value;
  }
};

TEST_P(ProfileLoadLengthTest, ATextIsCutToItsColumnsLengthInCharacters) {
  int id = 0;
  for (const TextLoad& load : kTextLoads)
    for (const char* letter : kLetters)
      for (int past : {0, 1}) {
        SCOPED_TRACE(std::string(load.column) + ", " +
                     std::to_string(load.length + past) + " x " + letter);
        ++id;
        const KvbString text(repeated(letter, load.length + past));
        ASSERT_TRUE(load.load(*profile_, id, text))
            << profile_->getErrorMessage().asCstr();
        const std::string stored = listed(load.list(*profile_, id), load.read);
        EXPECT_TRUE(stored == repeated(letter, load.length))
            << stored.size() << " bytes stored";
      }
  EXPECT_FALSE(db_->inTransaction());
}

INSTANTIATE_RDA_TARGETS(ProfileLoadLengthTest);

}  // namespace
