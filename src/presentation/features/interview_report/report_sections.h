#pragma once

// Three pieces of the interview report: how far the report is built (with
// "End and build the report" and "Build it now"), what the report says at a
// glance, and today's work at the chair (quick checks, prepared questions,
// what only the dentist can ask, the patient's own questions, how to talk
// with the patient, and questions for next time). Each is rebuilt from the
// report's state; every write goes through the report's state holder.

#include "core/utils/date_time.h"
#include "presentation/features/interview_report/report_cards.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QVBoxLayout;

namespace qiv {

struct InterviewItem;
struct InterviewReportState;

class ReportStateBanner : public QWidget {
  Q_OBJECT
 public:
  explicit ReportStateBanner(ReportContext context, QWidget* parent = nullptr);
  void setState(const InterviewReportState& state, const DateTime& now);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildNowButton(const InterviewReportState& state);
  QCoro::Task<> endAndBuild();
  QCoro::Task<> build();

  ReportContext context_;
  QVBoxLayout* rows_;
  QColor OrvaneColors::*tint_ = &OrvaneColors::brand;
};

class AtAGlanceSection : public QWidget {
  Q_OBJECT
 public:
  explicit AtAGlanceSection(QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);

 private:
  QVBoxLayout* body_;
};

class TodayWorkSection : public QWidget {
  Q_OBJECT
 public:
  explicit TodayWorkSection(ReportContext context, QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);

 private:
  QWidget* checkRow(const InterviewReportState& state, const InterviewItem& check);
  QWidget* questionRow(const InterviewReportState& state, const InterviewItem& question);
  QWidget* nextAskRow(const InterviewReportState& state, const InterviewItem& ask);
  QCoro::Task<> record(InterviewItem check, QString option);
  QCoro::Task<> answer(InterviewItem question);
  QCoro::Task<> addNextAsk();
  QCoro::Task<> removeNextAsk(InterviewItem ask);

  ReportContext context_;
  QVBoxLayout* body_;
};

}  // namespace qiv
