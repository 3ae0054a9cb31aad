#pragma once

// The pre-visit interview facts of one day's visits, keyed by appointment id,
// for a day view's visit cards and blocks. The interviews belong to the
// interview feature: it registers a `VisitInterviews` when it is built. Until
// then both watchers say they are not available and hold nothing, so a day
// view shows no interview badge rather than an empty answer that looks real.

#include "core/utils/value_watch.h"
#include "domain/entities/appointment.h"
#include "domain/entities/visit_record.h"
#include "domain/interview/interview_badges.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QObject>
#include <memory>
#include <optional>

class QWidget;

namespace qiv {

// The interview that belongs to a visit, as the interview feature picked it.
struct VisitInterview {
  QString id;
  QString appointmentId;
  QString patientId;
  DateTime startedAt;
  QString status;
  bool hasAnswers = false;
  bool open = true;  // not ended
  InterviewBadgeKind badge = InterviewBadgeKind::inProgress;
  // The badge of the visit's own interview as if no answer were urgent: what
  // a visit shows once done, when its urgency has been met.
  InterviewBadgeKind settledBadge = InterviewBadgeKind::inProgress;
  // The tier of the interview shown.
  UrgencyTier urgency = UrgencyTier::none;
  bool operator==(const VisitInterview&) const = default;
};

// What a day view shows of a visit's interview: a short label in its colour,
// and what a tap on it opens.
struct InterviewBadge {
  QString label;
  std::optional<QColor> colour;
  InterviewChipTap tap = InterviewChipTap::none;
  bool operator==(const InterviewBadge&) const = default;
};

// What the interview feature gives day views.
class VisitInterviews {
 public:
  virtual ~VisitInterviews() = default;
  // For every live visit of the clinic day, the interview that belongs to it
  // (visits without one are left out), as the interviews change.
  virtual std::unique_ptr<ValueWatch<QHash<QString, VisitInterview>>> watchForDayVisits(QDate day) = 0;
  // The next interview mode of each of these visits that is not automatic,
  // by appointment id, from the patients' last signed visit records.
  virtual QCoro::Task<QHash<QString, NextInterviewMode>> nextModes(QList<Appointment> appointments) = 0;
  // The badge of a visit: its interview (none when it has none), whether its
  // day is today and its next interview mode; none when nothing is to show.
  virtual std::optional<InterviewBadge> badgeFor(const Appointment& appointment,
                                                 const std::optional<VisitInterview>& interview, bool live,
                                                 NextInterviewMode mode, bool fa) const = 0;
  // A tap on a visit's badge, over `context`: the start sheet or the
  // interview's report, as the badge's `tap` says.
  virtual void open(QWidget* context, const Appointment& appointment, const std::optional<VisitInterview>& interview,
                    InterviewChipTap tap) = 0;
};

// The interviews of the visits of the day last watched, by appointment id.
class DayInterviews : public QObject {
  Q_OBJECT
 public:
  // `source` none: the interview feature is not there yet.
  explicit DayInterviews(VisitInterviews* source, QObject* parent = nullptr);

  bool available() const { return source_ != nullptr; }
  const QHash<QString, VisitInterview>& value() const { return value_; }
  std::optional<QDate> day() const { return day_; }
  // Watches the day (its date counts); the day already watched keeps its watch.
  void watch(const QDate& day);
  void dispose();

 Q_SIGNALS:
  void changed();

 private:
  VisitInterviews* source_;
  std::optional<QDate> day_;
  std::unique_ptr<ValueWatch<QHash<QString, VisitInterview>>> watch_;
  QHash<QString, VisitInterview> value_;
};

// The next interview mode of a day's visits where it is not automatic, by
// appointment id; only the newest load publishes.
class DayInterviewModes : public QObject {
  Q_OBJECT
 public:
  explicit DayInterviewModes(VisitInterviews* source, QObject* parent = nullptr);

  bool available() const { return source_ != nullptr; }
  const QHash<QString, NextInterviewMode>& value() const { return value_; }
  NextInterviewMode modeOf(const QString& appointmentId) const {
    return value_.value(appointmentId, NextInterviewMode::auto_);
  }
  QCoro::Task<> load(QList<Appointment> appointments);

 Q_SIGNALS:
  void changed();

 private:
  VisitInterviews* source_;
  quint64 loads_ = 0;
  QHash<QString, NextInterviewMode> value_;
};

}  // namespace qiv
