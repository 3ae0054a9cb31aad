/*
 * Starts and stops the services of a signed-in member as the backend's auth state changes. Auth
 * events lead to startSync or stopSync; startSync wraps startBody, which loads the session,
 * settles the local data, wakes the repositories and then brings up sync and the services that
 * depend on it. These coroutines can interleave wherever they wait, so they coordinate through
 * sessionClinic_ and stopCounter_, which a stop changes before its first wait. The object itself
 * may be gone after a wait, which the QPointer checks catch before members are used.
 */
#include "app/session/session_services.h"

#include "app/session/alert_session.h"
#include "app/session/clinic_change.h"
#include "app/session/follow_up_session.h"
#include "app/session/imaging_intake.h"
#include "app/session/reminder_alarms.h"
#include "backend/auth_events.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"
#include "data/interview/interview_report_kicker.h"
#include "data/lifecycle/local_data_owner.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_engine.h"
#include "data/sync/sync_session_hooks.h"
#include "domain/team/clinic_role_repository.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace qiv {
namespace {

// An absent client, no session, an empty id and an exception all give nullopt, which startBody
// treats as a different user.
std::optional<QString> signedInUserId(ServiceRegistry& registry) {
  try {
    if (!registry.isRegistered<BackendClient>()) return std::nullopt;
    const auto& session = registry.get<BackendClient>().auth().currentSession();
    if (!session || session->user.id.isEmpty()) return std::nullopt;
    return session->user.id;
  } catch (...) {
    return std::nullopt;
  }
}

bool hasBackendSession(ServiceRegistry& registry) {
  return registry.isRegistered<BackendClient>() && registry.get<BackendClient>().auth().currentSession().has_value();
}

}  // namespace

SessionServices::SessionServices(ServiceRegistry& registry, QObject* parent) : QObject(parent), registry_(registry) {}

// The seat connection is made without this object as its context, so Qt would not cut it when this
// object goes.
SessionServices::~SessionServices() { QObject::disconnect(seatChanges_); }

QCoro::Task<> SessionServices::followAuthWithSync() {
  QPointer<SessionServices> self(this);
  if (hasBackendSession(registry_)) {
    try {
      co_await startSync();
      AppLogger::info(QStringLiteral("Init"), QStringLiteral("Sync started for existing session"));
    } catch (const std::exception& e) {
      AppLogger::error(QStringLiteral("Init"), QStringLiteral("Initial startSync failed (continuing)"), &e);
    } catch (...) {
      AppLogger::error(QStringLiteral("Init"), QStringLiteral("Initial startSync failed (continuing)"));
    }
  }
  // A second call may start sync again but must not add a second listener, or one sign-in would
  // start the services twice.
  if (!self || following_ || !registry_.isRegistered<BackendClient>()) co_return;
  following_ = true;
  AuthEvents::listenToAuthEvents(
      registry_.get<BackendClient>().auth(), QStringLiteral("Auth"),
      [this](AuthChangeEvent event) { onAuthEvent(static_cast<int>(event)); }, this);
}

void SessionServices::onAuthEvent(int code) {
  const auto event = static_cast<AuthChangeEvent>(code);
  if (event == AuthChangeEvent::signedOut) {
    startDetached(stopSync(), QStringLiteral("Auth"), QStringLiteral("stopSync after sign-out"));
  } else if (event == AuthChangeEvent::initialSession || event == AuthChangeEvent::signedIn) {
    // The event alone is not enough: an initialSession event can come without a stored session,
    // and then nothing starts.
    if (hasBackendSession(registry_))
      startDetached(startSync(), QStringLiteral("Auth"), QStringLiteral("startSync after sign-in"));
  }
}

QCoro::Task<> SessionServices::startSync() {
  QPointer<SessionServices> self(this);
  auto run = std::make_shared<SessionStartRun>();
  running_ = run;
  std::exception_ptr failure;
  try {
    co_await startBody();
  } catch (...) {
    failure = std::current_exception();
  }
  // Starts may overlap, so only the newest run clears running_. It is cleared before finish(), so
  // that a waiter woken by the signal no longer sees this run as in progress.
  if (self && running_ == run) running_.reset();
  // Reached on failure too, otherwise awaitRunningStart would wait forever; the exception goes to
  // the caller only afterwards.
  run->finish();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> SessionServices::awaitRunningStart() {
  // The local copy keeps the run alive while waiting, even if running_ is reset or replaced. A
  // newer start that begins meanwhile is not waited for.
  const std::shared_ptr<SessionStartRun> run = running_;
  if (run && !run->done) co_await qCoro(run.get(), &SessionStartRun::finished);
}

QCoro::Task<> SessionServices::startBody() {
  QPointer<SessionServices> self(this);
  const int stopsAtStart = stopCounter_;
  // The clinic alone cannot tell two starts apart. Say a start notes counter 0, a stop makes it 1
  // and a new start sets the clinic again: the old start finds a clinic but 1 != 0, and ends.
  // Usable only once sessionClinic_ is set below, and after a wait only when self still holds,
  // since it captures this.
  auto stillCurrent = [this, stopsAtStart] { return sessionClinic_.has_value() && stopCounter_ == stopsAtStart; };
  ClinicSession& session = registry_.get<ClinicSession>();
  Preferences& prefs = registry_.get<Preferences>();

  // Every start passes here; the flag keeps one revision from calling the handler several times.
  if (!identityListenerInstalled_) {
    identityListenerInstalled_ = true;
    if (registry_.isRegistered<ClinicChange>()) {
      ClinicChange* change = &registry_.get<ClinicChange>();
      connect(&session, &ClinicSession::revisionChanged, change, [change] { change->onClinicIdentityChanged(); });
    }
  }
  sweepSetAsideFiles(registry_);

  co_await session.hydrate(prefs);
  if (!self) co_return;
  // The stored session serves only the user it belongs to: an unknown user on
  // either side counts as a different one, whose session must not show.
  const std::optional<QString> userId = signedInUserId(registry_);
  // Stored "u1" with "u1" signed in is the same user; a stored empty id never matches.
  const bool sameUser = userId && session.userId && !session.userId->isEmpty() && *userId == *session.userId;
  // Taken before clear() below drops the clinic id. If u1 left clinic A and u2 signs in, A is
  // handed to ensureFor as the previous owner.
  const std::optional<QString> previousOwner =
      !sameUser && session.hasRealClinic() ? std::optional<QString>(session.clinicId) : std::nullopt;

  // The stored clinic is enough to go on with, so the refresh runs beside the start. In the other
  // branch the clinic is still unknown and the load must be awaited.
  if (session.hasRealClinic() && sameUser) {
    startDetached(session.load(), kTag, QStringLiteral("clinic session refresh"));
  } else {
    if (!sameUser) {
      // A clinic founded on this device in this run stays known as such: the
      // sign-in that follows its sign-up must still open its setup as fresh.
      const std::optional<QString> founded = session.foundedClinicId;
      co_await session.clear();
      if (!self) co_return;
      session.foundedClinicId = founded;
    }
    co_await session.load();
  }

  // A stop while the session loaded ends this start; it must not claim a
  // running session that the stop has already ended.
  if (!self || stopCounter_ != stopsAtStart) co_return;
  sessionClinic_ = session.clinicId;
  if (!session.hasRealClinic()) {
    AppLogger::info(kTag, QStringLiteral("no real clinic yet, sync deferred"));
    co_return;
  }

  // A copy, because a stop during a later wait resets sessionClinic_.
  const QString clinicId = *sessionClinic_;
  const LocalDataVerdict verdict = co_await registry_.get<LocalDataOwner>().ensureFor(clinicId, previousOwner, true);
  if (!self) co_return;
  // Ends the start without an exception: startSync completes normally, and only the missing clinic
  // and the absent started signal tell that nothing runs.
  if (verdict == LocalDataVerdict::wipeFailed) {
    sessionClinic_.reset();
    co_await registry_.get<SyncEngine>().dispose();
    co_return;
  }

  const bool lab = session.role == UserRole::lab;
  if (registry_.isRegistered<SessionWakers>()) {
    for (const SessionWakers::Waker& waker : registry_.get<SessionWakers>().all()) {
      if (!lab || waker.forLabMember) waker.wake(registry_);
    }
  }
  if (!stillCurrent()) co_return;
  // The matrix of the member's role is in the session before sync brings changes.
  if (!lab && registry_.isRegistered<ClinicRoleRepository>()) {
    co_await registry_.get<ClinicRoleRepository>().primeSession();
    if (!self || !stillCurrent()) co_return;
  }

  if (!lab) {
    co_await loadFollowUpCadence(registry_);
    if (!self || !stillCurrent()) co_return;
  }
  // Not limited to non-lab members: for a lab member this call cancels the alarms already set.
  co_await rearmReminderAlarms(registry_, lab);
  if (!self || !stillCurrent()) co_return;

  SyncEngine& engine = registry_.get<SyncEngine>();
  co_await engine.start();
  if (!self || !stillCurrent()) co_return;
  // Assigning a new connection does not cut the old one, so a repeated start would otherwise
  // follow seat changes twice.
  QObject::disconnect(seatChanges_);
  seatChanges_ = followSeatChanges(session, engine);
  // Lab members raise and see no alerts; alerts that fail to start leave the
  // session running without them.
  if (!lab && registry_.isRegistered<AlertSession>()) {
    co_await registry_.get<AlertSession>().start();
    if (!self || !stillCurrent()) co_return;
  }
  if (!lab) {
    co_await startFollowUpEngine(registry_);
    if (!self || !stillCurrent()) co_return;
    co_await startImagingIntake(registry_);
    if (!self || !stillCurrent()) co_return;
    startReportKicker();
  }
  Q_EMIT started(clinicId);
}

// Reports owed by interviews that ended on any device are asked for while
// a member who may run interviews is signed in.
void SessionServices::startReportKicker() {
  if (!registry_.isRegistered<InterviewReportKicker>()) return;
  InterviewReportKicker& kicker = registry_.get<InterviewReportKicker>();
  // Stopped first, so that a repeated start whose member may no longer run interviews leaves it
  // stopped.
  kicker.stop();
  if (registry_.isRegistered<Permissions>() &&
      registry_.get<Permissions>().can(Capability::interviewRun, {.ignoreScope = true}))
    kicker.start();
}

QCoro::Task<> SessionServices::stopSync() {
  // These steps run before the first wait, so a start in progress sees the stop at its next check.
  sessionClinic_.reset();
  ++stopCounter_;
  QObject::disconnect(seatChanges_);
  QPointer<SessionServices> self(this);
  stopFollowUpEngine(registry_);
  if (registry_.isRegistered<InterviewReportKicker>()) registry_.get<InterviewReportKicker>().stop();
  if (registry_.isRegistered<AlertSession>()) co_await registry_.get<AlertSession>().stop();
  if (!self) co_return;
  co_await stopImagingIntake(registry_);
  if (!self) co_return;
  // Sync ends before the session is cleared, so the engine is not left running over a session
  // without a clinic.
  if (registry_.isRegistered<SyncEngine>()) co_await registry_.get<SyncEngine>().dispose();
  if (!self) co_return;
  if (registry_.isRegistered<ClinicSession>()) co_await registry_.get<ClinicSession>().clear();
  if (!self) co_return;
  // After the session is cleared: a pulled reminder armed late sees no clinic and arms nothing.
  co_await cancelReminderAlarms(registry_);
  if (!self) co_return;
  ClinicConfig::instance().clear();
  Q_EMIT stopped();
}

// Returns without waiting for the sync, and does not check whether a session is running.
void SessionServices::syncAfterDeviceWrite() {
  if (registry_.isRegistered<SyncEngine>())
    startDetached(registry_.get<SyncEngine>().syncNow(), kTag, QStringLiteral("sync after a device write"));
}

}  // namespace qiv
