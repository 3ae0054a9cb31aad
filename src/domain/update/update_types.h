#pragma once

#include "core/errors/app_exception.h"

#include <QMap>
#include <QString>
#include <QUrl>
#include <compare>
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

// The installer of one platform. An empty url or sha256 is an absent one:
// the manifest reader keeps no empty text.
struct UpdateArtifact {
  QString url;
  QString sha256;
  std::optional<qint64> sizeBytes;
  std::optional<QString> storeUrl;

  // Whether this app can act on it at all: an http(s) address with a host
  // and a well-formed digest.
  bool isActionable() const;
  friend bool operator==(const UpdateArtifact&, const UpdateArtifact&) = default;
};

// Why a manifest text was refused: not JSON, not an object, or no version.
class UpdateManifestFormatError : public AppException {
 public:
  using AppException::AppException;
};

struct UpdateManifest {
  // Never empty in a manifest that was read.
  QString version;
  // Release notes by language code.
  QMap<QString, QString> notes;
  // Artifacts by platform key ("windows").
  QMap<QString, UpdateArtifact> platforms;
  QString minSupportedVersion = QStringLiteral("0.0.0");

  // Reads the maker's manifest document. Throws UpdateManifestFormatError for
  // text that is not JSON, not an object or without a version; any other
  // defect only drops that field or entry (texts are never trimmed, an empty
  // one is absent, "sizeBytes" counts only as a JSON integer).
  static UpdateManifest parse(const QString& text);

  // That language's notes, else the English ones, else empty.
  QString notesFor(const QString& language) const;
  // The language whose notes notesFor gives; none without notes.
  std::optional<QString> notesLanguageFor(const QString& language) const;
  std::optional<UpdateArtifact> artifactFor(const QString& platform) const;
  friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

struct Semver {
  qint64 major = 0;
  qint64 minor = 0;
  qint64 patch = 0;
  friend auto operator<=>(const Semver&, const Semver&) = default;
};

// Exactly 64 hexadecimal digits, either case.
bool isSha256Hex(const QString& text);
// Leading spaces and one lower-case "v" skipped, then three dotted decimal
// numbers; whatever follows them is ignored ("1.4.0-beta.2+77" is 1.4.0).
// None for anything else, and for a number beyond 64 bits.
std::optional<Semver> tryParseSemver(QStringView text);
// Whether `a` is strictly lower than `b`; false when either is no version.
bool semverIsBelow(QStringView a, QStringView b);
// What the manifest means for the running version, from its "windows"
// artifact. A version that does not parse never asks for an update.
UpdateStatus evaluateUpdate(QStringView appVersion, const std::optional<UpdateManifest>& manifest);

// How long the user's "later" on an offered version holds.
inline constexpr qint64 updateSnoozeMs = 72LL * 60 * 60 * 1000;
// Whether a "later" on `version`, given at `snoozedAtMs` (ms since the epoch),
// still holds at `nowMs`; a snooze in the future or of another version does not.
bool isUpdateSnoozed(qint64 nowMs, std::optional<qint64> snoozedAtMs, const std::optional<QString>& snoozedVersion,
                     const QString& version);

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

}  // namespace qiv
