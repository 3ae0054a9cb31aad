// Arrivals nobody chose (watched-folder files, DICOM pushes) that wait for a
// page's answer: kept on the page, passed between pages, declined per file
// version, and withdrawn once saved; and the sensor set-up's test files,
// which no page takes.

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QDir>
#include <QFileInfo>

namespace qiv {

void RadiologyCubit::addPending(const QString& path, CaptureOrigin origin, std::optional<QByteArray> bytes,
                                std::optional<FileStamp> stamp) {
  PendingArrival arrival;
  arrival.sourcePath = path;
  arrival.origin = origin;
  arrival.arrivedAt = Clock::now();
  if (bytes && deps_.hub.waitingBytes() + bytes->size() > RadiologyIntakeHub::kMaxWaitingBytes) {
    // Over the memory budget: the file is read again, after its stamp is checked.
    if (!stamp) stamp = HotFolderWatcher::statOf(path);
    bytes.reset();
  }
  arrival.bytes = std::move(bytes);
  arrival.stamp = stamp;
  if (closing_) return passOn({arrival});
  AppLogger::info(kTag, QStringLiteral("arrival held for the page: ") + path);
  RadiologyState next = state_;
  next.pendingArrivals = mergeArrivals(state_.pendingArrivals, {arrival});
  emitState(std::move(next));
}

void RadiologyCubit::withdrawOffer(const PendingArrival& film) {
  const auto same = [&film](const PendingArrival& a) { return a.isSameFilm(film); };
  if (std::none_of(state_.pendingArrivals.begin(), state_.pendingArrivals.end(), same)) return;
  RadiologyState next = state_;
  next.pendingArrivals.removeIf(same);
  emitState(std::move(next));
}

void RadiologyCubit::forgetOffers(const QString& path, const std::optional<QByteArray>& bytes,
                                  const std::optional<FileStamp>& stamp) {
  PendingArrival film;
  film.sourcePath = path;
  film.bytes = bytes;
  film.stamp = stamp;
  deps_.hub.withdraw(film);
  withdrawOffer(film);
  // The saved file now counts as seen, so no later catch-up offers it again.
  if (HotFolderWatcher* watcher = deps_.watcher; watcher && watcher->folder()) {
    const QString inside = QDir(*watcher->folder()).relativeFilePath(path);
    if (!inside.startsWith(QStringLiteral("..")) && !QFileInfo(inside).isAbsolute()) watcher->remember();
  }
}

void RadiologyCubit::rememberDeclined(const PendingArrival& arrival) {
  if (arrival.origin != CaptureOrigin::folder) return;
  const std::optional<FileStamp> stamp = arrival.stamp ? arrival.stamp : HotFolderWatcher::statOf(arrival.sourcePath);
  if (!stamp) return;
  try {
    if (!deps_.prefs.rememberDeclined(arrival.sourcePath, *stamp, patientId_))
      AppLogger::warning(kTag, QStringLiteral("could not remember the declined file"));
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("could not remember the declined file: ") + errorText(e));
  }
}

void RadiologyCubit::ignoreSetupTestFile(const QString& path) { deps_.hub.ignoreSetupTestFile(path); }

}  // namespace qiv
