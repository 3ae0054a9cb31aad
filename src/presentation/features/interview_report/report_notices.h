#pragma once

// What the report says before its sections: the urgency the answers raised
// (with "Seen" for the dentist), the problems the patient and the clinic
// reported with the interview, how many answers were deleted at the
// patient's request, and that a member without the chart right only reads.

#include <QWidget>

class QVBoxLayout;

namespace qiv {

struct InterviewReportState;
struct ReportContext;

class ReportNotices : public QWidget {
  Q_OBJECT
 public:
  // The head's holds the urgency alone, the other one the rest.
  ReportNotices(const ReportContext& context, bool head, QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);

 private:
  QWidget* urgency(const InterviewReportState& state, bool fa);

  const ReportContext& context_;
  bool head_;
  QVBoxLayout* body_;
};

// The erased view: when and that the interview was deleted at the patient's request.
class ErasedInterview : public QWidget {
  Q_OBJECT
 public:
  explicit ErasedInterview(QWidget* parent = nullptr);
  void setState(const InterviewReportState& state);

 private:
  QVBoxLayout* body_;
};

}  // namespace qiv
