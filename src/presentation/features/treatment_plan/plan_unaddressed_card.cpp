/*
 * Lists charted findings that neither this plan nor the patient's other plans cover, and turns a
 * tapped one into a plan line. setPlan stores the holder's state and starts the first load; the
 * table watch starts the later ones. load gathers the chart and the other plans' lines, and redraw
 * compares them with this plan's lines. Adding runs the other way: add takes the busy flag,
 * addLine settles procedure, fee and materials, asking where needed, and hands the result to the
 * bloc. The card changes no plan data itself.
 */
#include "presentation/features/treatment_plan/plan_unaddressed_card.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "data/local/database.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "domain/charting/chart_presentation.h"
#include "domain/charting/clinical_record_repository.h"
#include "domain/charting/dental_constants.h"
#include "domain/plans/plan_rules.h"
#include "domain/stock/treatment_material_repository.h"
#include "presentation/features/treatment_plan/plan_fee_dialog.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kUnaddressedTag = QStringLiteral("PlanUnaddressed");

// A small round dot in a condition's colour.
class ConditionDot : public QWidget {
 public:
  ConditionDot(std::optional<QColor> color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(10, 10); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A condition without a known colour gets the theme's danger colour, looked up at each paint
    // so that it follows a theme change.
    p.setBrush(color_.value_or(OrvaneThemeX::mc(this).danger));
    p.drawEllipse(QRectF(rect()));
  }

 private:
  std::optional<QColor> color_;
};

}  // namespace

std::vector<ClinicalRecord> findingsMissingFromPlans(const std::vector<ClinicalRecord>& records,
                                                     const std::vector<TreatmentPlanItem>& planLines,
                                                     const std::vector<TreatmentPlanItem>& otherLines,
                                                     const QMap<QString, DateTime>& planCreatedAt) {
  // Two sieves: this plan's lines first, then, for what is left, the lines of the other plans.
  // With 5 findings of which 3 pass the first, only those 3 are held against the other plans,
  // though the whole chart goes along. If nothing is left or there are no other lines, the second
  // is skipped.
  std::vector<ClinicalRecord> unaddressed = ToothChartReconciler::unaddressedFindings(records, planLines);
  if (unaddressed.empty() || otherLines.empty()) return unaddressed;
  return ToothChartReconciler::findingsNotOnOpenPlan(unaddressed, otherLines, records, planCreatedAt);
}

UnaddressedFindingsCard::UnaddressedFindingsCard(PlanCardDeps deps, QWidget* parent)
    : PlanAdvisoryCard(QStringLiteral("planUnaddressed"), 2, parent), deps_(std::move(deps)) {
  openPicker = [](QWidget* parent, ProcedurePickerDeps picker) {
    return showProcedurePicker(parent, std::move(picker));
  };
  setObjectName(QStringLiteral("plan:unaddressedCard"));
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          // The plan tables are watched beside the chart because a line added to or taken from
          // another plan also changes which findings are uncovered.
          return QStringList{QString::fromLatin1(ClinicalRecordRepository::kRemoteTable),
                             QStringLiteral("treatment_plans"), QStringLiteral("treatment_plan_items")};
        },
        [this] {
          if (started_)
            startDetached(load(patientId_, plan_.id), kUnaddressedTag, QStringLiteral("read the changed chart"));
        });
}

UnaddressedFindingsCard::~UnaddressedFindingsCard() { live_->dispose(); }

void UnaddressedFindingsCard::setPlan(const QString& patientId, const TreatmentPlan& plan,
                                      const QList<TreatmentPlanItem>& lines, const QMap<int, DateTime>& scheduledVisits,
                                      bool canEdit) {
  patientId_ = patientId;
  plan_ = plan;
  lines_.assign(lines.begin(), lines.end());
  scheduled_ = scheduledVisits;
  canEdit_ = canEdit;
  if (!started_) {
    started_ = true;
    startDetached(load(patientId, plan.id), kUnaddressedTag, QStringLiteral("read the chart and the other plans"));
  }
  // Before the first load ends this keeps the card hidden; afterwards new lines are compared with
  // the records already held, without another read.
  redraw();
}

QCoro::Task<> UnaddressedFindingsCard::load(QString patientId, QString planId) {
  // Each await below can outlast the card, so self is checked after every one before a member,
  // deps_ included, is used.
  QPointer<UnaddressedFindingsCard> self(this);
  // Only the newest read is shown.
  const int mine = ++loads_;
  std::vector<ClinicalRecord> records;
  std::vector<TreatmentPlanItem> other;
  QMap<QString, DateTime> createdAt;
  try {
    if (deps_.records) records = co_await deps_.records->getRecordsForPatient(patientId);
  } catch (const std::exception& e) {
    // Advisory: a chart that cannot be read leaves the card out.
    AppLogger::warning(kUnaddressedTag, QStringLiteral("chart unread: ") + QString::fromUtf8(e.what()));
    records.clear();
  }
  if (!self) co_return;
  // Without records there is nothing to compare, so the other plans are not read.
  if (!records.empty() && deps_.plans) {
    try {
      const std::vector<TreatmentPlan> plans = co_await deps_.plans->getPlansForPatient(patientId);
      if (!self) co_return;
      QStringList ids;
      for (const TreatmentPlan& p : plans)
        if (p.id != planId) {
          ids << p.id;
          createdAt.insert(p.id, p.createdAt);
        }
      if (!ids.isEmpty()) {
        const auto byPlan = co_await deps_.plans->getItemsForPlans(ids);
        if (!self) co_return;
        for (const QString& id : ids)
          for (const TreatmentPlanItem& line : byPlan.value(id)) other.push_back(line);
      }
    } catch (const std::exception& e) {
      // What was read is compared; a finding covered only by an unread plan
      // stays listed.
      AppLogger::warning(kUnaddressedTag, QStringLiteral("other plans unread: ") + QString::fromUtf8(e.what()));
    }
    // Needed after the catch as well: a read that throws may end after the card is gone, and the
    // next line reads a member.
    if (!self) co_return;
  }
  // The results wait in locals until this check and then go in together, so the records, other
  // lines and creation times held always come from the same load. An older load that ends late
  // changes none of them.
  if (mine != loads_) co_return;
  records_ = std::move(records);
  otherLines_ = std::move(other);
  planCreatedAt_ = std::move(createdAt);
  loaded_ = true;
  redraw();
}

void UnaddressedFindingsCard::redraw() {
  std::vector<ClinicalRecord> findings;
  if (!dismissed() && loaded_ && !records_.empty())
    findings = findingsMissingFromPlans(records_, lines_, otherLines_, planCreatedAt_);
  if (findings.empty()) {
    hide();
    // With the shown list emptied, the next findings cannot match it and their rows are made
    // again.
    shown_.clear();
    return;
  }
  const bool fa = AppDate::isFa(this);
  const bool editable = canEdit_;
  const auto t = [fa](const char16_t* en, const char16_t* persian) { return planSheetText(fa, en, persian); };
  const qint64 n = qint64(findings.size());
  showHead(fa,
           fa ? planSheetNumber(fa, n) + (n == 1 ? QStringLiteral(" مشکل ثبت‌شده در "
                                                                  "این طرح نیست")
                                                 : QStringLiteral(" مشکل ثبت‌شده در "
                                                                  "این طرح نیستند"))
              : (n == 1 ? QStringLiteral("1 charted problem is not in this plan")
                        : planSheetNumber(fa, n) + QStringLiteral(" charted problems are not in this plan")),
           t(u"From the tooth chart. Add what belongs here, or carry on "
             u"— nothing is blocked.",
             u"از چارت دندان. هرکدام را که لازم است اضافه کنید یا ادامه "
             u"دهید؛ چیزی مسدود نمی‌شود."));
  // Rows are made again only when what they say changed: a redraw per state
  // of the holder must not rebuild widgets for nothing.
  if (findings == shown_ && editable == shownEditable_ && fa == shownFa_ && !rowTexts_.isEmpty()) return;
  // These three are what the check above compares next time, so anything new that a row's look
  // depends on must be remembered and compared too.
  shown_ = findings;
  shownEditable_ = editable;
  shownFa_ = fa;
  clearRows();
  addButtons_.clear();
  const ClinicConfig& clinic = ClinicConfig::instance();
  const MoneyContext words(fa);
  for (const ClinicalRecord& finding : findings) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    const ToothConditionDef* condition = DentalConstants::conditionByCode(finding.conditionCode);
    // A code the constants do not know gives a null definition; the dot then gets no colour and
    // falls back to its own.
    line->addWidget(new ConditionDot(condition ? std::optional(condition->color) : std::nullopt, row), 0,
                    Qt::AlignVCenter);
    const QString text = t(u"Tooth", u"دندان") + QLatin1Char(' ') + clinic.tooth(finding.toothNumber, fa) +
                         words.sep() + conditionLabel(fa, finding.conditionCode);
    auto* label = new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::ink, row);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    rowTexts_ << text;
    if (editable) {
      // The local button pointer hides the method of the same name, so the callback must say
      // this->add. The finding is captured by value because the list it comes from ends with
      // redraw.
      auto* add = new OrvaneButton(
          OrvaneButton::Variant::text, t(u"Add", u"افزودن"), [this, finding] { this->add(finding); }, AppIconKind::add,
          row);
      add->setAccessibleName(t(u"Add to this plan: ", u"افزودن به این طرح: ") + text);
      add->setObjectName(QStringLiteral("planUnaddressed:add"));
      line->addWidget(add, 0, Qt::AlignVCenter);
      addButtons_ << add;
    }
    rows()->addWidget(row);
  }
}

void UnaddressedFindingsCard::add(const ClinicalRecord& finding) {
  // One adding at a time for the whole card: while a picker or fee dialog is open, taps on any row
  // are ignored. The flag is set before the task starts and cleared by the guard in addLine.
  if (busy_) return;
  busy_ = true;
  startDetached(addLine(finding), kUnaddressedTag, QStringLiteral("add a line for a finding"));
}

QCoro::Task<> UnaddressedFindingsCard::addLine(ClinicalRecord finding) {
  QPointer<UnaddressedFindingsCard> self(this);
  // Cleared however the adding ends.
  struct Idle {
    QPointer<UnaddressedFindingsCard> card;
    // Runs when the coroutine's frame ends, on each early return or a throw, which may be after
    // the card was destroyed; hence the guarded pointer.
    ~Idle() {
      if (card) card->busy_ = false;
    }
  } idle{self};
  const bool fa = AppDate::isFa(this);
  // A copy, so the name and fee used below come from the same catalog even if the clinic's changes
  // while a dialog is open.
  const ProcedureCatalog catalog = ClinicConfig::instance().procedureCatalog;
  const ProcedureForCondition wanted = procedureForCondition(finding.conditionCode);
  std::vector<PickedProcedure> picks;
  // The user picks by hand when the condition has no procedure of its own or when the clinic's
  // catalog lacks that code. Otherwise the line is made from the catalog, with at most a question
  // about the fee.
  if (!hasProcedureFor(finding.conditionCode) || !catalog.byCode(wanted.code)) {
    if (!deps_.picker) co_return;
    const auto chosen = co_await openPicker(this, deps_.picker());
    // While the picker was open the card may have been destroyed, dismissed or hidden for lack of
    // findings; the choice is then dropped, as is a cancelled or empty one.
    if (!self || !chosen || chosen->empty() || !isVisible()) co_return;
    picks = *chosen;
  } else {
    std::optional<Money> fee = catalog.feeFor(wanted.code);
    // Only a missing fee asks. A catalog fee of 0 is a price and is used as it stands, and
    // cancelling the dialog adds nothing.
    if (!fee) {
      const QString shownName = catalog.displayName(wanted.code, fa, wanted.description);
      fee = co_await showPlanFeeDialog(
          this, std::nullopt, planSheetText(fa, u"Fee for ", u"هزینهٔ ") + shownName,
          planSheetText(fa,
                        u"This service has no price yet. Enter its fee (0 "
                        u"means no charge).",
                        u"برای این خدمت هنوز تعرفه‌ای ثبت نشده است. هزینه را "
                        u"وارد کنید (۰ یعنی بدون هزینه)."));
      if (!self || !fee || !isVisible()) co_return;
    }
    std::vector<MaterialPick> remembered;
    // Without a materials repository the line is still added, just with no materials.
    if (deps_.materials) remembered = co_await deps_.materials->rememberedPicksFor(wanted.code);
    if (!self) co_return;
    // Lines keep the English name; the screens show it in the reader's
    // language.
    picks.push_back(PickedProcedure{wanted.code, catalog.displayName(wanted.code, false, wanted.description), *fee,
                                    finding.toothNumber, std::move(remembered)});
  }
  // plan_ and lines_ are read only now, after the dialogs, because setPlan may have run meanwhile.
  // If the plan had 4 lines at the tap and has 5 here, 5 is passed.
  const BuiltPlanItems built = buildPlanItems(plan_.id, picks, int(lines_.size()));
  const QList<TreatmentPlanItem> current(lines_.begin(), lines_.end());
  // The new lines go together into one visit, chosen from the present lines and the scheduled
  // visits.
  const QList<TreatmentPlanItem> placed =
      inVisit(QList<TreatmentPlanItem>(built.items.begin(), built.items.end()), visitForNewLines(current, scheduled_));
  TreatmentPlanBloc* bloc = deps_.bloc.data();
  // The bloc can close while a dialog is open, so it is looked up here and not before the awaits.
  if (!bloc || bloc->closed()) co_return;
  // The row is not removed here; it goes when a later setPlan or load brings lines that cover the
  // finding.
  bloc->addPlanItems(plan_.id, std::vector<TreatmentPlanItem>(placed.begin(), placed.end()), built.materials);
}

}  // namespace qiv
