#pragma once

#include "core/utils/date_time.h"
#include "core/utils/value_watch.h"
#include "domain/entities/patient.h"
#include "presentation/features/patient_profile/profile_sources.h"
#include "presentation/features/patient_profile/todays_visit.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace qiv {

class PatientRepository;

// The page's patient, followed live: a change made here or pulled from
// another device shows at once; a deleted patient turns into "not found".
struct PatientDetailState {
  enum class Kind { initial, loading, loaded, notFound };
  Kind kind = Kind::initial;
  std::optional<Patient> patient;
};

class PatientDetailBloc : public QObject {
  Q_OBJECT
 public:
  explicit PatientDetailBloc(PatientRepository& patients, QObject* parent = nullptr);
  const PatientDetailState& state() const { return state_; }
  // Replaces any earlier watch.
  void load(const QString& id);

 Q_SIGNALS:
  void stateChanged(const qiv::PatientDetailState& state);

 private:
  void emitState(PatientDetailState next);

  PatientRepository& patients_;
  std::unique_ptr<ValueWatch<std::optional<Patient>>> watch_;
  PatientDetailState state_;
};

// One figure of the profile: not read yet, read, or not on this device.
enum class FigureKind { pending, ready, unavailable };

template <typename T>
struct Figure {
  using Kind = FigureKind;
  Kind kind = Kind::pending;
  T value{};
  bool ready() const { return kind == Kind::ready; }
  friend bool operator==(const Figure&, const Figure&) = default;
};

struct ProfileFiguresState {
  Figure<PatientDerivedFlags> flags;
  Figure<double> balance;
  Figure<std::optional<Appointment>> lastVisit;
  Figure<std::optional<Appointment>> nextVisit;
  Figure<double> openValue;
  Figure<double> acceptedValue;
  Figure<int> pendingClaims;
  Figure<std::optional<QString>> messageLanguage;
};

// Reloads its work at once and again 300 ms after the last change of the
// watched tables. Every load carries the next sequence number and its result
// is kept only when no later load has been kept before it, so an older load
// that finishes late never overwrites a newer one.
class LiveProfileLoader : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDebounceMs = 300;
  LiveProfileLoader(Database* database, QSet<QString> tables, QObject* parent = nullptr);
  int loadsStarted() const { return int(started_); }
  // A load waits for the watched tables' writes to go quiet.
  bool reloadPending() const { return debounce_.isActive(); }

 protected:
  // Starts a load with the next number.
  void reload();
  virtual QCoro::Task<> load(quint64 sequence) = 0;
  // True when the result of load `sequence` may be kept (and marks it kept).
  bool accept(quint64 sequence);

 private:
  QTimer debounce_;
  QSet<QString> tables_;
  quint64 started_ = 0;
  quint64 kept_ = 0;
};

// The header's derived status and the summary band's figures. A figure whose
// source is absent is "unavailable"; a read that fails keeps the value shown
// before (or stays pending).
class ProfileFiguresBloc : public LiveProfileLoader {
  Q_OBJECT
 public:
  using Clock = std::function<DateTime()>;
  ProfileFiguresBloc(QString patientId, ProfileSources sources, Clock now = {}, QObject* parent = nullptr);
  const ProfileFiguresState& state() const { return state_; }
  void refresh() { reload(); }

 Q_SIGNALS:
  void stateChanged(const qiv::ProfileFiguresState& state);

 protected:
  QCoro::Task<> load(quint64 sequence) override;

 private:
  QString patientId_;
  ProfileSources sources_;
  Clock now_;
  ProfileFiguresState state_;
};

struct TodaysVisitState {
  bool loaded = false;
  bool unavailable = false;  // no treatment plans on this device
  QString error;             // the last load failed: shown with a retry
  std::optional<TodaysVisit> visit;
  std::optional<Appointment> chipVisit;
  PlanProgress progress = PlanProgress::nothingDone;
  bool hasPlans = false;
  Figure<std::optional<VisitChip>> interviewChip;
  Figure<std::optional<VisitChip>> wrapupChip;
};

// Today's visit card: the plan visit, the chip appointment and the plan progress.
class TodaysVisitBloc : public LiveProfileLoader {
  Q_OBJECT
 public:
  using Clock = std::function<DateTime()>;
  TodaysVisitBloc(QString patientId, ProfileSources sources, Clock now = {}, QObject* parent = nullptr);
  const TodaysVisitState& state() const { return state_; }
  void retry() { reload(); }

 Q_SIGNALS:
  void stateChanged(const qiv::TodaysVisitState& state);

 protected:
  QCoro::Task<> load(quint64 sequence) override;

 private:
  QString patientId_;
  ProfileSources sources_;
  Clock now_;
  TodaysVisitState state_;
};

// Whole months since the last visit when the patient seems to have dropped
// away: none with a threshold of 0 or less, without a last visit, or with a
// visit ahead; else the months, when at least the threshold.
std::optional<int> inactiveSuggestMonths(const std::optional<DateTime>& last, const std::optional<DateTime>& next,
                                         const DateTime& now, int thresholdMonths);

}  // namespace qiv
