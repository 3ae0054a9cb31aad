#pragma once

// The interview feature's side of the day views (the flow board, the
// calendar and chair grid): each visit's interview of the day, the next
// interview mode its patient's last signed visit set, and the badge that
// says where the interview stands or that one is suggested.

#include "domain/interview/interview_badges.h"
#include "presentation/shared/visits/day_interviews.h"

#include <functional>

namespace qiv {

class InterviewRepository;
struct OrvaneColors;

struct InterviewsWithAnswers;

// The interview of a visit of `day` (its clinic day's midnight), as day views
// show it; none when the visit has none.
std::optional<VisitInterview> dayVisitInterview(const InterviewsWithAnswers& interviews, const QString& appointmentId,
                                                const DateTime& day);
// The same, read once from the store for one visit.
QCoro::Task<std::optional<VisitInterview>> readVisitInterview(InterviewRepository& store, Appointment appointment);
// The words and colour of a badge in the app's theme.
InterviewBadge interviewBadgeLook(InterviewBadgeKind kind, bool fa, const OrvaneColors& colors);

class InterviewVisitBadges : public VisitInterviews {
 public:
  struct Deps {
    InterviewRepository* interviews = nullptr;
    std::function<QCoro::Task<NextInterviewMode>(Appointment)> nextMode;
    // The member may run interviews, and see their reports.
    std::function<bool()> mayRun;
    std::function<bool()> maySeeReport;
    // The start sheet of a visit, and an interview's report, over a screen.
    std::function<void(QWidget* context, Appointment appointment)> startSheet;
    std::function<void(QWidget* context, QString interviewId)> openReport;
    // What an urgent interview asks of a member who may not read its report.
    std::function<void(QWidget* context, Appointment appointment, VisitInterview interview)> urgentSheet;
    // The clinic's visit types, watched from the first day view on.
    std::function<std::unique_ptr<ValueWatch<QList<AppointmentType>>>()> watchTypes;
  };
  explicit InterviewVisitBadges(Deps deps);

  std::unique_ptr<ValueWatch<QHash<QString, VisitInterview>>> watchForDayVisits(QDate day) override;
  QCoro::Task<QHash<QString, NextInterviewMode>> nextModes(QList<Appointment> appointments) override;
  std::optional<InterviewBadge> badgeFor(const Appointment& appointment, const std::optional<VisitInterview>& interview,
                                         bool live, NextInterviewMode mode, bool fa) const override;
  void open(QWidget* context, const Appointment& appointment, const std::optional<VisitInterview>& interview,
            InterviewChipTap tap) override;

 private:
  Deps d_;
  std::unique_ptr<ValueWatch<QList<AppointmentType>>> types_;
};

}  // namespace qiv
