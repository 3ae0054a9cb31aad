#pragma once

#include "data/analytics/analytics_service.h"
#include "data/analytics/operations_rows.h"
#include "domain/entities/appointment.h"
#include "domain/entities/clinic_member.h"
#include "presentation/features/home/orvane_home_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class AppointmentRepository;
class OperationsService;
class ClinicConfig;
class ProviderRepository;
class ReportsService;
class SyncTimer;
class SyncTimers;

// Local midnight of the calendar date `days` after `day`'s.
DateTime dayPlus(const DateTime& day, int days);

// The timers the home runs on, registered once; tests put virtual ones here.
struct OrvaneHomeTimers {
  std::shared_ptr<SyncTimers> timers;
};

// The clinic's day as the home reads it from the settings.
struct HomeDayConfig {
  QStringList operatories;
  int dayStartHour = 8;
  int dayEndHour = 19;
  std::optional<Shift> pause;
  QList<int> workingDays;  // empty: every day
  double dailyGoal = 0;
  QString clinicName;
  // The clinic's settings name no currency, or no time zone.
  bool currencyUnset = false;
  bool zoneUnset = false;

  bool worksOn(int weekday) const { return workingDays.isEmpty() || workingDays.contains(weekday); }
  static HomeDayConfig of(const ClinicConfig& config);
};

// What the home's reads take from the clinic's settings: the clinic's day
// (its zone), and what the worklists and the balances are counted by. A
// change of the settings outside these moves only what is derived from the
// reads (hours, chairs, goal, name), which needs no read again.
struct HomeReadConfig {
  QString zone;  // the zone the clinic's day is cut by (the device's without one)
  int recallIntervalMonths = 0;
  QList<int> workingDays;
  int overdueBalanceDays = 0;
  QString defaultLocale;
  QString procedureCatalogJson;  // the fees the backlog is valued at

  static HomeReadConfig of(const ClinicConfig& config);
  friend bool operator==(const HomeReadConfig&, const HomeReadConfig&) = default;
};

// What one load read; the minute tick re-derives from it without reading again.
struct HomeInputs {
  DateTime at;
  QString greetingName;
  QList<Appointment> todayAppointments;
  QList<Provider> providers;
  std::optional<QList<Appointment>> nextWeek;
  // The front desk's day and the treatment backlog; none without their service.
  std::optional<TodayBoard> board;
  std::optional<QList<TreatmentBacklog>> backlog;
  // What patients owe, read as the member's rights choose (one of the two,
  // or neither); none when it was not read.
  BalancesRow balancesRow = BalancesRow::none;
  std::optional<QList<BalanceDue>> pastDue;
  std::optional<QList<BalanceDue>> owed;
  // The practice's figures; none without the reporting right or the service.
  std::optional<DashboardData> dashboard;
  bool dashboardJalali = false;
  // The member's own production today, read only for a provider who may not
  // see the practice's figures but may open their own.
  std::optional<Money> ownProduction;
  bool partial = false;

  // Next week's booked share depends on the kept rows, the clinic's day and
  // today's date, not on the minute: worked out once and kept for the
  // minute's re-derives.
  struct WeekFigures {
    DateTime today;
    int windowStart = 0;
    int windowEnd = 0;
    std::optional<Shift> pause;
    QList<int> workingDays;
    int chairs = 0;
    QList<NextWeekDay> days;
  };
  mutable std::optional<WeekFigures> week;
};

struct OrvaneHomeServices {
  AppointmentRepository* appointments = nullptr;
  ProviderRepository* providers = nullptr;  // none: lanes without provider colours
  // None or not available: the counts that stand on it say they are not available yet.
  OperationsService* operations = nullptr;
  ClinicConfig* config = nullptr;
  // The member's route check (the access rules); a refused route is never offered.
  std::function<bool(const QString&)> allowsLocation;
  // Whether the member may see a surface for at least some patients.
  std::function<bool(const QString&)> canSeeAnyScope;
  // The practice's figures, read only for a member who may see the reports;
  // the months follow the Jalali calendar when `jalali` says so.
  AnalyticsService* analytics = nullptr;
  std::function<bool()> seesReporting;
  std::function<bool()> jalali;
  // The practice reports and the member's provider link, for the member's
  // own production.
  ReportsService* reports = nullptr;
  std::function<std::optional<QString>()> providerId;
  // The timers of the reload debounce and the minute tick.
  std::shared_ptr<SyncTimers> timers;
};

// The state holder of the clinic home (owners, clinicians, front desk): loads
// the day's inputs, derives the home state from them, re-derives every whole
// minute from the kept inputs, and reloads 350 ms after a burst of changes
// (data, settings, access). While the home is not the page on top no reload
// runs; one that was owed runs when it comes back.
class OrvaneHomeCubit : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kReloadDelay{350};
  static constexpr std::chrono::seconds kNextWeekWait{4};

  explicit OrvaneHomeCubit(OrvaneHomeServices services, QObject* parent = nullptr);
  ~OrvaneHomeCubit() override;

  const OrvaneHomeState& state() const { return state_; }

  // The first load with the signed-in member's name, then the minute tick.
  void load(const QString& greetingName);
  void reload();
  // A change of the home's data, settings or access.
  void scheduleReload();
  // The clinic's settings changed: a reload when the reads stand on what
  // changed, else the figures derived again from what was read.
  void settingsChanged();
  void setRouteCurrent(bool current);
  void tick();
  void close();
  bool closed() const { return closed_; }
  // Loads started so far (each reload and the first load).
  int loadsStarted() const { return generation_; }

  // The home state of the inputs at `now`; pure.
  static OrvaneHomeState derive(const HomeInputs& inputs, const HomeDayConfig& day, const DateTime& now,
                                const std::function<bool(const QString&)>& allowsLocation);
  // Which balances the member's rights let the home show: past due with the
  // past-due worklist, else what is owed with the triage list and the ledger.
  static BalancesRow balancesRowFor(const std::function<bool(const QString&)>& allowsLocation,
                                    const std::function<bool(const QString&)>& canSeeAnyScope);

 Q_SIGNALS:
  void stateChanged(const qiv::OrvaneHomeState& state);

 private:
  void startFirstLoad();
  QCoro::Task<> runReload(std::optional<QString> greetingName);
  void emitDerived(const HomeInputs& inputs, const DateTime& now);
  void emitState(OrvaneHomeState next);
  void armTick();

  OrvaneHomeServices services_;
  OrvaneHomeState state_;
  std::optional<HomeInputs> inputs_;
  // The settings the latest load began with.
  std::optional<HomeReadConfig> readWith_;
  QString greetingName_;
  QString lastDeriveError_;
  std::unique_ptr<SyncTimer> firstLoadTimer_;
  std::unique_ptr<SyncTimer> reloadTimer_;
  std::unique_ptr<SyncTimer> tickTimer_;
  bool listening_ = false;
  bool closed_ = false;
  bool routeCurrent_ = true;
  bool reloadPending_ = false;
  int generation_ = 0;
};

}  // namespace qiv
