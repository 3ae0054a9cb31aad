/*
 * Turns a film into pixels: its bytes come from the local file or, failing that, from a signed
 * remote address, are decoded on a pool of their own, and are then adjusted and encoded on the
 * shared pool. Separate caches hold full-size, thumbnail and sized rasters without the user's
 * edits, which are applied on each request. Requests for the same raster join one job through
 * shared(). Caches and joined jobs carry no lock and are used from the coroutines, while
 * DecodeLine is shared with the workers under a mutex. After an await, alive_ tells a coroutine
 * whether the renderer still exists.
 */
#include "data/imaging/radiograph_renderer.h"

#include "backend/backend_client.h"
#include "backend/storage_client.h"
#include "core/errors/backend_errors.h"
#include "core/imaging/dicom/dicom_dataset.h"
#include "core/imaging/dicom/dicom_image.h"
#include "core/imaging/gray16_raster.h"
#include "core/imaging/grey_frame.h"
#include "core/imaging/image_codec.h"
#include "core/imaging/image_pipeline.h"
#include "core/utils/app_logger.h"
#include "core/utils/signed_address.h"
#include "data/imaging/r2_storage_datasource.h"
#include "data/imaging/radiograph_storage.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrentRun>
#include <algorithm>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <variant>

namespace qiv {

namespace {

// Film "f1" gives "RadiographUndecodable(f1, dicom)" when it is DICOM, otherwise
// "RadiographUndecodable(f1)".
QString undecodableText(const QString& id, bool dicom) {
  return QStringLiteral("RadiographUndecodable(") + id + (dicom ? QStringLiteral(", dicom)") : QStringLiteral(")"));
}

// The row's source decides, not the bytes: it picks the decoder and whether pictureBytes()
// converts to PNG.
bool isDicomFilm(const Radiograph& film) { return film.source == u"dicom"; }

}  // namespace

// The full-size raster of a film is never made for a smaller one.
RasterPtr RadiographRenderer::decodePicture(const QByteArray& bytes, bool dicom, int edge) {
  // An edge of 0 asks for the full size. A null result means the bytes are no readable picture,
  // which decodeGated() turns into RadiographUndecodable.
  if (!dicom) return decodeRaster(bytes, edge);
  const auto set = DicomDataset::parse(bytes);
  if (!set) return nullptr;
  // A smaller film is averaged from the file's own words where they are its
  // samples: the full-size samples are never copied out.
  if (const auto inPlace = dicomGray16InPlace(*set);
      edge > 0 && inPlace && edge < std::max(inPlace->width, inPlace->height))
    if (RasterPtr small = downscaledGray16Picture(inPlace->samples, inPlace->width, inPlace->width, inPlace->height,
                                                  edge, inPlace->mostValue))
      return small;
  // Reached for a full-size request, for samples that cannot be used in place, for an edge not
  // below the longer side (4,000 for a film of 3,000 x 2,000), and when the in-place reduction
  // gave nothing.
  auto image = decodeDicomImage(*set, 0, edge);
  if (!image) return nullptr;
  // A film with 16-bit samples keeps them in its raster, so that renderFrame() can later work from
  // them.
  if (image->gray16) return gray16Picture(image->width, image->height, std::move(*image->gray16), edge);
  return image->toRaster(edge);
}

namespace {

// The whole file, never more than the budget; the error's text otherwise.
std::variant<QByteArray, QString> readWhole(const QString& path, qint64 budget) {
  // The two result types are the outcome: bytes for success, a text for failure. The size is
  // compared before reading, so an oversized file is never loaded; one of exactly the budget
  // passes.
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return file.errorString();
  if (file.size() > budget) return QStringLiteral("the file is larger than %1 bytes").arg(budget);
  QByteArray bytes = file.readAll();
  // readAll() returns what it got before an error, so without this check a cut-off file would pass
  // as whole.
  if (file.error() != QFileDevice::NoError) return file.errorString();
  return bytes;
}

}  // namespace

// The base class is initialised first, so the text is built from the id before the id is moved
// into its member.
RadiographUndecodable::RadiographUndecodable(QString id, bool dicom)
    : AppException(undecodableText(id, dicom)), id_(std::move(id)), dicom_(dicom) {}

// Without a storage only local files can be shown: remoteBytes() then answers none. An empty
// decoder selects decodePicture().
RadiographRenderer::RadiographRenderer(R2StorageDatasource* storage, Decoder decoder)
    : storage_(storage),
      decoder_(decoder ? std::move(decoder) : Decoder(&decodePicture)),
      decodes_(std::make_shared<DecodeLine>()) {}

RadiographRenderer::~RadiographRenderer() = default;

// ---------------- caches ----------------

RasterPtr RadiographRenderer::RasterCache::find(const QString& key) const {
  // A lookup does not make the entry recent; a caller that wants that calls touch() after a hit.
  for (const auto& [k, raster] : entries_)
    if (k == key) return raster;
  return nullptr;
}

// Puts the entry at the back and drops from the front, so the longest untouched goes first. With a
// capacity of 2, touching a, b, a, c leaves a and c.
void RadiographRenderer::RasterCache::touch(const QString& key, RasterPtr raster) {
  entries_.remove_if([&key](const auto& entry) { return entry.first == key; });
  entries_.emplace_back(key, std::move(raster));
  while (int(entries_.size()) > capacity_) entries_.pop_front();
}

// Ordered from the next to be dropped to the most recently touched.
QStringList RadiographRenderer::RasterCache::keys() const {
  QStringList out;
  for (const auto& entry : entries_) out << entry.first;
  return out;
}

QStringList RadiographRenderer::fullKeys() const { return full_.keys(); }
QStringList RadiographRenderer::thumbnailKeys() const { return thumbnails_.keys(); }
QStringList RadiographRenderer::sizedKeys() const { return sized_.keys(); }

// ---------------- joined jobs and the decode line ----------------

QCoro::Task<RasterPtr> RadiographRenderer::shared(QString key, Job job) {
  if (const auto it = inFlight_.constFind(key); it != inFlight_.constEnd()) {
    // A copy of the future, because the job's owner removes the map's entry before it delivers the
    // result.
    const QFuture<RasterPtr> joined = *it;
    co_return co_await joined;
  }
  const std::weak_ptr<const bool> alive = alive_;
  QPromise<RasterPtr> promise;
  promise.start();
  inFlight_.insert(key, promise.future());
  RasterPtr value;
  std::exception_ptr failure;
  try {
    // The job object stays in this coroutine's frame until the end. That matters for a job that is
    // itself a coroutine lambda: its captures live in the job object and must survive its
    // suspensions.
    value = co_await job();
  } catch (...) {
    failure = std::current_exception();
  }
  // Out before the joined callers hear: the next request starts afresh.
  if (!alive.expired()) inFlight_.remove(key);
  // Joined callers get the failure through the promise and the first caller through the rethrow,
  // so both see the same error. They are answered even if the renderer has gone meanwhile.
  if (failure) promise.setException(failure);
  else promise.addResult(value);
  promise.finish();
  if (failure) std::rethrow_exception(failure);
  co_return value;
}

namespace {

// The decodes' own workers, beside the shared pool: a film's read, a
// render or a scale on the shared pool never waits behind a long decode,
// and the decodes have every core the machine gives.
QThreadPool& decodePool() {
  // Made once on first use and never deleted, so no static destructor can take the pool away from
  // a running decode.
  static QThreadPool* const pool = [] {
    auto* made = new QThreadPool();
    made->setObjectName(QStringLiteral("film decodes"));
    // The pool serves every renderer in the process, while each renderer has a gate of its own:
    // decodes of two renderers together still run on no more threads than one gate allows, and the
    // rest queue in the pool.
    made->setMaxThreadCount(RadiographRenderer::decodeGate());
    // As the shared pool's, a decode still running ends before the application goes.
    qAddPostRoutine([] { decodePool().waitForDone(); });
    return made;
  }();
  return *pool;
}

}  // namespace

// Bounds the decodes of one renderer. Workers hold it by shared pointer, so it outlives a renderer
// destroyed during a decode. The mutex guards the count and the queue, which keep one rule:
// decodes wait only while every place is taken. With a gate of 2, A and B run and C waits; when A
// ends its worker goes on with C and the count stays 2, falling only when a worker finds the queue
// empty.
struct RadiographRenderer::DecodeLine {
  // A decode's work and whoever awaits its result.
  struct Decode {
    std::function<RasterPtr()> work;
    std::shared_ptr<QPromise<RasterPtr>> result;
  };
  const int gate = decodeGate();
  mutable std::mutex mutex;
  int running = 0;
  std::deque<Decode> waiting;

  // Runs now when a place is free, else when a running decode ends (first
  // come, first in).
  static void submit(const std::shared_ptr<DecodeLine>& line, Decode decode) {
    {
      // Test and count happen under one lock, and the place is taken before the worker starts;
      // otherwise several submissions in a row could pass the same free place.
      const std::lock_guard lock(line->mutex);
      if (line->running >= line->gate) {
        line->waiting.push_back(std::move(decode));
        return;
      }
      ++line->running;
    }
    decodePool().start([line, decode = std::move(decode)]() mutable { run(line, std::move(decode)); });
  }

  // The worker takes the next waiting decode itself: a busy event loop never
  // leaves the decoders idle.
  static void run(const std::shared_ptr<DecodeLine>& line, Decode decode) {
    for (;;) {
      RasterPtr raster;
      std::exception_ptr failure;
      // An escaping exception would leave the place taken for good and the caller without an
      // answer, so it is carried to the promise instead.
      try {
        raster = decode.work();
      } catch (...) {
        failure = std::current_exception();
      }
      std::optional<Decode> next;
      {
        const std::lock_guard lock(line->mutex);
        // The place is either given up or handed on under the same lock, so a decode submitted at
        // this moment finds a free place or is picked up by a worker.
        if (line->waiting.empty()) {
          --line->running;
        } else {
          next = std::move(line->waiting.front());
          line->waiting.pop_front();
        }
      }
      // The counts are settled before the caller hears.
      if (failure) decode.result->setException(failure);
      else decode.result->addResult(std::move(raster));
      decode.result->finish();
      if (!next) return;
      // Replacing the finished decode releases its closure, and with it any film bytes it
      // captured, before the next one begins.
      decode = std::move(*next);
    }
  }
};

// At least one decode can run on any machine, and kMostDecodes limits how many films are held in
// memory at once on one with many cores.
int RadiographRenderer::decodeGate() { return std::clamp(QThread::idealThreadCount(), 1, kMostDecodes); }

int RadiographRenderer::runningDecodes() const {
  const std::lock_guard lock(decodes_->mutex);
  return decodes_->running;
}

int RadiographRenderer::waitingDecodes() const {
  const std::lock_guard lock(decodes_->mutex);
  return int(decodes_->waiting.size());
}

QCoro::Task<RasterPtr> RadiographRenderer::decodeGated(Radiograph film, std::function<Bytes()> read, int edge) {
  const bool dicom = isDicomFilm(film);
  auto result = std::make_shared<QPromise<RasterPtr>>();
  const QFuture<RasterPtr> decoded = result->future();
  result->start();
  // Tells apart the two meanings of a null raster: with a text here the read failed, without one
  // the bytes were read but not decoded. The worker writes it before the future finishes and the
  // coroutine reads it afterwards, so it needs no lock.
  auto unread = std::make_shared<std::optional<QString>>();
  DecodeLine::submit(decodes_, {.work =
                                    [decode = decoder_, read = std::move(read), dicom, edge, unread] {
                                      Bytes bytes = read();
                                      if (const auto* failed = std::get_if<QString>(&bytes)) {
                                        *unread = *failed;
                                        return RasterPtr();
                                      }
                                      return decode(std::get<QByteArray>(bytes), dicom, edge);
                                    },
                                .result = std::move(result)});
  RasterPtr raster = co_await decoded;
  // A failed read is answered with null so that decodedFilm() can try the remote copy; undecodable
  // bytes throw instead.
  if (*unread) {
    AppLogger::info(kTag, QStringLiteral("local read failed for %1: %2").arg(film.id, **unread));
    co_return RasterPtr();
  }
  if (!raster) throw RadiographUndecodable(film.id, dicom);
  co_return raster;
}

QCoro::Task<RasterPtr> RadiographRenderer::decodedFilm(Radiograph film, int edge) {
  const std::weak_ptr<const bool> alive = alive_;
  // Read inside its decode job: only the running decodes hold a film's
  // bytes, never every film asked while they wait for the gate.
  if (const std::optional<QString> path = localPath(film)) {
    // Only a file that cannot be read leads on to the remote copy. One that is read but does not
    // decode throws out of here, and nothing is downloaded.
    RasterPtr raster = co_await decodeGated(
        film, [path = *path] { return readWhole(path, kFileBudget); }, edge);
    if (raster || alive.expired()) co_return raster;
  }
  // Remote bytes, unlike local ones, are fetched before the decode gets its place, so they are
  // held while it waits.
  std::optional<QByteArray> bytes = co_await remoteBytes(film);
  if (!bytes || alive.expired()) co_return RasterPtr();
  co_return co_await decodeGated(
      film, [bytes = std::move(*bytes)]() -> Bytes { return bytes; }, edge);
}

// Uses the shared pool and no place in the decode line; the captured pointer keeps the raster
// alive even if its cache drops it meanwhile.
QCoro::Task<RasterPtr> RadiographRenderer::downscaledOnWorker(RasterPtr raster, int edge) {
  co_return co_await QtConcurrent::run([raster = std::move(raster), edge] { return raster->downscaled(edge); });
}

// ---------------- bytes ----------------

std::optional<QString> RadiographRenderer::localPath(const Radiograph& film) {
  // A path is a column of the row that any device of the clinic may have
  // written: only a file of the app's own film folders is read.
  if (!film.localPath || film.localPath->isEmpty() || !RadiographStorage::holds(*film.localPath) ||
      !QFileInfo::exists(*film.localPath))
    return std::nullopt;
  return *film.localPath;
}

// The film is read again after the await, so the caller must keep it alive until the task ends.
QCoro::Task<std::optional<QByteArray>> RadiographRenderer::localBytes(const Radiograph& film) {
  const std::optional<QString> path = localPath(film);
  if (!path) co_return std::nullopt;
  // A film can reach a gigabyte: read on a worker.
  const auto read = co_await QtConcurrent::run([path = *path] { return readWhole(path, kFileBudget); });
  if (const auto* bytes = std::get_if<QByteArray>(&read)) co_return *bytes;
  AppLogger::info(kTag, QStringLiteral("local read failed for %1: %2").arg(film.id, std::get<QString>(read)));
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> RadiographRenderer::remoteBytes(const Radiograph& film) {
  if (!film.remoteUrl || film.remoteUrl->isEmpty() || !storage_) co_return std::nullopt;
  const std::weak_ptr<const bool> alive = alive_;
  // Copied before the first await, after which the film is not read again.
  const QString id = film.id;
  // Only a signed address is fetched, never the stored URL as it stands.
  const std::optional<QString> signedUrl = co_await storage_->signedDownloadUrl(*film.remoteUrl);
  if (!signedUrl || alive.expired()) co_return std::nullopt;
  const QUrl url(*signedUrl);
  if (!isFetchableSignedAddress(url)) {
    // Only the host is logged, since the rest of a signed address is what grants access to the
    // object.
    AppLogger::info(
        kTag, QStringLiteral("remote fetch failed for %1: the signed address of %2 is not https").arg(id, url.host()));
    co_return std::nullopt;
  }
  try {
    co_return co_await storage_->client().storage().download(url, kFetchLimit, {}, kFileBudget);
  } catch (const StorageTransferException& refused) {
    AppLogger::info(kTag, QStringLiteral("remote fetch %1 for %2").arg(refused.status()).arg(id));
  } catch (const std::exception& e) {
    AppLogger::info(kTag, QStringLiteral("remote fetch failed for %1: %2 (host %3, at most %4 bytes)")
                              .arg(id, errorLogText(e), url.host())
                              .arg(kFileBudget));
  }
  // Each failure caught above ends as none, so callers see a film without bytes and not a network
  // error.
  co_return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> RadiographRenderer::rawBytes(const Radiograph& film) {
  const std::weak_ptr<const bool> alive = alive_;
  if (auto local = co_await localBytes(film)) co_return local;
  // remoteBytes() reads the renderer's storage pointer, so it must not start once the renderer is
  // gone.
  if (alive.expired()) co_return std::nullopt;
  co_return co_await remoteBytes(film);
}

QCoro::Task<std::optional<QByteArray>> RadiographRenderer::pictureBytes(const Radiograph& film) {
  const std::weak_ptr<const bool> alive = alive_;
  std::optional<QByteArray> bytes = co_await rawBytes(film);
  // Other films are returned just as stored, in whatever format that is; only DICOM is converted.
  if (!bytes || !isDicomFilm(film) || alive.expired()) co_return bytes;
  const std::optional<QByteArray> png = co_await dicom_.toPng(film.id, std::move(*bytes));
  // An empty PNG counts as a failed conversion, so callers never get a DICOM film as zero bytes.
  if (!png || png->isEmpty()) throw RadiographUndecodable(film.id, true);
  co_return png;
}

// ---------------- rasters ----------------

QCoro::Task<RasterPtr> RadiographRenderer::sourceRaster(Radiograph film) {
  if (RasterPtr hit = full_.find(film.id)) {
    full_.touch(film.id, hit);
    co_return hit;
  }
  // The prefix keeps this job apart from the "thumb:" and "sized:" jobs of the same film, whose
  // callers must not receive a raster of another size.
  co_return co_await shared(QStringLiteral("full:") + film.id, [this, film]() -> QCoro::Task<RasterPtr> {
    const std::weak_ptr<const bool> alive = alive_;
    RasterPtr raster = co_await decodedFilm(film, 0);
    // A null raster is not cached, so a film whose bytes were out of reach is tried again on the
    // next request.
    if (!raster || alive.expired()) co_return raster;
    full_.touch(film.id, raster);
    co_return raster;
  });
}

// The cache is a reference to a member of the renderer, hence the check on alive before it is
// touched.
QCoro::Task<RasterPtr> RadiographRenderer::scaled(Radiograph film, int edge, RasterCache& cache, QString key) {
  const std::weak_ptr<const bool> alive = alive_;
  RasterPtr out;
  // A full-size raster already in memory spares the read and the decode. It is not touched, so
  // making thumbnails does not change which full-size film is dropped next.
  if (RasterPtr whole = full_.find(film.id)) {
    out = co_await downscaledOnWorker(whole, edge);
  } else {
    // Decoded and scaled in one job: the full-size film is not kept.
    out = co_await decodedFilm(film, edge);
  }
  if (!out) co_return out;
  if (!alive.expired()) cache.touch(key, out);
  co_return out;
}

QCoro::Task<RasterPtr> RadiographRenderer::thumbnailSource(Radiograph film) {
  // The id alone is enough as a key: the edge is constant and the raster holds no edits, so
  // changed edits need no new thumbnail source.
  if (RasterPtr hit = thumbnails_.find(film.id)) {
    thumbnails_.touch(film.id, hit);
    co_return hit;
  }
  co_return co_await shared(QStringLiteral("thumb:") + film.id,
                            [this, film] { return scaled(film, kThumbnailEdge, thumbnails_, film.id); });
}

QCoro::Task<RasterPtr> RadiographRenderer::sizedSource(Radiograph film, int edge) {
  // Film "f1" at edge 512 has the key "f1@512", so several sizes of one film are kept side by
  // side.
  const QString key = film.id + u'@' + QString::number(edge);
  if (RasterPtr hit = sized_.find(key)) {
    sized_.touch(key, hit);
    co_return hit;
  }
  // A film of 800 x 600 asked at edge 1,024 needs no scaling: the full-size raster serves as it is
  // and takes no place among the sized ones.
  if (RasterPtr whole = full_.find(film.id); whole && std::max(whole->width(), whole->height()) <= edge)
    co_return whole;
  co_return co_await shared(QStringLiteral("sized:") + key,
                            [this, film, edge, key] { return scaled(film, edge, sized_, key); });
}

QCoro::Task<RasterPtr> RadiographRenderer::renderWith(RasterPtr raster, ImageAdjustments adjustments) {
  // With nothing to change, the same raster is returned and not a copy, so the result may be the
  // very object a cache holds.
  if (!raster || adjustments.normalized().isIdentity()) co_return raster;
  co_return co_await QtConcurrent::run(
      [raster = std::move(raster), adjustments] { return renderRaster(raster, adjustments); });
}

QCoro::Task<QImage> RadiographRenderer::renderFrame(RasterPtr raster, ImageAdjustments adjustments) {
  // Films with 16-bit samples go straight to the frame, adjustments included, without an adjusted
  // raster in between.
  if (auto film = std::dynamic_pointer_cast<const Gray16Raster>(raster))
    co_return co_await QtConcurrent::run(
        [film = std::move(film), adjustments] { return greyFrame(*film, adjustments); });
  const RasterPtr rendered = co_await renderWith(std::move(raster), std::move(adjustments));
  // A null raster reaches this point and makes toUiImage() throw, so callers must check theirs
  // first.
  co_return toUiImage(rendered);
}

QCoro::Task<RasterPtr> RadiographRenderer::render(Radiograph film, std::optional<ImageAdjustments> adjustments) {
  RasterPtr source = co_await sourceRaster(film);
  if (!source) co_return RasterPtr();
  // Adjustments passed in replace the stored edits and are not added to them: passing identity
  // shows the film unedited, passing none applies what was saved.
  co_return co_await renderWith(
      std::move(source), adjustments ? *adjustments : ImageAdjustments::decode(film.imageEdits.value_or(QString())));
}

QCoro::Task<RasterPtr> RadiographRenderer::renderSized(Radiograph film, int edge) {
  RasterPtr source = co_await sizedSource(film, edge);
  if (!source) co_return RasterPtr();
  co_return co_await renderWith(std::move(source), ImageAdjustments::decode(film.imageEdits.value_or(QString())));
}

QCoro::Task<RasterPtr> RadiographRenderer::thumbnail(Radiograph film) {
  RasterPtr source = co_await thumbnailSource(film);
  if (!source) co_return RasterPtr();
  // The edits come from the film as passed, not from a cache, so a caller has to pass the current
  // row to see the latest ones.
  const ImageAdjustments stored = ImageAdjustments::decode(film.imageEdits.value_or(QString()));
  if (stored.normalized().isIdentity()) co_return source;
  // Small enough for the event loop.
  co_return renderRaster(source, stored);
}

QCoro::Task<std::optional<QByteArray>> RadiographRenderer::renderPng(Radiograph film, ImageAdjustments adjustments) {
  RasterPtr rendered = co_await render(std::move(film), adjustments);
  if (!rendered) co_return std::nullopt;
  // Encoding works at full size, so it goes to a worker; the captured pointer keeps the raster
  // until it is done.
  co_return co_await QtConcurrent::run([rendered] { return encodeRasterPng(*rendered); });
}

QCoro::Task<std::optional<QByteArray>> RadiographRenderer::bytesForAi(Radiograph film,
                                                                      std::optional<ImageAdjustments> adjustments) {
  const std::weak_ptr<const bool> alive = alive_;
  RasterPtr source;
  // A handler cannot contain co_await, so the catch only sets this flag and the fallback is
  // awaited after it.
  bool undecodable = false;
  try {
    source = co_await sourceRaster(film);
  } catch (const RadiographUndecodable&) {
    undecodable = true;
  }
  if (alive.expired()) co_return std::nullopt;
  if (undecodable) {
    // What the reader can still look at: the picture as it was stored.
    const std::optional<QByteArray> stored = co_await sourceBytes(film);
    // The result is therefore not always a JPEG: a film that sourceRaster() could not decode comes
    // in its stored format, or as PNG if it is DICOM and that conversion works.
    if (stored && !stored->isEmpty()) co_return stored;
    co_return std::nullopt;
  }
  // Bytes that could not be had at all end here; the fallback above is for films that were read
  // but not decoded.
  if (!source) co_return std::nullopt;
  const ImageAdjustments chosen =
      adjustments ? *adjustments : ImageAdjustments::decode(film.imageEdits.value_or(QString()));
  RasterPtr rendered = co_await renderWith(source, chosen.forAi());
  co_return co_await QtConcurrent::run([rendered] { return encodeRasterJpeg(*rendered); });
}

QCoro::Task<std::optional<QByteArray>> RadiographRenderer::sourceBytes(Radiograph film) {
  try {
    // The film is this coroutine's own copy, which keeps the reference taken by pictureBytes()
    // valid. Only undecodable films become none; other exceptions pass on.
    co_return co_await pictureBytes(film);
  } catch (const RadiographUndecodable&) {
  }
  co_return std::nullopt;
}

QImage RadiographRenderer::toUiImage(const RasterPtr& raster) {
  // The product is taken in 64 bits because the pixel count of a large raster may not fit an int.
  if (!raster || qint64(raster->width()) * raster->height() == 0)
    throw std::invalid_argument("toUiImage: empty raster");
  // Over the raster's own pixels, which it keeps while any copy of the image
  // lives: a board of films would otherwise copy every picture once more. The
  // raster never changes, and a write to the image detaches it first.
  auto* held = new RasterPtr(raster);
  // Four bytes a pixel and no padding between rows: 3,000 pixels make rows of 12,000 bytes. The
  // cleanup deletes the extra pointer when the last image sharing these pixels goes, which is what
  // finally lets go of the raster.
  return QImage(
      raster->rgba().data(), raster->width(), raster->height(), raster->width() * 4, QImage::Format_RGBA8888,
      [](void* kept) { delete static_cast<RasterPtr*>(kept); }, held);
}

}  // namespace qiv
