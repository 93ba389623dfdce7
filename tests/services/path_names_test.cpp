// Names holding "/" on every back end: no object filed in folders is given
// one, and an object stored under one (as an older repository may hold it)
// gets no path, so that no path leads to another object in its place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "access/object_types.h"
#include "reposadmin/common_data_access.h"
#include "reposadmin/explorer_data_access.h"
#include "reposadmin/import_export_manager.h"
#include "reposadmin/monitor_data_access.h"
#include "reposadmin/profile_data_access.h"
#include "reposadmin/repository_folder_manager.h"
#include "services/services_targets.h"
#include "support/event_recorder.h"

namespace {

// How the tests make and rename an object of one type through its store,
// and read the store's reason.
struct FiledType {
  const char* type;
  std::function<int(const std::string& name, int folderId)> add;
  std::function<bool(int id, const std::string& name)> rename;
  std::function<std::string()> reason;
  bool byPath;  // the import/export manager exports and deletes it by path
};

class PathNamesTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    common_ = repos_->createCommonDataAccess();
    monitor_ = repos_->createMonitorDataAccess();
    profile_ = repos_->createProfileDataAccess();
    explorer_ = repos_->createExplorerDataAccess();
    fm_ = repos_->createFolderManager();
    impexp_ = repos_->createImportExportManager();
  }
  void TearDown() override {
    delete impexp_;
    if (fm_) fm_->release();
    if (explorer_) explorer_->release();
    if (profile_) profile_->release();
    if (monitor_) monitor_->release();
    if (common_) common_->release();
    ServicesTest::TearDown();
  }

  static std::string uuid(const char* type, const std::string& name) {
    return std::string(type) + "-" + name;
  }
  // Every type filed in folders, made with a UUID of its type and name.
  std::vector<FiledType> types() {
    // The new id of a monitoring add, read after the add has run.
    auto monitorId = [](const std::function<bool(int*)>& add) {
      int id = -1;
      return add(&id) ? id : -1;
    };
    auto monitorReason = [this] { return monitor_->getErrorMessage().str(); };
    return {
        {"Rule",
         [=](const std::string& n, int f) {
           return common_->addRule(n, "", "", "", "", "u", uuid("Rule", n), f,
                                   "", "");
         },
         [=](int id, const std::string& n) {
           return common_->updateRule(id, n, "", "", "", "", "u", 0, 0, "u",
                                      uuid("Rule", n), 0, "", "");
         },
         [=] { return common_->getErrorMessage().str(); }, true},
        {"Task",
         [=](const std::string& n, int f) {
           return monitorId([&](int* id) {
             return monitor_->addTask(n, uuid("Task", n), "u", f, "", "", id);
           });
         },
         [=](int id, const std::string& n) {
           return monitor_->updateTask(id, n, uuid("Task", n), "u", KvbDate(),
                                       "u", KvbDate(), 0, "", "");
         },
         monitorReason, true},
        {"ProfileJob",
         [=](const std::string& n, int f) {
           return profile_->addProfileJob(n, "", uuid("ProfileJob", n), 0, 0,
                                          "u", "u", f);
         },
         [=](int id, const std::string& n) {
           return profile_->updateProfileJob(id, n, "", KvbDate(), "u", 0);
         },
         [=] { return profile_->getErrorMessage().str(); }, true},
        {"Source",
         [=](const std::string& n, int f) {
           return monitorId([&](int* id) {
             return monitor_->addSource(n, uuid("Source", n), "u", f, id);
           });
         },
         [=](int id, const std::string& n) {
           return monitor_->updateSource(id, n, "u", -1);
         },
         monitorReason, true},
        {"Dimension",
         [=](const std::string& n, int f) {
           return monitorId([&](int* id) {
             return monitor_->addDimension(n, "", "u", uuid("Dimension", n), f,
                                           id);
           });
         },
         [=](int id, const std::string& n) {
           return monitor_->updateDimension(id, n, "", "u", -1);
         },
         monitorReason, true},
        {"Threshold",
         [=](const std::string& n, int f) {
           return monitorId([&](int* id) {
             return monitor_->addThreshold(n, "", "u", uuid("Threshold", n), f,
                                           0, nullptr, nullptr, nullptr,
                                           nullptr, id);
           });
         },
         [=](int id, const std::string& n) {
           return monitor_->updateThreshold(id, n, "", "u", -1, 0, nullptr,
                                            nullptr, nullptr, nullptr);
         },
         monitorReason, true},
        {"Dashboard",
         [=](const std::string& n, int f) {
           return monitorId([&](int* id) {
             return monitor_->addReportGroup(n, "", 1, 1, -1, KvbDate(), "u",
                                             uuid("Dashboard", n), f, id);
           });
         },
         [=](int id, const std::string& n) {
           return monitor_->updateReportGroup(id, n, "", 1, 1, -1, KvbDate(),
                                              "u", -1);
         },
         monitorReason, false},
        // Explorations are made by other programs: the row is written
        // beside the engine.
        {"DataExploration",
         [=](const std::string& n, int f) {
           const int id = 500 + count("MPRJ");
           return exec("INSERT INTO " + table("MPRJ") +
                           " (PRJ_ID, PRJ_NM, PRJ_UUID, FLDR_ID) VALUES "
                           "(?,?,?,?)",
                       {id, KvbString(n), KvbString(uuid("DataExploration", n)),
                        f})
                      ? id
                      : -1;
         },
         [=](int id, const std::string& n) {
           return explorer_->updateProject(id, n, "");
         },
         [=] { return explorer_->getErrorMessage().str(); }, false},
    };
  }

  // Stores `name` as the name of object `id` of `type` with a statement
  // beside the engine, as an older repository or another program left it.
  void storeName(const char* type, int id, const std::string& name) {
    const ReposObjectType* t = findObjectType(type);
    exec("UPDATE " + table(t->table) + " SET " + t->objectName + "=? WHERE " +
             t->id + "=?",
         {KvbString(name), id});
  }
  // The name stored for object `id` of `type`; "(none)" without its row.
  std::string nameOf(const char* type, int id) {
    const ReposObjectType* t = findObjectType(type);
    std::string name = "(none)";
    firstRow(db_,
             "SELECT " + std::string(t->objectName) + " FROM " +
                 table(t->table) + " WHERE " + t->id + "=?",
             {id}, [&](ReposDataAccessCursor& row) {
               name = row.getString(0).str();
             });
    return name;
  }
  int folder(int parent, const char* name) {
    int id = -1;
    EXPECT_TRUE(fm_->createFolder(parent, name, id)) << name;
    return id;
  }

  CommonRepositoryDataAccess* common_ = nullptr;
  MonitorRepositoryDataAccess* monitor_ = nullptr;
  ProfileRepositoryDataAccess* profile_ = nullptr;
  ExplorerRepositoryDataAccess* explorer_ = nullptr;
  RepositoryFolderManager* fm_ = nullptr;
  RepositoryImportExportManager* impexp_ = nullptr;
};

std::string refusedName(const char* type, const char* name) {
  return kvbStringFormat(
             "\"%s\" cannot be a %s name: it holds \"/\", which "
             "separates the names of a path",
             name, type)
      .str();
}

TEST_P(PathNamesTest, EveryAddAndRenameOfAFiledObjectRefusesASlash) {
  for (const FiledType& t : types()) {
    SCOPED_TRACE(t.type);
    const ReposObjectType* registered = findObjectType(t.type);
    const std::string named =
        std::string(registered->objectName) + " LIKE '%/%'";
    if (std::string(t.type) != "DataExploration") {
      EXPECT_EQ(t.add("x/y", 0), -1);
      EXPECT_EQ(t.reason(), refusedName(t.type, "x/y"));
      EXPECT_EQ(count(registered->table, named), 0);
    }
    const int id = t.add("plain", 0);
    ASSERT_GT(id, 0) << t.reason();
    EXPECT_FALSE(t.rename(id, "/y"));
    EXPECT_EQ(t.reason(), refusedName(t.type, "/y"));
    EXPECT_EQ(nameOf(t.type, id), "plain");
    // An object stored under such a name keeps it through an update, and
    // takes no other such name.
    storeName(t.type, id, "a/b");
    EXPECT_TRUE(t.rename(id, "a/b")) << t.reason();
    EXPECT_FALSE(t.rename(id, "a/c"));
    EXPECT_EQ(t.reason(), refusedName(t.type, "a/c"));
    EXPECT_TRUE(t.rename(id, "ab")) << t.reason();
    EXPECT_EQ(nameOf(t.type, id), "ab");
  }
}

TEST_P(PathNamesTest, AnImportRefusesANameHoldingASlash) {
  for (const char* type : {"Rule", "Task"}) {
    SCOPED_TRACE(type);
    const FiledType t = types()[std::string(type) == "Rule" ? 0 : 1];
    const int id = t.add("plain", 0);
    KvbString text, error;
    ASSERT_TRUE(impexp_->exportObject(id, type, uuid(type, "plain"), text,
                                      error, nullptr))
        << error.asCstr();
    // The name and the UUID change, so that no stored object stands for it.
    std::string renamed = text.str();
    for (size_t at; (at = renamed.find("plain")) != std::string::npos;)
      renamed.replace(at, 5, "x/y");
    EXPECT_FALSE(impexp_->importObject(renamed, 0, error));
    EXPECT_NE(error.str().find(refusedName(type, "x/y")), std::string::npos)
        << error.asCstr();
    const ReposObjectType* registered = findObjectType(type);
    EXPECT_EQ(count(registered->table), 1);
  }
}

// A folder x with its object y, and an object named "x/y" in the root.
TEST_P(PathNamesTest, AnObjectNamedWithASlashHasNoPathAndItsNeighbourStays) {
  const int x = folder(0, "x");
  for (const FiledType& t : types()) {
    SCOPED_TRACE(t.type);
    const int y = t.add("y", x), slashed = t.add("xy", 0);
    ASSERT_GT(y, 0) << t.reason();
    ASSERT_GT(slashed, 0) << t.reason();
    storeName(t.type, slashed, "x/y");

    KvbString path;
    EXPECT_FALSE(fm_->getObjectPath(slashed, t.type, path));
    EXPECT_EQ(fm_->getErrorMessage().str(),
              kvbStringFormat("The %s object with id=%d has no path: its name "
                              "\"x/y\" holds \"/\", which separates the names "
                              "of a path",
                              t.type, slashed)
                  .str());
    ASSERT_TRUE(fm_->getObjectPath(y, t.type, path));
    EXPECT_EQ(path.str(), "x/y");

    // The path names both: every call by it is refused, and both stay.
    int folderId = -1, objectId = -1;
    KvbString item, found, error;
    const std::string both =
        kvbStringFormat(
            "The path X//y names two %s objects: \"y\" in folder %d and "
            "\"X/y\" "
            "in folder 0, whose name holds \"/\"; name the one meant by its id",
            t.type, x)
            .str();
    EXPECT_FALSE(fm_->resolveObjectPath("X//y", t.type, folderId, objectId,
                                        item, found, error));
    EXPECT_EQ(error.str(), both);
    if (t.byPath) {
      KvbString text;
      EXPECT_FALSE(impexp_->exportObjectByPath("x/y", t.type, text, error));
      EXPECT_TRUE(text.isEmpty());
      EXPECT_FALSE(impexp_->deleteObjectByPath("x/Y", t.type, error));
    }
    EXPECT_EQ(nameOf(t.type, y), "y");
    EXPECT_EQ(nameOf(t.type, slashed), "x/y");
  }
}

// Without a folder x, the name leads nowhere: no path is handed out, an
// export by id writes none, and a deletion is not announced by one.
TEST_P(PathNamesTest, WithoutItsFolderTheNameLeadsNowhere) {
  int taskId = -1;
  for (const char* type : {"Rule", "Task"}) {
    SCOPED_TRACE(type);
    const FiledType t = types()[std::string(type) == "Rule" ? 0 : 1];
    const int id = taskId = t.add("xy", 0);
    storeName(type, id, "x/y");
    KvbString path, text, error;
    EXPECT_FALSE(fm_->getObjectPath(id, type, path));
    EXPECT_FALSE(fm_->objectExists("x/y", type));
    EXPECT_FALSE(impexp_->deleteObjectByPath("x/y", type, error));
    EXPECT_EQ(error.str(), "Unable to find folder/object by path: \"x\"");
    ASSERT_TRUE(
        impexp_->exportObject(id, type, uuid(type, "xy"), text, error, nullptr))
        << error.asCstr();
    EXPECT_EQ(text.str().find("path=\"x/y\""), std::string::npos);
    EXPECT_NE(text.str().find("path=\"[UNKNOWN"), std::string::npos);
  }
  EventRecorder recorder([](const RepositoryEvent& e) {
    return e.operation + " " + e.uriText.str();
  });
  ASSERT_TRUE(monitor_->deleteTask(taskId));
  EXPECT_EQ(nameOf("Task", taskId), "(none)");
  for (const std::string& event : recorder.events)
    EXPECT_EQ(event.find("postUriEvent"), std::string::npos) << event;
}

INSTANTIATE_SERVICES_TARGETS(PathNamesTest);

}  // namespace
