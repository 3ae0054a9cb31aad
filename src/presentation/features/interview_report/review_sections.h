#pragma once

// The two review sections of the interview report: "Needs your
// confirmation" (the rows a clinician must look at before they count, this
// interview's and those carried from earlier ones, grouped by why), and the
// facts (every fact by category, with its status mark and weight); and the
// note that links an interview to the one it replaced or that replaced it.
// Each is rebuilt from the report's state; its show-AI flag lives as long as
// the section.

#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/report_cards.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace qiv {

struct InterviewItem;
struct QueueGroup;

class QueueSection : public QWidget {
  Q_OBJECT
 public:
  explicit QueueSection(ReportContext context, QWidget* parent = nullptr);
  // Hidden while the queue is empty.
  void setState(const InterviewReportState& state);
  bool readingsShown() const { return readings_; }

 private:
  QWidget* group(const InterviewReportState& state, const QueueGroup& queued, bool several, int index);
  QWidget* row(const InterviewReportState& state, const InterviewItem& item);

  ReportContext context_;
  QVBoxLayout* body_;
  bool readings_ = false;
  std::optional<InterviewReportState> last_;
};

class FactsSection : public QWidget {
  Q_OBJECT
 public:
  explicit FactsSection(ReportContext context, QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);
  bool readingsShown() const { return readings_; }
  // At least 600 px: each group's label stands beside its rows.
  bool wide() const { return wide_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  QWidget* row(const InterviewReportState& state, const InterviewItem& item, const QString& group);

  ReportContext context_;
  QVBoxLayout* body_;
  bool readings_ = false;
  bool wide_ = true;
  std::optional<InterviewReportState> last_;
};

// "A newer interview took this one's place." / "Took the place of the
// interview of <date>.", with the link to the other report; hidden when the
// interview shares its appointment with no other.
class ReplacedNote : public QWidget {
  Q_OBJECT
 public:
  explicit ReplacedNote(QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);
  // The interview the button opens; empty when hidden.
  const QString& otherId() const { return other_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* body_;
  QString other_;
  bool replaced_ = false;
};

}  // namespace qiv
