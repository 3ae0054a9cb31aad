#pragma once

#include "core/errors/app_exception.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace qiv {

enum class UpdateStatus { none, available, required };
enum class UpdateCheckOutcome { upToDate, available, required, failed };
enum class UpdateInstallPhase { downloading, installing };
// `installFromPortable`: an unzipped copy that cannot update itself; the
// user runs the setup program instead.
enum class UpdateInstallMode { inPlace, installFromPortable };
enum class UpdateInstallProblem { network, unavailable, corruptDownload, cancelled };

QString updateInstallProblemName(UpdateInstallProblem problem);

struct UpdateArtifact {
  QString url;
  QString sha256;
  std::optional<qint64> sizeBytes;
  std::optional<QString> storeUrl;
  friend bool operator==(const UpdateArtifact&, const UpdateArtifact&) = default;
};

struct UpdateManifest {
  QString version;
  // Release notes by language code.
  QMap<QString, QString> notes;
  // Artifacts by platform key ("windows").
  QMap<QString, UpdateArtifact> platforms;
  QString minSupportedVersion = QStringLiteral("0.0.0");

  // That language's notes, else the English ones, else empty.
  QString notesFor(const QString& language) const;
  // The language whose notes notesFor gives; none without notes.
  std::optional<QString> notesLanguageFor(const QString& language) const;
  std::optional<UpdateArtifact> artifactFor(const QString& platform) const;
  friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

struct UpdateInstallProgress {
  UpdateInstallPhase phase = UpdateInstallPhase::downloading;
  std::optional<double> fraction;
  qint64 received = 0;
  std::optional<qint64> total;
  // The downloading phase; the fraction clamped to 0..1, none without a usable total.
  static UpdateInstallProgress download(qint64 received, std::optional<qint64> total);
};

// Why an install failed; its text reads "UpdateInstallFailure(<problem>[: <detail>])".
class UpdateInstallFailure : public AppException {
 public:
  explicit UpdateInstallFailure(UpdateInstallProblem problem, std::optional<QString> detail = std::nullopt);
  UpdateInstallProblem problem() const { return problem_; }
  const std::optional<QString>& detail() const { return detail_; }

 private:
  UpdateInstallProblem problem_;
  std::optional<QString> detail_;
};

// A one-shot cancellation of one install run.
class UpdateCancelToken : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Further calls do nothing.
  void cancel();
  bool isCancelled() const { return cancelled_; }
  // Fails with UpdateInstallFailure(cancelled) once cancelled.
  void throwIfCancelled() const;

 Q_SIGNALS:
  void cancelled();

 private:
  bool cancelled_ = false;
};

}  // namespace qiv
