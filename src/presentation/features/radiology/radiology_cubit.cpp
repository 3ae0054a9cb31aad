// The radiology page's state: loading the patient's films, the error
// channel, suspending automatic intake, and closing.

#include "presentation/features/radiology/radiology_cubit.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/clock.h"
#include "core/utils/signal_or_gone.h"
#include "data/capture/hot_folder_watcher.h"
#include "data/capture/sensor_capture_service.h"
#include "data/imaging/radiograph_renderer.h"
#include "data/imaging/radiograph_storage.h"
#include "data/sync/sync_timers.h"
#include "domain/imaging/radiograph_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/radiology/radiology_intake_hub.h"

#include <QDir>
#include <QFile>

namespace qiv {

// The page registers with the hub before anything else, so the hub can count it when it picks the
// top page. Intake starts suspended, so an unfiledReady signal claims nothing until resumeIntake()
// has succeeded. The hub is held by reference and must outlive the page, because the destructor
// calls it again.
RadiologyCubit::RadiologyCubit(QString patientId, RadiologyDeps deps, QObject* parent)
    : QObject(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  deps_.hub.addPage(this);
  connect(&deps_.hub, &RadiologyIntakeHub::dicomChanged, this, [this] {
    if (!closed_) publishDicom();
  });
  connect(&deps_.hub, &RadiologyIntakeHub::unfiledReady, this, [this] { claimUnfiled(); });
}

// close() has already taken the page off the hub when it ran; this call covers a page destroyed
// without it.
RadiologyCubit::~RadiologyCubit() { deps_.hub.removePage(this); }

// Every state change goes through here: callers copy state_, alter the copy and hand it over.
// States still go out while the page is closing and stop only once closed_ is set. state_ is
// replaced before describeWaiting() runs, so that call works on the new arrivals.
void RadiologyCubit::emitState(RadiologyState next) {
  if (closed_) return;
  state_ = std::move(next);
  describeWaiting();
  Q_EMIT stateChanged(state_);
}

// Replaces both error fields together, so a call without a detail also wipes the detail of an
// earlier error.
void RadiologyCubit::fail(const QString& code, const std::optional<QString>& detail) {
  RadiologyState next = state_;
  next.error = code;
  next.errorDetail = detail;
  emitState(std::move(next));
}

void RadiologyCubit::clearError() {
  if (!state_.error && !state_.errorDetail) return;
  RadiologyState next = state_;
  next.error.reset();
  next.errorDetail.reset();
  emitState(std::move(next));
}

// Counts the task in running_, which close() waits to see at zero, and catches whatever it throws.
// The lambda captures nothing and takes the task and owner as parameters, because a coroutine
// keeps its parameters in its own frame while captures would die with the temporary lambda.
void RadiologyCubit::track(QCoro::Task<> task) {
  ++running_;
  QPointer<RadiologyCubit> self(this);
  [](QCoro::Task<> t, QPointer<RadiologyCubit> owner) -> QCoro::Task<> {
    try {
      co_await std::move(t);
    } catch (const std::exception& e) {
      AppLogger::failure(kTag, QStringLiteral("background work failed"), e);
    } catch (...) {
      AppLogger::error(kTag, QStringLiteral("background work failed"));
    }
    if (!owner) co_return;
    // The count drops before the signal, so a close() woken by it reads the new number.
    --owner->running_;
    Q_EMIT owner->backgroundEnded();
  }(std::move(task), self);
}

void RadiologyCubit::load() {
  RadiologyState next = state_;
  // Loading shows only while there is nothing to list; a reload keeps the films already on the
  // page.
  next.loading = state_.items.isEmpty();
  next.error.reset();
  next.errorDetail.reset();
  emitState(std::move(next));

  auto watch = deps_.films.watchRadiographsForPatient(patientId_);
  auto* films = watch.get();
  // Replacing the old watch destroys it and its connections with it, so calling load() again never
  // leaves two subscriptions. The raw pointer in onList stays valid for the same reason: the
  // connection ends with the watch.
  filmWatch_ = std::move(watch);
  const auto onFailure = [this](const QString& error) {
    AppLogger::warning(kTag, QStringLiteral("film list failed: ") + error);
    if (closed_) return;
    RadiologyState failed = state_;
    // The films listed earlier stay in the copied state; only the loading flag and the error
    // change. The text goes to the log, not to the page.
    failed.loading = false;
    failed.error = QStringLiteral("load_failed");
    failed.errorDetail.reset();
    emitState(std::move(failed));
  };
  const auto onList = [this, films, onFailure] {
    if (closed_ || !films->value()) return;
    const Watched<Radiograph>& list = *films->value();
    if (!list.error.isEmpty()) return onFailure(list.error);
    RadiologyState listed = state_;
    listed.loading = false;
    listed.items = QList<Radiograph>(list.rows.begin(), list.rows.end());
    // A slot whose film was deleted counts as free again.
    if (listed.sequence) {
      QSet<QString> live;
      for (const Radiograph& film : listed.items) live.insert(film.id);
      listed.sequence->liveIds = live;
    }
    emitState(std::move(listed));
  };
  connect(films, &ValueWatchBase::updated, this, onList);
  // The exception has to be rethrown to read its text. One that is no std::exception still reports
  // load_failed, with an empty text in the log.
  connect(films, &ValueWatchBase::failed, this, [onFailure](std::exception_ptr error) {
    QString text;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text = errorText(e);
    } catch (...) {
    }
    onFailure(text);
  });
  // The watch may hold a value from before the connection was made, and no signal would announce
  // it again. With no value yet, this call does nothing.
  onList();

  QPointer<RadiologyCubit> self(this);
  [](QPointer<RadiologyCubit> owner) -> QCoro::Task<> {
    const std::optional<Patient> patient = co_await owner->openPatient();
    if (!owner || owner->closed_ || !patient) co_return;
    RadiologyState next = owner->state_;
    next.patient = patient;
    owner->emitState(std::move(next));
  }(self);
}

// Answers from the state when the patient is known, joins a lookup that is running, and otherwise
// starts one. Two callers at once therefore cause a single repository read.
QCoro::Task<std::optional<Patient>> RadiologyCubit::openPatient() {
  QPointer<RadiologyCubit> self(this);
  // Copies: QCoro's promise moves out of a non-const lvalue handed to
  // co_return, which would empty the state's patient for the page and the
  // next caller.
  if (state_.patient) {
    const std::optional<Patient> kept = state_.patient;
    co_return kept;
  }
  if (patientLookupRunning_) {
    // One lookup for every caller: wait for the one running.
    if (!co_await signalOrGone(this, &RadiologyCubit::patientLookupEnded) || !self) co_return std::nullopt;
    const std::optional<Patient> kept = state_.patient;
    co_return kept;
  }
  co_return co_await lookUpPatient();
}

QCoro::Task<std::optional<Patient>> RadiologyCubit::lookUpPatient() {
  QPointer<RadiologyCubit> self(this);
  if (!deps_.patients) co_return std::nullopt;
  patientLookupRunning_ = true;
  std::optional<Patient> patient;
  try {
    patient = co_await deps_.patients->getPatientById(patientId_);
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("patient lookup failed: ") + errorText(e));
  }
  if (!self) co_return patient;
  // Cleared before the signal below, so a caller woken by it can start a fresh lookup when this
  // one found nobody.
  patientLookupRunning_ = false;
  // Kept in the state, so later callers have it at once; none is looked up again.
  if (patient && !closed_) {
    RadiologyState next = state_;
    next.patient = patient;
    emitState(std::move(next));
  }
  // Sent only after the patient is in the state, since the callers waiting in openPatient() read
  // it from there. It is sent for a failed lookup too, or they would wait on.
  Q_EMIT patientLookupEnded();
  co_return patient;
}

QCoro::Task<std::optional<QSet<QString>>> RadiologyCubit::liveFilmIds() {
  RadiographRepository& films = deps_.films;
  try {
    QSet<QString> ids;
    for (const Radiograph& film : co_await films.getRadiographsForPatient(patientId_)) ids.insert(film.id);
    co_return ids;
  } catch (const std::exception& e) {
    AppLogger::warning(kTag, QStringLiteral("film list read failed: ") + errorText(e));
  }
  // None means the list could not be read, which differs from an empty set: that says the patient
  // has no films.
  co_return std::nullopt;
}

QCoro::Task<bool> RadiologyCubit::refuseFilmWrite() {
  try {
    const std::optional<FilmWriteRefused> refused = co_await deps_.writeBlocker(patientId_);
    co_return refused.has_value();
  } catch (const std::exception& e) {
    // A check that could not be made lets no write through.
    AppLogger::warning(kTag, QStringLiteral("film write check failed: ") + errorText(e));
  }
  co_return true;
}

void RadiologyCubit::suspendIntake() { intakeSuspended_ = true; }

QCoro::Task<> RadiologyCubit::resumeIntake() {
  QPointer<RadiologyCubit> self(this);
  const bool refused = co_await refuseFilmWrite();
  // The page may have gone or begun closing during the check, so its flags are read after the
  // await.
  if (!self || closed_ || closing_ || refused) co_return;
  intakeSuspended_ = false;
  // A page that is not on top only has its suspension lifted; it syncs when the page above it
  // closes.
  if (deps_.hub.topPage() == this) syncIntake();
}

void RadiologyCubit::claimUnfiled() {
  if (closed_ || closing_ || intakeSuspended_ || deps_.hub.topPage() != this || deps_.hub.unfiled().isEmpty()) return;
  // claimOffered() suspends while it looks patients up, so a second call only asks the running one
  // for another round.
  if (claiming_) {
    claimAgain_ = true;
    return;
  }
  track(claimOffered());
}

namespace {

// Whether a clinic patient other than `ownId` is the one the push names.
QCoro::Task<bool> namesAnotherPatient(PatientRepository* patients, QString ownId, SenderPatient sender) {
  if (!patients) co_return false;
  const DicomHeader header = sender.asHeader();
  const auto isOwner = [&](const std::optional<Patient>& p) {
    // This page's own patient is left out, and only a full match counts; an unknown match does not
    // make someone the owner.
    return p && p->id != ownId && matchDicomPatient(dicomFactsOf(*p), header) == DicomPatientMatch::same;
  };
  QStringList queries;
  if (sender.id && !sender.id->trimmed().isEmpty()) queries << sender.id->trimmed();
  if (sender.name && sender.namesDecoded) {
    // Takes the family part of the first name group: "Smith^John=X^Y" gives "Smith^John", then
    // "Smith".
    const QString family = sender.name->section(u'=', 0, 0).section(u'^', 0, 0).trimmed();
    if (!family.isEmpty()) queries << family;
  }
  try {
    if (sender.id && isOwner(co_await patients->getPatientById(sender.id->trimmed()))) co_return true;
    for (const QString& query : queries)
      for (const Patient& p : co_await patients->searchPatients(query, 50))
        if (isOwner(p)) co_return true;
  } catch (const std::exception& e) {
    AppLogger::warning(RadiologyCubit::kTag,
                       QStringLiteral("patient search for a waiting push failed: ") + errorText(e));
  }
  // A failed search also ends here, so the arrival is offered on this page and the user decides.
  co_return false;
}

}  // namespace

QCoro::Task<> RadiologyCubit::claimOffered() {
  QPointer<RadiologyCubit> self(this);
  claiming_ = true;
  do {
    claimAgain_ = false;
    // A push is offered once its header is read, and then where it names
    // this patient, nobody, or someone who is no patient of the clinic (the
    // user decides; the import of all never files it). One naming another
    // patient of the clinic waits for that patient's page.
    QList<PendingArrival> offered;
    // The outer optional says whether the patient was asked for in this round, the inner one
    // whether there is one. Arrivals without a sender need no lookup.
    std::optional<std::optional<Patient>> patient;
    // A copy, because the hub's list can change while the loop awaits.
    const QList<PendingArrival> unfiled = deps_.hub.unfiled();
    const QString ownId = patientId_;
    PatientRepository* patients = deps_.patients;
    for (const PendingArrival& arrival : unfiled) {
      if (arrival.declinedBy.contains(ownId)) continue;
      if (arrival.origin == CaptureOrigin::dicomPush && !arrival.described) continue;
      if (!arrival.sender) {
        offered.append(arrival);
        continue;
      }
      if (!patient) {
        patient = co_await openPatient();
        if (!self) co_return;
      }
      const DicomPatientMatch match = *patient ? matchDicomPatient(dicomFactsOf(**patient), arrival.sender->asHeader())
                                               : DicomPatientMatch::unknown;
      if (match != DicomPatientMatch::different) {
        offered.append(arrival);
        continue;
      }
      const bool elsewhere = co_await namesAnotherPatient(patients, ownId, *arrival.sender);
      if (!self) co_return;
      if (!elsewhere) offered.append(arrival);
    }
    // The conditions claimUnfiled() checked may have changed during the awaits. Nothing has been
    // claimed yet, so leaving here keeps the arrivals in the hub.
    if (closed_ || closing_ || intakeSuspended_ || deps_.hub.topPage() != this) break;
    // Only what the hub hands back joins the page, not the whole offered list.
    const QList<PendingArrival> claimed = deps_.hub.claim(offered);
    if (!claimed.isEmpty()) {
      RadiologyState next = state_;
      next.pendingArrivals = mergeArrivals(state_.pendingArrivals, claimed);
      emitState(std::move(next));
    }
  } while (claimAgain_);
  claiming_ = false;
}

void RadiologyCubit::syncIntake() {
  if (closed_) return;
  claimUnfiled();
  RadiologyState next = state_;
  next.watchingPath = deps_.watcher ? deps_.watcher->folder() : std::nullopt;
  emitState(std::move(next));
  publishDicom();
  QPointer<RadiologyCubit> self(this);
  // Tracked, so close() waits for it. The page is checked again after each await, since it can go
  // away between the steps.
  track([](QPointer<RadiologyCubit> page) -> QCoro::Task<> {
    if (!page) co_return;
    co_await page->resumeWatchIfConfigured();
    if (page && !page->deps_.hub.sharedDicom()) co_await page->resumeDicomIfConfigured();
    if (page && page->state_.sequence) co_await page->refreshSequence();
  }(self));
}

void RadiologyCubit::adopt(const QList<PendingArrival>& arrivals) {
  QList<PendingArrival> taken;
  for (const PendingArrival& arrival : arrivals) {
    // An arrival this patient declined goes back to the hub instead of reappearing here.
    if (arrival.declinedBy.contains(patientId_)) deps_.hub.stash(arrival);
    else taken.append(arrival);
  }
  if (taken.isEmpty()) return;
  AppLogger::info(kTag,
                  QString::number(taken.size()) + QStringLiteral(" arrival(s) passed on from a page that closed"));
  RadiologyState next = state_;
  next.pendingArrivals = mergeArrivals(state_.pendingArrivals, taken);
  emitState(std::move(next));
}

void RadiologyCubit::passOn(const QList<PendingArrival>& arrivals) {
  if (arrivals.isEmpty()) return;
  RadiologyCubit* top = deps_.hub.topPage();
  // close() takes its page off the hub before calling this, so the top page found here is the one
  // that remains. With no page to take them, the arrivals are stashed.
  if (top && top != this && !top->closing()) return top->adopt(arrivals);
  for (const PendingArrival& arrival : arrivals) {
    // Back among the unseen, so the next catch-up of the folder finds it again.
    if (arrival.origin == CaptureOrigin::folder && deps_.watcher) deps_.watcher->forgetSeen(arrival.sourcePath);
    deps_.hub.stash(arrival);
  }
}

QCoro::Task<> RadiologyCubit::close() {
  if (closing_ || closed_) co_return;
  QPointer<RadiologyCubit> self(this);
  // Read before the removal, as it decides below whether another page moves up and has to sync.
  RadiologyCubit* const topBefore = deps_.hub.topPage();
  deps_.hub.removePage(this);
  // Stops new claims while states still go out, so work that is ending can still record its
  // result.
  closing_ = true;

  QList<PendingArrival> handOn = state_.pendingArrivals;
  for (const HeldDicom& held : state_.heldDicom) {
    const bool automatic = held.origin == CaptureOrigin::folder || held.origin == CaptureOrigin::dicomPush;
    if (held.sourcePath && automatic) {
      PendingArrival arrival;
      arrival.sourcePath = *held.sourcePath;
      arrival.origin = held.origin;
      arrival.arrivedAt = Clock::now();
      // A pushed object travels on by its path alone; a folder file also takes its bytes along.
      if (held.origin == CaptureOrigin::folder) arrival.bytes = held.bytes;
      arrival.stamp = held.stamp;
      // The header was read when the object was held. Without this mark, claimOffered() would skip
      // a push as not yet described.
      arrival.described = true;
      arrival.sender = SenderPatient::of(held.header);
      handOn.append(arrival);
    } else {
      AppLogger::warning(kTag, QStringLiteral("page closed with a picked DICOM not filed — it is still at ") +
                                   held.sourcePath.value_or(QStringLiteral("(no file)")));
    }
  }
  passOn(handOn);

  if (deps_.capture) deps_.capture->cancelCapture();
  stopUsbDetection();
  sequenceWatch_.reset();
  filmWatch_.reset();
  if (topBefore == this)
    if (RadiologyCubit* top = deps_.hub.topPage()) top->syncIntake();

  // The last page using the watcher stops it; its preference stays on, so the
  // next page resumes it. The receiver runs on with the session.
  RadiologyIntakeHub& hub = deps_.hub;
  if (HotFolderWatcher* watcher = deps_.watcher) {
    bool shared = false;
    // Pages count as sharing when they hold the same watcher object, whether or not they are on
    // top.
    for (const QPointer<RadiologyCubit>& page : hub.pages())
      if (page && page != this && page->watcher() == watcher) shared = true;
    if (!shared) co_await watcher->stop();
    if (!self) co_return;
  }

  parkUnsavedOnClose();
  // The uploads this page started end before it goes; they write nothing it shows.
  while (self && running_ > 0) {
    if (!co_await signalOrGone(this, &RadiologyCubit::backgroundEnded)) co_return;
  }
  if (!self) co_return;
  // Set last, because emitState() drops every state from here on.
  closed_ = true;
}

// Tries the film folder first and the temp folder second, and logs where each film ended up. A
// film that already has a file is only logged.
void RadiologyCubit::parkUnsavedOnClose() {
  for (const UnsavedCapture& capture : state_.unsaved) {
    if (capture.localPath) {
      AppLogger::error(kTag, QStringLiteral("page closed with an unsaved film — its file is at ") + *capture.localPath);
      continue;
    }
    std::optional<QString> written;
    try {
      // The extension is kept with its dot, and saveBytes gets it without: ".png" becomes "png".
      written = RadiographStorage().saveBytes(capture.bytes, capture.extension.mid(1));
    } catch (const std::exception& e) {
      AppLogger::warning(kTag, QStringLiteral("unsaved film could not go to the film folder: ") + errorText(e));
    }
    if (!written) {
      const QString path =
          QDir(QDir::tempPath()).filePath(QStringLiteral("qiv_unsaved_") + capture.unsavedId + capture.extension);
      QFile file(path);
      // QFile buffers writes, so a full byte count alone does not show that the data left the
      // buffer; the flush has to succeed as well before the path is reported.
      if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(capture.bytes) == capture.bytes.size() &&
          file.flush())
        written = path;
    }
    if (written)
      AppLogger::error(kTag,
                       QStringLiteral("page closed with an unsaved film — its bytes were written to ") + *written);
    else AppLogger::error(kTag, QStringLiteral("page closed with an unsaved film that could not be written anywhere"));
  }
}

}  // namespace qiv
