/*
 * Finds one plan by its id among the patient's plans and shows it in a page that switches between
 * a spinner, an error text, an empty state and the scrolled plan body. The page owns the bloc:
 * each state it reports runs render(), which picks the pane from the state's kind and then makes,
 * updates or drops the body. The body leans on the page's bloc and deps, so it has to go before
 * them.
 */
#include "presentation/features/treatment_plan/plan_detail_page.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/treatment_plan/plan_detail_body.h"
#include "presentation/features/treatment_plan/treatment_plan_page.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/page_back.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qiv {

namespace {}  // namespace

PlanDetailPage::PlanDetailPage(QString patientId, QString planId, PlanScreenDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      planId_(std::move(planId)),
      deps_(std::move(deps)),
      bloc_(std::make_unique<TreatmentPlanBloc>(deps_.blocDeps())) {
  setObjectName(QStringLiteral("planDetailPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  const QString fallback = QStringLiteral("/patients/") + patientId_ + QStringLiteral("/treatment-plans");
  const DetailPageBar bar = addDetailPageBar(this, outer, fallback);
  back_ = bar.back;
  back_->setObjectName(QStringLiteral("plan:back"));
  addBackKeys(this, [this] { leave(); });
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, this);
  title_->setObjectName(QStringLiteral("plan:title"));
  bar.row->insertWidget(1, title_, 1);
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { title_->setText(t); });

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::danger);
  error_->setObjectName(QStringLiteral("plan:error"));
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(error_);
  missing_ = new EmptyState;
  missing_->setObjectName(QStringLiteral("plan:missing"));
  missing_->setIllustration(AppIllustrationKind::treatmentPlan);
  missing_->setActionIcon(AppIconKind::add);
  stack_->addWidget(missing_);
  QScrollArea* scroller = nullptr;
  column_ = centredScrollColumn(scroller, 680);
  columnLayout_ = new QVBoxLayout(column_);
  columnLayout_->setContentsMargins(0, 0, 0, 24);
  // The stretch stays last: the body is inserted above it at index 0 and so keeps to the top of
  // the column.
  columnLayout_->addStretch(1);
  stack_->addWidget(scroller);
  outer->addLayout(stack_, 1);

  // Connected before load() so that no state it brings is missed; the render() after it draws
  // whatever state stands by then.
  connect(bloc_.get(), &TreatmentPlanBloc::stateChanged, this, [this](const TreatmentPlanState& s) {
    render();
    sayPlanWriteFailure(this, s, spoken_);
  });
  bloc_->load(patientId_, planId_);
  render();
}

// Left to Qt, the child body would be deleted only after this class's members are gone, while it
// still holds a reference to deps_. Deleting null does nothing when no body was made.
PlanDetailPage::~PlanDetailPage() {
  delete body_.data();
  bloc_->close();
}

bool PlanDetailPage::fa() const { return AppDate::isFa(this); }

bool PlanDetailPage::showsMissing() const { return stack_->currentWidget() == missing_; }
bool PlanDetailPage::showsProgress() const { return stack_->currentWidget() == progress_; }
QString PlanDetailPage::errorText() const { return stack_->currentWidget() == error_ ? error_->text() : QString(); }

// Serves the back keys and the body's deleted callback. For patient id 42 the path is
// /patients/42/treatment-plans, the same one the back bar got.
void PlanDetailPage::leave() {
  leaveRoutedPage(this, QStringLiteral("/patients/") + patientId_ + QStringLiteral("/treatment-plans"));
}

void PlanDetailPage::render() {
  const bool fa = this->fa();
  const TreatmentPlanState& s = bloc_->state();
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  patientTitle_->setTitle(pick(fa, u"Treatment plan", u"طرح درمان"));
  // Loading and error return without touching body_, so a body already made waits behind the pane
  // and is updated, not rebuilt, when the plans are loaded again.
  switch (s.kind) {
    case TreatmentPlanState::Kind::initial:
    case TreatmentPlanState::Kind::loading: stack_->setCurrentWidget(progress_); return;
    case TreatmentPlanState::Kind::error:
      error_->setText(appErrorMessage(AppLocalizations::of(this), s.error));
      stack_->setCurrentWidget(error_);
      return;
    case TreatmentPlanState::Kind::loaded: break;
  }
  const TreatmentPlan* plan = nullptr;
  for (const TreatmentPlan& p : s.plans)
    if (p.id == planId_) plan = &p;
  if (!plan) {
    // An action of the body itself may have led here, so it is freed on a later turn. Clearing
    // body_ at once lets a plan that turns up again get a new body.
    if (body_) {
      body_->hide();
      body_->deleteLater();
      body_ = nullptr;
    }
    missing_->setTitle(pick(fa, u"No treatment plans yet.", u"هنوز طرح درمانی ثبت نشده."));
    missing_->setMessage(
        pick(fa, u"Build a plan to sequence this patient's treatment.",
             u"برای زمان‌بندی درمان این بیمار، یک طرح بسازید."));
    stack_->setCurrentWidget(missing_);
    return;
  }
  if (!body_) {
    QPointer<PlanDetailPage> self(this);
    // Closing the page from inside the body's own delete flow waits for the
    // next turn, so the flow ends before its body goes.
    body_ = new PlanDetailBody(
        deps_, *bloc_, patientId_, *plan,
        [self] {
          QTimer::singleShot(0, [self] {
            if (self) self->leave();
          });
        },
        column_);
    columnLayout_->insertWidget(0, body_);
  } else {
    body_->setPlan(*plan);
  }
  // Index 3 is the scroll area, which has no member of its own: the constructor adds spinner 0,
  // error 1, empty state 2, then this one. A pane added before it would shift the number.
  stack_->setCurrentIndex(3);
}

void PlanDetailPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) render();
}

}  // namespace qiv

namespace qiv {
PlanDetailBody* PlanDetailPage::body() const { return body_.data(); }
}  // namespace qiv
