/*
 * Builds the sheet for one plan line and hands the caller at most one action. PlanItemSheet lays
 * out its controls from the line's status, the patient's decision and readOnly; each control goes
 * through answer(), which passes the first action to a callback. showPlanItemSheet supplies that
 * callback: it stores the action in a shared slot and then pops the sheet, and the awaiting
 * coroutine returns the slot. While the sheet is open, a listener on the plan state swaps in a
 * freshly built PlanItemSheet whenever the stored line differs from the one on show.
 */
#include "presentation/features/treatment_plan/plan_line_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/plans/plan_rules.h"
#include "presentation/features/treatment_plan/plan_sheet_row.h"
#include "presentation/features/treatment_plan/treatment_plan_bloc.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {

// Both pointers must be zero-terminated UTF-16, such as u"" literals, because fromUtf16 gets no
// length and reads up to the terminator.
QString planSheetText(bool fa, const char16_t* en, const char16_t* persian) {
  return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
}

QString planSheetNumber(bool fa, qint64 n) { return decimalFormatFor(fa).format(n); }

// Adding the content to the row reparents it to the returned frame, so whoever deletes the frame
// deletes the content with it.
QWidget* centredSheetContent(QWidget* content, int maxWidth) {
  auto* frame = new QWidget;
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  // The content takes the width up to its maximum; what is left goes to the two sides.
  content->setMaximumWidth(maxWidth);
  // With the default maximum of 640, a 1000 wide sheet gives the content 640 and each side 180. At
  // 400 wide the 1:1000:1 stretch leaves the sides less than a pixel.
  row->addStretch(1);
  row->addWidget(content, 1000);
  row->addStretch(1);
  return frame;
}

QString materialLineText(bool fa, const TreatmentMaterial& material, bool lineCompleted) {
  const MoneyContext digits(fa);
  const QString name = isolatedText(material.itemName);
  // A recorded consumption wins over the line's status: consumedAt set with a consumedQty of 2
  // reads "2 × name", while consumedAt set with 0 falls through to "not taken from stock", even on
  // an open line. Without consumedAt, an open line shows the planned qty and a completed one again
  // falls through.
  if (material.consumedAt && material.consumedQty > 0)
    return digits.localDigits(QString::number(material.consumedQty)) + QStringLiteral(" × ") + name;
  if (!material.consumedAt && !lineCompleted)
    return digits.localDigits(QString::number(material.qty)) + QStringLiteral(" × ") + name;
  return name + planSheetText(fa, u": not taken from stock", u": از انبار برداشته نشد");
}

// The status and readOnly decide which controls get built at all; the pointer of a control that is
// not built stays null. The title, the facts and the materials row are there in every case.
// Nothing is updated in place afterwards except the changed notice, so a changed line needs a new
// PlanItemSheet.
PlanItemSheet::PlanItemSheet(const TreatmentPlanItem& item, const std::vector<TreatmentMaterial>& materials,
                             int highestVisit, bool readOnly, std::function<void(PlanItemAction)> onAnswer,
                             QWidget* parent)
    : QWidget(parent), answer_(std::move(onAnswer)) {
  const bool fa = AppDate::isFa(parent ? parent : this);
  const ClinicConfig& clinic = ClinicConfig::instance();
  const bool completed = item.status == PlanCodes::completed;
  const bool inProgress = item.status == PlanCodes::inProgress;
  const bool declined = resolveItemAcceptance(item) == PlanCodes::declined;
  const bool editable = !readOnly && !completed;
  const auto t = [fa](const char16_t* en, const char16_t* persian) { return planSheetText(fa, en, persian); };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 4, 20, 16);
  column->setSpacing(10);

  // 1. The procedure.
  title_ = clinic.procedureCatalog.displayName(item.procedureCode, fa, item.description);
  // Kept in titleLabel_ as well, since pinning can move the label out of this widget into the
  // sheet's header, where the follower still has to find it. The object name matters too:
  // showPlanItemSheet looks up outdated titles by it.
  auto* title = titleLabel_ = new ThemedLabel(title_, &OrvaneText::title, &OrvaneColors::ink, this);
  title->setObjectName(QStringLiteral("planLine:title"));
  title->setWordWrap(true);
  column->addWidget(title);
  pinInSheet(title, SheetPart::header);
  changedLabel_ = new ThemedLabel({}, &OrvaneText::bodyStrong, &OrvaneColors::danger, this);
  changedLabel_->setObjectName(QStringLiteral("planLine:changed"));
  changedLabel_->setWordWrap(true);
  // Hidden, it takes no room in the column; showChanged brings it up right under the title.
  changedLabel_->hide();
  column->addWidget(changedLabel_);

  // 2. Tooth, fee and status.
  auto* facts = new QWidget(this);
  auto* factsRow = new WrapLayout(facts, 12, 6);
  QStringList details;
  // A line without a tooth number leaves the tooth out of both the row and details_, which then
  // reads "fee | status" instead of "Tooth 16 | fee | status".
  if (item.toothNumber) {
    const QString tooth = t(u"Tooth", u"دندان") + QLatin1Char(' ') + clinic.tooth(item.toothNumber, fa);
    factsRow->addWidget(new ThemedLabel(tooth, &OrvaneText::body, &OrvaneColors::inkSoft, facts));
    details << tooth;
  }
  const QString fee = MoneyContext(fa).money(item.fee);
  factsRow->addWidget(new ThemedLabel(fee, &OrvaneText::bodyStrong, &OrvaneColors::brandDeep, facts));
  details << fee;
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  QString status;
  StatusChip* chip = nullptr;
  if (completed) {
    status = t(u"Completed", u"انجام‌شده");
    chip = new StatusChip(status, colors.brandDeep, AppIconKind::checkCircle, facts);
  } else if (inProgress) {
    status = t(u"In progress", u"در حال انجام");
    chip = new StatusChip(status, colors.warnDeep, AppIconKind::schedule, facts);
  } else {
    // Every status other than completed and in progress lands here, so proposed and accepted lines
    // both read "Planned".
    status = t(u"Planned", u"برنامه‌ریزی‌شده");
    chip = new StatusChip(status, colors.inkSoft, AppIconKind::circleOutline, facts);
  }
  factsRow->addWidget(chip);
  details << status;
  details_ = details.join(QStringLiteral(" | "));
  column->addWidget(facts);

  // 3, 4. Complete, or undo the completion.
  if (!readOnly && !completed && !declined) {
    // A declined line gets no completion button. As long as it is not under way, the decision
    // segments below let the user lift that.
    complete_ = new OrvaneButton(
        OrvaneButton::Variant::filled, t(u"Mark completed", u"ثبت انجام"),
        [this] { this->answer(MarkItemCompleted{}); }, AppIconKind::checkCircle, this);
    complete_->setObjectName(QStringLiteral("planLine:complete"));
    column->addWidget(complete_);
  }
  // Needs the opposite of what the completion button needs, so a sheet holds one of the two at
  // most, and neither when read-only.
  if (!readOnly && completed) {
    undo_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, t(u"Undo completion", u"واگرد انجام"),
        [this] { this->answer(UndoItemCompleted{}); }, AppIconKind::undo, this);
    undo_->setObjectName(QStringLiteral("planLine:undo"));
    column->addWidget(undo_);
  }

  // 5. The patient's decision.
  if (!readOnly && !completed && !inProgress) {
    column->addWidget(new ThemedLabel(t(u"Patient's decision", u"تصمیم بیمار"), &OrvaneText::blockLabel,
                                      &OrvaneColors::inkSoft, this));
    // Anything other than accepted or declined, an empty value included, counts as undecided, so
    // one segment is always shown as chosen.
    const QString stored = item.acceptance == PlanCodes::accepted || item.acceptance == PlanCodes::declined
                               ? item.acceptance
                               : PlanCodes::undecided;
    auto* segmentsRow = new QHBoxLayout;
    segmentsRow->setSpacing(0);
    const struct {
      const char16_t* en;
      const char16_t* persian;
      QString value;
      std::optional<AppIconKind> icon;
    } choices[] = {{u"Accepted", u"پذیرفته‌شده", PlanCodes::accepted, AppIconKind::thumbUp},
                   {u"Undecided", u"در انتظار تصمیم", PlanCodes::undecided, std::nullopt},
                   {u"Declined", u"ردشده", PlanCodes::declined, AppIconKind::thumbDown}};
    for (const auto& choice : choices) {
      const bool selected = choice.value == stored;
      // Copied for the lambda below: it runs on a later tap, when the local choices array is long
      // gone.
      const QString value = choice.value;
      auto* segment = new OrvaneButton(
          selected ? OrvaneButton::Variant::filled : OrvaneButton::Variant::outlined, t(choice.en, choice.persian),
          [this, value, selected] {
            // The chosen segment stays chosen: tapping it again answers nothing.
            if (!selected) this->answer(SetItemAcceptance{value});
          },
          choice.icon, this);
      // Must come before setChecked, which Qt ignores on a button that is not checkable.
      segment->setCheckable(true);
      segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      segment->setChecked(selected);
      segment->setObjectName(QStringLiteral("planLine:decision:") + value);
      // Equal stretch, the expanding policy and the row's zero spacing make the three buttons
      // equally wide and joined like one control.
      segmentsRow->addWidget(segment, 1);
      segments_ << segment;
    }
    column->addLayout(segmentsRow);
  }

  // 6.
  column->addWidget(dividerLine(Qt::Horizontal, this));

  // 7. The fee.
  if (editable) {
    auto* row = new PlanSheetRow(AppIconKind::tag, t(u"Edit fee", u"ویرایش تعرفه"), QString(), this);
    row->setTappable(true);
    connect(row, &PlanSheetRow::tapped, this, [this] { this->answer(EditItemFee{}); });
    row->setObjectName(QStringLiteral("planLine:fee"));
    feeRow_ = row;
    column->addWidget(row);
  }

  // 8. The materials: always shown, tappable only while the line can change.
  {
    QList<std::optional<QString>> parts;
    for (const TreatmentMaterial& m : materials) parts << materialLineText(fa, m, completed);
    // An empty list gets a sentence of its own, so the row never stands without a subtitle.
    materialsText_ = materials.empty() ? t(u"No materials linked yet.", u"هنوز ماده‌ای ثبت نشده.")
                                       : MoneyContext(fa).joinParts(parts);
    auto* row = new PlanSheetRow(AppIconKind::medicalInformation, t(u"Materials", u"مواد مصرفی"), materialsText_, this);
    row->setSubtitleLines(2);
    // A completed line still lists its materials, but the row neither looks tappable nor has a
    // listener; the completion has to be undone first.
    row->setTappable(editable);
    if (editable) connect(row, &PlanSheetRow::tapped, this, [this] { this->answer(EditItemMaterials{}); });
    row->setObjectName(QStringLiteral("planLine:materials"));
    materialsRow_ = row;
    column->addWidget(row);
  }

  // 9. The visit and the removal.
  if (editable) {
    const QString visitWord = t(u"Visit ", u"ویزیت ");
    column->addWidget(new PlanSheetRow(AppIconKind::eventAvailable, t(u"Visit", u"ویزیت"),
                                       visitWord + planSheetNumber(fa, item.visitNumber), this));
    // Indented under the row's text.
    auto* chipLine = new QHBoxLayout;
    chipLine->setContentsMargins(0, 0, 0, 0);
    chipLine->addSpacing(46);
    auto* chips = new QWidget(this);
    chipLine->addWidget(chips, 1);
    auto* chipRow = new WrapLayout(chips, 8, 8);
    // max(1, …) keeps a chip for visit 1 even when highestVisit is 0. With highestVisit 3 and the
    // line in visit 2, the chips are 1, 2 with the check mark, and 3. The caller must pass a
    // highestVisit no lower than the line's own visit, or no chip is marked as its own.
    for (int visit = 1; visit <= std::max(1, highestVisit); ++visit) {
      const bool own = visit == item.visitNumber;
      auto* chipButton = new OrvaneButton(
          own ? OrvaneButton::Variant::tonal : OrvaneButton::Variant::outlined, visitWord + planSheetNumber(fa, visit),
          [this, visit, own] {
            // Moving a line to the visit it is already in would change nothing, so its own chip
            // gives no answer and the sheet stays open.
            if (!own) this->answer(MoveItemToVisit{visit});
          },
          own ? std::optional(AppIconKind::check) : std::nullopt, chips);
      chipButton->setCheckable(true);
      chipButton->setChecked(own);
      chipButton->setObjectName(QStringLiteral("planLine:visit:%1").arg(visit));
      chipRow->addWidget(chipButton);
      visitChips_ << chipButton;
    }
    // One past the last chip: 4 after chips 1 to 3, and 2 when highestVisit is 0.
    const int next = std::max(1, highestVisit) + 1;
    newVisit_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, t(u"New visit", u"ویزیت جدید"),
        [this, next] { this->answer(MoveItemToVisit{next}); }, AppIconKind::add, chips);
    newVisit_->setObjectName(QStringLiteral("planLine:newVisit"));
    chipRow->addWidget(newVisit_);
    column->addLayout(chipLine);

    auto* remove = new PlanSheetRow(AppIconKind::deleteOutline, t(u"Remove procedure", u"حذف خدمت"), QString(), this);
    remove->setColorRole(&OrvaneColors::danger);
    remove->setTappable(true);
    remove->setObjectName(QStringLiteral("planLine:remove"));
    connect(remove, &PlanSheetRow::tapped, this, [this] { this->answer(RemoveItem{}); });
    removeRow_ = remove;
    column->addWidget(remove);
  }
  // Takes up spare height, so the rows stay together at the top of a tall sheet.
  column->addStretch(1);
}

// Empty words hide the label again, which happens when the line returns to what the sheet first
// showed.
void PlanItemSheet::showChanged(const QString& words) {
  changed_ = words;
  changedLabel_->setText(words);
  changedLabel_->setVisible(!words.isEmpty());
}

// Tooth 16 to 26 together with a new fee gives two parts joined by "; ", or by the Persian comma
// in Persian. Changes of status, visit or decision add no part, so they can leave the text empty
// although the lines differ.
QString planLineChangedWords(bool fa, const TreatmentPlanItem& shown, const TreatmentPlanItem& stored) {
  const ClinicConfig& config = ClinicConfig::instance();
  const auto toothOf = [&](const TreatmentPlanItem& l) {
    // A line with no tooth reads "none", so a tooth added later becomes "tooth none to 26".
    return l.toothNumber ? config.tooth(l.toothNumber, fa) : planSheetText(fa, u"none", u"هیچ");
  };
  const auto nameOf = [&](const TreatmentPlanItem& l) {
    return isolatedText(config.procedureCatalog.displayName(l.procedureCode, fa, l.description));
  };
  QStringList parts;
  if (stored.toothNumber != shown.toothNumber)
    parts << (fa ? QStringLiteral("دندان ") + toothOf(shown) + QStringLiteral(" به ") + toothOf(stored)
                 : QStringLiteral("tooth ") + toothOf(shown) + QStringLiteral(" to ") + toothOf(stored));
  if (stored.procedureCode != shown.procedureCode || stored.description != shown.description ||
      stored.planId != shown.planId)
    parts << (fa ? QStringLiteral("خدمت ") + nameOf(shown) + QStringLiteral(" به ") + nameOf(stored)
                 : QStringLiteral("procedure ") + nameOf(shown) + QStringLiteral(" to ") + nameOf(stored));
  if (stored.fee != shown.fee)
    parts << (fa ? QStringLiteral("تعرفه ") + config.isolatedMoney(true, shown.fee.toReal()) + QStringLiteral(" به ") +
                       config.isolatedMoney(true, stored.fee.toReal())
                 : QStringLiteral("fee ") + config.isolatedMoney(false, shown.fee.toReal()) + QStringLiteral(" to ") +
                       config.isolatedMoney(false, stored.fee.toReal()));
  if (parts.isEmpty()) return {};
  return fa ? QStringLiteral("در دستگاه دیگری تغییر کرد: ") + parts.join(QStringLiteral("، "))
            : QStringLiteral("Changed on another device: ") + parts.join(QStringLiteral("; "));
}

// materialsRow_ is held as a plain QWidget, hence the cast back; a null row gives false.
bool PlanItemSheet::materialsTappable() const {
  const auto* row = qobject_cast<const PlanSheetRow*>(materialsRow_);
  return row && row->tappable();
}

// Lets the first answer through and drops the rest, such as a second tap while the sheet is
// closing. The flag is set before the callback runs, because the callback pops the sheet and could
// lead back here. It is never reset: one PlanItemSheet answers once.
void PlanItemSheet::answer(PlanItemAction action) {
  if (answered_) return;
  answered_ = true;
  if (answer_) answer_(std::move(action));
}

// The line and its materials come by value because this coroutine suspends while the sheet is
// open, and references to the caller's objects might not last that long.
QCoro::Task<std::optional<PlanItemAction>> showPlanItemSheet(QWidget* parent, TreatmentPlanItem item,
                                                             std::vector<TreatmentMaterial> materials, int highestVisit,
                                                             bool readOnly, TreatmentPlanBloc* follows) {
  // Shared between this coroutine and the answer callback, which the content holds on to. It stays
  // empty until an action is stored, and empty is what the caller gets when the sheet is
  // dismissed.
  auto result = std::make_shared<std::optional<PlanItemAction>>();
  GlassSheetOptions options;
  // Nothing in the content closes it: the sheet's own close button does.
  options.closeButton = true;
  options.useSafeArea = true;
  // Turns null if the plan state holder is destroyed before the content is built; the sheet then
  // opens without following anything.
  QPointer<TreatmentPlanBloc> holder(follows);
  co_await showGlassModalSheet(
      parent,
      [parent, item = std::move(item), materials = std::move(materials), highestVisit, readOnly, result,
       holder](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, parent);
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The action is stored before the pop, since closing the sheet lets the coroutine resume
        // and read the slot.
        const auto answer = [sheet, result](PlanItemAction action) {
          *result = std::move(action);
          sheet->pop(true);
        };
        // Used for the first content and for every replacement, so all of them answer into the
        // same slot. It captures by value because the listener keeps a copy after this builder has
        // returned.
        const auto build = [sheet, readOnly, answer](const TreatmentPlanItem& line,
                                                     const std::vector<TreatmentMaterial>& on, int visits) {
          return new PlanItemSheet(line, on, visits, readOnly, answer, sheet);
        };
        PlanItemSheet* content = build(item, materials, highestVisit);
        scroll->setWidget(centredSheetContent(content));
        // As high as what it holds, never above the window.
        const int window = parent ? parent->window()->height() : 800;
        // In a window 700 high the limit is 630: content that needs 500 gets 504, content that
        // needs 900 gets 630 and scrolls. Without a parent the window counts as 800, which makes
        // the limit 720.
        scroll->setMinimumHeight(std::min(content->sizeHint().height() + 4, int(window * 0.9)));
        if (holder) {
          // The line as this sheet first showed it: what the change is told against.
          const auto followed = [sheet, scroll, build, first = item,
                                 shown = item](const TreatmentPlanState& state) mutable {
            // A state that is not loaded, or that has another plan expanded, says nothing about
            // this line. Without this check its absence there would be taken for a removal and
            // close the sheet.
            if (!state.loaded() || state.expandedPlanId != first.planId) return;
            const auto it = std::find_if(state.items.begin(), state.items.end(),
                                         [&](const TreatmentPlanItem& l) { return l.id == first.id; });
            // The notice goes on the sheet's parent because the sheet itself is about to close.
            // The slot is left untouched, so the caller gets no action.
            if (it == state.items.end()) {
              showAppNotice(sheet->parentWidget() ? sheet->parentWidget() : sheet,
                            planSheetText(AppDate::isFa(sheet), u"This procedure was removed on another device.",
                                          u"این خدمت در دستگاه دیگری حذف شد."));
              sheet->pop(true);
              return;
            }
            // Compared with the line last shown, not the first one, so state changes that leave
            // this line alone do not rebuild the content under the user's hands.
            if (*it == shown) return;
            shown = *it;
            // Counted again from the current lines, since another desk may have added a visit:
            // lines in visits 1, 3 and 2 give 3.
            int visits = 1;
            for (const TreatmentPlanItem& l : state.items) visits = std::max(visits, l.visitNumber);
            PlanItemSheet* fresh = build(shown, state.materials.value(shown.id), visits);
            // Told against the first line, so changes add up over several updates. A fee that goes
            // from 100 to 120 and back rebuilds the content twice, and the second time the notice
            // is gone.
            fresh->showChanged(planLineChangedWords(AppDate::isFa(sheet), first, shown));
            // The sheet it replaces goes once its events are done: a press on it may be under way.
            if (QWidget* was = scroll->takeWidget()) was->deleteLater();
            scroll->setWidget(centredSheetContent(fresh));
            // The sheet's header holds the title it pinned of the content it
            // replaces: the new content's title stands there in its place.
            QWidget* title = fresh->titleWidget();
            // The old title may hang in the header and not in the frame deleted above, so it has
            // to be removed separately. Both titles carry the same object name; the comparison
            // spares the new one.
            for (QWidget* pinned : sheet->findChildren<QWidget*>(QStringLiteral("planLine:title")))
              if (pinned != title) pinned->deleteLater();
            // Pins the title only if it still sits inside the new content; if the constructor's
            // own pin has already moved it, there is nothing left to do.
            if (fresh->isAncestorOf(title)) pinInSheet(title, SheetPart::header);
          };
          // With scroll as the context object, Qt drops the connection when the scroll area is
          // destroyed, so the listener cannot run on a deleted one.
          QObject::connect(holder, &TreatmentPlanBloc::stateChanged, scroll, followed);
        }
        return scroll;
      },
      options);
  co_return std::optional<PlanItemAction>(*result);
}

}  // namespace qiv
