#include "presentation/features/radiology/radiology_intake_hub.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/imaging/radiograph_storage.h"
#include "presentation/features/radiology/radiology_cubit.h"

namespace qiv {

RadiologyIntakeHub::~RadiologyIntakeHub() = default;

RadiologyCubit* RadiologyIntakeHub::topPage() const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it)
    if (*it && !(*it)->closed() && !(*it)->closing()) return it->data();
  return nullptr;
}

RadiologyCubit* RadiologyIntakeHub::topFor(const HotFolderWatcher* watcher) const {
  for (auto it = pages_.crbegin(); it != pages_.crend(); ++it)
    if (*it && !(*it)->closed() && !(*it)->closing() && (*it)->watcher() == watcher) return it->data();
  return nullptr;
}

void RadiologyIntakeHub::addPage(RadiologyCubit* page) {
  pages_.removeAll(nullptr);
  pages_.append(page);
}

void RadiologyIntakeHub::removePage(RadiologyCubit* page) {
  pages_.removeIf([page](const QPointer<RadiologyCubit>& p) { return !p || p == page; });
}

void RadiologyIntakeHub::stash(const PendingArrival& arrival) { unfiled_ = mergeArrivals(unfiled_, {arrival}); }

QList<PendingArrival> RadiologyIntakeHub::claimFor(const QString& patientId) {
  QList<PendingArrival> claimed;
  QList<PendingArrival> kept;
  for (const PendingArrival& arrival : unfiled_)
    (arrival.declinedBy.contains(patientId) ? kept : claimed).append(arrival);
  unfiled_ = kept;
  return claimed;
}

void RadiologyIntakeHub::withdraw(const PendingArrival& film) {
  unfiled_.removeIf([&film](const PendingArrival& a) { return a.isSameFilm(film); });
}

qint64 RadiologyIntakeHub::waitingBytes() const {
  qint64 total = 0;
  const auto add = [&total](const QList<PendingArrival>& list) {
    for (const PendingArrival& a : list)
      if (a.bytes) total += a.bytes->size();
  };
  add(unfiled_);
  for (const QPointer<RadiologyCubit>& page : pages_)
    if (page && !page->closed()) add(page->state().pendingArrivals);
  return total;
}

bool RadiologyIntakeHub::isOffered(const QString& path) const {
  const auto folderFile = [&path](const PendingArrival& a) {
    return a.origin == CaptureOrigin::folder && a.sourcePath == path;
  };
  if (std::any_of(unfiled_.begin(), unfiled_.end(), folderFile)) return true;
  for (const QPointer<RadiologyCubit>& page : pages_) {
    if (!page || page->closed()) continue;
    const RadiologyState& s = page->state();
    if (std::any_of(s.pendingArrivals.begin(), s.pendingArrivals.end(), folderFile)) return true;
    for (const HeldDicom& held : s.heldDicom)
      if (held.origin == CaptureOrigin::folder && held.sourcePath == path) return true;
  }
  return false;
}

void RadiologyIntakeHub::ignoreSetupTestFile(const QString& path) {
  const std::optional<FileStamp> stamp = HotFolderWatcher::statOf(path);
  setupTestFiles_.insert(path, stamp);
  PendingArrival film;
  film.sourcePath = path;
  film.stamp = stamp;
  withdraw(film);
  for (const QPointer<RadiologyCubit>& page : pages_)
    if (page && !page->closed()) page->withdrawOffer(film);
}

bool RadiologyIntakeHub::isSetupTestFile(const QString& path, const std::optional<FileStamp>& stamp) {
  const auto found = setupTestFiles_.constFind(path);
  if (found == setupTestFiles_.constEnd()) return false;
  const std::optional<FileStamp> now = stamp ? stamp : HotFolderWatcher::statOf(path);
  if (!*found || !now || **found == *now) return true;
  // A real exposure overwrote the test file: it is a film like any other.
  setupTestFiles_.remove(path);
  return false;
}

QCoro::Task<bool> RadiologyIntakeHub::startSharedDicom(DicomReceiverFactory make, QString aeTitle, int port) {
  QPointer<RadiologyIntakeHub> self(this);
  if (dicomStarting) {
    const Completer<bool> running = *dicomStarting;
    co_await running.future();
    if (!self) co_return false;
  }
  if (sharedDicom_ && sharedDicom_->boundPort()) co_return true;

  const Completer<bool> done;
  dicomStarting = done;
  bool started = false;
  try {
    if (!make) throw AppException(QStringLiteral("no DICOM receiver in this build"));
    const QString folder = RadiographStorage().incomingDicomDirectory();
    std::unique_ptr<DicomScpServer> receiver = make(folder, aeTitle, port);
    DicomScpServer* made = receiver.get();
    started = co_await made->start();
    if (started && self) shareDicom(std::move(receiver));
    else co_await made->dispose();
  } catch (const std::exception& e) {
    AppLogger::warning(RadiologyCubit::kTag, QStringLiteral("DICOM listener failed to start: ") + errorText(e));
  }
  if (self) dicomStarting.reset();
  done.complete(started);
  co_return started;
}

void RadiologyIntakeHub::shareDicom(std::unique_ptr<DicomScpServer> receiver) {
  sharedDicom_ = std::move(receiver);
  connect(sharedDicom_.get(), &DicomScpServer::imageReceived, this, &RadiologyIntakeHub::routeDicom);
  Q_EMIT dicomChanged();
}

QCoro::Task<> RadiologyIntakeHub::disposeSharedDicom() {
  std::unique_ptr<DicomScpServer> receiver = std::move(sharedDicom_);
  if (!receiver) co_return;
  disconnect(receiver.get(), nullptr, this, nullptr);
  QPointer<RadiologyIntakeHub> self(this);
  co_await receiver->dispose();
  if (self) Q_EMIT dicomChanged();
}

void RadiologyIntakeHub::routeDicom(const QString& path) {
  if (RadiologyCubit* top = topPage()) return top->onDicomArrival(path);
  AppLogger::info(RadiologyCubit::kTag, QStringLiteral("DICOM received with no radiology page open; kept at ") + path);
  PendingArrival arrival;
  arrival.sourcePath = path;
  arrival.origin = CaptureOrigin::dicomPush;
  arrival.arrivedAt = Clock::now();
  stash(arrival);
}

}  // namespace qiv
