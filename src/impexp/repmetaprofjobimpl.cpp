// Export and import of a profile job's record tree.
#include "impexp/repmetaprofjobimpl.h"

#include "impexp/repimpexpmgr.h"
#include "reposadmin/profile_data_access.h"
#include "reposadmin/repos_data_access.h"
#include "schema/log_printf.h"
#include "services/scan_rows.h"

namespace {
// The source name that this file's trace lines give to logPrintf.
const char kSourceFile[] = "repmetaprofjobimpl";

// Answers 0 both when the key is absent and when it holds no integer, so the add calls below get 0
// for a missing numeric column.
int intValue(MetadataRecord* item, const char* key) {
  int out = 0;
  return item->getIntValue(key, out) ? out : 0;
}
}  // namespace

// Export side: profile_ is the profile data access that every export step reads through.
ProfileJobMetadata::ProfileJobMetadata(RepositoryImportExportManagerImpl* owner,
                                       int jobId, const KvbString& uuid,
                                       ProfileRepositoryDataAccess* profile)
    : MetadataObject(owner, jobId, uuid), profile_(profile) {}

// Import side: a jobId above 0 replaces the id that the record's TARGETID gave; 0 or less keeps
// the record's id.
ProfileJobMetadata::ProfileJobMetadata(RepositoryImportExportManagerImpl* owner,
                                       MetadataRecord* record, int jobId,
                                       ProfileRepositoryDataAccess* profile)
    : MetadataObject(owner, record), profile_(profile) {
  if (jobId > 0) objectId_ = jobId;
}

// Shared by every export step: one section's rows become child records of parent, and each may get
// nested sections through children.
bool ProfileJobMetadata::exportSection(
    MetadataRecord* parent, const Section& section, ReposDataAccessCursor* rows,
    const Children& children, KvbString& errorText, const RowFilter& keep) {
  bool ok = true;
  // Each row the callback keeps turns into one child record. Answering ok stops the scan at the
  // first child step that fails.
  const int found = scanRows(rows, [&](ReposDataAccessCursor* row) {
    // A row that keep rejects is skipped, but the walk goes on.
    if (keep && !keep(row)) return true;
    int id = -1;
    MetadataRecord* item = nullptr;
    if (section.keyColumn) {
      const int column = row->getColumnIndex(section.keyColumn);
      // Without the key column, id stays -1, so the record is asked for with the text "-1".
      if (column >= 0) id = row->getInt(column);
      // With a key column, the context supplies the item for this type and id text, and a null
      // answer skips the row without failing. Keying lets an import find the item again by its
      // exported id, as importRdaConfigs does with CFG_ID.
      item = context()->includedRecord(section.itemType, section.keyColumn,
                                       KvbString::fromInt(id));
    } else {
      item = context()->createRecord(section.itemType, kvbGetUUID());
    }
    if (!item) return true;
    setRowValues(item, row, section.sorted);
    // The item joins parent under the section's name, which is the name importSection reads back
    // through getChildRecords.
    parent->addChildRecord(section.name, item);
    if (section.displayText)
      event(3, kvbStringFormat(section.displayText,
                               value(item, section.displayColumn)));
    // The child step gets the new item and the row's id, which is -1 when the section has no key
    // column.
    if (children) ok = children(item, id);
    return ok;
  });
  // A read error is reported before a long-text failure; ok decides only when both checks pass,
  // and it is false only when a child step failed.
  if (found < 0) return failRead(errorText);
  if (!longTextsRead(errorText)) return false;
  // The no-rows text is only a trace line, written only when the cursor gave no row at all.
  if (found == 0 && section.noRowsText)
    logPrintf(owner_->logger(), kLogTrace, kSourceFile, __LINE__, "%s",
              section.noRowsText);
  return ok;
}

bool ProfileJobMetadata::importSection(
    MetadataRecord* parent, const char* section, const char* absentText,
    const std::function<bool(MetadataRecord*, int)>& each) {
  // A missing section is not an error: the optional text is traced and the answer is true.
  MetadataRecordIterator* items = parent->getChildRecords(section);
  if (!items) {
    if (absentText)
      logPrintf(owner_->logger(), kLogTrace, kSourceFile, __LINE__, "%s",
                absentText);
    return true;
  }
  bool ok = true;
  // position is the item's 1-based place in the section, null entries counted, and the walk ends
  // at the first false from each. importCharts uses it as the property sequence, so the third
  // property gets 3.
  for (int position = 1; ok && items->next(); ++position) {
    MetadataRecord* item = items->current();
    // A null entry is skipped and does not stop the walk.
    if (item) ok = each(item, position);
  }
  items->release();
  return ok;
}

int ProfileJobMetadata::anyRow(ReposDataAccessCursor* rows,
                               const RowFilter& match, KvbString& errorText) {
  bool matched = false;
  // The callback keeps the scan going until match accepts a row. The answer is 1 for a match, 0
  // for none, and -1 with failRead's text on a read error.
  const int read = scanRows(rows, [&](ReposDataAccessCursor* row) {
    matched = match(row);
    return !matched;
  });
  if (read < 0) {
    failRead(errorText);
    return -1;
  }
  return matched ? 1 : 0;
}

KvbString ProfileJobMetadata::column(ReposDataAccessCursor* row,
                                     const char* name) {
  // A column the row lacks gives a null string here and -1 from intColumn.
  const int at = row->getColumnIndex(name);
  return at >= 0 ? row->getString(at) : KvbString();
}

int ProfileJobMetadata::intColumn(ReposDataAccessCursor* row,
                                  const char* name) {
  const int at = row->getColumnIndex(name);
  return at >= 0 ? row->getInt(at) : -1;
}

int ProfileJobMetadata::findRow(ReposDataAccessCursor* rows,
                                const char* nameColumn, const KvbString& name,
                                const char* idColumn, int* id,
                                KvbString& errorText, bool exactCase) {
  // exactCase is passed to equals inverted; with it true, as importDsns asks, only an exact name
  // matches. id gets the matched row's idColumn value, or -1 when no idColumn is named.
  return anyRow(
      rows,
      [&](ReposDataAccessCursor* row) {
        if (!column(row, nameColumn).equals(name, !exactCase)) return false;
        if (id) *id = idColumn ? intColumn(row, idColumn) : -1;
        return true;
      },
      errorText);
}

void ProfileJobMetadata::inserted(const char* format, MetadataRecord* item,
                                  const char* key, const char* secondKey) {
  // Sends a level-3 event: format takes the item's value of key and, when secondKey is given, that
  // key's value too.
  event(3, secondKey ? kvbStringFormat(format, value(item, key),
                                       value(item, secondKey))
                     : kvbStringFormat(format, value(item, key)));
}

bool ProfileJobMetadata::failProfile(KvbString& errorText, const char* format) {
  // format must hold one %S, which receives profile_'s error message.
  return failWith(errorText,
                  kvbStringFormat(format, profile_->getErrorMessage()));
}

// --- Export ---------------------------------------------------------------

bool ProfileJobMetadata::exportJob(MetadataRecord* job, KvbString& errorText) {
  // Writes the job's own row into job; on a read failure errorText is already filled.
  const int found =
      readFirstRow(profile_->getProfileJobById(objectId_), job, errorText);
  if (found < 0) return false;
  if (found == 0) {
    // An export of a job that is not there must not report success.
    event(0, kvbStringFormat("Unable to find profile job object with id=%d",
                             objectId_));
    errorText = "A profile job was not found to export.";
    return false;
  }
  // KeyValue, GlobalMetric and FieldCfg items have no key column, so each gets a new UUID. RDACfg
  // items are keyed by CFG_ID, which the FieldCfg mappings name on import.
  static const Section keyValues = {
      "KeyValues",
      "KeyValue",
      nullptr,
      false,
      "SU_KEY",
      "Key/value UUID=%S",
      "No Profile Job key/values found to export."};
  static const Section globalMetrics = {
      "GlobalMetrics",
      "GlobalMetric",
      nullptr,
      false,
      "MET_NAME",
      "Global Metric name=%S",
      "No Profile Job global metrics found to export."};
  static const Section fieldCfgs = {
      "FieldCfgs",
      "FieldCfg",
      nullptr,
      true,
      nullptr,
      nullptr,
      "No Profile Job Field Cfgs found to export."};
  static const Section rdaCfgs = {"RDACfgs",
                                  "RDACfg",
                                  "CFG_ID",
                                  true,
                                  "CFG_NAME",
                                  "RDA CFG name=%S",
                                  "No Profile Job RDA Cfgs found to export."};
  // Steps run in this order and stop at the first failure. Field configs are written before RDA
  // configs here, but the import reads RDA configs first, since a mapping needs its
  // configuration's new id.
  return exportCharts(job, errorText) && exportAlerts(job, errorText) &&
         exportDsns(job, errorText) &&
         exportSection(
             job, fieldCfgs, profile_->listJobFieldRdaMaps(objectId_, -1),
             [&](MetadataRecord* item, int) {
               // A field configuration has no children; this callback only names each item in the
               // log.
               event(3,
                     kvbStringFormat("RDA field config=%S", item->getUUID()));
               return true;
             },
             errorText) &&
         exportSection(job, globalMetrics,
                       profile_->listJobGlobalMetrics(objectId_), nullptr,
                       errorText) &&
         exportSection(job, keyValues, profile_->listJobKeyValues(objectId_),
                       nullptr, errorText) &&
         exportSection(job, rdaCfgs, profile_->listJobRdaConfigs(objectId_),
                       nullptr, errorText);
}

bool ProfileJobMetadata::exportDsns(MetadataRecord* job, KvbString& errorText) {
  static const Section dsns = {"DSNs",
                               "DSN",
                               "DSN_ID",
                               true,
                               "DSN_NAME",
                               "Data source name=%S",
                               "No Profile Job DSNs found to export."};
  // Each DSN is keyed by DSN_ID, and that id is used to list its tables.
  return exportSection(
      job, dsns, profile_->listJobDsns(objectId_),
      [&](MetadataRecord* dsn, int dsnId) {
        return exportTables(dsn, dsnId, errorText);
      },
      errorText);
}

bool ProfileJobMetadata::exportTables(MetadataRecord* dsn, int dsnId,
                                      KvbString& errorText) {
  static const Section tables = {"Tables",
                                 "Table",
                                 "TBL_ID",
                                 false,
                                 "TBL_NAME",
                                 "Table name=%S",
                                 "No Profile Job tables found to export."};
  // For each table, metrics, fields and rules follow in that order, and the first failure ends the
  // DSN's table walk.
  return exportSection(
      dsn, tables, profile_->listJobTables(dsnId),
      [&](MetadataRecord* table, int tblId) {
        return exportTableMetrics(table, tblId, errorText) &&
               exportFields(table, dsnId, tblId, errorText) &&
               exportTableRules(table, tblId, errorText);
      },
      errorText);
}

bool ProfileJobMetadata::exportFields(MetadataRecord* table, int dsnId,
                                      int tblId, KvbString& errorText) {
  static const Section fields = {
      "Fields",
      "Field",
      "FLD_ID",
      true,
      "FLD_NAME",
      "Table field name=%S",
      "No Profile Job table fields found to export."};
  static const Section metrics = {
      "FieldMetrics",
      "FieldMetric",
      nullptr,
      false,
      "MET_NAME",
      "Table field metric name=%S",
      "No Profile Job field metrics found to export."};
  static const Section properties = {
      "FieldProperties",
      "FieldProperty",
      nullptr,
      false,
      "PRP_NAME",
      "Field property name=%S",
      "No Profile Job field properties found to export."};
  static const Section links = {
      "FieldLinks", "FieldLink", nullptr,
      true,         "LNK_NAME",  "Table field key analysis name=%S",
      nullptr};
  // Each field's metrics, properties and key-analysis links are nested under it. Links are listed
  // with an empty second argument and log nothing when there are none.
  return exportSection(
      table, fields, profile_->listJobFields(dsnId, tblId),
      [&](MetadataRecord* field, int fldId) {
        return exportSection(field, metrics,
                             profile_->listJobFieldMetrics(dsnId, tblId, fldId),
                             nullptr, errorText) &&
               exportSection(
                   field, properties,
                   profile_->listJobFieldProperties(dsnId, tblId, fldId),
                   nullptr, errorText) &&
               exportSection(field, links,
                             profile_->listJobLinkedFields(fldId, ""), nullptr,
                             errorText);
      },
      errorText);
}

bool ProfileJobMetadata::exportCharts(MetadataRecord* job,
                                      KvbString& errorText) {
  static const Section charts = {"JobCharts",
                                 "Chart",
                                 "CH_ID",
                                 true,
                                 "CH_DESC",
                                 "Chart desc=%S",
                                 "No Profile Job Charts found to export."};
  static const Section properties = {
      "ChartProperties", "ChartProperty", nullptr, true,
      nullptr,           nullptr,         nullptr};
  return exportSection(
      job, charts, profile_->listJobCharts(objectId_),
      [&](MetadataRecord* chart, int chartId) {
        // A chart row without a CH_ID column gives -1, and that chart's properties are then not
        // exported.
        return chartId < 0 ||
               exportSection(chart, properties,
                             profile_->listJobChartProperties(chartId), nullptr,
                             errorText);
      },
      errorText);
}

bool ProfileJobMetadata::exportAlerts(MetadataRecord* job,
                                      KvbString& errorText) {
  static const Section alerts = {"Alerts",
                                 "Alert",
                                 "AL_ID",
                                 true,
                                 "AL_DESC",
                                 "Alert configuration desc=%S",
                                 "No Profile Job Alerts found to export."};
  static const Section properties = {"AlertProperties",
                                     "AlertProperty",
                                     nullptr,
                                     true,
                                     "AP_NAME",
                                     "Alert property name=%S",
                                     "No Profile Job Alerts found to export."};
  return exportSection(
      job, alerts, profile_->listJobAlerts(objectId_),
      [&](MetadataRecord* alert, int alertId) {
        // Each alert's properties are listed by its AL_ID.
        return exportSection(alert, properties,
                             profile_->listJobAlertProperties(alertId), nullptr,
                             errorText);
      },
      errorText);
}

// --- Import ---------------------------------------------------------------

bool ProfileJobMetadata::importJob(int folderId, KvbString& errorText) {
  // folderId is kept in folderId_ for the steps that follow; without a record there is nothing to
  // import, which counts as success.
  folderId_ = folderId;
  if (!record_) return true;
  // The job's existing details are cleared first, so the import replaces them rather than adding
  // to them.
  if (!profile_->deleteProfileJobDetails(objectId_))
    return failProfile(errorText,
                       "Error clearing existing profile job for import: %S");
  // Order matters for the mappings: importRdaConfigs reads the configurations before the field
  // mappings that name them.
  return importCharts(errorText) && importAlerts(errorText) &&
         importDsns(errorText) && importSettings(errorText) &&
         importRdaConfigs(errorText);
}

bool ProfileJobMetadata::importDsns(KvbString& errorText) {
  return importSection(
      record_, "DSNs", "No Profile Job DSNs found to import.",
      [&](MetadataRecord* dsn, int) {
        // The name alone decides the match; the connection and text only go into a new DSN.
        const KvbString name = value(dsn, "DSN_NAME");
        // The job's first data source of exactly this name.
        int dsnId = -1;
        const int found = findRow(profile_->listJobDsns(objectId_), "DSN_NAME",
                                  name, "DSN_ID", &dsnId, errorText, true);
        if (found < 0) return false;
        // An existing DSN is reused only when it is found with an id; a match without a DSN_ID
        // falls through to adding a new one.
        if (found == 1 && dsnId != -1) {
          event(3,
                kvbStringFormat(
                    "Use existing DSN for profile import, DSN=\"%S\".", name));
        } else {
          dsnId = profile_->addJobDsn(objectId_, name, value(dsn, "DSN_CONN"),
                                      value(dsn, "DSN_TEXT"));
          // -1 is the add's failure answer; any other value is taken as the new DSN's id.
          if (dsnId == -1)
            return failProfile(errorText,
                               "Error inserting DSN into profile job: %S");
          event(3, kvbStringFormat("Successful import of DSN=\"%S\".", name));
        }
        // TARGETID records the DSN's id in this repository, whether it was reused or added.
        context()->setIntProperty(dsn, "TARGETID", dsnId);
        return importTables(dsn, dsnId, errorText);
      });
}

bool ProfileJobMetadata::importTables(MetadataRecord* dsn, int dsnId,
                                      KvbString& errorText) {
  return importSection(
      dsn, "Tables", "No Profile Job DSN tables found to import.",
      [&](MetadataRecord* t, int) {
        // Tables are always added, never matched to existing ones. Missing numeric values arrive
        // as 0 through intValue.
        const int tblId = profile_->addJobTable(
            objectId_, dsnId, value(t, "TBL_CAT"), value(t, "TBL_SCH"),
            value(t, "TBL_NAME"), value(t, "FLTR"), value(t, "FLTR_E"),
            value(t, "FLTR_S"), intValue(t, "SAMP_INT"), value(t, "FNAME"),
            value(t, "DELIM"), value(t, "TXT_QUAL"), intValue(t, "SKIP_ROW"),
            intValue(t, "REC_WDTH"), intValue(t, "MAX_ROW"), value(t, "TRUNC"),
            intValue(t, "EOL"), intValue(t, "ENC"), value(t, "USE_BOM"));
        if (tblId == -1)
          return failProfile(errorText,
                             "Error inserting table into profile job: %S");
        context()->setIntProperty(t, "TARGETID", tblId);
        inserted("Successful import of Table=\"%S\" for profile.", t,
                 "TBL_NAME");
        // The import walks fields, then rules, then metrics for each table, an order the export
        // does not share.
        return importFields(t, dsnId, tblId, errorText) &&
               importTableRules(t, tblId, errorText) &&
               importTableMetrics(t, tblId, errorText);
      });
}

bool ProfileJobMetadata::importFields(MetadataRecord* table, int dsnId,
                                      int tblId, KvbString& errorText) {
  return importSection(
      table, "Fields", "No Profile Job table fields were found to import.",
      [&](MetadataRecord* f, int) {
        const KvbString name = value(f, "FLD_NAME");
        int fldId = -1;
        // Fields are matched by name with findRow's default case rule; a match keeps the existing
        // field as it is.
        const int found =
            findRow(profile_->listJobFields(dsnId, tblId), "FLD_NAME", name,
                    "FLD_ID", &fldId, errorText);
        if (found < 0) return false;
        if (found == 1 && fldId != -1) {
          inserted("Using existing table field for profile job, name=%S", f,
                   "FLD_NAME");
        } else {
          // A new field takes MET_OVRD and ORD_POS from the record, with 0 for a missing ORD_POS.
          fldId = profile_->addJobField(objectId_, dsnId, tblId, name,
                                        value(f, "MET_OVRD"),
                                        intValue(f, "ORD_POS"));
          if (fldId == -1)
            return failProfile(
                errorText, "Error inserting job field into profile job: %S");
          inserted("Inserted table field into profile job, name=%S", f,
                   "FLD_NAME");
        }
        context()->setIntProperty(f, "TARGETID", fldId);
        // The field's children get the ids of its DSN, table and field, whether these are new or
        // reused.
        return importFieldChildren(f, dsnId, tblId, fldId, errorText);
      });
}

bool ProfileJobMetadata::importFieldChildren(MetadataRecord* field, int dsnId,
                                             int tblId, int fldId,
                                             KvbString& errorText) {
  // The three sections run in turn, each only when the one before succeeded.
  const bool metrics = importSection(
      field, "FieldMetrics", "No Profile Job field metrics found to import.",
      [&](MetadataRecord* m, int) {
        const int found = findRow(
            profile_->listJobFieldMetrics(dsnId, tblId, fldId), "MET_NAME",
            value(m, "MET_NAME"), nullptr, nullptr, errorText);
        if (found < 0) return false;
        // A metric whose name the field already has is left as it is: the exported value is only
        // logged, not written.
        if (found == 1) {
          inserted(
              "Using existing profile field metric name=\"%S\", "
              "value=\"%S\".",
              m, "MET_NAME", "MET_VAL");
          return true;
        }
        if (!profile_->addJobFieldMetric(objectId_, dsnId, tblId, fldId,
                                         value(m, "MET_NAME"),
                                         value(m, "MET_VAL")))
          return failProfile(
              errorText,
              "Error inserting job field metrics into profile job: %S");
        inserted("Inserted profile field metric name=\"%S\", value=\"%S\".", m,
                 "MET_NAME", "MET_VAL");
        return true;
      });
  const bool properties =
      metrics &&
      importSection(
          field, "FieldProperties",
          "No Profile Job field properties found to import.",
          [&](MetadataRecord* p, int) {
            // Properties are matched by PRP_NAME in the same way that metrics are matched by
            // MET_NAME, and an existing one keeps its value.
            const int found = findRow(
                profile_->listJobFieldProperties(dsnId, tblId, fldId),
                "PRP_NAME", value(p, "PRP_NAME"), nullptr, nullptr, errorText);
            if (found < 0) return false;
            if (found == 1) {
              inserted(
                  "Using existing field property name=\"%S\", "
                  "value=\"%S\".",
                  p, "PRP_NAME", "PRP_VAL");
              return true;
            }
            if (!profile_->addJobFieldProperty(objectId_, dsnId, tblId, fldId,
                                               value(p, "PRP_NAME"),
                                               value(p, "PRP_VAL")))
              return failProfile(errorText,
                                 "Error inserting job field properties into "
                                 "profile job: %S");
            inserted("Inserted field property name=\"%S\", value=\"%S\".", p,
                     "PRP_NAME", "PRP_VAL");
            return true;
          });
  // Links are never matched: each exported link is added.
  return properties &&
         importSection(
             field, "FieldLinks", nullptr, [&](MetadataRecord* l, int) {
               if (!profile_->addJobLinkedField(
                       objectId_, fldId, value(l, "LNK_DSN"),
                       value(l, "LNK_CAT"), value(l, "LNK_SCH"),
                       value(l, "LNK_TBL"), value(l, "LNK_NAME"),
                       value(l, "LNK_TYPE"), value(l, "LNK_TEXT")))
                 return failProfile(errorText,
                                    "Error inserting job field links "
                                    "into profile job: %S");
               inserted("Inserted field link name=\"%S\".", l, "LNK_NAME");
               return true;
             });
}

bool ProfileJobMetadata::importCharts(KvbString& errorText) {
  return importSection(
      record_, "JobCharts", "No Profile Job Charts found to import.",
      [&](MetadataRecord* c, int) {
        // Every chart is added with its own properties: only the add's
        // chart of all eight values equal is taken for it, never one that
        // merely shares its description.
        const int chartId = profile_->addJobChart(
            objectId_, value(c, "CH_DSN"), value(c, "CH_CAT"),
            value(c, "CH_SCH"), value(c, "CH_TBL"), value(c, "CH_FLD"),
            value(c, "CH_FLTR"), value(c, "CH_DESC"), value(c, "CH_TEXT"));
        // -1 fails the import. The chart's id goes both to TARGETID and to each of its properties.
        if (chartId == -1)
          return failProfile(errorText,
                             "Error inserting chart into profile job: %S");
        context()->setIntProperty(c, "TARGETID", chartId);
        inserted("Inserted profile chart name=\"%S\".", c, "CH_DESC");
        return importSection(
            c, "ChartProperties", nullptr,
            [&](MetadataRecord* p, int sequence) {
              // Properties are added in section order, each with its position as the sequence.
              if (!profile_->addJobChartProperty(objectId_, chartId,
                                                 value(p, "CP_NAME"), sequence,
                                                 value(p, "CP_VAL")))
                return failProfile(errorText,
                                   "Error inserting chart property into "
                                   "profile job: %S");
              inserted("Inserted profile chart property name=\"%S\".", p,
                       "CP_NAME");
              return true;
            });
      });
}

bool ProfileJobMetadata::importAlerts(KvbString& errorText) {
  return importSection(
      record_, "Alerts", "No Profile Job Alerts found to import.",
      [&](MetadataRecord* a, int) {
        // Alerts, like charts, are always added, never matched to existing ones.
        const int alertId = profile_->addJobAlert(
            objectId_, value(a, "AL_DSN"), value(a, "AL_CAT"),
            value(a, "AL_SCH"), value(a, "AL_TBL"), value(a, "AL_FLD"),
            value(a, "AL_FLTR"), value(a, "AL_DESC"), value(a, "AL_RULE"),
            value(a, "AL_TEXT"), value(a, "AL_TYPE"), value(a, "AL_UID"));
        if (alertId == -1)
          return failProfile(errorText,
                             "Error inserting alert into profile job: %S");
        context()->setIntProperty(a, "TARGETID", alertId);
        inserted("Inserted profile alert name=\"%S\".", a, "AL_DESC");
        return importSection(
            a, "AlertProperties", "No Profile Job Alerts found to import.",
            [&](MetadataRecord* p, int) {
              // Each property is written through setJobAlertProperty for the alert just added.
              if (!profile_->setJobAlertProperty(objectId_, alertId,
                                                 value(p, "AP_NAME"),
                                                 value(p, "AP_VAL")))
                return failProfile(errorText,
                                   "Error inserting alert property into "
                                   "profile job: %S");
              inserted("Inserted profile alert property name=\"%S\".", p,
                       "AP_NAME");
              return true;
            });
      });
}

bool ProfileJobMetadata::importSettings(KvbString& errorText) {
  // Global metrics and key/values are kept as they are when the job already has one of that name
  // or key; only the missing ones are added.
  const bool metrics = importSection(
      record_, "GlobalMetrics",
      "No Profile Job global metrics found to import.",
      [&](MetadataRecord* m, int) {
        const int found =
            findRow(profile_->listJobGlobalMetrics(objectId_), "MET_NAME",
                    value(m, "MET_NAME"), nullptr, nullptr, errorText);
        if (found < 0) return false;
        if (found == 1) {
          inserted(
              "Existing profile global metric was found, name=\"%S\", "
              "value=\"%S\".",
              m, "MET_NAME", "MET_VAL");
          return true;
        }
        if (!profile_->addJobGlobalMetric(objectId_, value(m, "MET_NAME"),
                                          value(m, "MET_VAL")))
          return failProfile(
              errorText, "Error inserting global metric for profile job: %S");
        inserted("Inserted profile global metric, name=\"%S\", value=\"%S\".",
                 m, "MET_NAME", "MET_VAL");
        return true;
      });
  return metrics &&
         importSection(
             record_, "KeyValues", "No Profile Job Key/Values found to import.",
             [&](MetadataRecord* k, int) {
               // Key/values match on SU_KEY by findRow's default case rule.
               const int found =
                   findRow(profile_->listJobKeyValues(objectId_), "SU_KEY",
                           value(k, "SU_KEY"), nullptr, nullptr, errorText);
               if (found < 0) return false;
               if (found == 1) {
                 inserted(
                     "Found existing profile key/value key=\"%S\", "
                     "value=\"%S\".",
                     k, "SU_KEY", "SU_VAL");
                 return true;
               }
               if (!profile_->addJobKeyValue(objectId_, value(k, "SU_KEY"),
                                             value(k, "SU_VAL")))
                 return failProfile(
                     errorText,
                     "Error inserting key/values for profile job: %S");
               inserted("Inserted profile key/value key=\"%S\", value=\"%S\".",
                        k, "SU_KEY", "SU_VAL");
               return true;
             });
}

bool ProfileJobMetadata::importRdaConfigs(KvbString& errorText) {
  const bool configs =
      importSection(record_, "RDACfgs", nullptr, [&](MetadataRecord* c, int) {
        const KvbString name = value(c, "CFG_NAME");
        int configId = -1;
        // Of several equal configurations, the last one read.
        const int found = scanRows(
            profile_->findJobRdaConfig(objectId_, name, value(c, "MC_DEF"),
                                       value(c, "MC_SENS"), value(c, "MC_LOC")),
            [&](ReposDataAccessCursor* row) {
              // The callback answers true, so the scan reads every row and configId ends as the
              // last row's CFG_ID, or -1 when there is none.
              configId = intColumn(row, "CFG_ID");
              return true;
            });
        if (found < 0) return failRead(errorText);
        // Only a positive id counts as found; otherwise a new configuration is added, and a
        // non-positive add result fails the import.
        if (configId > 0) {
          inserted("Found existing profile RDA configuration, name=\"%S\".", c,
                   "CFG_NAME");
        } else {
          configId = profile_->addJobRdaConfig(
              objectId_, name, value(c, "CFG_DESC"), value(c, "MC_DEF"),
              value(c, "MC_SENS"), value(c, "MC_LOC"));
          if (configId <= 0)
            return failProfile(
                errorText,
                "Error inserting RDA configuration for profile job: %S");
          inserted("Inserted profile RDA configuration, name=\"%S\".", c,
                   "CFG_NAME");
        }
        // TARGETID carries the configuration's id to the field mappings below.
        context()->setIntProperty(c, "TARGETID", configId);
        return true;
      });
  // A field mapping names its configuration by the exported CFG_ID; one
  // whose configuration was not imported is skipped.
  return configs &&
         importSection(
             record_, "FieldCfgs", "No Profile Job field cfgs found to import.",
             [&](MetadataRecord* f, int) {
               const KvbString oldId = value(f, "CFG_ID");
               // For example, a mapping with CFG_ID "7" finds the RDACfg record keyed by "7" and,
               // when that record's TARGETID is 12, is added under configuration 12. An empty
               // CFG_ID, a missing record, or a missing or negative TARGETID skips the mapping,
               // and the walk goes on.
               MetadataRecord* config =
                   oldId.isEmpty()
                       ? nullptr
                       : context()->includedRecord("RDACfg", "CFG_ID", oldId);
               int configId = -1;
               if (!config ||
                   !context()->getIntProperty(config, "TARGETID", configId) ||
                   configId < 0)
                 return true;
               if (!profile_->addJobFieldRdaMap(
                       objectId_, configId, value(f, "FLD_DSN"),
                       value(f, "FLD_CAT"), value(f, "FLD_SCH"),
                       value(f, "FLD_TBL"), value(f, "FLD_NAME"),
                       value(f, "DSN_TYPE")))
                 return failProfile(
                     errorText, "Error RDA field mapping for profile job: %S");
               inserted(
                   "Inserted/Updated profile RDA field mapping name=\"%S\".", f,
                   "FLD_NAME");
               return true;
             });
}
