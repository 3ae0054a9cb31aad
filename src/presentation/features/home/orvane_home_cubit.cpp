/*
 * Loads the clinic home's inputs for today, keeps them, and turns them into one display state that
 * is emitted when it changes. A load runs as a coroutine that reads source after source, stores
 * the result in inputs_ and hands it to the static derive(); the minute tick and settings changes
 * that leave the reads valid go through the same derivation without reading again. Reloads asked
 * for in a burst share one timer, and while another page is on top they are only remembered. A
 * generation counter lets a newer load silence an older one still waiting. Once close() has run,
 * the entry points return early and no state is emitted.
 */
#include "presentation/features/home/orvane_home_cubit.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/app_logger.h"
#include "core/utils/calendar_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "data/analytics/operations_service.h"
#include "data/appointments/appointment_repository.h"
#include "data/reports/reports_service.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_timers.h"
#include "domain/home/home_persona.h"
#include "domain/reports/own_production.h"
#include "domain/team/provider_repository.h"
#include "uikit/fields/currency_preset.h"

#include <QCoro/QCoroSignal>
#include <QDate>
#include <QHash>
#include <QPointer>
#include <QTimeZone>
#include <typeinfo>

namespace qiv {

namespace {

const QString kOrvaneHomeCubitTag = QStringLiteral("OrvaneHome");

// Falls back to the patient id when no patient is attached or both names are blank, so a row still
// has something to show. Trimming covers a missing half: an empty first name and "Lee" give "Lee",
// not " Lee".
QString patientNameOf(const Appointment& a) {
  if (a.patient) {
    const QString name = (a.patient->firstName + u' ' + a.patient->lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  return a.patientId;
}

// Whole minutes, cut toward zero: 45 min 50 s counts as 45. A visit whose end lies before its
// start counts as 0, so no negative length reaches the longest-visit search or the lane layout.
int minutesOf(const Appointment& a) {
  const qint64 m = std::chrono::duration_cast<std::chrono::minutes>(a.endTime.difference(a.startTime)).count();
  return int(std::max<qint64>(0, m));
}

// hadPrevious only picks the wording; the caller does the carrying over itself, so the flag passed
// here must match the condition it uses for that.
void logRead(const QString& label, bool hadPrevious, const std::exception_ptr& error) {
  AppLogger::failure(
      kOrvaneHomeCubitTag,
      QStringLiteral("home read \"") + label + QStringLiteral("\" failed \u2014 ") +
          (hadPrevious ? QStringLiteral("keeping the last figures") : QStringLiteral("section left empty")),
      error);
}

}  // namespace

// Steps through calendar dates instead of adding 24-hour blocks, so a day of 23 or 25 hours at a
// clock change still leads to the next date. January 31 plus 1 gives February 1.
DateTime dayPlus(const DateTime& day, int days) {
  const QDate date = calendarDate(day).addDays(days);
  return DateTime::local(date.year(), date.month(), date.day());
}

// Without loaded settings the two "unset" flags stay false, so the home does not report a missing
// currency or zone before it can know. A negative goal becomes 0, which derive() treats as no
// goal.
HomeDayConfig HomeDayConfig::of(const ClinicConfig& config) {
  HomeDayConfig day;
  day.operatories = config.operatories;
  day.dayStartHour = config.dayStartHour;
  day.dayEndHour = config.dayEndHour;
  day.pause = dayBreakSpan(config.dayStartHour, config.dayEndHour, config.breakStartHour, config.breakEndHour);
  day.workingDays = config.workingDays;
  day.dailyGoal = double(std::max<qint64>(0, config.dailyProductionGoal));
  if (const std::optional<ClinicSettings>& s = config.settings) {
    day.currencyUnset = currencyUnsetFor(s->currencySymbol, s->clinicCountry);
    day.zoneUnset = s->defaultTimezone.value_or(QString()).trimmed().isEmpty();
  }
  // The name is only a fallback for the greeting, so failing to build it leaves it blank rather
  // than losing the hours, chairs and goal gathered above.
  try {
    day.clinicName = config.documentClinicName();
  } catch (const std::exception&) {
    day.clinicName.clear();
  }
  return day;
}

HomeReadConfig HomeReadConfig::of(const ClinicConfig& config) {
  // A zone the time-zone database does not know cuts the day as the device's does.
  const QString name = ClinicClock::clinicZoneName();
  // Both an empty name and an unknown one end at the system zone. The resolved id is stored, so a
  // change between two such names compares equal in settingsChanged() and causes no reload.
  const QTimeZone zone(name.toUtf8());
  return {QString::fromUtf8(!name.isEmpty() && zone.isValid() ? zone.id() : QTimeZone::systemTimeZoneId()),
          config.recallIntervalMonths,
          config.workingDays,
          config.overdueBalanceDays,
          config.defaultLocale,
          config.procedureCatalogJson};
}

OrvaneHomeCubit::OrvaneHomeCubit(OrvaneHomeServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

// Goes through close() so that a destroyed cubit and a closed one stop in the same way.
OrvaneHomeCubit::~OrvaneHomeCubit() { close(); }

// Dropping the timers ends the pending first load, reload and tick. A load suspended in a read is
// not interrupted; it finds closed_ set at its next check and leaves without publishing.
void OrvaneHomeCubit::close() {
  closed_ = true;
  firstLoadTimer_.reset();
  reloadTimer_.reset();
  tickTimer_.reset();
}

void OrvaneHomeCubit::load(const QString& greetingName) {
  if (closed_) return;
  // Kept apart from the loads, so that a load overtaken by a later one takes no name with it.
  greetingName_ = greetingName;
  // load() may be called more than once; the flag keeps the signal connected once, as a second
  // connection would run settingsChanged() twice per revision. Connecting before the wait below
  // matters, since that signal is what can end the wait early.
  if (!listening_ && services_.config) {
    listening_ = true;
    connect(services_.config, &ClinicConfig::revisionChanged, this, &OrvaneHomeCubit::settingsChanged);
  }
  // At a signed-in start the clinic's cached settings are read from the store
  // as the home opens; a load begun before them reads by the defaults and
  // must be read again once they are in. It waits for them, as long as a
  // reload's debounce at most (a clinic without settings has none to wait for).
  if (services_.config && !services_.config->settings && !services_.config->settingsAbsent) {
    // If the settings arrive first, settingsChanged() starts the load at once; if the timer runs
    // out first, the load begins with what the config holds then. The tick is armed only when the
    // load starts.
    firstLoadTimer_ = services_.timers->start(kReloadDelay, false, [this] { startFirstLoad(); });
    return;
  }
  startFirstLoad();
}

void OrvaneHomeCubit::startFirstLoad() {
  // A set firstLoadTimer_ means "first load still to begin" to scheduleReload() and
  // settingsChanged(). Left in place, it would make scheduleReload() ignore all later changes.
  firstLoadTimer_.reset();
  if (closed_) return;
  startDetached(runReload(greetingName_), kOrvaneHomeCubitTag, QStringLiteral("home load"));
  armTick();
}

void OrvaneHomeCubit::reload() {
  if (closed_) return;
  // No name is passed, so runReload() takes the one kept by the last load().
  startDetached(runReload(std::nullopt), kOrvaneHomeCubitTag, QStringLiteral("home reload"));
}

void OrvaneHomeCubit::scheduleReload() {
  // A first load still to begin reads everything anyway.
  if (closed_ || firstLoadTimer_) return;
  // Off the top only the debt is noted, however many changes come in; setRouteCurrent() pays it
  // with one reload on return.
  if (!routeCurrent_) {
    reloadPending_ = true;
    return;
  }
  // Assigning replaces a timer already running, so the delay counts from the latest change:
  // changes at 0, 100 and 300 ms lead to one reload at about 650 ms.
  reloadTimer_ = services_.timers->start(kReloadDelay, false, [this] {
    reloadTimer_.reset();
    reload();
  });
}

// Picks the cheapest answer to a changed setting: begin the waiting first load, schedule a reload,
// or only derive again. A new daily goal takes the last way, a new recall interval the second,
// since only the latter is part of HomeReadConfig.
void OrvaneHomeCubit::settingsChanged() {
  if (closed_) return;
  if (firstLoadTimer_) {
    startFirstLoad();
    return;
  }
  // The cached settings come in while the first load runs, and the pulled
  // ones after it: most of the time neither changes what the reads take.
  if (!readWith_ || HomeReadConfig::of(*services_.config) != *readWith_) {
    scheduleReload();
    return;
  }
  // Off the top, the return's tick derives again.
  if (inputs_ && routeCurrent_) emitDerived(*inputs_, services_.timers->now());
}

void OrvaneHomeCubit::setRouteCurrent(bool current) {
  if (closed_ || current == routeCurrent_) return;
  routeCurrent_ = current;
  if (!current) {
    // A reload still in its delay must not run behind another page, nor be lost, so the timer is
    // turned into a pending mark.
    if (reloadTimer_) {
      reloadTimer_.reset();
      reloadPending_ = true;
    }
    return;
  }
  // After the page on top has gone.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The call is queued, so the home may have been closed or covered again by the time it
        // runs; both are checked anew. On the reload path armTick() is called here because
        // reload() does not arm it, while tick() does so itself.
        if (closed_ || !routeCurrent_) return;
        if (reloadPending_) {
          reloadPending_ = false;
          reload();
          armTick();
        } else {
          tick();
        }
      },
      Qt::QueuedConnection);
}

// Derives from the kept inputs while the clinic's day is the same, and reads again when it is not:
// inputs read at 23:50 are dropped for a reload by the tick at 00:00. With no inputs yet, as after
// a failed first load, each tick on the top page tries a load again.
void OrvaneHomeCubit::tick() {
  if (closed_) return;
  if (routeCurrent_) {
    const DateTime now = services_.timers->now();
    if (!inputs_) reload();
    else if (HomeMetrics::sameCalendarDay(ClinicClock::dayOf(inputs_->at), ClinicClock::dayOf(now)))
      emitDerived(*inputs_, now);
    else reload();
  }
  // Armed even when the page is covered, so the minute rhythm goes on and the figures move again
  // once the page returns.
  armTick();
}

void OrvaneHomeCubit::armTick() {
  if (closed_) return;
  // A one-shot timer measured afresh each time, so delays in handling one tick do not add up over
  // the day. The single slot also means that arming twice leaves one tick, not two.
  tickTimer_ = services_.timers->start(HomeMetrics::durationToNextMinute(services_.timers->now()), false, [this] {
    tickTimer_.reset();
    tick();
  });
}

// Reads the sources one after another and publishes once at the end. Each read has its own
// handler, so one failing source costs its own section and not the whole load. After a read the
// load checks whether it has been overtaken before it touches the cubit again.
QCoro::Task<> OrvaneHomeCubit::runReload(std::optional<QString> greetingName) {
  // The cubit can be destroyed while the coroutine is suspended. The guard lets overtaken() test
  // for that first, before it reads any member.
  QPointer<OrvaneHomeCubit> self(this);
  // Each load has its number; a load overtaken by a later one keeps nothing.
  const int generation = ++generation_;
  // An overtaken load stops at its next step: only the latest one's reads are shown.
  const auto overtaken = [&] { return !self || closed_ || generation != generation_; };
  // Recorded before the first wait, so settings that change while the reads run are compared with
  // what this load started from and lead to a reload.
  if (services_.config) readWith_ = HomeReadConfig::of(*services_.config);
  try {
    // One moment is used for all reads, so a load that crosses midnight does not mix two days.
    const DateTime now = services_.timers->now();
    HomeInputs next;
    next.at = now;
    next.greetingName = greetingName.value_or(greetingName_);
    const bool sameDay =
        inputs_ && HomeMetrics::sameCalendarDay(ClinicClock::dayOf(inputs_->at), ClinicClock::dayOf(now));
    // Figures of an earlier day never stand in for today's; after midnight a failed read leaves
    // its section empty instead.
    const std::optional<HomeInputs> previous = sameDay ? inputs_ : std::nullopt;
    bool failed = false;

    AppointmentRepository* appointments = services_.appointments;
    try {
      next.todayAppointments = co_await appointments->getAppointmentsForDate(ClinicClock::today(now));
    } catch (...) {
      // The handler only notes the failure and the load goes on; the flag ends up as the state's
      // partial mark.
      failed = true;
      logRead(QStringLiteral("today appointments"), previous.has_value(), std::current_exception());
      if (previous) next.todayAppointments = previous->todayAppointments;
    }
    if (overtaken()) co_return;

    if (OperationsService* operations = services_.operations; operations && operations->available()) {
      try {
        // A board that is not available yet is an expected answer: it stays unset, nothing is
        // logged and the load does not count as partial. The reads below that name this exception
        // follow the same rule.
        next.board = co_await operations->today(now);
      } catch (const NotAvailableYetException&) {
      } catch (...) {
        failed = true;
        logRead(QStringLiteral("today board"), previous && previous->board, std::current_exception());
        if (previous) next.board = previous->board;
      }
      if (overtaken()) co_return;
      try {
        next.backlog = co_await operations->unscheduledTreatment();
      } catch (const NotAvailableYetException&) {
      } catch (...) {
        failed = true;
        logRead(QStringLiteral("unscheduled treatment"), previous && previous->backlog, std::current_exception());
        if (previous) next.backlog = previous->backlog;
      }
      if (overtaken()) co_return;
      // Asked at each load, because access may have changed since the last one. The choice is kept
      // with the inputs so that the next load can tell whether its lists are comparable.
      next.balancesRow = balancesRowFor(services_.allowsLocation, services_.canSeeAnyScope);
      // A previous list stands in only when it answered the same question.
      const bool sameRow = previous && previous->balancesRow == next.balancesRow;
      if (next.balancesRow == BalancesRow::pastDue) {
        try {
          next.pastDue = co_await operations->pastDueBalances(now);
        } catch (const NotAvailableYetException&) {
        } catch (...) {
          failed = true;
          logRead(QStringLiteral("past-due balances"), sameRow && previous->pastDue, std::current_exception());
          if (sameRow) next.pastDue = previous->pastDue;
        }
      } else if (next.balancesRow == BalancesRow::owed) {
        try {
          next.owed = co_await operations->overdueBalances();
        } catch (const NotAvailableYetException&) {
        } catch (...) {
          failed = true;
          logRead(QStringLiteral("balances owed"), sameRow && previous->owed, std::current_exception());
          if (sameRow) next.owed = previous->owed;
        }
      }
      if (overtaken()) co_return;
    }

    if (AnalyticsService* analytics = services_.analytics;
        analytics && services_.seesReporting && services_.seesReporting()) {
      next.dashboardJalali = services_.jalali && services_.jalali();
      // The previous figures stand in only when cut by the same calendar.
      const bool sameCalendar = previous && previous->dashboard && previous->dashboardJalali == next.dashboardJalali;
      try {
        next.dashboard = co_await analytics->compute(next.dashboardJalali, now);
      } catch (...) {
        failed = true;
        logRead(QStringLiteral("analytics"), sameCalendar, std::current_exception());
        if (sameCalendar) next.dashboard = previous->dashboard;
      }
      if (overtaken()) co_return;
    }

    if (ReportsService* reports = services_.reports;
        reports && !(services_.seesReporting && services_.seesReporting()) && services_.allowsLocation &&
        services_.allowsLocation(QStringLiteral("/reports/mine"))) {
      try {
        // The range runs from the start of the clinic's today to the start of tomorrow, so it
        // covers exactly this calendar day.
        const DateTime today = ClinicClock::today(now);
        const QList<ProviderProductionRow> rows = co_await reports->providerProduction(
            ClinicClock::dayStart(today), ClinicClock::dayStart(dayPlus(today, 1)));
        // The member's provider is the cubit's to ask: a cubit gone meanwhile has none.
        if (overtaken()) co_return;
        QHash<QString, ProviderCharges> charges;
        // Keyed by provider, one row each: insert() replaces an earlier entry with the same id and
        // does not add to it.
        for (const ProviderProductionRow& r : rows) charges.insert(r.providerId, {r.chargeCount, r.production});
        const OwnProductionReport own =
            ownProduction(charges, services_.providerId ? services_.providerId() : std::nullopt, {});
        // A member without a linked provider gets no figure at all, which keeps "not linked" apart
        // from a production of zero.
        if (own.linked) next.ownProduction = own.production;
      } catch (...) {
        failed = true;
        logRead(QStringLiteral("own production"), previous && previous->ownProduction, std::current_exception());
        if (previous) next.ownProduction = previous->ownProduction;
      }
      if (overtaken()) co_return;
    }

    if (ProviderRepository* providers = services_.providers) {
      try {
        next.providers = co_await providers->getProviders();
      } catch (...) {
        failed = true;
        logRead(QStringLiteral("providers"), previous.has_value(), std::current_exception());
        if (previous) next.providers = previous->providers;
      }
      if (overtaken()) co_return;
    }

    {
      const DateTime today = ClinicClock::today(now);
      // From the start of tomorrow to the start of the eighth day ahead, seven days without today:
      // on the 3rd, the 4th through the 10th. The watch is owned by this block, so it outlives the
      // wait below and ends with it.
      std::unique_ptr<ValueWatch<QList<Appointment>>> watch = appointments->watchAppointmentsBetween(
          ClinicClock::dayStart(dayPlus(today, 1)), ClinicClock::dayStart(dayPlus(today, 8)));
      ValueWatch<QList<Appointment>>* w = watch.get();
      // Waits only if the watch has no rows yet, and for kNextWeekWait at most, so a slow store
      // cannot hold back the figures already read.
      if (!w->value()) co_await qCoro(w, &ValueWatchBase::updated, kNextWeekWait);
      if (overtaken()) co_return;
      // An empty list is a real answer, a week with no visits. Only a watch still without a value
      // falls back to the earlier rows or leaves the week unset, and that does not mark the load
      // as partial.
      if (w->value()) next.nextWeek = *w->value();
      else if (previous && previous->nextWeek) next.nextWeek = previous->nextWeek;
    }

    if (generation != generation_) co_return;
    next.partial = failed;
    // The inputs are replaced as a whole. The new object carries no week figures, so the next
    // derive() works them out from the new rows.
    inputs_ = next;
    // Uses a fresh time, as the reads may have taken long enough for the minute to have passed.
    emitDerived(*inputs_, services_.timers->now());
  } catch (...) {
    AppLogger::failure(kOrvaneHomeCubitTag, QStringLiteral("home load failed"), std::current_exception());
    if (overtaken()) co_return;
    // Starts from the state on show, so the earlier figures stay visible beside the error. inputs_
    // is left alone and later ticks can still derive from it.
    OrvaneHomeState failedState = state_;
    failedState.loading = false;
    failedState.error = QStringLiteral("load_failed");
    emitState(std::move(failedState));
  }
}

// Without a config the defaults of HomeDayConfig apply: 8 to 19, all weekdays open, no goal.
void OrvaneHomeCubit::emitDerived(const HomeInputs& inputs, const DateTime& now) {
  if (closed_) return;
  try {
    const HomeDayConfig day = services_.config ? HomeDayConfig::of(*services_.config) : HomeDayConfig{};
    emitState(derive(inputs, day, now, services_.allowsLocation));
    lastDeriveError_.clear();
  } catch (const std::exception& e) {
    const QString text = QString::fromLatin1(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    // A cause that persists would fail again at each tick; comparing type and text logs it once. A
    // successful derive clears the memory, so the same failure is logged again if it returns
    // later.
    if (text != lastDeriveError_) {
      lastDeriveError_ = text;
      AppLogger::failure(kOrvaneHomeCubitTag, QStringLiteral("home figures could not be derived"), e);
    }
    OrvaneHomeState failedState = state_;
    failedState.loading = false;
    failedState.error = QStringLiteral("load_failed");
    emitState(std::move(failedState));
  }
}

void OrvaneHomeCubit::emitState(OrvaneHomeState next) {
  if (closed_ || next == state_) return;
  // Stored before the signal goes out, so a slot that calls state() sees the same state it was
  // handed.
  state_ = std::move(next);
  Q_EMIT stateChanged(state_);
}

BalancesRow OrvaneHomeCubit::balancesRowFor(const std::function<bool(const QString&)>& allowsLocation,
                                            const std::function<bool(const QString&)>& canSeeAnyScope) {
  // A check that is not set counts as a refusal. The order matters: a member with both rights gets
  // the past-due row.
  if (allowsLocation && allowsLocation(QStringLiteral("/insights/past-due"))) return BalancesRow::pastDue;
  if (allowsLocation && allowsLocation(QStringLiteral("/triage")) && canSeeAnyScope &&
      canSeeAnyScope(QStringLiteral("patients.ledger")))
    return BalancesRow::owed;
  return BalancesRow::none;
}

// Builds a new state from its arguments and reads neither the cubit nor the clock, so it can be
// called with made-up inputs and times. The one thing it writes is the week cache inside the
// inputs.
OrvaneHomeState OrvaneHomeCubit::derive(const HomeInputs& inputs, const HomeDayConfig& day, const DateTime& now,
                                        const std::function<bool(const QString&)>& allowsLocation) {
  const auto allows = [&](const QString& route) { return allowsLocation && allowsLocation(route); };
  OrvaneHomeState s;
  s.loading = false;
  s.partial = inputs.partial;
  const DateTime today = ClinicClock::today(now);
  // Minutes from midnight: opening hours 8 to 19 become 480 and 1140.
  const int windowStart = day.dayStartHour * 60;
  const int windowEnd = day.dayEndHour * 60;
  s.openToday = day.worksOn(today.weekday());

  QHash<QString, quint32> colours;
  QHash<QString, QString> providerNames;
  for (const Provider& p : inputs.providers) {
    if (p.colorValue) colours.insert(p.id, *p.colorValue);
    providerNames.insert(p.id, p.displayName());
  }
  // Next week's rows are only used for booked capacity, so they skip the patient's name and id. A
  // provider missing from the list, or without a colour, leaves the appointment uncoloured.
  const auto apptOf = [&](const Appointment& a, bool withPatient) {
    OrvaneAppt o;
    o.id = a.id;
    o.operatoryId = a.operatoryId;
    o.start = a.startTime;
    o.minutes = minutesOf(a);
    o.visitStatus = a.visitStatus;
    if (withPatient) {
      o.patientId = a.patientId;
      o.patientName = patientNameOf(a);
    }
    if (a.providerId && colours.contains(*a.providerId)) o.providerColor = colours.value(*a.providerId);
    return o;
  };
  QList<OrvaneAppt> appts;
  appts.reserve(inputs.todayAppointments.size());
  for (const Appointment& a : inputs.todayAppointments) appts.append(apptOf(a, true));

  // Today's flow over the day's visits.
  // The day's visits are those still on it, as the today board counts them:
  // a cancelled or missed visit is no visit of the day.
  for (const Appointment& a : inputs.todayAppointments) {
    // Visits split into done, in chair and to go, which add up to visitCount; waiting is a part of
    // to go. One completed, one in the chair, one arrived, one booked and one cancelled give 4
    // visits: 1 done, 1 in chair, 2 to go, 1 waiting.
    const QString status = VisitStatus::normalize(a.visitStatus);
    if (status == VisitStatus::cancelled || status == VisitStatus::noShow) continue;
    ++s.visitCount;
    if (status == VisitStatus::completed || status == VisitStatus::checkedOut) ++s.doneCount;
    else if (status == VisitStatus::inChair) ++s.inChairCount;
    else {
      ++s.toGoCount;
      if (status == VisitStatus::arrived) ++s.waitingCount;
    }
  }

  s.dailyGoal = day.dailyGoal > 0 ? day.dailyGoal : 0;
  s.currencyUnset = day.currencyUnset;
  s.zoneUnset = day.zoneUnset;
  s.ownProductionToday = inputs.ownProduction;
  if (const std::optional<DashboardData>& d = inputs.dashboard) {
    s.moneyAvailable = true;
    s.productionToday = d->productionToday.toReal();
    // A pace needs a goal and an open day; on a closed day production is shown without being
    // called behind. With 3000 expected by now and 2600 produced, paceDelta is -400.
    if (s.dailyGoal > 0 && s.openToday) {
      s.expectedPace = HomeMetrics::expectedPaceNow(day.pause, windowEnd, windowStart, now, s.dailyGoal);
      s.paceDelta = s.productionToday - s.expectedPace;
    }
    s.productionMtd = d->productionMtd;
    s.collectionsMtd = d->collectionsMtd;
    s.productionPriorMtd = d->productionPriorMtd;
    s.collectionsPriorMtd = d->collectionsPriorMtd;
    s.outstandingAr = d->outstandingAr;
    s.aging = d->aging;
    for (const MonthBucket& m : d->months) s.monthProduction.append(m.production.toReal());
    s.acceptanceRate = d->acceptanceRate;
    s.hasAcceptance = d->acceptance.accepted + d->acceptance.declined + d->acceptance.undecided > Money();
    s.newPatients = d->newPatients;
  }

  const QList<ScheduleGap> gaps =
      s.openToday ? HomeMetrics::scheduleGaps(appts, day.pause, today, windowEnd, windowStart, now, day.operatories)
                  : QList<ScheduleGap>{};

  int longestMinutes = 0;
  QString longestPatient;
  for (const OrvaneAppt& a : appts) {
    const QString status = VisitStatus::normalize(a.visitStatus);
    if (status == VisitStatus::cancelled || status == VisitStatus::noShow) continue;
    // Strictly greater, so of two equally long visits the first in the list is named, and a visit
    // of 0 minutes never is.
    if (a.minutes > longestMinutes) {
      longestMinutes = a.minutes;
      longestPatient = a.patientName;
    }
  }

  // Free chair time stands on the visits alone; the other rows on the
  // operations service: what is not read is never shown as a zero.
  NeedsCounts counts;
  // Starts true only when the member's rights ask for no balances. Otherwise one of the lists must
  // have been read, so a failed read is not taken for "nobody owes".
  bool balancesRead = inputs.balancesRow == BalancesRow::none;
  if (inputs.pastDue) {
    balancesRead = true;
    counts.overdueCount = int(inputs.pastDue->size());
    for (const BalanceDue& b : *inputs.pastDue) counts.overdueAmount += b.amount;
  }
  if (inputs.owed) {
    balancesRead = true;
    counts.owedCount = int(inputs.owed->size());
  }
  std::optional<BriefCounts> brief;
  Money unscheduledValue;
  int unscheduledCount = 0;
  if (inputs.backlog)
    for (const TreatmentBacklog& b : *inputs.backlog) {
      unscheduledValue += b.value;
      ++unscheduledCount;
    }
  // The backlog totals are copied only along with the board, which the follow-up counts and the
  // brief stand on; without it the counts keep their defaults and frontDeskAvailable is not set
  // here.
  if (inputs.board) {
    const TodayBoard& board = *inputs.board;
    counts.followUpsMine = board.followUps ? board.followUps->forMe : 0;
    counts.labCasesDue = board.labCasesDue;
    counts.lowStock = board.lowStockItems;
    counts.wrapupsMine = board.wrapupsDue;
    counts.urgentInterviews = board.urgentInterviews;
    counts.urgentInterviewsNow = board.urgentInterviewsNow;
    counts.unscheduledValue = unscheduledValue;
    counts.unscheduledCount = unscheduledCount;
    s.boardAvailable = true;
    s.frontDeskAvailable = true;
    s.declinedCount = board.declinedSoon;
    // The declined visits are taken out of the unconfirmed ones so that none is counted twice: 7
    // unconfirmed with 2 declined leaves 5. The floor at 0 covers a board where declined is the
    // larger.
    s.unconfirmedCount = std::max(0, board.unconfirmedSoon - board.declinedSoon);
    BriefCounts b;
    b.declined = s.declinedCount;
    b.unconfirmed = s.unconfirmedCount;
    b.recalls = board.recallsDue;
    // The brief has no route per line to filter by later, so figures from pages the member may not
    // open are zeroed here.
    b.lowStock = allows(QStringLiteral("/inventory")) ? board.lowStockItems : 0;
    if (allows(QStringLiteral("/insights/unscheduled-treatment"))) {
      b.unscheduledValue = unscheduledValue;
      b.unscheduledCount = unscheduledCount;
    }
    brief = b;
  }
  for (const NeedsQueueItem& item : HomeMetrics::buildNeedsQueue(counts, gaps))
    if (allows(item.route.section(u'?', 0, 0))) s.needs.append(item);
  s.needsComplete = inputs.board.has_value() && balancesRead;
  s.morningBrief = HomeMetrics::buildMorningBrief(brief, longestMinutes, longestPatient);
  s.briefComplete = brief.has_value();

  if (inputs.nextWeek) {
    const int chairs = int(day.operatories.size());
    // The figures are reused only while all they were computed from is unchanged, the rows aside,
    // as those are replaced together with the cache. A new input to nextWeekByDay() must also be
    // stored and compared here, or ticks would show stale shares.
    const auto& kept = inputs.week;
    if (!kept || kept->today != today || kept->windowStart != windowStart || kept->windowEnd != windowEnd ||
        kept->pause != day.pause || kept->workingDays != day.workingDays || kept->chairs != chairs) {
      QList<DateTime> days;
      // Begins with tomorrow to match the range that was read, and leaves out closed weekdays so
      // they add no empty capacity.
      for (int i = 1; i <= 7; ++i) {
        const DateTime date = dayPlus(today, i);
        if (day.worksOn(date.weekday())) days.append(date);
      }
      QList<OrvaneAppt> week;
      week.reserve(inputs.nextWeek->size());
      for (const Appointment& a : *inputs.nextWeek) week.append(apptOf(a, false));
      inputs.week =
          HomeInputs::WeekFigures{today,
                                  windowStart,
                                  windowEnd,
                                  day.pause,
                                  day.workingDays,
                                  chairs,
                                  HomeMetrics::nextWeekByDay(week, day.pause, windowEnd, windowStart, days, chairs)};
    }
    s.nextWeek = inputs.week->days;
    QList<BookedCapacity> capacities;
    for (const NextWeekDay& d : s.nextWeek) capacities.append(d.capacity);
    // The capacities are summed first and the percentage taken once, instead of averaging the
    // days' percentages.
    s.nextWeekPct = BookedCapacity::sum(capacities).pct();
    s.hasNextWeek = true;
  }

  s.greetingName = !inputs.greetingName.isEmpty() ? inputs.greetingName : day.clinicName;
  s.greetingSlot = HomeMetrics::greetingSlotFor(now);
  // A visit booked before the opening or after the closing stands on the strip,
  // which widens to take it in; the time outside the hours stays closed.
  const RibbonWindow shown = HomeMetrics::shownWindow(appts, windowStart, windowEnd);
  // The lanes are laid out over the widened window, then closed against the real hours. With an
  // opening at 480 and a visit at 07:30, the strip starts by 450 and the time before 480 stays
  // closed.
  s.lanes = HomeMetrics::closeOutside(
      HomeMetrics::chairLanes(appts, day.pause, today, !s.openToday, shown.endMin, shown.startMin, day.operatories),
      today, windowStart, windowEnd);
  s.ribbonWindow =
      shown == RibbonWindow{windowStart, windowEnd} ? RibbonWindow::hours(day.dayStartHour, day.dayEndHour) : shown;

  const QList<Appointment> next = DashboardLogic::upNext(
      inputs.todayAppointments, now, [](const Appointment& a) { return std::optional<QString>(a.visitStatus); },
      [](const Appointment& a) { return a.startTime; });
  for (const Appointment& a : next) {
    UpNextItem item{a.id,          a.patientId,  patientNameOf(a),    a.startTime,
                    a.visitStatus, std::nullopt, a.confirmationStatus};
    // A provider who is not in the list leaves the name unset rather than showing an id.
    if (a.providerId && providerNames.contains(*a.providerId)) item.providerName = providerNames.value(*a.providerId);
    s.upNext.append(item);
  }
  s.now = now;
  return s;
}

}  // namespace qiv
