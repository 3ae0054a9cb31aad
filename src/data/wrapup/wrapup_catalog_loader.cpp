#include "data/wrapup/wrapup_catalog_loader.h"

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
constexpr qint64 kFileLimit = 4 * 1024 * 1024;

std::shared_ptr<const WrapupCatalogLoader::Read> readCatalog(const QString& root);

}  // namespace

WrapupCatalogLoader::WrapupCatalogLoader(QString root) : root_(std::move(root)) {}

QCoro::Task<WrapupCatalog> WrapupCatalogLoader::load() {
  if (!pending_) {
    ++attempt_;
    pending_ = QtConcurrent::run([root = root_] { return readCatalog(root); });
  }
  const int attempt = attempt_;
  const QFuture<std::shared_ptr<const Read>> future = *pending_;
  const std::shared_ptr<const Read> read = co_await future;
  if (!read->catalog) {
    if (attempt == attempt_) pending_.reset();
    throw WrapupCatalogError(read->error.toStdString());
  }
  co_return *read->catalog;
}

namespace {

std::shared_ptr<const WrapupCatalogLoader::Read> readCatalog(const QString& root) {
  auto out = std::make_shared<WrapupCatalogLoader::Read>();
  QList<std::pair<QString, QString>> texts;
  for (const char* name : WrapupCatalog::kFiles) {
    const QString file = QString::fromLatin1(name) + QStringLiteral(".json");
    QFile f(QDir(root).filePath(file));
    if (!f.open(QIODevice::ReadOnly) || f.size() > kFileLimit) {
      out->error = QStringLiteral("wrap-up catalog: ") + file + QStringLiteral(" cannot be read");
      return out;
    }
    texts.append({QString::fromLatin1(name), QString::fromUtf8(f.readAll())});
  }
  try {
    out->catalog = WrapupCatalog::parse(texts);
  } catch (const WrapupCatalogError& e) {
    out->error = QString::fromUtf8(e.what());
  }
  return out;
}

}  // namespace

}  // namespace qiv
