// DICOM objects pushed over the network: the one receiver all pages share,
// routing its files to the newest page, and objects (pushed, picked or
// watched) whose header names another patient, held until the user decides.

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "data/capture/dicom/dicom_scp_server.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/imaging/radiograph_storage.h"
#include "data/settings/radiology_prefs.h"
#include "presentation/features/radiology/radiology_cubit.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QFile>
#include <QFileInfo>

namespace qiv {
namespace {

// Sorts out the objects nobody chose. Those go back to a waiting list when a page cannot or will
// not file them, while a picked one is simply let go.
bool arrivesByItself(CaptureOrigin origin) {
  return origin == CaptureOrigin::folder || origin == CaptureOrigin::dicomPush;
}

// A held object as an arrival waiting for a page; a push keeps no bytes.
PendingArrival pendingFor(const HeldDicom& held) {
  // Used when a closing page passes a held object on and when the user declines one. The arrival
  // time is the moment of this call, not the moment the object first came in.
  PendingArrival arrival;
  arrival.sourcePath = held.sourcePath.value_or(QString());
  arrival.origin = held.origin;
  arrival.arrivedAt = Clock::now();
  if (held.origin == CaptureOrigin::folder) arrival.bytes = held.bytes;
  arrival.stamp = held.stamp;
  // The header was read before the object was held, so the hub's stash has no need to read the
  // file again to learn the sender.
  arrival.described = true;
  arrival.sender = SenderPatient::of(held.header);
  return arrival;
}

}  // namespace

// A receiver that exists but has no bound port is shown as not listening, so the page follows the
// port and not the object.
void RadiologyCubit::publishDicom() {
  RadiologyState next = state_;
  const DicomScpServer* receiver = deps_.hub.sharedDicom();
  next.dicomListening = receiver && receiver->boundPort();
  next.dicomPort = receiver ? receiver->boundPort() : std::nullopt;
  emitState(std::move(next));
}

QCoro::Task<bool> RadiologyCubit::startDicomListener() {
  QPointer<RadiologyCubit> self(this);
  RadiologyPrefs& prefs = deps_.prefs;
  const int port = prefs.dicomPort();
  const bool started = co_await deps_.hub.startSharedDicom(deps_.dicomServer, prefs.dicomAeTitle(), port);
  // The page can close while the port is being bound. The caller still gets the result, but
  // neither the preference nor the state is touched after that.
  if (!self) co_return started;
  if (started) {
    prefs.setDicomListenerEnabled(true);
    RadiologyState next = state_;
    next.error.reset();
    next.errorDetail.reset();
    emitState(std::move(next));
    publishDicom();
    co_return true;
  }
  // The preference stays as it was, so the next resume tries again.
  RadiologyState next = state_;
  next.dicomListening = false;
  next.error = QStringLiteral("dicom_port_unavailable");
  next.errorDetail = QString::number(port);
  emitState(std::move(next));
  co_return false;
}

QCoro::Task<> RadiologyCubit::resumeDicomIfConfigured() {
  // Runs whether or not the listener is switched on, because arrivals may be waiting from other
  // sources.
  claimUnfiled();
  if (deps_.prefs.dicomListenerEnabled()) co_await startDicomListener();
}

// Gives up the port but leaves the listener preference as it is, so the next resume starts the
// receiver again. stopDicomListener also switches the preference off.
QCoro::Task<> RadiologyCubit::releaseDicomPort() {
  QPointer<RadiologyCubit> self(this);
  co_await deps_.hub.disposeSharedDicom();
  if (self) publishDicom();
}

QCoro::Task<> RadiologyCubit::stopDicomListener() {
  QPointer<RadiologyCubit> self(this);
  // Taken before the wait, so that the preference can be written afterwards without going through
  // a page that may be gone.
  RadiologyPrefs& prefs = deps_.prefs;
  co_await deps_.hub.disposeSharedDicom();
  prefs.setDicomListenerEnabled(false);
  if (self) publishDicom();
}

// Works in two stages. The queued turn reads the file and puts the running intake in the shared
// slot; the tracked task then waits for the turn and for the intake's result, and shows a refusal
// on the page.
void RadiologyCubit::onDicomArrival(const QString& path) {
  QPointer<RadiologyCubit> self(this);
  const QString name = QFileInfo(path).fileName();
  const IntakeInFlight intake = std::make_shared<std::optional<QCoro::Task<IngestResult>>>();
  QCoro::Task<> turn = serially_.run<void>([self, path, name, intake]() -> QCoro::Task<> {
    if (!self) co_return;
    // The push waits with its path alone, since its bytes have not been read at this point.
    if (self->intakeSuspended_ || self->closing_) {
      self->addPending(path, CaptureOrigin::dicomPush, std::nullopt, std::nullopt);
      co_return;
    }
    // The stamp it is read with, when it holds through the read.
    std::optional<FileStamp> stamp = HotFolderWatcher::statOf(path);
    QFile file(path);
    if (file.size() > kMaxFilmBytes) {
      AppLogger::warning(kTag, QStringLiteral("received DICOM too large to take in at ") + path);
      self->fail(QStringLiteral("file_too_large"), name);
      // A refusal ends the wait: the hub drops the push from its journal, so it is not offered
      // again after a restart. The file itself stays on the disk.
      self->deps_.hub.settle(path);
      co_return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
      AppLogger::error(
          kTag, QStringLiteral("received DICOM unreadable at ") + path + QStringLiteral(": ") + file.errorString());
      self->fail(QStringLiteral("dicom_no_image"), name);
      self->deps_.hub.settle(path);
      co_return;
    }
    // Asking for one byte more than the limit lets a file that grew after the size check show up
    // as too long, not as a film cut exactly at the limit.
    const QByteArray bytes = file.read(kMaxFilmBytes + 1);
    file.close();
    // For example, a stamp of 1000 bytes with 800 bytes read is dropped, because the bytes in hand
    // are not that version of the file.
    if (!stamp || HotFolderWatcher::statOf(path) != stamp || bytes.size() != stamp->size) stamp.reset();
    co_await self->startInTurn(intake, bytes, QStringLiteral(".dcm"), CaptureOrigin::dicomPush, RadiographType::other,
                               {.name = name, .sourcePath = path, .stamp = stamp});
  });
  // The lambda captures nothing and takes what it needs as arguments. Those are kept in the
  // coroutine's own frame, while captures would go with the temporary lambda at the first wait.
  track([](QPointer<RadiologyCubit> page, QCoro::Task<> inTurn, IntakeInFlight started, QString file) -> QCoro::Task<> {
    co_await std::move(inTurn);
    // The slot is empty when the turn ended early: page gone, push set aside, or file too large or
    // unreadable.
    if (!*started) co_return;
    const IngestResult result = co_await std::move(**started);
    if (page && result.outcome == IngestOutcome::refused && result.code) page->fail(*result.code, file);
  }(self, std::move(turn), intake, name));
}

void RadiologyCubit::hold(HeldDicom held) {
  // A closing page can no longer ask the user, so an object that came by itself is passed on.
  if (closing_) {
    if (held.sourcePath && arrivesByItself(held.origin)) passOn({pendingFor(held)});
    else AppLogger::warning(kTag, QStringLiteral("page closing; a picked DICOM naming another patient was not filed"));
    return;
  }
  AppLogger::info(kTag, QStringLiteral("a DICOM naming another patient is held for the page to ask"));
  RadiologyState next = state_;
  // Holding the same object twice leaves one entry. This has to come before the append, which
  // moves the held object away.
  next.heldDicom.removeIf([&held](const HeldDicom& h) { return h.id == held.id; });
  next.heldDicom.append(std::move(held));
  emitState(std::move(next));
}

// The object leaves the held list before filing starts, and a refusal does not put it back here;
// the page gets the error instead. True means the film was saved.
QCoro::Task<bool> RadiologyCubit::fileHeldDicom(HeldDicom held) {
  QPointer<RadiologyCubit> self(this);
  RadiologyState next = state_;
  next.heldDicom.removeIf([&held](const HeldDicom& h) { return h.id == held.id; });
  next.busy = true;
  emitState(std::move(next));
  const std::optional<QString> name =
      held.sourcePath ? std::optional<QString>(QFileInfo(*held.sourcePath).fileName()) : std::nullopt;
  // Kept apart: the audit's write may end after this holder went.
  const auto audit = deps_.audit;
  const QString patientId = patientId_;
  // One that names nobody is filed as any film; one naming a person keeps
  // who it named, and the step is audited.
  std::optional<FilmNamedPerson> named;
  if (held.namesSomeone()) named = FilmNamedPerson{held.patientName(), held.patientId(), held.header.birthDate};
  const IngestResult result =
      co_await ingest(held.bytes, QStringLiteral(".dcm"), held.origin, held.type,
                      {.name = name,
                       .skipPatientCheck = true,
                       .sourcePath = held.sourcePath,
                       .stamp = held.stamp,
                       .namedInFile = named ? std::optional<QString>(named->encode()) : std::nullopt});
  // Runs before the check on the page, so a film that was saved is audited even if the page closed
  // meanwhile.
  if (result.outcome == IngestOutcome::saved && named)
    co_await auditFiledForOther(audit, patientId, *named, name.value_or(QStringLiteral("(no file)")));
  if (!self) co_return result.outcome == IngestOutcome::saved;
  if (result.outcome == IngestOutcome::refused && result.code) fail(*result.code, result.detail);
  // The state is copied afresh because it may have changed during the waits; reusing the earlier
  // copy would undo those changes.
  RadiologyState after = state_;
  after.busy = false;
  emitState(std::move(after));
  co_return result.outcome == IngestOutcome::saved;
}

void RadiologyCubit::dismissHeldDicom(const HeldDicom& held) {
  AppLogger::info(kTag, QStringLiteral("a DICOM naming another patient was not filed; kept at ") +
                            held.sourcePath.value_or(QStringLiteral("(no file)")));
  RadiologyState next = state_;
  next.heldDicom.removeIf([&held](const HeldDicom& h) { return h.id == held.id; });
  emitState(std::move(next));
  if (!held.sourcePath || !arrivesByItself(held.origin)) return;
  // The decline is kept in two places: the hub's journal holds it for a push, and rememberDeclined
  // stores it in the preferences for a folder file.
  const PendingArrival declined = pendingFor(held).declinedAlsoBy(patientId_);
  deps_.hub.stash(declined);
  rememberDeclined(declined);
}

}  // namespace qiv
