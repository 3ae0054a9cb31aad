#include "data/imaging/dicom_decoder.h"

#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_image.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrentRun>

namespace qiv {

DicomDecoder::DicomDecoder(qint64 cacheBudgetBytes, Parser parser)
    : budget_(cacheBudgetBytes), parser_(parser ? std::move(parser) : Parser(&dicomToPng)) {}

QCoro::Task<std::optional<QByteArray>> DicomDecoder::toPng(QString key, QByteArray bytes) {
  if (const auto it = cache_.find(key); it != cache_.end()) {
    uses_.splice(uses_.begin(), uses_, it->use);
    // A copy: QCoro's promise moves out of a non-const lvalue handed to
    // co_return, which would empty the cached PNG for the next caller.
    const std::optional<QByteArray> cached = it->png;
    co_return cached;
  }
  std::optional<QByteArray> png;
  try {
    png = co_await QtConcurrent::run([parser = parser_, bytes] { return parser(bytes); });
  } catch (...) {
    png.reset();
  }
  remember(key, png);
  co_return png;
}

void DicomDecoder::remember(const QString& key, const std::optional<QByteArray>& png) {
  if (const auto it = cache_.find(key); it != cache_.end()) {
    cachedBytes_ -= it->png ? it->png->size() : 0;
    uses_.erase(it->use);
    cache_.erase(it);
  }
  uses_.push_front(key);
  cache_.insert(key, Entry{png, uses_.begin()});
  cachedBytes_ += png ? png->size() : 0;
  // Failed keys weigh nothing and stay; the oldest PNGs go once over budget,
  // the one just made last of all.
  auto oldest = std::prev(uses_.end());
  while (cachedBytes_ > budget_ && oldest != uses_.begin()) {
    const auto previous = std::prev(oldest);
    const auto entry = cache_.find(*oldest);
    if (entry->png) {
      cachedBytes_ -= entry->png->size();
      cache_.erase(entry);
      uses_.erase(oldest);
    }
    oldest = previous;
  }
}

QCoro::Task<RasterPtr> DicomDecoder::toRaster(QByteArray bytes) {
  co_return co_await QtConcurrent::run([bytes]() -> RasterPtr {
    const auto set = DicomDataset::parse(bytes);
    if (!set) return nullptr;
    const auto image = decodeDicomImage(*set);
    return image ? image->toRaster() : nullptr;
  });
}

}  // namespace qiv
