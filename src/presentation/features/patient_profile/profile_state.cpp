/*
 * Holds the patient profile's state and tells the page when it changes. One bloc follows a single
 * patient record through a watch, while the figures and today's visit are read by coroutines that
 * share a loader. That loader numbers each run, starts a new one after writes to the watched
 * tables, and lets a finished run publish only if no later run has done so already. Both
 * coroutines work on copies and touch their object again only once the last read is done. The
 * closing rule decides when a long absence is worth a hint.
 */
#include "presentation/features/patient_profile/profile_state.h"

#include "core/errors/app_exception.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/local/database.h"
#include "domain/appointments/visit_rules.h"
#include "domain/patients/patient_repository.h"

#include <QPointer>

namespace qiv {
namespace {

const QString kProfileStateTag = QStringLiteral("PatientProfile");

}  // namespace

// ------------------------------------------------------------------ patient

PatientDetailBloc::PatientDetailBloc(PatientRepository& patients, QObject* parent)
    : QObject(parent), patients_(patients) {}

// Loading goes out before the watch is set up, because the relay at the end may publish a patient
// at once and must have the last word.
void PatientDetailBloc::load(const QString& id) {
  emitState({PatientDetailState::Kind::loading, std::nullopt});
  watch_ = patients_.watchPatientById(id);
  auto* watch = watch_.get();
  const auto relay = [this, watch] {
    // The value is optional twice over: an empty outer one means nothing has been read yet, so
    // loading stays, and an empty inner one means there is no such patient.
    if (!watch->value()) return;
    const auto& patient = *watch->value();
    emitState(patient ? PatientDetailState{PatientDetailState::Kind::loaded, patient}
                      : PatientDetailState{PatientDetailState::Kind::notFound, std::nullopt});
  };
  connect(watch, &ValueWatchBase::updated, this, relay);
  // Called once by hand so that a value the watch already holds is shown without waiting for its
  // next update.
  relay();
}

void PatientDetailBloc::emitState(PatientDetailState next) {
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// ------------------------------------------------------------------ live loading

LiveProfileLoader::LiveProfileLoader(Database* database, QSet<QString> tables, QObject* parent)
    : QObject(parent), tables_(std::move(tables)) {
  debounce_.setSingleShot(true);
  debounce_.setInterval(kDebounceMs);
  connect(&debounce_, &QTimer::timeout, this, &LiveProfileLoader::reload);
  if (database)
    connect(database, &Database::tablesChanged, this, [this](const QSet<QString>& changed) {
      // Starting a running timer sets it back to zero, so a burst of writes ends in one reload,
      // counted from the last of them.
      if (changed.intersects(tables_)) debounce_.start();
    });
}

void LiveProfileLoader::reload() {
  // A reload asked for directly also covers the writes still waiting on the timer, which would
  // otherwise cause a second run.
  debounce_.stop();
  startDetached(load(++started_), kProfileStateTag, QStringLiteral("load the profile figures"));
}

// Runs may overlap and finish out of order. If runs 1 and 2 are under way and 2 ends first, kept_
// becomes 2 and run 1 is refused; if 1 ends first, both are shown in turn. Call it only when about
// to publish, since it marks the run as kept.
bool LiveProfileLoader::accept(quint64 sequence) {
  if (sequence <= kept_) return false;
  kept_ = sequence;
  return true;
}

// ------------------------------------------------------------------ figures

namespace {

// Reads one figure: unavailable without a source, the value when read, and
// none (keep what is shown) when the read fails. `what` is held by value: the
// caller's text is gone once the read has waited.
template <typename T, typename Read>
QCoro::Task<std::optional<Figure<T>>> readFigure(bool available, Read read, QString what) {
  if (!available) co_return Figure<T>{Figure<T>::Kind::unavailable, T{}};
  try {
    co_return Figure<T>{Figure<T>::Kind::ready, co_await read()};
  } catch (const std::exception& e) {
    AppLogger::failure(kProfileStateTag, QStringLiteral("reading the %1 failed").arg(what), e);
    co_return std::nullopt;
  }
}

struct PlanValues {
  Money open;
  Money accepted;
};

}  // namespace

// The base is built first and so reads the database and tables from sources before the member
// moves it away. The first reload waits for this constructor's body, because load needs these
// members and a call from the base constructor would not reach this class.
ProfileFiguresBloc::ProfileFiguresBloc(QString patientId, ProfileSources sources, Clock now, QObject* parent)
    : LiveProfileLoader(sources.database, sources.watchedTables, parent),
      patientId_(std::move(patientId)),
      sources_(std::move(sources)),
      now_(now ? std::move(now) : Clock(&DateTime::now)) {
  reload();
}

QCoro::Task<> ProfileFiguresBloc::load(quint64 sequence) {
  QPointer<ProfileFiguresBloc> self(this);
  // These copies live in the coroutine's frame, so the reads can go on if the bloc is destroyed
  // meanwhile. The lambdas below refer to them, which holds because every task is awaited before
  // this function returns.
  const QString id = patientId_;
  const ProfileSources s = sources_;
  const DateTime now = now_();
  // Started side by side, awaited together.
  auto flags = readFigure<PatientDerivedFlags>(
      bool(s.derivedFlags), [&]() -> QCoro::Task<PatientDerivedFlags> { co_return co_await s.derivedFlags(id); },
      QStringLiteral("derived state"));
  auto balance = readFigure<double>(
      bool(s.balance), [&]() -> QCoro::Task<double> { co_return co_await s.balance(id); }, QStringLiteral("balance"));
  auto claims = readFigure<int>(
      bool(s.pendingClaims), [&]() -> QCoro::Task<int> { co_return co_await s.pendingClaims(id); },
      QStringLiteral("claims"));
  auto language = readFigure<std::optional<QString>>(
      bool(s.messageLanguage),
      [&]() -> QCoro::Task<std::optional<QString>> { co_return co_await s.messageLanguage(id); },
      QStringLiteral("message language"));
  auto visits = readFigure<VisitSummary>(
      bool(s.appointments),
      [&]() -> QCoro::Task<VisitSummary> { co_return PatientVisits::summarize(co_await s.appointments(id), now); },
      QStringLiteral("appointments"));
  auto plans = readFigure<PlanValues>(
      s.hasPlans(),
      [&]() -> QCoro::Task<PlanValues> {
        PlanValues v;
        for (const TreatmentPlan& plan : co_await s.plans(id))
          for (const TreatmentPlanItem& line : co_await s.planItems(plan.id)) {
            // Completed lines count in neither sum, and work under way counts in both whatever its
            // acceptance says. Fees of 100 accepted, 40 undecided, 50 declined and 30 in progress
            // but declined give open 170 and accepted 130.
            if (line.status == u"Completed") continue;
            const bool underWay = line.status == u"In-Progress";
            if (underWay || line.acceptance != u"Declined") v.open += line.fee;
            if (underWay || line.acceptance == u"Accepted") v.accepted += line.fee;
          }
        co_return v;
      },
      QStringLiteral("plans"));
  const auto f = co_await std::move(flags);
  const auto b = co_await std::move(balance);
  const auto c = co_await std::move(claims);
  const auto l = co_await std::move(language);
  const auto v = co_await std::move(visits);
  const auto p = co_await std::move(plans);
  // The self check must come first: accept writes to a member, which is gone if the bloc was
  // destroyed during a wait.
  if (!self || !accept(sequence)) co_return;
  // Copied after the waits, not before, so a figure whose read failed keeps the value of the
  // latest published run.
  ProfileFiguresState next = state_;
  if (f) next.flags = *f;
  if (b) next.balance = *b;
  if (c) next.pendingClaims = *c;
  if (l) next.messageLanguage = *l;
  if (v) {
    next.lastVisit = {v->kind, v->value.lastVisit};
    next.nextVisit = {v->kind, v->value.nextVisit};
  }
  if (p) {
    next.openValue = {p->kind, p->value.open.toReal()};
    next.acceptedValue = {p->kind, p->value.accepted.toReal()};
  }
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// ------------------------------------------------------------------ today's visit

TodaysVisitBloc::TodaysVisitBloc(QString patientId, ProfileSources sources, Clock now, QObject* parent)
    : LiveProfileLoader(sources.database, sources.watchedTables, parent),
      patientId_(std::move(patientId)),
      sources_(std::move(sources)),
      now_(now ? std::move(now) : Clock(&DateTime::now)) {
  reload();
}

QCoro::Task<> TodaysVisitBloc::load(quint64 sequence) {
  QPointer<TodaysVisitBloc> self(this);
  const QString id = patientId_;
  const ProfileSources s = sources_;
  const DateTime now = now_();
  TodaysVisitState next;
  // Set for the unavailable and failed outcomes too: it says that a run has ended, not that it
  // found anything.
  next.loaded = true;
  if (!s.hasPlans()) {
    next.unavailable = true;
  } else {
    try {
      const std::vector<TreatmentPlan> plans = co_await s.plans(id);
      PlanLinesById lines;
      for (const TreatmentPlan& plan : plans) lines.insert(plan.id, co_await s.planItems(plan.id));
      QList<Appointment> appointments;
      // Without appointments the visit comes from the plans alone, and there are no chips.
      if (s.appointments) {
        // Caught separately so that failing appointments leave the list empty instead of turning
        // the whole card into an error, as failing plans do.
        try {
          appointments = co_await s.appointments(id);
        } catch (const std::exception& e) {
          AppLogger::failure(kProfileStateTag, QStringLiteral("reading the appointments failed"), e);
        }
      }
      next.visit = todays_visit::resolve(appointments, lines, plans, now);
      // Needs the visit resolved just above, whose appointment time is passed on to the choice of
      // the chips' appointment.
      next.chipVisit = todays_visit::chipVisit(appointments, now,
                                               next.visit ? next.visit->appointmentAt : std::optional<DateTime>());
      next.progress = todays_visit::progress(lines);
      next.hasPlans = !plans.empty();
    } catch (const std::exception& e) {
      AppLogger::failure(kProfileStateTag, QStringLiteral("loading today's visit failed"), e);
      next.error = errorText(e);
    }
  }
  if (next.chipVisit) {
    const Appointment visit = *next.chipVisit;
    const auto chip = [&](const ProfileSources::ChipReader& read) -> QCoro::Task<Figure<std::optional<VisitChip>>> {
      using F = Figure<std::optional<VisitChip>>;
      // No reader gives unavailable, while a failed read gives ready without a chip, so the two
      // stay distinguishable.
      if (!read) co_return F{F::Kind::unavailable, std::nullopt};
      try {
        co_return F{F::Kind::ready, co_await read(visit)};
      } catch (const std::exception& e) {
        AppLogger::failure(kProfileStateTag, QStringLiteral("reading a visit chip failed"), e);
        co_return F{F::Kind::ready, std::nullopt};  // a chip whose data is missing stays away
      }
    };
    next.interviewChip = co_await chip(s.interviewChip);
    next.wrapupChip = co_await chip(s.wrapupChip);
  }
  if (!self || !accept(sequence)) co_return;
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

// ------------------------------------------------------------------ rules

std::optional<int> inactiveSuggestMonths(const std::optional<DateTime>& last, const std::optional<DateTime>& next,
                                         const DateTime& now, int thresholdMonths) {
  // A threshold of zero or less turns the hint off, and so does a booked next visit or having no
  // last visit to count from.
  if (thresholdMonths <= 0 || !last || next) return std::nullopt;
  int months = (now.year() - last->year()) * 12 + now.month() - last->month();
  // Only whole months count. From 20 January to 19 July the difference is 6, less 1 as day 19
  // comes before 20, so a threshold of 6 gives nothing until 20 July. A last visit in the future
  // comes out at zero or below and gives nothing either.
  if (now.day() < last->day()) --months;
  if (months < thresholdMonths) return std::nullopt;
  return months;
}

}  // namespace qiv
