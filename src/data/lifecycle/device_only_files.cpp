/*
 * Finds files that database rows name but that are not fully uploaded, and keeps a list of them in
 * the preferences. deviceOnlyFiles gathers the candidates, existing narrows such a set to files
 * really on disk, and recordDeviceOnly merges records into the stored list through updatePending.
 * The list is a JSON array under kPendingKey with one record per path. updatePending writes the
 * fields that pendingDeviceOnly reads, so a change to the record has to be made in both.
 */
#include "data/lifecycle/device_only_files.h"

#include "core/settings/preferences.h"
#include "core/utils/json.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/lifecycle/set_aside_files.h"
#include "data/local/connection.h"
#include "data/local/database.h"
#include "data/local/file_columns.h"
#include "domain/entities/prescription.h"

#include <QFileInfo>
#include <QSet>
#include <stdexcept>

namespace qiv {

QCoro::Task<std::vector<LocalFileRecord>> DeviceOnlyFiles::deviceOnlyFiles(Database& database,
                                                                           std::optional<QString> keepClinic) {
  // The lambda holds the schema by reference across the await, so the database has to outlive the
  // task; keepClinic is copied.
  const Schema& schema = database.schema();
  co_return co_await database.run([&schema, keepClinic](Connection& c) {
    std::vector<LocalFileRecord> out;
    QSet<QString> queued;
    // Keys have the form table/row_id, for example prescriptions/r1. Without an outbox table the
    // set stays empty, and a row with a URL then counts as uploaded.
    if (schema.table(u"outbox_entries"))
      c.query(QStringLiteral("SELECT remote_table, row_id FROM outbox_entries"), {},
              [&](const ResultRow& r) { queued.insert(r.text(0) + u'/' + r.text(1)); });
    // Without a keepClinic nothing is skipped and the rows of all clinics are scanned.
    const auto skip = [&](const QString& clinic) { return keepClinic && clinic == *keepClinic; };

    for (const FileColumns& fc : pathUrlFileColumns()) {
      if (!schema.table(fc.table)) continue;
      const QString path = quoteIdentifier(fc.pathColumn);
      c.query(
          QStringLiteral("SELECT id, patient_id, clinic_id, %1 AS p, %2 AS u FROM %3 WHERE deleted = 0 AND %1 IS NOT "
                         "NULL AND %1 <> ''")
              .arg(path, quoteIdentifier(fc.urlColumn), quoteIdentifier(fc.table)),
          {}, [&](const ResultRow& r) {
            const QString id = r.value(u"id").toText();
            const QString clinic = r.value(u"clinic_id").toText();
            const QString url = r.value(u"u").toText();
            if (skip(clinic)) return;
            // A URL alone does not rule a file out: while the row's change is still queued, the
            // record is kept and carries that URL. An empty URL means the file was never uploaded.
            if (!url.isEmpty() && !queued.contains(fc.table + u'/' + id)) return;
            out.push_back({clinic, id, r.value(u"p").toText(), r.value(u"patient_id").toText(), fc.table,
                           url.isEmpty() ? std::nullopt : std::optional<QString>(url)});
          });
    }
    if (schema.table(u"prescriptions")) {
      c.query(QStringLiteral("SELECT id, patient_id, clinic_id, images_json AS j FROM prescriptions WHERE deleted = 0 "
                             "AND images_json IS NOT NULL AND images_json <> '[]'"),
              {}, [&](const ResultRow& r) {
                const QString id = r.value(u"id").toText();
                const QString clinic = r.value(u"clinic_id").toText();
                if (skip(clinic)) return;
                const bool isQueued = queued.contains(QStringLiteral("prescriptions/") + id);
                for (const RxImage& image : decodeRxImages(r.value(u"j").toText())) {
                  if (!image.hasPath()) continue;
                  // The queue entry covers the whole row. A queued prescription with three local
                  // images, two of them with a URL, yields three records sharing one id; once it
                  // is no longer queued it yields one.
                  if (image.hasUrl() && !isQueued) continue;
                  out.push_back({clinic, id, *image.path, r.value(u"patient_id").toText(),
                                 QStringLiteral("prescriptions"), image.hasUrl() ? image.url : std::nullopt});
                }
              });
    }
    // These tables get no URL or queue test: each path that consultLocalImagePaths returns is
    // recorded without a URL.
    for (const QString& table : {QStringLiteral("pathology_cases"), QStringLiteral("etiology_cases")}) {
      if (!schema.table(table)) continue;
      c.query(QStringLiteral("SELECT id, patient_id, clinic_id, images_json AS j FROM %1 WHERE deleted = 0 AND "
                             "images_json IS NOT NULL AND images_json <> ''")
                  .arg(quoteIdentifier(table)),
              {}, [&](const ResultRow& r) {
                const QString clinic = r.value(u"clinic_id").toText();
                if (skip(clinic)) return;
                for (const QString& path : SetAsideFiles::consultLocalImagePaths(r.value(u"j").toText()))
                  out.push_back(
                      {clinic, r.value(u"id").toText(), path, r.value(u"patient_id").toText(), table, std::nullopt});
              });
    }
    return out;
  });
}

std::vector<LocalFileRecord> DeviceOnlyFiles::existing(const std::vector<LocalFileRecord>& records) {
  std::vector<LocalFileRecord> out;
  QSet<QString> seen;
  for (const LocalFileRecord& r : records) {
    // Several rows can name the same file, and the first one speaks for it. Given a.jpg from r1, a
    // missing b.jpg and a.jpg from r2, only the r1 record remains.
    if (seen.contains(r.path)) continue;
    if (!QFileInfo(r.path).isFile()) continue;
    seen.insert(r.path);
    out.push_back(r);
  }
  return out;
}

std::vector<LocalFileRecord> DeviceOnlyFiles::pendingDeviceOnly(Preferences& prefs) {
  std::vector<LocalFileRecord> out;
  Json list;
  try {
    list = jsonArrayOrEmpty(prefs.getString(kPendingKey).value_or(QString()));
  } catch (...) {
    // A list that cannot be read counts as empty instead of throwing.
    return out;
  }
  QSet<QString> seen;
  for (const Json& e : list) {
    if (!e.is_object()) continue;
    const auto path = jsonOptString(e, "path");
    const auto clinic = jsonOptString(e, "clinic");
    const auto table = jsonOptString(e, "table");
    const auto id = jsonOptString(e, "id");
    // An entry lacking one of these four fields is dropped, as is a repeated path. patient_id and
    // url are not part of the test.
    if (!path || !clinic || !table || !id || seen.contains(*path)) continue;
    seen.insert(*path);
    out.push_back({*clinic, *id, *path, jsonString(e, "patient_id"), *table, jsonOptString(e, "url")});
  }
  return out;
}

bool DeviceOnlyFiles::updatePending(
    Preferences& prefs, const std::function<std::vector<LocalFileRecord>(std::vector<LocalFileRecord>)>& transform) {
  // The result of transform replaces the whole list, so a record it leaves out is gone from the
  // store.
  const std::vector<LocalFileRecord> next = transform(pendingDeviceOnly(prefs));
  if (next.empty()) return prefs.remove(kPendingKey);
  Json list = Json::array();
  for (const LocalFileRecord& r : next) {
    Json e = {{"clinic", r.clinicId}, {"table", r.table}, {"id", r.id}, {"patient_id", r.patientId}, {"path", r.path}};
    // The key is left out when there is no URL, so the record reads back without one.
    if (r.url) e["url"] = *r.url;
    list.push_back(e);
  }
  return prefs.setString(kPendingKey, toJsonText(list));
}

void DeviceOnlyFiles::recordDeviceOnly(Preferences& prefs, std::vector<LocalFileRecord> records,
                                       const QString& clinicId) {
  // The parameter is a copy, so filling in the clinic leaves the caller's records unchanged.
  for (LocalFileRecord& r : records)
    if (!LocalDataOwner::isRealClinicId(r.clinicId)) r.clinicId = clinicId;
  if (records.empty()) return;
  const bool ok = updatePending(prefs, [&records](std::vector<LocalFileRecord> stored) {
    QSet<QString> paths;
    for (const auto& r : stored) paths.insert(r.path);
    for (const auto& r : records) {
      // A path already stored keeps its earlier record, and repeats among the new records collapse
      // too: stored a with new a, b, b becomes a, b.
      if (paths.contains(r.path)) continue;
      paths.insert(r.path);
      stored.push_back(r);
    }
    return stored;
  });
  // Without the throw a caller would go on as if the files were listed.
  if (!ok) throw std::runtime_error("the device-only files could not be recorded");
}

}  // namespace qiv
