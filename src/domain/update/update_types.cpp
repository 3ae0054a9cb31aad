#include "domain/update/update_types.h"

#include "domain/update/update_service.h"

namespace qiv {

QString updateInstallProblemName(UpdateInstallProblem problem) {
  switch (problem) {
    case UpdateInstallProblem::network: return QStringLiteral("network");
    case UpdateInstallProblem::unavailable: return QStringLiteral("unavailable");
    case UpdateInstallProblem::corruptDownload: return QStringLiteral("corruptDownload");
    case UpdateInstallProblem::cancelled: return QStringLiteral("cancelled");
  }
  return {};
}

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
  if (total && *total >= 1) {
    p.total = total;
    p.fraction = std::clamp(double(received) / double(*total), 0.0, 1.0);
  }
  return p;
}

UpdateInstallFailure::UpdateInstallFailure(UpdateInstallProblem problem, std::optional<QString> detail)
    : AppException(QStringLiteral("UpdateInstallFailure(") + updateInstallProblemName(problem) +
                   (detail ? QStringLiteral(": ") + *detail : QString()) + QStringLiteral(")")),
      problem_(problem),
      detail_(std::move(detail)) {}

void UpdateCancelToken::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  Q_EMIT cancelled();
}

void UpdateCancelToken::throwIfCancelled() const {
  if (cancelled_) throw UpdateInstallFailure(UpdateInstallProblem::cancelled);
}

QUrl manualDownloadUrl(const UpdateManifest& manifest, const QString& language, const QUrl& makerSite) {
  // The manifest comes over the network: only a web page of its own is
  // opened from it, never a file or another program's address.
  if (const auto artifact = manifest.artifactFor(QStringLiteral("windows")); artifact && artifact->storeUrl) {
    const QUrl store(artifact->storeUrl->trimmed(), QUrl::StrictMode);
    if (store.isValid() && store.scheme() == QLatin1String("https") && !store.host().isEmpty()) return store;
  }
  QString base = makerSite.toString();
  while (base.endsWith(u'/')) base.chop(1);
  return QUrl(base + u'/' + (language == QLatin1String("fa") ? QStringLiteral("fa") : QStringLiteral("en")) +
              QStringLiteral("/download"));
}

}  // namespace qiv
