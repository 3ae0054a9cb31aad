#pragma once

// Today's pre-visit interview on the chart pages: the badge of the
// patient's visit today (tapped, the report or the start sheet), or, for a
// visit not over yet and a member who may run interviews, a "Send to the
// interview" chip that opens the start sheet. It follows the patient's
// appointments and interviews while it is on screen.

#include "presentation/shared/visits/todays_interview_chip.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;

namespace qiv {

class AppointmentRepository;
class InterviewRepository;
class InterviewStartSheets;
class VisitInterviews;
struct Appointment;
struct InterviewsWithAnswers;
template <typename T>
class ValueWatch;

struct TodaysInterviewChipDeps {
  AppointmentRepository* appointments = nullptr;
  InterviewRepository* interviews = nullptr;
  VisitInterviews* badges = nullptr;
  InterviewStartSheets* sheets = nullptr;
  std::function<bool()> mayRun;
  std::function<DateTime()> now;  // the device clock
};

class TodaysInterviewChip : public QWidget {
  Q_OBJECT
 public:
  TodaysInterviewChip(QString patientId, TodaysInterviewChipDeps deps, QWidget* parent = nullptr);
  ~TodaysInterviewChip() override;

  // Follows another patient from now on.
  void setPatient(const QString& patientId);
  // What it shows: the badge's words, "Send to the interview", or nothing.
  QString shownText() const;
  QWidget* shown() const { return shown_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void watch();
  void rebuild();

  QString patientId_;
  TodaysInterviewChipDeps d_;
  std::unique_ptr<ValueWatch<QList<Appointment>>> appointmentsWatch_;
  std::unique_ptr<ValueWatch<InterviewsWithAnswers>> interviewsWatch_;
  std::optional<std::optional<Appointment>> visit_;  // unset until the first list
  QHBoxLayout* row_ = nullptr;
  QWidget* shown_ = nullptr;
  QString text_;
};

// The registered maker of the chips.
class TodaysInterviewChips : public TodaysInterviewChipFactory {
 public:
  explicit TodaysInterviewChips(std::function<TodaysInterviewChipDeps()> deps) : deps_(std::move(deps)) {}
  QWidget* chipFor(const QString& patientId, QWidget* parent) override;

 private:
  std::function<TodaysInterviewChipDeps()> deps_;
};

}  // namespace qiv
