#pragma once

#include "data/export/clinic_data_export_service.h"
#include "data/export/clinic_export_archive.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class ClinicSession;
class Database;
class Permissions;
class SyncEngine;
class SyncTimers;

// The member may not take the clinic's data out.
class ClinicExportNeedsAdmin : public AppException {
 public:
  ClinicExportNeedsAdmin() : AppException(QStringLiteral("ClinicExportNeedsAdmin")) {}
};

struct ClinicExportResult {
  QString path;  // the ZIP under its final name
  ExportFilesReport report;
};

// Takes the whole clinic out of the app, as one ZIP with its files or as the
// records alone, into the user's downloads folder through the app's file
// handover. The ZIP is made in the share folder and only moved out once it is
// whole and on record; opening it is the screen's part.
class ClinicDataExport {
 public:
  struct Deps {
    Database* database = nullptr;
    SyncEngine* sync = nullptr;
    ClinicSession* session = nullptr;
    Permissions* permissions = nullptr;
    ClinicExportArchive::SignDownload signDownload;
    std::shared_ptr<SyncTimers> timers;  // none: Qt's
    // The file handover: the records file's bytes saved as `name` where the
    // user finds them and opened; the finished ZIP, a file of the share
    // folder, moved there as `name`. Each answers the saved file's path.
    std::function<QString(const QByteArray& bytes, const QString& name)> deliver;
    std::function<QString(const QString& produced, const QString& name)> placeProduced;
    // The app's share folder, where the ZIP and its scratch folders are made
    // (never a temporary folder other users share).
    std::function<QString()> scratchRoot;
    std::function<DateTime()> now;  // local time
    QString appVersion;
    // Which local paths may be packed; none: the app's own file folders.
    std::function<bool(const QString&)> localFileGate;
  };

  explicit ClinicDataExport(Deps deps);

  // Whether the signed-in member may export: an active admin who may read
  // every patient's chart and films (no doctor scope narrows either).
  bool mayExport() const;

  // Throws ClinicExportNeedsAdmin, ClinicExportCancelled or what stopped it.
  QCoro::Task<ClinicExportResult> buildEverything(CancelToken cancel, ClinicExportProgressWatch* progress);
  // The records-only document and its file name.
  QCoro::Task<std::pair<QByteArray, QString>> prepare(DateTime exportedAt);
  // Saves the records-only file and opens it; its path.
  QCoro::Task<QString> present();
  QCoro::Task<ExportSyncState> currentSyncState();
  QCoro::Task<> recordExport();

  // "clinic-export-<clinic>-<yyyyMMdd-HHmmss>.<extension>", the stamp on the
  // clinic's wall clock; an empty clinic part leaves its dash out.
  static QString exportFilename(const QString& clinicId, const DateTime& at, const QString& extension);

 private:
  QCoro::Task<Json> bundle(DateTime exportedAt);
  void requireExporter() const;

  Deps deps_;
};

}  // namespace qiv
