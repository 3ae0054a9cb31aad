/*
 * Lists the plan lines that retiredPlanLines finds in the chart history, each with a decline
 * button while the plan may be edited. setPlan keeps the holder's latest state and starts the
 * first history read; the table watch starts the later ones. Both, like a decline, end in redraw,
 * which works from the stored lines, history and declined ids and decides whether the card is seen
 * at all.
 */
#include "presentation/features/treatment_plan/plan_retired_lines_card.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "data/local/database.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/dental_constants.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {
namespace {
const QString kRetiredTag = QStringLiteral("PlanRetired");
}  // namespace

RetiredLinesCard::RetiredLinesCard(PlanCardDeps deps, QWidget* parent)
    : PlanAdvisoryCard(QStringLiteral("planRetired"), 6, parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("plan:retiredCard"));
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db, [](Database&) { return QStringList{QString::fromLatin1(ClinicalRecordRepository::kRemoteTable)}; },
        [this] {
          // A change that comes before the first setPlan is skipped: no patient is known yet, and
          // setPlan starts the first read itself.
          if (started_) startDetached(load(patientId_), kRetiredTag, QStringLiteral("read the changed chart history"));
        });
}

// live_ is a child of the card, so Qt would delete it only in the base destructor, after the
// card's own members are gone. Disposing it here happens while the members its callback uses still
// exist.
RetiredLinesCard::~RetiredLinesCard() { live_->dispose(); }

void RetiredLinesCard::setPlan(const QString& patientId, const TreatmentPlan& plan,
                               const QList<TreatmentPlanItem>& lines, bool canEdit) {
  patientId_ = patientId;
  plan_ = plan;
  lines_ = lines;
  canEdit_ = canEdit;
  if (!started_) {
    started_ = true;
    startDetached(load(patientId), kRetiredTag, QStringLiteral("read the chart history"));
  }
  redraw();
}

QCoro::Task<> RetiredLinesCard::load(QString patientId) {
  // The card can be destroyed while the read is awaited. The pointer turns null then, so it is
  // checked before any member is touched again.
  QPointer<RetiredLinesCard> self(this);
  // Only the newest read is shown.
  const int mine = ++loads_;
  std::vector<ChartedRecord> history;
  try {
    if (deps_.records) history = co_await deps_.records->getRecordHistoryForPatient(patientId);
  } catch (const std::exception& e) {
    // Advisory: a history that cannot be read leaves the card out.
    AppLogger::warning(kRetiredTag, QStringLiteral("chart history unread: ") + QString::fromUtf8(e.what()));
    // The empty history also replaces one read earlier, so after a failed newest read the card
    // hides rather than showing old findings.
    history.clear();
  }
  // With reads 1 and 2 under way, loads_ is 2; if read 1 ends last, its number 1 no longer matches
  // and its result is dropped. The null check must come first, since loads_ is a member.
  if (!self || mine != loads_) co_return;
  history_ = std::move(history);
  loaded_ = true;
  redraw();
}

void RetiredLinesCard::redraw() {
  QList<RetiredPlanLine> retired;
  if (!dismissed() && loaded_ && !history_.empty())
    for (const RetiredPlanLine& r : retiredPlanLines(lines_, history_))
      if (!declined_.contains(r.line.id)) retired << r;
  if (retired.isEmpty()) {
    hide();
    // Forgetting the shown lines makes the next non-empty list differ from them, so its rows are
    // built afresh when the card comes back.
    shown_.clear();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const auto t = [fa](const char16_t* en, const char16_t* persian) { return planSheetText(fa, en, persian); };
  const qint64 n = retired.size();
  showHead(fa,
           fa ? planSheetNumber(fa, n) +
                    (n == 1 ? QStringLiteral(" ردیف برای یافته‌ای است که کار "
                                             "دیگری جایش را گرفته")
                            : QStringLiteral(" ردیف برای یافته‌هایی است که کار "
                                             "دیگری جایشان را گرفته"))
              : (n == 1 ? QStringLiteral("1 line is for a finding other work replaced")
                        : planSheetNumber(fa, n) + QStringLiteral(" lines are for findings other work replaced")),
           t(u"Its finding is gone from the chart: the work done on the "
             u"tooth took its place. It still counts in "
             u"the plan total until you decline it.",
             u"یافتهٔ این ردیف دیگر روی چارت نیست: کاری که روی دندان "
             u"انجام شد جای آن را گرفت. تا آن را رد نکنید، "
             u"در جمع طرح درمان حساب می‌شود."));
  // The head above is set on each pass that has lines, but rows are kept unless the lines, the
  // right to edit or the language changed. A button therefore keeps its focus through states that
  // change nothing here.
  if (retired == shown_ && canEdit_ == shownEditable_ && fa == shownFa_ && !rowTexts_.isEmpty()) return;
  shown_ = retired;
  shownEditable_ = canEdit_;
  shownFa_ = fa;
  clearRows();
  declineButtons_.clear();
  const ClinicConfig& clinic = ClinicConfig::instance();
  const MoneyContext words(fa);
  for (const RetiredPlanLine& r : retired) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    const QString first = t(u"Tooth", u"دندان") + QLatin1Char(' ') + clinic.tooth(r.line.toothNumber, fa) +
                          words.sep() +
                          clinic.procedureCatalog.displayName(r.line.procedureCode, fa, r.line.description);
    const QString second =
        t(u"Replaced by: ", u"به‌جایش انجام شد: ") + conditionLabel(fa, r.record.conditionCode);
    auto* top = new ThemedLabel(first, &OrvaneText::body, &OrvaneColors::ink, row);
    top->setWordWrap(true);
    auto* bottom = new ThemedLabel(second, &OrvaneText::small, &OrvaneColors::inkSoft, row);
    bottom->setWordWrap(true);
    texts->addWidget(top);
    texts->addWidget(bottom);
    line->addLayout(texts, 1);
    rowTexts_ << first + QLatin1Char('\n') + second;
    if (canEdit_) {
      // The callback takes its own copy, because r refers into a local list that ends with this
      // method.
      const TreatmentPlanItem planLine = r.line;
      auto* button = new OrvaneButton(
          OrvaneButton::Variant::text, t(u"Decline", u"رد کردن"), [this, planLine] { decline(planLine); }, std::nullopt,
          row);
      // The visible label is the same on each row, so the spoken name adds the tooth and procedure
      // to tell them apart.
      button->setAccessibleName(t(u"Decline ", u"رد کردن ") + first);
      button->setObjectName(QStringLiteral("planRetired:decline"));
      line->addWidget(button, 0, Qt::AlignVCenter);
      declineButtons_ << button;
    }
    rows()->addWidget(row);
  }
}

void RetiredLinesCard::decline(const TreatmentPlanItem& line) {
  if (declined_.contains(line.id)) return;
  // Marked before redraw, which filters by this set, so the row goes without waiting for the
  // bloc's answer. The mark also makes a second decline of the same line return early.
  declined_.insert(line.id);
  redraw();
  TreatmentPlanBloc* bloc = deps_.bloc.data();
  if (!bloc || bloc->closed()) return;
  // A line that carries no plan id of its own is sent under the plan the card was last given.
  bloc->updateItemAcceptance(line.id, line.planId.isEmpty() ? plan_.id : line.planId, PlanCodes::declined);
}

}  // namespace qiv
