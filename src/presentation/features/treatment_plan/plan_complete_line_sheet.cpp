/*
 * Asks the member to confirm a completed plan line and the materials it used, then words the
 * notice about what stock gave. The sheet builds its widgets first and reads the inventory in a
 * detached coroutine, which fills picks_ and enables the confirm button. While it is open, stored
 * changes to the line arrive through follow() and rewrite the texts. Both buttons end in close(),
 * which answers once. askCompleteItem() wraps this in a modal sheet and returns the picks with the
 * line as it was last shown.
 */
#include "presentation/features/treatment_plan/plan_complete_line_sheet.h"

#include "core/settings/preferences.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/stock/material_picks.h"
#include "presentation/features/inventory/material_pick_list.h"
#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "presentation/features/treatment_plan/plan_materials_editor.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {
namespace {
const QString kCompleteTag = QStringLiteral("PlanComplete");
}  // namespace

// The remembered materials are only a convenience, so absent preferences or a value that cannot be
// decoded give an empty list, the latter with a warning in the log, and the sheet carries on
// without them.
std::vector<RememberedMaterial> rememberedMaterialsFor(Preferences* preferences, const QString& procedureCode) {
  if (!preferences) return {};
  try {
    return rememberedFor(decodeLastMaterials(preferences->getString(kLastMaterialsPreference)), procedureCode);
  } catch (const std::exception& e) {
    AppLogger::warning(kCompleteTag, QStringLiteral("remembered materials unread: ") + QString::fromUtf8(e.what()));
    return {};
  }
}

// opened_ is copied from the member item_, because the parameter has already been moved from;
// item_ must therefore stay declared before opened_. The two start equal, then item_ follows the
// stored line while opened_ stays as the reference for the change warning.
CompleteItemSheet::CompleteItemSheet(TreatmentPlanItem item, std::vector<TreatmentMaterial> materials,
                                     PlanSheetDeps deps,
                                     std::function<void(std::optional<std::vector<MaterialPick>>)> finished,
                                     QWidget* parent)
    : QWidget(parent),
      item_(std::move(item)),
      opened_(item_),
      materials_(std::move(materials)),
      deps_(deps),
      finished_(std::move(finished)) {
  const bool fa = AppDate::isFa(parent ? static_cast<const QObject*>(parent) : this);
  // The language is read once and kept, so texts rewritten later by retext() match the labels that
  // are set only here.
  fa_ = fa;
  const auto t = [fa](const char16_t* en, const char16_t* persian) { return planSheetText(fa, en, persian); };
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 4, 20, 16);
  column->setSpacing(10);
  titleLabel_ = new ThemedLabel({}, &OrvaneText::title, &OrvaneColors::ink, this);
  titleLabel_->setObjectName(QStringLiteral("planComplete:title"));
  titleLabel_->setWordWrap(true);
  column->addWidget(titleLabel_);
  pinInSheet(titleLabel_, SheetPart::header);
  workLabel_ = new ThemedLabel({}, &OrvaneText::body, &OrvaneColors::inkSoft, this);
  workLabel_->setObjectName(QStringLiteral("planComplete:work"));
  column->addWidget(workLabel_);
  changedLabel_ = new ThemedLabel({}, &OrvaneText::bodyStrong, &OrvaneColors::danger, this);
  changedLabel_->setObjectName(QStringLiteral("planComplete:changed"));
  changedLabel_->setWordWrap(true);
  changedLabel_->hide();
  column->addWidget(changedLabel_);

  auto* billingRow = new QHBoxLayout;
  billingRow->setSpacing(10);
  auto* receipt = new QLabel(this);
  billingRow->addWidget(receipt, 0, Qt::AlignTop);
  billingLabel_ = new ThemedLabel({}, &OrvaneText::body, &OrvaneColors::ink, this);
  billingLabel_->setWordWrap(true);
  billingLabel_->setObjectName(QStringLiteral("planComplete:billing"));
  billingRow->addWidget(billingLabel_, 1);
  column->addLayout(billingRow);
  // retext() writes to the title, work, changed and billing labels without checking them, so it
  // can run only once all four exist.
  retext();
  watchTheme(receipt, [receipt] {
    receipt->setPixmap(appIconPixmap(AppIconKind::receipt, 20, OrvaneThemeX::mc(receipt).inkSoft));
  });

  auto* head = new QHBoxLayout;
  head->addWidget(new ThemedLabel(t(u"Materials used", u"مواد مصرف‌شده"), &OrvaneText::bodyStrong,
                                  &OrvaneColors::ink, this));
  head->addStretch(1);
  lastTimeLabel_ =
      new ThemedLabel(t(u"From last time", u"طبق دفعهٔ قبل"), &OrvaneText::small, &OrvaneColors::brand, this);
  lastTimeLabel_->setObjectName(QStringLiteral("planComplete:fromLastTime"));
  lastTimeLabel_->hide();
  head->addWidget(lastTimeLabel_);
  column->addLayout(head);
  auto* note = new ThemedLabel(t(u"Deducted from inventory when you confirm.",
                                 u"با تأیید، از موجودی انبار کم می‌شود."),
                               &OrvaneText::small, &OrvaneColors::inkSoft, this);
  note->setWordWrap(true);
  column->addWidget(note);
  body_ = new QVBoxLayout;
  progress_ = new Spinner(24, 2.5, std::nullopt, this);
  body_->addWidget(progress_, 0, Qt::AlignHCenter);
  column->addLayout(body_, 1);

  auto* buttons = addPinnedRow(column, SheetPart::footer, QStringLiteral("planComplete:actions"));
  buttons->setSpacing(12);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::outlined, t(u"Cancel", u"انصراف"), [this] { close(std::nullopt); });
  cancel_->setObjectName(QStringLiteral("planComplete:cancel"));
  confirm_ = new OrvaneButton(
      OrvaneButton::Variant::filled, t(u"Complete & record", u"تأیید و ثبت"),
      [this] {
        // picks_ has no value until the inventory has been read, and dereferencing it earlier
        // would be undefined.
        if (picks_) close(*picks_);
      },
      AppIconKind::check);
  confirm_->setObjectName(QStringLiteral("planComplete:confirm"));
  // Only a successful prefill() enables this button. After a failed read it stays disabled, and
  // the sheet can be left only without recording anything from here.
  confirm_->setEnabled(false);
  cancel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(cancel_, 1);
  confirm_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  buttons->addWidget(confirm_, 2);
  // Must stay last: the coroutine may resume at any later point and uses progress_, body_,
  // lastTimeLabel_ and confirm_, all of which have to be built by then.
  startDetached(prefill(), kCompleteTag, QStringLiteral("prefill the materials"));
}

// Loads the inventory and turns it into the picks the member edits. The plan's own materials win;
// remembered ones are looked up only when the plan lists none.
QCoro::Task<> CompleteItemSheet::prefill() {
  // The sheet can be destroyed while the read is pending. The guard is tested before done_, since
  // reading a member of a destroyed sheet would be undefined.
  QPointer<CompleteItemSheet> self(this);
  try {
    const QList<InventoryItem> items = co_await readInventory(deps_.inventory);
    if (!self || done_) co_return;
    const auto remembered = materials_.empty() ? rememberedMaterialsFor(deps_.preferences, item_.procedureCode)
                                               : std::vector<RememberedMaterial>{};
    picks_ = prefillPicks(items, materials_, remembered);
    // The "From last time" label needs both conditions: a plan without materials, and a prefill
    // that produced at least one pick.
    fromLastTime_ = materials_.empty() && !picks_->empty();
  } catch (...) {
    if (!self || done_) co_return;
    // Kept for the code below, so the spinner is taken away in one place for success and failure
    // alike.
    error_ = std::current_exception();
  }
  progress_->hide();
  if (error_) {
    body_->addWidget(planReadFailedLine(error_, this));
    showAppError(this, error_);
    co_return;
  }
  lastTimeLabel_->setVisible(fromLastTime_);
  // The list gets the address of the vector inside picks_, the same one the confirm button hands
  // over. picks_ must not be reset while the list exists, or the pointer would dangle.
  list_ = new MaterialPickList(
      &*picks_, [] {}, deps_.inventory, this);
  body_->addWidget(list_);
  confirm_->setEnabled(true);
}

// Rebuilds every text that depends on the line from item_ and changed_. It runs at construction
// and after each followed change, so a new text drawn from the line belongs here and not in the
// constructor.
void CompleteItemSheet::retext() {
  const bool fa = fa_;
  const auto t = [fa](const char16_t* en, const char16_t* persian) { return planSheetText(fa, en, persian); };
  const QString name =
      ClinicConfig::instance().procedureCatalog.displayName(item_.procedureCode, fa, item_.description);
  title_ = fa ? QStringLiteral("انجام «") + name + QStringLiteral("» ثبت شود؟")
              : QStringLiteral("Complete ") + name + QStringLiteral("?");
  titleLabel_->setText(title_);
  // The tooth is what the completion marks done on the chart: said with the work.
  work_ =
      item_.toothNumber ? t(u"Tooth ", u"دندان ") + ClinicConfig::instance().tooth(item_.toothNumber, fa) : QString();
  workLabel_->setText(work_);
  // A line without a tooth number gives an empty text, and the label is hidden so it takes no
  // space in the column.
  workLabel_->setVisible(!work_.isEmpty());
  // The amount opens the sentence: isolated, a Persian currency name does not
  // turn an English sentence right to left, nor "$" split from its digits in
  // a Persian one.
  const QString fee = fa ? ClinicConfig::instance().isolatedMoney(true, item_.fee.toReal())
                         : QChar(0x2066) + MoneyContext(false).money(item_.fee) + QChar(0x2069);
  // A fee of zero is said outright instead of showing a zero amount being added to the bill.
  billing_ =
      item_.fee > Money()
          ? fee + t(u" will be added to the patient's bill",
                    u" به صورت‌حساب بیمار افزوده می‌شود")
          : t(u"No fee set — nothing will be billed",
              u"تعرفه‌ای ثبت نشده — چیزی به صورت‌حساب افزوده نمی‌شود");
  billingLabel_->setText(billing_);
  changedLabel_->setText(changed_);
  changedLabel_->setVisible(!changed_.isEmpty());
}

// Takes over a newer stored version of the line. Calls after the answer, for another line, or
// without a difference that can be put into words change nothing.
void CompleteItemSheet::follow(const TreatmentPlanItem& stored) {
  if (done_ || stored.id != item_.id) return;
  if (planLineChangedWords(fa_, item_, stored).isEmpty()) return;
  item_ = stored;
  // Told against the line as it opened, so a second change never hides the
  // first one the member has not acted on.
  const QString words = planLineChangedWords(fa_, opened_, stored);
  changed_ = words.isEmpty() ? QString()
                             : words + planSheetText(fa_, u". Check it before you complete it.",
                                                     u". پیش از ثبت انجام، آن را بررسی کنید.");
  retext();
}

// The first answer wins. done_ is set before the callback runs, so a second call made from inside
// it returns at once. No value means cancelled, while an empty vector means completed with no
// materials.
void CompleteItemSheet::close(std::optional<std::vector<MaterialPick>> answer) {
  if (done_) return;
  done_ = true;
  if (finished_) finished_(std::move(answer));
}

// Opens the sheet and waits for it to close. The result has no value unless the member confirmed,
// so closing it any other way counts as a cancel.
QCoro::Task<std::optional<CompleteItemAnswer>> askCompleteItem(QWidget* parent, TreatmentPlanItem line,
                                                               std::vector<TreatmentMaterial> materials,
                                                               PlanSheetDeps deps, TreatmentPlanBloc* follows) {
  // Shared because the sheet's callback writes the answer and this coroutine reads it after the
  // sheet has closed.
  auto result = std::make_shared<std::optional<CompleteItemAnswer>>();
  GlassSheetOptions options;
  options.useSafeArea = true;
  // The bloc is not owned here; if it is gone by the time the sheet is built, the sheet opens
  // without following changes.
  QPointer<TreatmentPlanBloc> holder(follows);
  co_await showGlassModalSheet(
      parent,
      [parent, line = std::move(line), materials = std::move(materials), deps, result,
       holder](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, parent);
        auto* content = new CompleteItemSheet(line, materials, deps, {}, sheet);
        QPointer<CompleteItemSheet> shown(content);
        // Set after construction because the callback needs a pointer to the finished content. It
        // is a guarded pointer, so the answer is written only while the content is alive.
        content->setFinished([sheet, result, shown](std::optional<std::vector<MaterialPick>> picks) {
          // The line is taken at the moment of confirming, so it includes changes that follow()
          // brought in and the caller gets the version the member agreed to.
          if (picks && shown) *result = CompleteItemAnswer{std::move(*picks), shown->shownLine()};
          sheet->pop(true);
        });
        if (holder) {
          const auto followed = [shown](const TreatmentPlanState& state) {
            // States that are not loaded are skipped, so their items are never taken for the
            // stored line.
            if (!shown || !state.loaded()) return;
            for (const TreatmentPlanItem& l : state.items)
              if (l.id == shown->shownLine().id) shown->follow(l);
          };
          // content is the context object, so the connection ends when the sheet's content is
          // destroyed.
          QObject::connect(holder, &TreatmentPlanBloc::stateChanged, content, followed);
          // A change stored between the line's read and the sheet's opening shows at once.
          followed(holder->state());
        }
        // At least 440 high, but no more than 90% of the window: a window of 800 allows 720 and
        // gives 440, one of 400 gives 360. Without a parent, 800 is assumed.
        const int window = parent ? parent->window()->height() : 800;
        content->setMinimumHeight(std::min(440, int(window * 0.9)));
        return centredSheetContent(content);
      },
      options);
  co_return std::optional<CompleteItemAnswer>(*result);
}

// The same sheet for callers that need only the picks. It passes no bloc, so the line stays as
// given while the sheet is open.
QCoro::Task<std::optional<std::vector<MaterialPick>>> showCompleteItemSheet(QWidget* parent, TreatmentPlanItem line,
                                                                            std::vector<TreatmentMaterial> materials,
                                                                            PlanSheetDeps deps) {
  const auto answer = co_await askCompleteItem(parent, std::move(line), std::move(materials), deps, nullptr);
  if (!answer) co_return std::nullopt;
  co_return std::optional<std::vector<MaterialPick>>(answer->picks);
}

// Taken 0 of 5 reads as out of stock, 2 of 5 as stock that ran short. The name is isolated so that
// its script does not reorder the sentence around it.
QString procedureCompletedStockShort(bool fa, const QString& name, qint64 taken, qint64 planned) {
  const QString n = isolatedText(name);
  const QString takenText = planSheetNumber(fa, taken);
  const QString plannedText = planSheetNumber(fa, planned);
  if (fa)
    return taken == 0 ? QStringLiteral("انجام درمان ثبت شد. ") + n +
                            QStringLiteral(" در انبار تمام شده بود و هیچ‌کدام از ") +
                            plannedText + QStringLiteral(" برداشته نشد.")
                      : QStringLiteral("انجام درمان ثبت شد. از ") + n + QStringLiteral(" فقط ") + takenText +
                            QStringLiteral(" از ") + plannedText + QStringLiteral(" برداشته شد؛ موجودی کافی نبود.");
  return taken == 0 ? QStringLiteral("Procedure completed. None of ") + plannedText + QStringLiteral(" taken for ") +
                          n + QStringLiteral(": out of stock.")
                    : QStringLiteral("Procedure completed. Only ") + takenText + QStringLiteral(" of ") + plannedText +
                          QStringLiteral(" taken for ") + n + QStringLiteral(": stock ran short.");
}

// Chooses the most specific wording the result allows: all taken, only missing materials, a single
// shortfall named with its amounts, then a bare count for everything else. The tests rely on this
// order, as each one assumes the earlier cases are ruled out.
QString completionNotice(bool fa, const MaterialTake& take) {
  const auto shortCount = qint64(take.shortfalls.size());
  const auto missingCount = qint64(take.missing.size());
  if (shortCount == 0 && missingCount == 0) return planSheetText(fa, u"Procedure completed", u"انجام درمان ثبت شد");
  if (shortCount == 0) {
    const QString n = planSheetNumber(fa, missingCount);
    if (fa)
      return QStringLiteral("انجام درمان ثبت شد. ") + n +
             QStringLiteral(" ماده مصرفی از انبار برداشته نشد، چون در انبار این دستگاه نیست.");
    return missingCount == 1
               ? QStringLiteral(
                     "Procedure completed. 1 material was not taken from stock: it is not in this device's inventory.")
               : QStringLiteral("Procedure completed. ") + n +
                     QStringLiteral(" materials were not taken from stock: they are not in this device's inventory.");
  }
  if (shortCount == 1 && missingCount == 0) {
    const TreatmentMaterial& m = take.shortfalls.front();
    return procedureCompletedStockShort(fa, m.itemName, m.consumedQty, m.qty);
  }
  // Shortfalls and missing materials are counted together here: 2 short and 1 missing read as 3.
  // The sum is at least 2 at this point, so the English plural always fits.
  const QString n = planSheetNumber(fa, shortCount + missingCount);
  return fa ? QStringLiteral("انجام درمان ثبت شد. موجودی کافی نبود و برای ") + n +
                  QStringLiteral(" ماده مصرفی کمتر از برنامه برداشته شد.")
            : QStringLiteral("Procedure completed. Stock ran short: less than planned was taken for ") + n +
                  QStringLiteral(" materials.");
}

// Shows a notice in place of those already on the page. With an undo it is tied to both page and
// holder, since the action may need them. The result is null without a page, and as a QPointer it
// turns null once the notice is destroyed, so callers must test it before each use.
QPointer<BoundNotice> showPageBoundNotice(QWidget* page, QObject* holder, QString message, int durationMs,
                                          std::function<void()> onUndo) {
  if (!page) return nullptr;
  clearAppNotices(page);
  NoticeRequest request;
  request.message = std::move(message);
  request.durationMs = durationMs;
  // Without an "Undo" it outlives its page as any notice does.
  if (!onUndo) return BoundNotice::show(page, std::move(request), {});
  request.action = NoticeAction{planSheetText(AppDate::isFa(page), u"Undo", u"واگرد"), std::move(onUndo)};
  return BoundNotice::show(page, std::move(request), {page, holder});
}

}  // namespace qiv
