// A profile job's charts and table metrics exported from a SQLite file and
// imported into each back end: two charts of one description on two tables
// stay two charts, each with its own properties, and two table metrics of
// one custom metric on one table keep their own field maps, from a file of
// today's shape and from one written when each table metric carried every
// map of its custom metric on the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "impexp/repobjectmgr.h"
#include "kvreposres/kvreposres.h"
#include "reposadmin/profile_data_access.h"
#include "support/admin_targets.h"
#include "support/impexp_side.h"

namespace {

using ScopedProfile = ScopedAccess<ProfileRepositoryDataAccess>;

struct Side : ImpExpSide {
  // Every chart of job `job` with each of its properties, as "table|
  // description|name|sequence|value", sorted.
  std::vector<std::string> charts(int job) {
    return rows(
        "SELECT c.CH_TBL, c.CH_DESC, p.CP_NAME, p.CP_SEQ, p.CP_VAL "
        "FROM {JCHART} c LEFT JOIN {JCHPRP} p ON p.CH_ID=c.CH_ID "
        "WHERE c.SU_ID=?",
        job);
  }
  // Every table metric of the job with each of its field maps, as "table|
  // name|use id|map name|input|output|field|type", sorted.
  std::vector<std::string> tableMetrics(int job) {
    return rows(
        "SELECT t.TBL_NAME, m.CM_NAME, m.CM_UID, d.CM_NAME, d.CM_IN, "
        "d.CM_OUT, d.CM_FLD, d.CM_TYPE FROM {JTBLME} m JOIN {JTABLE} t "
        "ON t.TBL_ID=m.TBL_ID LEFT JOIN {JCMDMA} d ON d.SEQ_ID=m.SEQ_ID "
        "WHERE m.SU_ID=?",
        job);
  }
  // The rows of `sql`, whose table codes stand in braces, for the job.
  std::vector<std::string> rows(std::string sql, int job) {
    ReposDataAccess* rda = repos->getDataAccess();
    for (size_t at; (at = sql.find('{')) != std::string::npos;) {
      const size_t end = sql.find('}', at);
      sql.replace(
          at, end - at + 1,
          rda->getTableName(sql.substr(at + 1, end - at - 1).c_str(), true, -1)
              .str());
    }
    const KvbDatavar id(job);
    std::vector<std::string> found =
        cursorRows(rda->paramSelect(sql.c_str(), 1, &id));
    std::sort(found.begin(), found.end());
    return found;
  }
};

std::vector<MetadataRecord*> children(MetadataRecord* parent,
                                      const char* section) {
  std::vector<MetadataRecord*> out;
  MetadataRecordIterator* items = parent->getChildRecords(section);
  while (items && items->next()) out.push_back(items->current());
  if (items) items->release();
  return out;
}

// `text` in the shape that files had before: each table metric holds the
// field maps of every table metric of the table (here all of one custom
// metric), each map with the SEQ_ID of its own table metric.
std::string oldShape(const std::string& text) {
  MetadataSerializationContext* context =
      createRepositoryMetadataSerializationContext();
  KvbString error, out;
  MetadataRecord* job = context->deserialize(text.c_str(), error);
  if (!job) {
    ADD_FAILURE() << error.str();
    context->release();
    return text;
  }
  for (MetadataRecord* dsn : children(job, "DSNs"))
    for (MetadataRecord* table : children(dsn, "Tables")) {
      const std::vector<MetadataRecord*> metrics =
          children(table, "TableMetrics");
      std::vector<MetadataRecord*> maps;
      for (MetadataRecord* metric : metrics)
        for (MetadataRecord* map : children(metric, "TableMetricFieldMaps"))
          maps.push_back(map);
      for (MetadataRecord* metric : metrics)
        for (MetadataRecord* map : maps)
          metric->addChildRecord("TableMetricFieldMaps", map);
    }
  EXPECT_TRUE(context->serialize(job, out, error, false)) << error.str();
  context->release();
  return out.str();
}

class ProfileJobPartsTest : public AdminTargetTest {
 protected:
  void SetUp() override {
    AdminTargetTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string file = dir_.file("source.db");
    ASSERT_TRUE(admin_->createFileRepository(file.c_str())) << error();
    from_.open(static_cast<RepositoryImpl*>(
        admin_->openFileRepository(file.c_str(), false)));
    target_ = newDatabase();
    ASSERT_TRUE(create(target_)) << error();
    to_.open(open(target_));
    metric_ = from_.common->addCustomMetric("Share", "", "a", "");
    ASSERT_GT(metric_, 0) << from_.common->getErrorMessage().str();
    ASSERT_TRUE(from_.common->addCustomMetricField(metric_, "a", "I"));
  }

  // A job `name` in the source with two charts described "Share", on
  // tables T1 and T2, and two uses of the custom metric on T1 whose inputs
  // are `first` and `second`; its id.
  int makeJob(const std::string& name, const char* first, const char* second) {
    ScopedProfile p(from_.repos->createProfileDataAccess());
    const int job = p->addProfileJob(name.c_str(), "", ("u-" + name).c_str(), 1,
                                     1, "", "", 0);
    const int dsn = p->addJobDsn(job, "D", "", "");
    int tables[2];
    for (int i = 0; i < 2; ++i)
      tables[i] = p->addJobTable(job, dsn, "", "", i ? "T2" : "T1", "", "", "",
                                 0, "", ",", "\"", 1, 0, 0, "N", 0, 0, "N");
    const int red =
        p->addJobChart(job, "D", "", "", "T1", "F1", "", "Share", "");
    const int blue =
        p->addJobChart(job, "D", "", "", "T2", "F1", "", "Share", "");
    EXPECT_NE(red, blue);
    EXPECT_TRUE(p->addJobChartProperty(job, red, "color", 1, "red"));
    EXPECT_TRUE(p->addJobChartProperty(job, red, "size", 2, "9"));
    EXPECT_TRUE(p->addJobChartProperty(job, blue, "color", 1, "blue"));
    const char* inputs[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
      const int sequence = p->addJobTableMetric(job, tables[0], metric_,
                                                "Share", i ? "u2" : "u1");
      EXPECT_TRUE(p->addJobCustomMetricFieldMapping(
          job, tables[0], metric_, sequence, "Share", inputs[i], "", "a", "I"))
          << p->getErrorMessage().str();
    }
    return job;
  }

  Side from_, to_;
  AdminDatabase target_;
  int metric_ = -1;
};

TEST_P(ProfileJobPartsTest, ChartsAndTableMetricsComeBackAsStored) {
  const struct {
    const char* name;
    const char* inputs[2];
    bool oldShape;
  } cases[] = {
      {"each its own input", {"F1", "F2"}, false},
      // The second use's map equals the first's but for its table metric.
      {"one input for both", {"F1", "F1"}, false},
      {"a file of the old shape", {"F1", "F2"}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "Job" + std::to_string(++n);
    const int job = makeJob(name, c.inputs[0], c.inputs[1]);
    ASSERT_EQ(from_.charts(job).size(), 3u);
    ASSERT_EQ(from_.tableMetrics(job).size(), 2u);
    KvbString text, error;
    ASSERT_TRUE(from_.manager->exportObject(job, "ProfileJob", "", text, error,
                                            nullptr))
        << error.str();
    std::string file = text.str();
    // One map under each table metric: its own.
    size_t maps = 0;
    for (size_t at = 0; (at = file.find("type=\"TableMetricFieldMap\"", at)) !=
                        std::string::npos;
         ++at)
      ++maps;
    EXPECT_EQ(maps, 2u);
    if (c.oldShape) file = oldShape(file);
    ASSERT_TRUE(to_.manager->importObject(file.c_str(), 0, error))
        << error.str();
    ScopedProfile p(to_.repos->createProfileDataAccess());
    const std::vector<std::string> copy =
        cursorRows(p->getProfileJob(-1, name.c_str(), ""));
    ASSERT_EQ(copy.size(), 1u);
    const int copyId = std::stoi(copy[0]);
    EXPECT_EQ(to_.charts(copyId), from_.charts(job));
    EXPECT_EQ(to_.tableMetrics(copyId), from_.tableMetrics(job));
  }
}

INSTANTIATE_ADMIN_TARGETS(ProfileJobPartsTest);

}  // namespace
