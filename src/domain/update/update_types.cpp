/*
 * Turns manifest text into an UpdateManifest and decides from it whether an update is offered,
 * required or snoozed. Parsing insists only on a JSON object with a version; other fields of the
 * wrong type are dropped, and the later checks handle what is absent. Version comparison, artifact
 * checks and the language fallback are small functions that evaluateUpdate, notesFor and
 * manualDownloadUrl build on.
 */
#include "domain/update/update_types.h"

#include "core/utils/json.h"
#include "domain/update/update_service.h"

#include <algorithm>
#include <limits>

namespace qiv {

QString updateInstallProblemName(UpdateInstallProblem problem) {
  switch (problem) {
    case UpdateInstallProblem::network: return QStringLiteral("network");
    case UpdateInstallProblem::unavailable: return QStringLiteral("unavailable");
    case UpdateInstallProblem::corruptDownload: return QStringLiteral("corruptDownload");
    case UpdateInstallProblem::cancelled: return QStringLiteral("cancelled");
  }
  // Reached only by a value outside the four enumerators.
  return {};
}

namespace {

// A text of at least one character, never trimmed; none for anything else.
std::optional<QString> manifestText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return QString::fromStdString(text);
}

// A missing url or sha256 becomes an empty string, which isActionable turns down later, so one bad
// artifact does not fail the whole manifest.
UpdateArtifact readArtifact(const Json& object) {
  UpdateArtifact artifact;
  artifact.url = manifestText(object, "url").value_or(QString());
  artifact.sha256 = manifestText(object, "sha256").value_or(QString());
  artifact.storeUrl = manifestText(object, "storeUrl");
  // Only a number written as an integer is a size: 1.0, 1e3 and "5" are not.
  if (const auto it = object.find("sizeBytes"); it != object.end()) {
    // The JSON library counts unsigned numbers as integers too, hence the second test. Parsed
    // negative numbers take this branch and the others the next, where a value above the qint64
    // maximum leaves the size unset.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
      artifact.sizeBytes = it->get<qint64>();
    } else if (it->is_number_unsigned() &&
               it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max())) {
      artifact.sizeBytes = qint64(it->get<std::uint64_t>());
    }
  }
  return artifact;
}

// JavaScript's \s: Unicode spaces and the byte order mark.
bool isLeadingSpace(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

}  // namespace

UpdateManifest UpdateManifest::parse(const QString& text) {
  Json document;
  try {
    document = Json::parse(text.toStdString());
  } catch (const Json::parse_error& error) {
    // Callers then meet one error type for bad syntax and for bad content.
    throw UpdateManifestFormatError(QString::fromUtf8(error.what()));
  }
  if (!document.is_object()) throw UpdateManifestFormatError(QStringLiteral("update manifest is not a JSON object"));
  UpdateManifest manifest;
  const auto version = manifestText(document, "version");
  if (!version) throw UpdateManifestFormatError(QStringLiteral("update manifest has no version"));
  manifest.version = *version;
  if (const auto notes = document.find("notes"); notes != document.end() && notes->is_object()) {
    for (const auto& [language, note] : notes->items()) {
      // Dropping empty notes lets notesLanguageFor fall back to English instead of choosing a
      // blank text.
      if (note.is_string() && !note.get_ref<const std::string&>().empty()) {
        manifest.notes.insert(QString::fromStdString(language), QString::fromStdString(note.get<std::string>()));
      }
    }
  }
  if (const auto platforms = document.find("platforms"); platforms != document.end() && platforms->is_object()) {
    for (const auto& [key, artifact] : platforms->items()) {
      if (artifact.is_object()) manifest.platforms.insert(QString::fromStdString(key), readArtifact(artifact));
    }
  }
  if (const auto minimum = manifestText(document, "minSupportedVersion")) manifest.minSupportedVersion = *minimum;
  return manifest;
}

// The hash is required along with the address: a web address with a host but without 64 hex digits
// is not actionable.
bool UpdateArtifact::isActionable() const {
  if (url.isEmpty()) return false;
  const QUrl address(url, QUrl::StrictMode);
  const QString scheme = address.scheme();
  return address.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
         !address.host().isEmpty() && isSha256Hex(sha256);
}

bool isSha256Hex(const QString& text) {
  if (text.size() != 64) return false;
  return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  });
}

// Reads three numbers from the front and ignores whatever follows the third: " v1.2.3-beta" gives
// 1.2.3, while "1.2" gives none. The lambdas share and advance `at`, so they must be called in
// reading order.
std::optional<Semver> tryParseSemver(QStringView text) {
  qsizetype at = 0;
  while (at < text.size() && isLeadingSpace(text[at])) ++at;
  if (at < text.size() && text[at] == u'v') ++at;
  // ASCII digits only: another script's digits make no version.
  const auto number = [&]() -> std::optional<qint64> {
    const qsizetype start = at;
    qint64 value = 0;
    while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
      const int digit = text[at].unicode() - u'0';
      // Tests before multiplying, since signed overflow is undefined. With value
      // 922337203685477580 a digit 7 still fits, being exactly the maximum, and a digit 8 is
      // refused.
      if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
      value = value * 10 + digit;
      ++at;
    }
    if (at == start) return std::nullopt;
    return value;
  };
  const auto dot = [&] {
    if (at >= text.size() || text[at] != u'.') return false;
    ++at;
    return true;
  };
  const auto major = number();
  if (!major || !dot()) return std::nullopt;
  const auto minor = number();
  if (!minor || !dot()) return std::nullopt;
  const auto patch = number();
  if (!patch) return std::nullopt;
  return Semver{*major, *minor, *patch};
}

// False also when either text is no version, so an unreadable version never leads to an update.
bool semverIsBelow(QStringView a, QStringView b) {
  const auto left = tryParseSemver(a);
  const auto right = tryParseSemver(b);
  return left && right && *left < *right;
}

UpdateStatus evaluateUpdate(QStringView appVersion, const std::optional<UpdateManifest>& manifest) {
  if (!manifest) return UpdateStatus::none;
  const auto artifact = manifest->artifactFor(QStringLiteral("windows"));
  if (!artifact || !artifact->isActionable()) return UpdateStatus::none;
  if (!semverIsBelow(appVersion, manifest->version)) return UpdateStatus::none;
  return semverIsBelow(appVersion, manifest->minSupportedVersion) ? UpdateStatus::required : UpdateStatus::available;
}

bool isUpdateSnoozed(qint64 nowMs, std::optional<qint64> snoozedAtMs, const std::optional<QString>& snoozedVersion,
                     const QString& version) {
  if (!snoozedAtMs || !snoozedVersion || *snoozedVersion != version) return false;
  // A negative span means the clock now stands before the snooze, which then no longer holds. A
  // snooze also ends exactly at updateSnoozeMs and does not cover another version.
  const qint64 since = nowMs - *snoozedAtMs;
  return since >= 0 && since < updateSnoozeMs;
}

// With notes in "en" and "fa", asking for "fr" gives the English text; with neither "fr" nor "en"
// the result is empty.
QString UpdateManifest::notesFor(const QString& language) const {
  const auto chosen = notesLanguageFor(language);
  return chosen ? notes.value(*chosen) : QString();
}

std::optional<QString> UpdateManifest::notesLanguageFor(const QString& language) const {
  if (notes.contains(language)) return language;
  if (notes.contains(QStringLiteral("en"))) return QStringLiteral("en");
  return std::nullopt;
}

std::optional<UpdateArtifact> UpdateManifest::artifactFor(const QString& platform) const {
  const auto it = platforms.constFind(platform);
  if (it == platforms.cend()) return std::nullopt;
  return *it;
}

UpdateInstallProgress UpdateInstallProgress::download(qint64 received, std::optional<qint64> total) {
  UpdateInstallProgress p;
  p.phase = UpdateInstallPhase::downloading;
  p.received = received;
  // A total below 1 is treated as unknown, which also avoids dividing by zero. The fraction is
  // clamped, so 150 bytes received of 100 reads 1.0 while `received` stays 150.
  if (total && *total >= 1) {
    p.total = total;
    p.fraction = std::clamp(double(received) / double(*total), 0.0, 1.0);
  }
  return p;
}

// The detail is copied into the message before the member takes it over by move.
UpdateInstallFailure::UpdateInstallFailure(UpdateInstallProblem problem, std::optional<QString> detail)
    : AppException(QStringLiteral("UpdateInstallFailure(") + updateInstallProblemName(problem) +
                   (detail ? QStringLiteral(": ") + *detail : QString()) + QStringLiteral(")")),
      problem_(problem),
      detail_(std::move(detail)) {}

QUrl manualDownloadUrl(const UpdateManifest& manifest, const QString& language, const QUrl& makerSite) {
  // The manifest comes over the network: only a web page of its own is
  // opened from it, never a file or another program's address.
  if (const auto artifact = manifest.artifactFor(QStringLiteral("windows")); artifact && artifact->storeUrl) {
    const QUrl store(artifact->storeUrl->trimmed(), QUrl::StrictMode);
    if (store.isValid() && store.scheme() == QLatin1String("https") && !store.host().isEmpty()) return store;
  }
  // Trailing slashes go first so that the joined path has exactly one. Any language other than
  // "fa" leads to the English page.
  QString base = makerSite.toString();
  while (base.endsWith(u'/')) base.chop(1);
  return QUrl(base + u'/' + (language == QLatin1String("fa") ? QStringLiteral("fa") : QStringLiteral("en")) +
              QStringLiteral("/download"));
}

}  // namespace qiv
