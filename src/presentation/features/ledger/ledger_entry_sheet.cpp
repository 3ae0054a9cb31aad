/*
 * Builds a display-only view of one ledger entry and runs it as a modal sheet that reports which
 * action was picked. The constructor lays everything out once from its Input; the buttons do no
 * work themselves and only emit answered. showLedgerEntrySheet hosts that widget in a GlassSheet,
 * turns the signal into the sheet's popped value and decodes it after the await, so printing or
 * correcting is left to the caller.
 */
#include "presentation/features/ledger/ledger_entry_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "presentation/features/ledger/ledger_labels.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// A label reads from the interface's side, whatever script its text begins with.
void readingSide(QLabel* label, bool fa) {
  // AlignAbsolute is what makes left and right literal here. Without it Qt mirrors the flags in a
  // right-to-left layout, and the AlignRight chosen for Persian would land on the left.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
}

}  // namespace

LedgerEntrySheet::LedgerEntrySheet(const Input& in, bool fa, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ledgerEntrySheet"));
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  // This reference is used only while the constructor runs. The button lambdas capture just this,
  // so the caller's Input need not outlive construction.
  const LedgerEntry& e = in.entry;
  const bool raises = ledgerEntryRaises(e);
  const bool reversed = in.reversedOn.has_value();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 20);
  column->setSpacing(12);

  auto* top = addPinnedRow(column, SheetPart::header, QStringLiteral("ledgerEntrySheet:heading"));
  kind_ = new ThemedLabel(ledgerRowKindLabel(e, fa), &OrvaneText::bodyStrong, &OrvaneColors::inkSoft);
  kind_->setObjectName(QStringLiteral("ledgerEntrySheet:kind"));
  top->addWidget(kind_);
  if (reversed) {
    auto* chip = new StatusChip(pick(fa, u"Reversed", u"برگشت‌خورده"), OrvaneThemeX::mc(this).inkMuted);
    chip->setObjectName(QStringLiteral("ledgerEntrySheet:reversed"));
    reversedChip_ = chip;
    top->addWidget(chip);
  }
  top->addStretch(1);

  // The sign is dropped because the colour carries the direction: an amount of -250 reads as 250.
  // Reversal is tested before direction, so a reversed entry is muted even when it would raise the
  // balance.
  const Money magnitude = e.amount.isNegative() ? -e.amount : e.amount;
  auto* amount = new ThemedLabel(MoneyContext(fa).money(magnitude.toReal()), &OrvaneText::kpiValue,
                                 reversed ? &OrvaneColors::inkMuted
                                 : raises ? &OrvaneColors::danger
                                          : &OrvaneColors::brandDeep);
  amount->setObjectName(QStringLiteral("ledgerEntrySheet:amount"));
  readingSide(amount, fa);
  amount_ = amount;
  column->addWidget(amount);

  // The rows are collected before any widget is made, and detailRows() returns this same list, so
  // the append order is both the display order and what callers read. Date is added
  // unconditionally; an unknown author or an empty description adds no row.
  rows_.append({pick(fa, u"Date", u"تاریخ"), AppDate::formatAtFor(e.date, fa)});
  // A charge without a provider says so (its production counts for nobody);
  // money taken or given back that settles no provider's work names none.
  if (in.providerLabel || e.type == u"Charge")
    rows_.append(
        {pick(fa, u"Provider", u"درمانگر"), in.providerLabel.value_or(pick(fa, u"No provider", u"بدون درمانگر"))});
  if (in.recordedBy) rows_.append({pick(fa, u"Recorded by", u"ثبت‌کننده"), *in.recordedBy});
  const QString description = ledgerLineText(e, fa);
  if (!description.isEmpty()) rows_.append({pick(fa, u"Description", u"شرح"), description});
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(6);
  for (int i = 0; i < rows_.size(); ++i) {
    auto* label = new ThemedLabel(rows_[i].first, &OrvaneText::small, &OrvaneColors::inkMuted);
    readingSide(label, fa);
    grid->addWidget(label, i, 0, Qt::AlignTop);
    auto* value = new DirectedText(rows_[i].second);
    value->setFontAndColor(OrvaneThemeX::font(this, &OrvaneText::body), OrvaneThemeX::mc(this).ink);
    // Only the description keeps its own direction; the other values follow the interface.
    value->setLayoutDirectionOverride(rows_[i].second != description || description.isEmpty());
    value->setElide(false);
    // A row is a plain pair of texts, so the author's row can only be recognised by its label. The
    // label must stay identical to the one used when the row was appended, or the value loses its
    // object name.
    if (rows_[i].first == pick(fa, u"Recorded by", u"ثبت‌کننده"))
      value->setObjectName(QStringLiteral("ledgerEntrySheet:recordedBy"));
    grid->addWidget(value, i, 1);
  }
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);

  // A missing reference is passed on as an empty string. When no reason comes back, nothing is
  // laid out and blocked_ stays null, which blockedText() reports as an empty string.
  if (const auto reason = ledgerBlockedReason(e, in.correction, in.reference.value_or(QString()), in.reversedOn, fa)) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIconKind::info, 18, OrvaneThemeX::mc(this).inkMuted, devicePixelRatioF()));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new ThemedLabel(*reason, &OrvaneText::small, &OrvaneColors::inkMuted);
    text->setObjectName(QStringLiteral("ledgerEntrySheet:blocked"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
    blocked_ = text;
    row->addWidget(text, 1);
    column->addLayout(row);
  }

  auto* buttons = addPinnedRow(column, SheetPart::footer, QStringLiteral("ledgerEntrySheet:actions"));
  buttons->addStretch(1);
  // receipt_ stays null when printing is not offered, and correct_ likewise without a correction
  // action, so users of receiptButton() and correctButton() must expect null.
  if (in.canPrint) {
    receipt_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, pick(fa, u"Print receipt", u"چاپ رسید"),
        [this] { Q_EMIT answered(LedgerSheetAction::receipt); }, AppIconKind::pdf);
    receipt_->setObjectName(QStringLiteral("ledgerEntrySheet:receipt"));
    buttons->addWidget(receipt_);
  }
  if (in.correction.action) {
    // Voiding and reversing differ only in the button's wording. Both emit the same correct
    // answer, so the receiver has to consult the correction it passed in to know which one
    // applies.
    const bool voiding = *in.correction.action == LedgerCorrectionAction::voidEntry;
    correct_ = new OrvaneButton(
        OrvaneButton::Variant::tonal,
        voiding ? pick(fa, u"Void entry", u"ابطال تراکنش") : pick(fa, u"Reverse entry", u"ثبت برگشت"),
        [this] { Q_EMIT answered(LedgerSheetAction::correct); }, AppIconKind::undo);
    correct_->setObjectName(QStringLiteral("ledgerEntrySheet:correct"));
    buttons->addWidget(correct_);
  }
}

QString LedgerEntrySheet::kindText() const { return kind_->text(); }
QString LedgerEntrySheet::amountText() const { return amount_->text(); }
// Only blocked_ needs the null test; the constructor sets kind_ and amount_ on every path.
QString LedgerEntrySheet::blockedText() const { return blocked_ ? blocked_->text() : QString(); }

// The input is taken by value because the coroutine suspends while the sheet is open, and a
// reference could dangle by then. The builder lambda copies it for the same reason. parent is
// dereferenced without a test, so it must not be null.
QCoro::Task<std::optional<LedgerSheetAction>> showLedgerEntrySheet(QWidget* parent, LedgerEntrySheet::Input input) {
  const bool fa = AppDate::isFa(parent);
  GlassSheetOptions options;
  // Nothing in the content closes it: the sheet's own close button does.
  options.closeButton = true;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  const QVariant answer = co_await showGlassModalSheet(
      parent,
      [parent, input, fa](GlassSheet* sheet) -> QWidget* {
        sheet->setLocale(parent->locale());
        sheet->setLayoutDirection(parent->layoutDirection());
        auto* holder = new QWidget(sheet);
        holder->setLayoutDirection(parent->layoutDirection());
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(0, 0, 0, 0);
        auto* content = new LedgerEntrySheet(input, fa, holder);
        // The width is read once, when the sheet is built: a 1200 wide window gives 680, a 500
        // wide one gives 500. The stretches on both sides of the content keep it centred.
        content->setFixedWidth(std::min(680, parent->window()->width()));
        QPointer<GlassSheet> guard(sheet);
        // The sheet is the connection's context object, so the connection ends with it, and the
        // QPointer turns null if the sheet is destroyed.
        QObject::connect(content, &LedgerEntrySheet::answered, sheet, [guard](std::optional<LedgerSheetAction> a) {
          if (guard) guard->pop(a ? QVariant(int(*a)) : QVariant());
        });
        h->addStretch(1);
        h->addWidget(content);
        h->addStretch(1);
        return holder;
      },
      options);
  // Validity is tested rather than the value, because receipt is enumerator 0 and would look like
  // no answer in a test for zero.
  if (!answer.isValid()) co_return std::nullopt;
  co_return LedgerSheetAction(answer.toInt());
}

}  // namespace qiv
