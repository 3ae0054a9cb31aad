#pragma once

// The screen on which a dentist wraps up one visit record: the page frame
// around the visit, review and plan pages. It makes the page's own holder,
// runs the write check that decides whether the member may change and sign
// the record, shows the title block, the notices and the visit bar above
// every page, the page the holder is on, and the bottom bar that moves
// between pages, runs the analysis or signs; it closes the holder on leaving.

#include "presentation/features/visit_wrapup/elements/wrapup_screen.h"
#include "presentation/shared/records/signatures_shown.h"
#include "uikit/layout/queued_once.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qiv {

class ErrorView;
class OrvaneButton;
class ThemedLabel;
class VisitBar;
class VisitPage;
class VisitWrapupCubit;
class WrapupPlanPage;
class WrapupReviewPage;
struct EndOfVisitRequest;
struct VisitWrapupState;

struct VisitWrapupPageDeps {
  std::function<std::unique_ptr<VisitWrapupCubit>()> makeCubit;
  const DictationBarDeps* dictation = nullptr;
  std::function<QCoro::Task<std::optional<std::vector<PickedProcedure>>>(QWidget* over)> pickProcedures;
  // `typed`: what the row's text box held when the member chose to pick.
  // `onVisit`: the lines the visit already prescribes, marked in the list.
  std::function<QCoro::Task<std::optional<QList<Medication>>>(QWidget* over, QString patientId, QString typed,
                                                              QList<Medication> onVisit)>
      pickDrugs;
  std::optional<QString> userId;
  // Calls `changed` (with `context` alive) whenever the member's rights may
  // have changed: the write check runs again.
  std::function<void(QObject* context, std::function<void()> changed)> watchAccess;
  // Offers the next of today's visits without a wrap-up once this one is signed.
  std::function<QCoro::Task<>(QWidget* context, QString recordId)> showNext;
  // A note between visits of the patient (the plan page of a signed visit offers it).
  std::function<QCoro::Task<>(QWidget* context, QString patientId, QString sourceNote)> openBetweenVisits;
  // The next steps offered at the desk once a signing has marked the visit
  // done, over `root`; ends when they are dealt with. None: not offered.
  std::function<QCoro::Task<>(QWidget* root, EndOfVisitRequest request)> endOfVisit;
  // Saves and opens the care sheet: the app's, over its file handover.
  std::shared_ptr<PdfExport> exporter;
};

// What the bottom bar offers: the buttons in order, the last one filled.
struct WrapupBarButton {
  enum class Goal { leave, back, page, analyse, sign };
  QString name;
  Goal goal = Goal::page;
  int page = 0;
  bool enabled = true;
  bool filled = false;
  bool busy = false;
};
QList<WrapupBarButton> wrapupBottomBar(const VisitWrapupState& state, bool locked, bool maySign);
// "Wrap-up signed", or what signing left to do by hand.
QString wrapupSignedNotice(qsizetype skipped, bool fa);

class VisitWrapupPage : public QWidget {
  Q_OBJECT

 public:
  VisitWrapupPage(VisitWrapupPageDeps deps, QString recordId, QWidget* parent = nullptr);
  ~VisitWrapupPage() override;

  VisitWrapupCubit* cubit() const { return cubit_; }
  bool maySign() const { return maySign_; }
  VisitPage* visitPage() const { return visit_; }
  WrapupReviewPage* reviewPage() const { return review_; }
  WrapupPlanPage* planPage() const { return plan_; }
  VisitBar* visitBar() const { return bar_; }
  OrvaneButton* barButton(const QString& name) const;
  QLabel* noticeLabel() const;
  QLabel* statusLine() const;

  QCoro::Task<> open();
  QCoro::Task<> checkWrite();
  QCoro::Task<> sign();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render(const VisitWrapupState& state);
  void renderTitle(const VisitWrapupState& state, bool fa);
  void renderHeader(const VisitWrapupState& state, bool locked, bool fa);
  void renderBottom(const VisitWrapupState& state, bool locked, bool fa);
  void press(const WrapupBarButton& button);
  void leave();

  VisitWrapupPageDeps deps_;
  QString recordId_;
  VisitWrapupCubit* cubit_;
  WrapupScreenDeps screen_;
  bool maySign_ = false;
  bool opened_ = false;
  ThemedLabel* title_;
  ThemedLabel* status_;
  ThemedLabel* facts_;
  QStackedWidget* stack_;
  QWidget* loading_;
  ThemedLabel* missing_;
  ErrorView* failed_ = nullptr;
  VisitPage* visit_;
  WrapupReviewPage* review_;
  WrapupPlanPage* plan_;
  QWidget* header_;
  QVBoxLayout* headerColumn_;
  QWidget* readOnly_ = nullptr;
  QString readOnlyText_;
  VisitBar* bar_;
  QWidget* writeLine_;
  ThemedLabel* writeText_;
  OrvaneButton* retry_;
  ThemedLabel* notice_;
  QWidget* bottom_;
  QList<OrvaneButton*> buttons_;
  QString buttonsSignature_;
  int shownPage_ = -1;
  // The record's signature as this page showed it.
  SignaturesShown signedShown_;
  // The pages remake some of their widgets, never while the sweep of a new
  // language or theme still holds them.
  QueuedOnce renderLater_;
};

}  // namespace qiv
