#pragma once

#include "domain/wrapup/wrapup_catalog.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <memory>
#include <optional>

namespace qiv {

// Reads the wrap-up catalog once per run, off the event loop, from its four
// files under `root` (the app's resources unless a test gives a folder), with
// the interview's chair-check book from `nextChecksFile`.
// Callers meanwhile share the one read; a failed read is forgotten before
// its error reaches them, so the next call reads again.
class WrapupCatalogLoader {
 public:
  static constexpr const char* kResourceRoot = ":/wrapup_catalog";
  static constexpr const char* kNextChecksFile = ":/interview_pages/next_checks.json";
  explicit WrapupCatalogLoader(QString root = QString::fromLatin1(kResourceRoot),
                               QString nextChecksFile = QString::fromLatin1(kNextChecksFile));

  // Throws WrapupCatalogError for a file missing, not a JSON object, or with
  // a list of texts that is not a list.
  QCoro::Task<WrapupCatalog> load();
  // How many reads were started: one per run unless reads failed.
  int readsStarted() const { return attempt_; }

  // One read's outcome (the catalog, or why there is none).
  struct Read;

 private:
  QString root_;
  QString nextChecksFile_;
  std::optional<QFuture<std::shared_ptr<const Read>>> pending_;
  int attempt_ = 0;
};

}  // namespace qiv
