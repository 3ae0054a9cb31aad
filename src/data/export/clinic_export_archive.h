#pragma once

#include "core/errors/app_exception.h"
#include "core/utils/cancel_token.h"
#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "data/export/clinic_export_files.h"
#include "data/export/export_files_report.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qiv {

class SyncTimers;

enum class ClinicExportStage { records, files, finishing };

struct ClinicExportProgress {
  ClinicExportStage stage = ClinicExportStage::records;
  int done = 0;
  int total = 0;
  friend bool operator==(const ClinicExportProgress&, const ClinicExportProgress&) = default;
};

using ClinicExportProgressWatch = ValueWatch<ClinicExportProgress>;

// The user stopped the export.
class ClinicExportCancelled : public AppException, public KnownFailure {
 public:
  ClinicExportCancelled() : AppException(QStringLiteral("ClinicExportCancelled")) {}
  std::optional<ExpectedFailure> expectedFailure() const override { return ExpectedFailure::cancelled; }
};

// Writes the whole-clinic ZIP: every collected file this device has or can
// download, then "files.json", then "clinic-data.json". Files are streamed,
// never held whole; a cancel or a failure leaves neither the archive nor
// the scratch folder behind.
class ClinicExportArchive {
 public:
  // A cloud reference -> a short-lived download address; none when storage
  // has no such file.
  using SignDownload = std::function<QCoro::Task<std::optional<QString>>(QString reference)>;
  using ClinicData = std::function<QCoro::Task<QByteArray>(const ExportFilesReport& report)>;

  struct Limits {
    int downloadsPerMinute = 90;
    std::chrono::milliseconds signing{15000};
    std::chrono::milliseconds busyRetryAfter{15000};
    std::chrono::milliseconds answer{30000};
    std::chrono::milliseconds idle{30000};
  };

  // Timers: none takes Qt's.
  explicit ClinicExportArchive(SignDownload signDownload, std::shared_ptr<SyncTimers> timers = {});
  ClinicExportArchive(SignDownload signDownload, std::shared_ptr<SyncTimers> timers, Limits limits);
  ~ClinicExportArchive();

  // Throws ClinicExportCancelled once cancelled, ClinicExportWriteError when
  // the archive or a download cannot be written; trouble with a cloud file
  // only lists it as missing.
  QCoro::Task<ExportFilesReport> write(QString partPath, DateTime exportedAt, QList<ExportFile> files,
                                       ClinicExportProgressWatch* progress, ClinicData clinicData, QString workDir,
                                       CancelToken cancel);

  // Which local paths may be read: by default only files inside the app's
  // own folders, never whatever a synced row names.
  void setLocalFileGate(std::function<bool(const QString& path)> gate) { localGate_ = std::move(gate); }

  static bool isNoSpace(const std::exception& error);

 private:
  struct Run;
  QCoro::Task<bool> download(Run& run, const ExportFile& file, const QString& scratch);
  QCoro::Task<bool> downloadOnce(Run& run, const ExportFile& file, const QString& scratch);
  QCoro::Task<> pause(std::chrono::milliseconds wait, const CancelToken& cancel);
  std::optional<QString> localFile(const ExportFile& file) const;

  SignDownload sign_;
  std::shared_ptr<SyncTimers> timers_;
  Limits limits_;
  std::function<bool(const QString&)> localGate_;
  std::optional<Micros> lastStart_;
};

}  // namespace qiv
