/*
 * Loads a patient's chart and then shows it as a full presentation. A stacked layout holds a frame
 * with the title, the progress text and the error panel, and the presentation page is added over
 * it once the records have arrived. The load runs as a detached coroutine, started by the
 * constructor and by the error panel's retry, and a generation number lets only the latest run
 * touch the page.
 */
#include "presentation/features/chart/three_d/present_plan_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/chart/three_d/chart_3d_snapshot.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/error_view.h"
#include "uikit/router/page_back.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {
const QString kPresentPlanTag = QStringLiteral("PresentPlan");
}  // namespace

PresentPlanPage::PresentPlanPage(QString patientId, PresentPlanDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("PresentPlanPage"));
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  // The holding frame while the chart is read, or when it could not be.
  frame_ = new QWidget(this);
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(8, 8, 8, 8);
  auto* header = new QHBoxLayout;
  close_ = new IconButton(
      AppIconKind::close, [this] { exit(); }, QString(), frame_);
  close_->setObjectName(QStringLiteral("presentPlanBack"));
  header->addWidget(close_);
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink, frame_);
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { title_->setText(t); });
  header->addWidget(title_, 1);
  column->addLayout(header);
  progress_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft, frame_);
  progress_->setAlignment(Qt::AlignCenter);
  column->addWidget(progress_, 1);
  // Only a placeholder: retranslate, called at the end of this constructor, swaps it for a panel
  // with words and a retry.
  error_ = new ErrorView(QString(), {}, QString(), frame_);
  column->addWidget(error_, 1);
  stack_->addWidget(frame_);
  addBackKeys(this, [this] { exit(); });
  retranslate();
  startDetached(load(), kPresentPlanTag, QStringLiteral("read the chart"));
}

void PresentPlanPage::exit() { leaveRoutedPage(this, QStringLiteral("/patients/") + patientId_); }

QCoro::Task<> PresentPlanPage::load() {
  QPointer<PresentPlanPage> self(this);
  const int generation = ++generation_;
  loading_ = true;
  progress_->show();
  error_->hide();
  stack_->setCurrentWidget(frame_);
  // The readers and the id are copied into the coroutine, so nothing between the first wait and
  // the check after it reads the page, which may be gone by then.
  const auto readRecords = deps_.records;
  const auto readPatient = deps_.patient;
  const QString id = patientId_;
  std::vector<ClinicalRecord> records;
  std::optional<QString> title;
  // The failure is kept and shown only after the check below. A failed patient read counts as
  // well, so the error panel appears even if the records had arrived.
  std::exception_ptr failure;
  try {
    records = co_await readRecords(id);
    if (readPatient)
      if (const std::optional<Patient> p = co_await readPatient(id))
        title = (p->firstName + u' ' + p->lastName).trimmed();
  } catch (...) {
    failure = std::current_exception();
    AppLogger::failure(kPresentPlanTag, QStringLiteral("chart read failed"), failure);
  }
  // Drops the result when the page was deleted or a newer load has begun: if run 3 starts while
  // run 2 waits, run 2 ends here and leaves the progress display to run 3.
  if (!self || generation != generation_) co_return;
  loading_ = false;
  if (failure) {
    progress_->hide();
    error_->show();
    co_return;
  }
  const bool primary = Chart3DSnapshot::primaryFor(records);
  const ToothNumberingSystem numbering = deps_.numbering ? deps_.numbering() : ToothNumberingSystem::fdi;
  // A later load replaces the earlier presentation; on the first one the pointer is null and the
  // delete does nothing.
  delete presentation_.data();
  presentation_ = new Chart3DPresentationPage(
      {std::move(records), primary, numbering, title}, deps_.presentation, [this] { exit(); }, this);
  stack_->addWidget(presentation_);
  stack_->setCurrentWidget(presentation_);
  presentation_->setFocus(Qt::OtherFocusReason);
}

void PresentPlanPage::retranslate() {
  const bool fa = AppDate::isFa(this);
  patientTitle_->setTitle(pick(fa, "Present the plan", u"ارائه طرح درمان"));
  close_->setToolTip(pick(fa, "Close", u"بستن"));
  close_->setAccessibleName(close_->toolTip());
  progress_->setText(pick(fa, "Loading…", u"در حال بارگیری…"));
  // The error panel words its message once; a new one follows the language.
  auto* old = error_;
  error_ = new ErrorView(
      pick(fa, "Couldn't load this chart", u"این چارت بارگیری نشد"),
      [this] { startDetached(load(), kPresentPlanTag, QStringLiteral("read the chart again")); },
      pick(fa, "Retry", u"تلاش دوباره"), frame_);
  error_->setObjectName(QStringLiteral("presentPlanError"));
  // The layout hands back the old widget's place, which is ours to free.
  delete static_cast<QVBoxLayout*>(frame_->layout())->replaceWidget(old, error_);
  // Asks about visibility relative to the frame, so an error panel keeps its state even while the
  // frame itself is not on screen. The old panel must live until this is read.
  error_->setVisible(old->isVisibleTo(frame_));
  delete old;
}

void PresentPlanPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace qiv
