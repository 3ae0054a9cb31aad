#pragma once

#include "domain/interview/interview_catalog.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// Reads the interview catalog once per run, off the event loop, from its
// files under `root` (the app's resources unless a test gives a folder):
// the seven core files in "interview_catalog/", the two page books in
// "interview_pages/". Callers meanwhile share the one read; a failed read is
// forgotten before its error reaches them, so the next call reads again.
class InterviewCatalogLoader {
 public:
  static constexpr const char* kResourceRoot = ":/assets";
  explicit InterviewCatalogLoader(QString root = QString::fromLatin1(kResourceRoot));

  // Throws InterviewCatalogError for a core file that cannot be read or parsed.
  QCoro::Task<InterviewCatalog> load();
  // The catalog loaded, and every core file usable (CatalogFileInfo::usable).
  QCoro::Task<bool> usable();
  int readsStarted() const { return attempt_; }

  // The chair-checks book's text under `root`; none when it cannot be read.
  // The wrap-up reads the same book.
  static std::optional<QString> loadNextChecksRaw(const QString& root = QString::fromLatin1(kResourceRoot));

  struct Read;

 private:
  QString root_;
  std::optional<QFuture<std::shared_ptr<const Read>>> pending_;
  int attempt_ = 0;
};

}  // namespace qiv
