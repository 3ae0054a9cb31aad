#pragma once

#include "core/utils/json.h"
#include "domain/access/permission_catalog.h"
#include "domain/imaging/radiograph_repository.h"

#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class ClinicSession;
class Connection;
class Database;
class Permissions;
class SyncContract;
struct RadiographRow;

// Films in the local store (`radiographs`), replicated through sync; building
// it registers the table's pull handler. After its first save a film travels
// column by column: each write queues the four base keys ("id",
// "patient_id", "clinic_id", "source"), the keys of the columns it wrote and
// "updated_at", taken from the row as it stands after the write. The file's
// path, the creator and the note's author and time never leave the device.
//
// The pull handler also gets films with a queued change of this device: it
// adopts the pulled columns that no queued change carries and leaves the
// others (and the local stamp) alone, so a queued edit is pushed as made.
class OfflineRadiographRepository : public RadiographRepository {
 public:
  static inline const QString kTag = QStringLiteral("Radiology");

  OfflineRadiographRepository(Database& db, SyncContract& sync, ClinicSession& session, Permissions& permissions);

  QCoro::Task<std::optional<Radiograph>> getRadiograph(QString id) override;
  QCoro::Task<QList<Radiograph>> getRadiographsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<Radiograph>>> watchRadiographsForPatient(QString patientId) override;
  QCoro::Task<> saveRadiographs(QList<Radiograph> films) override;
  QCoro::Task<bool> saveNote(QString id, std::optional<QString> note) override;
  QCoro::Task<bool> saveCalibration(QString id, std::optional<double> mmPerPixel,
                                    std::optional<QString> source) override;
  QCoro::Task<bool> saveImageEdits(QString id, std::optional<QString> editsJson) override;
  QCoro::Task<bool> saveAnnotations(QString id, std::optional<QString> annotationsJson) override;
  QCoro::Task<bool> saveRemoteUrl(QString id, std::optional<QString> remoteUrl) override;
  QCoro::Task<bool> saveAiFindings(QString id, std::optional<QString> findingsJson) override;
  QCoro::Task<bool> saveCaptureDate(QString id, DateTime captureDate) override;
  QCoro::Task<bool> saveTags(QString id, std::optional<QString> toothNumbers,
                             std::optional<RadiographType> type) override;
  QCoro::Task<bool> deleteRadiograph(QString id) override;
  QCoro::Task<bool> restoreRadiograph(QString id) override;
  QCoro::Task<bool> movePatient(QString id, QString newPatientId) override;
  QCoro::Task<int> purgeDeletedFiles(FileDeleter deleteFile, DateTime olderThan) override;

  static Radiograph toEntity(const RadiographRow& row);
  // The whole row as it travels (17 keys).
  static Json payloadOf(const RadiographRow& row);
  // The payload of a column write: the base keys, the written columns (SQL
  // names; columns that never travel are dropped) and "updated_at".
  static Json columnPayload(const RadiographRow& row, const QStringList& columns);
  // The pull handler's work on one row (database thread).
  static void applyRemote(Connection& c, const Json& row);
  // The wire keys carried by the film's queued changes (refused and parked
  // ones included); none when one of them cannot be read.
  static std::optional<QSet<QString>> pendingColumns(Connection& c, const QString& id);

 private:
  // One column write: what it changes on the row as read, the columns it
  // writes, the right it needs, and whether a deleted film takes it.
  struct ColumnEdit {
    QStringList columns;
    std::function<void(RadiographRow&)> apply;
    Capability right;
    bool evenIfDeleted = false;
    // The patient the film leaves, whose films the member must also be allowed to change.
    bool checksFormerPatient = false;
  };
  QCoro::Task<bool> writeColumns(QString id, ColumnEdit edit);

  Database& db_;
  SyncContract& sync_;
  ClinicSession& session_;
  Permissions& permissions_;
};

}  // namespace qiv
