// The business rules and custom metrics of a profile job's tables: their
// JTBLRU/JTBLMA and JTBLME/JCMDMA rows, with the rules and custom metrics
// they use carried along and, on import, reused or created.
#include "impexp/repimpexpmgr.h"
#include "impexp/repmetacustmimpl.h"
#include "impexp/repmetaprofjobimpl.h"
#include "impexp/repmetaruleimpl.h"
#include "reposadmin/profile_data_access.h"
#include "reposadmin/repos_data_access.h"

namespace {
// The integer under `key` in `item`, or `otherwise` when the value is missing or unreadable; for
// example, an item without LOG_FLAG gives 0 when called with 0.
int intValue(MetadataRecord* item, const char* key, int otherwise) {
  int out = otherwise;
  return item->getIntValue(key, out) ? out : otherwise;
}
}  // namespace

// Each of the table's rule rows becomes a TableRule item. The rule it names is attached as a
// shared Rule record, followed by that rule's field mappings for this table and sequence id.
bool ProfileJobMetadata::exportTableRules(MetadataRecord* table, int tblId,
                                          KvbString& errorText) {
  // SEQ_ID is the key column, so the children callback receives each table rule's sequence id. The
  // field mappings are looked up by that id.
  static const Section rules = {
      "TableRules",
      "TableRule",
      "SEQ_ID",
      true,
      "BR_NAME",
      "Included table rule \"%S\".",
      "No Profile Job table business rules found to export."};
  // With no key column the field items get fresh UUIDs and their callback is given -1. It ignores
  // that value.
  static const Section fields = {"TableRuleFields",
                                 "TableRuleField",
                                 nullptr,
                                 true,
                                 nullptr,
                                 nullptr,
                                 "No Profile Job tables found to export."};
  return exportSection(
      table, rules, profile_->listJobTableRules(tblId),
      [&](MetadataRecord* tableRule, int sequenceId) {
        // The Rule record is shared through the context under RU_DESC, so two table rules that
        // name the same rule receive the same record.
        const KvbString name = value(tableRule, "BR_NAME");
        MetadataRecord* rule =
            context()->includedRecord("Rule", "RU_DESC", name);
        // With no shared record, the table rule stays in the export without its rule or field
        // mappings.
        if (!rule) return true;
        KvbString done, reason;
        // A rule that several tables use is written once. One that is gone
        // travels by its name alone; one that cannot be read fails the
        // export.
        if (!rule->getValue("RU_ID", done)) {
          rule->setValue("RU_DESC", name);
          // The content export gets no rule id (-1). RU_DESC is set on the record just before it.
          RuleMetadata metadata(owner_, -1, "");
          // Only a negative result fails. Zero or more lets the rule travel with whatever the
          // export left on the record.
          if (metadata.exportRuleContent(rule, reason) < 0) {
            errorText = reason;
            return false;
          }
          // The shared record takes its UUID from the RU_UUID that the content export wrote.
          rule->setUUID(value(rule, "RU_UUID"));
        }
        // Logged for every table rule, including one whose rule was already written for an earlier
        // table.
        event(2, kvbStringFormat("Included dependent rule \"%S\".", name));
        tableRule->addChildRecord("Rules", rule);
        return exportSection(
            tableRule, fields,
            profile_->listJobRuleFieldMappings(
                tblId, intValue(rule, "RU_ID", -1), sequenceId),
            [&](MetadataRecord* field, int) {
              event(3, kvbStringFormat("Including field from Rule/Table "
                                       "mapping \"%S\" to \"%S\".",
                                       value(field, "BR_FLD"),
                                       value(field, "FLD_NAME")));
              return true;
            },
            errorText);
      },
      errorText);
}

// Each of the table's metric rows becomes a TableMetric item with a fresh UUID, kept in row order.
// Its custom metric is attached as a shared record, followed by only those field maps whose SEQ_ID
// is the item's own.
bool ProfileJobMetadata::exportTableMetrics(MetadataRecord* table, int tblId,
                                            KvbString& errorText) {
  static const Section metrics = {
      "TableMetrics",
      "TableMetric",
      nullptr,
      false,
      "CM_NAME",
      "Table metric name=%S",
      "No Profile Job table metrics found to export."};
  static const Section maps = {"TableMetricFieldMaps",
                               "TableMetricFieldMap",
                               nullptr,
                               false,
                               nullptr,
                               nullptr,
                               "No Profile Job table metrics found to export."};
  return exportSection(
      table, metrics, profile_->listJobTableMetrics(tblId),
      [&](MetadataRecord* item, int) {
        const int cmId = intValue(item, "CM_ID", -1);
        const int sequenceId = intValue(item, "SEQ_ID", -1);
        // Without a CM_ID the item is kept with no custom metric and no maps.
        if (cmId < 0) return true;
        // The shared record is keyed by CM_ID as text; id 42 is looked up as "42".
        MetadataRecord* metric = context()->includedRecord(
            "CustomMetric", "CM_ID", KvbString::fromInt(cmId));
        KvbString done;
        if (!metric) return true;
        // A custom metric that several tables use is written once.
        if (!metric->getValue("CM_ID", done)) {
          CustomMetricMetadata metadata(owner_, cmId, "");
          // A failed custom-metric export fails the whole export, with its reason already in
          // errorText.
          if (!metadata.exportCustomMetric(metric, errorText)) return false;
        }
        item->addChildRecord("CustomMetrics", metric);
        // The maps of this table metric alone: a custom metric that the
        // table runs twice has maps of its own for each run.
        return exportSection(
            item, maps, profile_->listJobCustomMetricMappings(objectId_, tblId),
            [&](MetadataRecord* map, int) {
              event(3, kvbStringFormat("Table metric \"%S\" mapping field=%S",
                                       value(map, "CM_NAME"),
                                       value(map, "CM_FLD")));
              return true;
            },
            errorText,
            [&](ReposDataAccessCursor* row) {
              // Example: a table that runs custom metric 7 under SEQ_ID 1 and 2 lists the maps of
              // both. The item with SEQ_ID 2 keeps only the rows whose SEQ_ID is 2.
              return intColumn(row, "SEQ_ID") == sequenceId;
            });
      },
      errorText);
}

// For each TableRule item, its embedded rule is imported first to get the target rule id. Then the
// rule row is added and its field mappings are written under the new sequence id.
bool ProfileJobMetadata::importTableRules(MetadataRecord* table, int tblId,
                                          KvbString& errorText) {
  return importSection(
      table, "TableRules",
      "No Profile Job table business rules found to import.",
      [&](MetadataRecord* item, int) {
        int ruleId = -1;
        KvbString name = value(item, "BR_NAME");
        bool ok = importSection(
            item, "Rules", nullptr, [&](MetadataRecord* rule, int) {
              // importDependentRule sets ruleId and may change `name`. The row written below uses
              // that updated name.
              return importDependentRule(rule, folderId_, "profile", ruleId,
                                         &name, errorText);
            });
        // ruleId stays -1 when the item has no Rules child, or when none of them produced an id.
        // The message shows the exported name.
        if (ruleId <= 0)
          return failWith(errorText,
                          kvbStringFormat("Error finding business rule for "
                                          "table to insert into profile "
                                          "job: %S",
                                          value(item, "BR_NAME")));
        // A missing LOG_FLAG or LOG_TH is written as 0. A result of -1 means the insert failed.
        const int sequenceId = profile_->addJobTableRule(
            objectId_, tblId, ruleId, name, intValue(item, "LOG_FLAG", 0),
            intValue(item, "LOG_TH", 0), value(item, "BR_UID"));
        if (sequenceId == -1)
          return failProfile(errorText,
                             "Error inserting table rule into profile job: %S");
        event(2, kvbStringFormat(
                     "Successful import of table rule=\"%S\" for profile "
                     "table.",
                     name));
        // TARGETID records the sequence id the new row received in the target.
        context()->setIntProperty(item, "TARGETID", sequenceId);
        return ok && importTableRuleFields(item, tblId, ruleId, sequenceId,
                                           errorText);
      });
}

// For each field mapping of a table rule, a mapping already held for this job with the same rule
// field and field name (exact case) is reused. Otherwise a new one is added.
bool ProfileJobMetadata::importTableRuleFields(MetadataRecord* tableRule,
                                               int tblId, int ruleId,
                                               int sequenceId,
                                               KvbString& errorText) {
  return importSection(
      tableRule, "TableRuleFields",
      "No Profile Job rule field mappings found to import.",
      [&](MetadataRecord* f, int) {
        const KvbString ruleField = value(f, "BR_FLD");
        const KvbString field = value(f, "FLD_NAME");
        const int jobId = objectId_;
        // The lookup covers only this table, rule and sequence id, so an identical mapping under
        // another sequence does not count.
        const int found = anyRow(
            profile_->listJobRuleFieldMappings(tblId, ruleId, sequenceId),
            [&](ReposDataAccessCursor* row) {
              return intColumn(row, "SU_ID") == jobId &&
                     column(row, "BR_FLD").equals(ruleField, true) &&
                     column(row, "FLD_NAME").equals(field, true);
            },
            errorText);
        // -1 means the mappings could not be read; errorText already holds the reason.
        if (found < 0) return false;
        if (found == 1) {
          inserted(
              "Using existing rule field mapping=\"%S\", br "
              "field==\"%S\".",
              f, "FLD_NAME", "BR_FLD");
          return true;
        }
        // The rule name is taken from the field item's own BR_NAME.
        if (!profile_->addJobRuleFieldMapping(objectId_, sequenceId, tblId,
                                              ruleId, value(f, "BR_NAME"),
                                              field, ruleField))
          return failProfile(
              errorText,
              "Error inserting rule field mapping into profile job: %S");
        inserted("Inserted rule field mapping=\"%S\", br field=\"%S\".", f,
                 "FLD_NAME", "BR_FLD");
        return true;
      });
}

// For each TableMetric item, its custom metric is imported to get the target CM_ID. The table
// metric is then reused or added, and its field maps are written under the target sequence id.
bool ProfileJobMetadata::importTableMetrics(MetadataRecord* table, int tblId,
                                            KvbString& errorText) {
  return importSection(
      table, "TableMetrics",
      "No Profile Job table metrics were found to import.",
      [&](MetadataRecord* item, int) {
        int cmId = -1;
        const KvbString key = value(item, "CM_ID");
        MetadataRecord* metric =
            key.isEmpty()
                ? nullptr
                : context()->includedRecord("CustomMetric", "CM_ID", key);
        // importEmbeddedCustomMetric sets cmId. It stays -1 when the item has no CM_ID or no
        // shared CustomMetric record, and that fails the item below.
        if (metric && !importEmbeddedCustomMetric(metric, cmId, errorText))
          return false;
        const KvbString name = value(item, "CM_NAME");
        const KvbString uid = value(item, "CM_UID");
        if (cmId == -1)
          return failWith(errorText,
                          kvbStringFormat("Error adding table metrics to "
                                          "profile job, unable to find "
                                          "custom metric name=%S",
                                          name));
        // A table metric that is there already takes the field maps under
        // its own sequence id.
        int sequenceId = -1;
        const int found = anyRow(
            profile_->listJobTableMetrics(tblId),
            [&](ReposDataAccessCursor* row) {
              // A match needs both the target CM_ID and an exact-case CM_UID. Only then is
              // sequenceId set from the row.
              if (intColumn(row, "CM_ID") != cmId ||
                  !column(row, "CM_UID").equals(uid, true))
                return false;
              sequenceId = intColumn(row, "SEQ_ID");
              return true;
            },
            errorText);
        if (found < 0) return false;
        if (found == 1) {
          inserted("Using existing profile table metric name=\"%S\".", item,
                   "CM_NAME");
        } else {
          sequenceId =
              profile_->addJobTableMetric(objectId_, tblId, cmId, name, uid);
          if (sequenceId == -1)
            return failProfile(errorText,
                               "Error adding table metrics to profile job: %S");
          // TARGETID is set only for a newly added row, not for a reused one.
          context()->setIntProperty(item, "TARGETID", sequenceId);
          inserted("Inserted profile table metric name=\"%S\".", item,
                   "CM_NAME");
        }
        // The maps go under the target's sequence id, whether the table metric was reused or new.
        return importTableMetricFieldMaps(item, tblId, cmId, sequenceId,
                                          errorText);
      });
}

// Writes the TableMetricFieldMaps of one table metric under `sequenceId`, skipping any map already
// held for that sequence.
bool ProfileJobMetadata::importTableMetricFieldMaps(MetadataRecord* tableMetric,
                                                    int tblId, int cmId,
                                                    int sequenceId,
                                                    KvbString& errorText) {
  // With no SEQ_ID on the item, -1 turns the ownership check below off and every map is imported.
  const int exportedSequence = intValue(tableMetric, "SEQ_ID", -1);
  return importSection(
      tableMetric, "TableMetricFieldMaps",
      "No Profile Job table custom metric fields were found to import.",
      [&](MetadataRecord* m, int) {
        // A file written before each table metric carried only its own maps
        // holds every map of the custom metric on the table under each of
        // its table metrics; a map's SEQ_ID tells whose it is.
        int owner = -1;
        // Example: for an item exported with SEQ_ID 2, a map with SEQ_ID 1 is skipped. A map with
        // SEQ_ID 2, or with no SEQ_ID, is imported.
        if (exportedSequence >= 0 && m->getIntValue("SEQ_ID", owner) &&
            owner != exportedSequence)
          return true;
        const KvbString input = value(m, "CM_IN");
        const KvbString output = value(m, "CM_OUT");
        // An empty stored input or output matches any value. A stored map with an empty CM_IN
        // therefore counts as the same as one with CM_IN "X", and the new one is not written.
        auto sameOrEmpty = [](const KvbString& stored, const KvbString& mine) {
          return stored.isEmpty() || stored.equals(mine, true);
        };
        // Among the maps of the table metric made for this item: one that
        // is held twice is written once.
        const int found = anyRow(
            profile_->listJobCustomMetricMappings(objectId_, tblId),
            [&](ReposDataAccessCursor* row) {
              // The comparison is against the target sequence id, not the exported one.
              return intColumn(row, "SEQ_ID") == sequenceId &&
                     column(row, "CM_NAME").equals(value(m, "CM_NAME"), true) &&
                     column(row, "CM_TYPE").equals(value(m, "CM_TYPE"), true) &&
                     column(row, "CM_FLD").equals(value(m, "CM_FLD"), true) &&
                     sameOrEmpty(column(row, "CM_IN"), input) &&
                     sameOrEmpty(column(row, "CM_OUT"), output);
            },
            errorText);
        if (found < 0) return false;
        if (found == 1) {
          inserted(
              "Using existing table custom metric field map for profile "
              "job: name=%S",
              m, "CM_NAME");
          return true;
        }
        // A false result becomes a failure carrying the profile data access's error text.
        if (!profile_->addJobCustomMetricFieldMapping(
                objectId_, tblId, cmId, sequenceId, value(m, "CM_NAME"), input,
                output, value(m, "CM_FLD"), value(m, "CM_TYPE")))
          return failProfile(errorText,
                             "Error adding table custom metric field map to "
                             "profile job: %S");
        inserted("Insert profile table metric \"%S\" field \"%S\".", m,
                 "CM_NAME", "CM_FLD");
        return true;
      });
}
