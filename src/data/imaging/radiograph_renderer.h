#pragma once

#include "core/errors/app_exception.h"
#include "core/imaging/image_adjustments.h"
#include "core/imaging/rgba_raster.h"
#include "data/imaging/dicom_decoder.h"
#include "domain/entities/radiograph.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QString>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <variant>

namespace qiv {

class R2StorageDatasource;

// A film whose bytes exist but give no pixels: the DICOM reading failed
// (`dicom`) or the picture decoder did.
class RadiographUndecodable : public AppException {
 public:
  RadiographUndecodable(QString id, bool dicom);
  const QString& id() const { return id_; }
  bool dicom() const { return dicom_; }

 private:
  QString id_;
  bool dicom_;
};

// Turns a stored film into pixels for every screen, PDF and AI request: its
// file on this device (only inside the app's film folders), else a signed
// download of its stored copy; DICOM films read by the app's own DICOM
// reader, pictures by the codecs; recent rasters kept (3 full size, 48
// thumbnails, 6 bounded previews); stored adjustments applied. Pixel work
// runs on background workers, at most two decodes at a time (see
// decodeGate()), in arrival order (a worker that ends a decode starts the
// next waiting one itself); callers of the same job share it. Everything
// else stays on the event loop.
// Null results mean no bytes were found (the log says why).
class RadiographRenderer {
 public:
  static inline const QString kTag = QStringLiteral("RadiographRenderer");
  static constexpr int kThumbnailEdge = 384;
  static constexpr int kFullCapacity = 3;
  static constexpr int kThumbnailCapacity = 48;
  static constexpr int kSizedCapacity = 6;
  static constexpr int kMostDecodes = 2;
  // How many decodes run at once: kMostDecodes, fewer on a machine of one
  // core. They run on workers of their own, not the shared pool's, which
  // reads the films' files and scales them: a long decode never holds back
  // another film's read, and a machine of two cores decodes on both.
  static int decodeGate();
  // The most a film's file or download may weigh.
  static constexpr qint64 kFileBudget = qint64(1) << 30;
  static constexpr std::chrono::seconds kFetchLimit{30};

  // A film's picture from its stored bytes at `edge` on the longer side (0:
  // full size); null when they give no pixels. Runs on a worker.
  using Decoder = std::function<RasterPtr(const QByteArray& bytes, bool dicom, int edge)>;
  // The app's own DICOM reader and codecs.
  static RasterPtr decodePicture(const QByteArray& bytes, bool dicom, int edge);

  // Without storage no film is downloaded: only this device's files show.
  // The decoder is a seam for tests.
  explicit RadiographRenderer(R2StorageDatasource* storage, Decoder decoder = &decodePicture);
  ~RadiographRenderer();
  RadiographRenderer(const RadiographRenderer&) = delete;
  RadiographRenderer& operator=(const RadiographRenderer&) = delete;

  // The full-size raster; null without bytes. Throws RadiographUndecodable.
  QCoro::Task<RasterPtr> sourceRaster(Radiograph film);
  // The film with the adjustments (its stored ones when none are given).
  QCoro::Task<RasterPtr> render(Radiograph film, std::optional<ImageAdjustments> adjustments = std::nullopt);
  // The raster itself for identity adjustments, else rendered on a worker.
  static QCoro::Task<RasterPtr> renderWith(RasterPtr raster, ImageAdjustments adjustments);
  // The screen's picture of renderWith, on a worker: one 8-bit grey image
  // for a 16-bit film (greyFrame), the RGBA picture for any other.
  static QCoro::Task<QImage> renderFrame(RasterPtr raster, ImageAdjustments adjustments);
  // At most 384 on the longer side.
  QCoro::Task<RasterPtr> thumbnailSource(Radiograph film);
  QCoro::Task<RasterPtr> thumbnail(Radiograph film);
  // At most `edge` on the longer side.
  QCoro::Task<RasterPtr> sizedSource(Radiograph film, int edge);
  QCoro::Task<RasterPtr> renderSized(Radiograph film, int edge);
  // PNG of render(film, adjustments); none without bytes.
  QCoro::Task<std::optional<QByteArray>> renderPng(Radiograph film, ImageAdjustments adjustments);
  // JPEG (quality 92) of the film rendered for AI reading (inversion off);
  // the film's picture bytes when it cannot be decoded; none without bytes.
  QCoro::Task<std::optional<QByteArray>> bytesForAi(Radiograph film,
                                                    std::optional<ImageAdjustments> adjustments = std::nullopt);
  // The film's picture bytes (PNG for a DICOM film); none without bytes or
  // when they cannot be converted.
  QCoro::Task<std::optional<QByteArray>> sourceBytes(Radiograph film);

  // The raster's pixels as an image, sharing them (the image keeps the
  // raster); throws std::invalid_argument
  // ("toUiImage: empty raster") when it has none.
  static QImage toUiImage(const RasterPtr& raster);

  // What the caches hold, most recently used last (tests and diagnostics).
  QStringList fullKeys() const;
  QStringList thumbnailKeys() const;
  QStringList sizedKeys() const;
  int runningDecodes() const;
  int waitingDecodes() const;

 private:
  // A cache of rasters in order of use, oldest first.
  class RasterCache {
   public:
    explicit RasterCache(int capacity) : capacity_(capacity) {}
    RasterPtr find(const QString& key) const;
    // Enters (or refreshes) the key as the most recent; the oldest go past capacity.
    void touch(const QString& key, RasterPtr raster);
    QStringList keys() const;

   private:
    int capacity_;
    std::list<std::pair<QString, RasterPtr>> entries_;
  };
  // The decodes running and waiting, shared with the workers that run them.
  struct DecodeLine;

  using Job = std::function<QCoro::Task<RasterPtr>()>;
  QCoro::Task<RasterPtr> shared(QString key, Job job);
  // A film's bytes, or why they could not be read.
  using Bytes = std::variant<QByteArray, QString>;
  // A decode on a worker inside the gate, the bytes read by `read` in the
  // same job: the film's picture at `edge` (0: full size); null when the
  // read failed. Throws RadiographUndecodable.
  QCoro::Task<RasterPtr> decodeGated(Radiograph film, std::function<Bytes()> read, int edge);
  // The film's picture at `edge` from its file on this device, else from its
  // stored copy; null without bytes. Throws RadiographUndecodable.
  QCoro::Task<RasterPtr> decodedFilm(Radiograph film, int edge);
  // The film's file when it is one of the app's film folders' and exists.
  static std::optional<QString> localPath(const Radiograph& film);
  QCoro::Task<std::optional<QByteArray>> rawBytes(const Radiograph& film);
  QCoro::Task<std::optional<QByteArray>> localBytes(const Radiograph& film);
  QCoro::Task<std::optional<QByteArray>> remoteBytes(const Radiograph& film);
  // The stored bytes as a picture decoder reads them (PNG for DICOM films).
  QCoro::Task<std::optional<QByteArray>> pictureBytes(const Radiograph& film);
  static QCoro::Task<RasterPtr> downscaledOnWorker(RasterPtr raster, int edge);
  // The film at `edge`, from the cached full film or one decode, entered
  // into `cache` under `key`.
  QCoro::Task<RasterPtr> scaled(Radiograph film, int edge, RasterCache& cache, QString key);

  R2StorageDatasource* storage_;
  Decoder decoder_;
  DicomDecoder dicom_;
  RasterCache full_{kFullCapacity};
  RasterCache thumbnails_{kThumbnailCapacity};
  RasterCache sized_{kSizedCapacity};
  QHash<QString, QFuture<RasterPtr>> inFlight_;
  std::shared_ptr<DecodeLine> decodes_;
  // Held while the renderer lives: a read or decode that ends after it went
  // (its page or the session closed meanwhile) resumes a coroutine that must
  // not touch the caches, the storage or the decoders again.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace qiv
