#pragma once

#include "core/imaging/rgba_raster.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <functional>
#include <list>
#include <optional>

namespace qiv {

// Turns a stored DICOM film into what the renderer shows, off the event
// loop. The PNG of each film is kept by its key (the film's id) for the
// process, least recently used out past the budget; a film that failed is
// remembered as failed and not decoded again.
class DicomDecoder {
 public:
  using Parser = std::function<std::optional<QByteArray>(const QByteArray&)>;

  explicit DicomDecoder(qint64 cacheBudgetBytes = qint64(256) << 20, Parser parser = {});

  QCoro::Task<std::optional<QByteArray>> toPng(QString key, QByteArray bytes);
  // The film's raster straight from its pixels, with the window decoding
  // its PNG would give: a film's first display makes no PNG.
  static QCoro::Task<RasterPtr> toRaster(QByteArray bytes);

  qint64 cachedBytes() const { return cachedBytes_; }

 private:
  void remember(const QString& key, const std::optional<QByteArray>& png);

  struct Entry {
    std::optional<QByteArray> png;
    std::list<QString>::iterator use;
  };
  qint64 budget_;
  Parser parser_;
  QHash<QString, Entry> cache_;
  std::list<QString> uses_;  // most recent first
  qint64 cachedBytes_ = 0;
};

}  // namespace qiv
