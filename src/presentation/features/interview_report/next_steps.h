#pragma once

// Where the report leads the dentist once the answers are read: the visit's
// wrap-up (and the assist, when the app offers it). The block stands framed
// in the report's head and bare in the actions bar; the dialog makes sure no
// row still waits in "Needs your confirmation" before either opens.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace qiv {

class OrvaneButton;
struct InterviewItem;
struct InterviewReportState;
struct ReportContext;

struct NextStepOffer {
  bool assist = false;
  bool wrapup = false;
  bool any() const { return assist || wrapup; }
};

// Nothing for a member who may not write the chart or a replaced interview;
// the wrap-up only for an interview of a visit, where the wrap-up is allowed.
NextStepOffer nextStepsOf(const InterviewReportState& state, const ReportContext& context);

// The step codes the block's buttons and the sheet answer.
inline constexpr char kAssistStep[] = "assist";
inline constexpr char kWrapupStep[] = "wrapup";

class NextStepsBlock : public QWidget {
  Q_OBJECT
 public:
  // `go` runs a step by its code. Framed: the card titled "Next step" with
  // the open queue's line; bare: the buttons alone.
  NextStepsBlock(bool framed, std::function<void(QString step)> go, QWidget* parent = nullptr);
  void setState(const InterviewReportState& state, NextStepOffer offer);
  // While a step opens its button is disabled.
  void setBusy(bool busy);
  OrvaneButton* wrapupButton() const { return wrapup_; }

 private:
  bool framed_;
  std::function<void(QString)> go_;
  QVBoxLayout* body_;
  OrvaneButton* wrapup_ = nullptr;
  bool busy_ = false;
};

// "<n> rows are not confirmed yet", listing the rows to confirm, each under
// its question: true on
// "Confirm all and go on"; "Go back and read them" (the default) and a
// dismissal answer false.
QCoro::Task<bool> askConfirmBeforeNext(QWidget* context, std::vector<InterviewItem> queue);

// The bottom sheet offered after a filing: the step chosen, empty for "Later"
// or a dismissal.
QCoro::Task<QString> chooseNextStep(QWidget* anchor, NextStepOffer offer);

}  // namespace qiv
