/*
 * Loads the wrap-up catalog on a worker thread and shares one result among callers. load() starts
 * readCatalog only when no future is pending, waits on its own copy of the future, and either
 * copies the catalog out or throws the stored error. readCatalog puts a WrapupCatalogError into
 * Read as text instead of letting it cross the thread, and a successful future stays for later
 * calls.
 */
#include "data/wrapup/wrapup_catalog_loader.h"

#include "domain/interview/next_checks.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QtConcurrentRun>

namespace qiv {

// The outcome of one read: the catalog, or why there is none.
struct WrapupCatalogLoader::Read {
  std::optional<WrapupCatalog> catalog;
  QString error;
};

namespace {

// Far above any catalog; a file past it is not read into memory.
constexpr qint64 kCatalogFileLimit = 4 * 1024 * 1024;

std::shared_ptr<const WrapupCatalogLoader::Read> readCatalog(const QString& root, const QString& nextChecksFile);

}  // namespace

WrapupCatalogLoader::WrapupCatalogLoader(QString root, QString nextChecksFile)
    : root_(std::move(root)), nextChecksFile_(std::move(nextChecksFile)) {}

QCoro::Task<WrapupCatalog> WrapupCatalogLoader::load() {
  if (!pending_) {
    ++attempt_;
    pending_ = QtConcurrent::run([root = root_, checks = nextChecksFile_] { return readCatalog(root, checks); });
  }
  const int attempt = attempt_;
  const QFuture<std::shared_ptr<const Read>> future = *pending_;
  const std::shared_ptr<const Read> read = co_await future;
  if (!read->catalog) {
    // The first waiter to see the failure clears the future. If it loads again, attempt_ goes from
    // 1 to 2, and a second waiter still holding 1 leaves the new read alone.
    if (attempt == attempt_) pending_.reset();
    throw WrapupCatalogError(read->error.toStdString());
  }
  co_return *read->catalog;
}

namespace {

std::optional<QString> readText(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly) || f.size() > kCatalogFileLimit) return std::nullopt;
  return QString::fromUtf8(f.readAll());
}

std::shared_ptr<const WrapupCatalogLoader::Read> readCatalog(const QString& root, const QString& nextChecksFile) {
  auto out = std::make_shared<WrapupCatalogLoader::Read>();
  QList<std::pair<QString, QString>> texts;
  for (const char* name : WrapupCatalog::kFiles) {
    const QString file = QString::fromLatin1(name) + QStringLiteral(".json");
    auto text = readText(QDir(root).filePath(file));
    if (!text) {
      out->error = QStringLiteral("wrap-up catalog: ") + file + QStringLiteral(" cannot be read");
      return out;
    }
    texts.append({QString::fromLatin1(name), std::move(*text)});
  }
  try {
    out->catalog = WrapupCatalog::parse(texts);
    // The chair-check book is optional: when its file gives no book the catalog stands without it,
    // unlike the catalog files above, where one unreadable file ends the read.
    if (auto book = NextChecksBook::tryParse(readText(nextChecksFile)))
      out->catalog->nextChecks = std::make_shared<const NextChecksBook>(std::move(*book));
  } catch (const WrapupCatalogError& e) {
    out->error = QString::fromUtf8(e.what());
  }
  return out;
}

}  // namespace

}  // namespace qiv
