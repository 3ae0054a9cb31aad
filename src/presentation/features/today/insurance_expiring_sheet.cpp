/*
 * Builds the content of a modal sheet listing expiring insurance coverages as tappable cards. The
 * constructor lays out the heading and a spinner, then starts load(), which awaits the rows from
 * the injected list function and hands them to showRows(). That swaps the spinner for cards or an
 * empty message, while a failed load puts an error text there instead. Either outcome sets shown_
 * before loaded() is emitted. cards_ and rows_ share their indexes, which is how a tapped card
 * finds its patient.
 */
#include "presentation/features/today/insurance_expiring_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "uikit/components/app_card.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kInsuranceTag = QStringLiteral("Today");

QString insurancePick(bool fa, const char16_t* en, const char16_t* faText) {
  return QString::fromUtf16(fa ? faText : en);
}

}  // namespace

// Wraps each name in U+2068 and U+2069, the first-strong isolate pair, so a Latin name inside a
// Persian line, or the reverse, cannot reorder the separators and names around it.
QString InsuranceExpiringSheet::familyLine(const QStringList& names, bool fa) {
  QList<std::optional<QString>> parts;
  for (const QString& n : names) parts.append(QString(QChar(0x2068)) + n + QChar(0x2069));
  return insurancePick(fa, u"Family policy — coming in: ", u"بیمهٔ خانوادگی — نوبت آینده: ") + joinParts(parts, fa);
}

// An expired row or one without a date shows the payer alone. The early return also guards the
// dereference of expiryDate below it.
QString InsuranceExpiringSheet::subtitle(const ExpiringCoverage& row, bool fa) {
  const QString payer = row.coverage.nameFor(fa);
  if (row.expired || !row.coverage.expiryDate) return payer;
  return joinParts(
      {payer, insurancePick(fa, u"Valid until ", u"اعتبار تا ") + AppDate::formatFor(*row.coverage.expiryDate, fa)},
      fa);
}

InsuranceExpiringSheet::InsuranceExpiringSheet(InsuranceExpiringSheetDeps deps, GlassSheet* sheet, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), sheet_(sheet) {
  setObjectName(QStringLiteral("insuranceExpiringSheet"));
  setMaximumWidth(560);
  // The language is read from the sheet when there is one, because this widget is usually built
  // without a parent and has no place in the sheet yet.
  const bool fa = AppDate::isFa(sheet ? static_cast<QWidget*>(sheet) : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 20);
  column->setSpacing(12);
  auto* heading = addPinnedRow(column, SheetPart::header, QStringLiteral("insuranceExpiring:title"));
  heading->addWidget(new ThemedIcon(AppIconKind::lockOutline, 20, &OrvaneColors::inkMuted));
  heading->addWidget(
      new ThemedLabel(insurancePick(fa, u"Insurance expiring", u"انقضای بیمه"), &OrvaneText::title, &OrvaneColors::ink),
      1);
  body_ = new QVBoxLayout;
  body_->setSpacing(8);
  progress_ = spinnerPane();
  body_->addWidget(progress_);
  column->addLayout(body_);
  // The content keeps to the top of a sheet that may grow to the full height.
  column->addStretch(1);
  // Started last: a QCoro task runs at once up to its first suspension, and load() uses body_ and
  // progress_.
  startDetached(load(), kInsuranceTag, QStringLiteral("insurance expiring"));
}

// The sheet can be closed while the list is awaited, so a QPointer tracks this widget and the
// result goes into a local first. After the await no member may be touched until self has been
// checked.
QCoro::Task<> InsuranceExpiringSheet::load() {
  QPointer self(this);
  QList<ExpiringCoverage> rows;
  try {
    rows = co_await deps_.list(deps_.now());
  } catch (...) {
    // Logged before the check on self, so a failure is recorded even when the sheet has already
    // gone.
    AppLogger::failure(kInsuranceTag, QStringLiteral("insurance expiring list failed"), std::current_exception());
    if (!self) co_return;
    const bool fa = AppDate::isFa(this);
    progress_->hide();
    body_->addWidget(new ThemedLabel(insurancePick(fa, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"),
                                     &OrvaneText::body, &OrvaneColors::danger));
    shown_ = QStringLiteral("error");
    Q_EMIT loaded();
    co_return;
  }
  if (!self) co_return;
  rows_ = std::move(rows);
  showRows();
  Q_EMIT loaded();
}

// Adds to body_ and cards_ without clearing them, so it is meant to run once, after rows_ is
// filled.
void InsuranceExpiringSheet::showRows() {
  const bool fa = AppDate::isFa(this);
  progress_->hide();
  if (rows_.isEmpty()) {
    auto* empty = new ThemedLabel(
        insurancePick(fa, u"Nothing needs following up right now.", u"در حال حاضر چیزی برای پیگیری نیست."),
        &OrvaneText::body, &OrvaneColors::inkMuted);
    empty->setWordWrap(true);
    body_->addWidget(empty);
    shown_ = QStringLiteral("empty");
    return;
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget;
  auto* cards = new QVBoxLayout(list);
  cards->setContentsMargins(0, 0, 0, 0);
  cards->setSpacing(8);
  for (int i = 0; i < rows_.size(); ++i) {
    const ExpiringCoverage& row = rows_[i];
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new ThemedLabel(row.patientName, &OrvaneText::bodyStrong, &OrvaneColors::ink);
    title->setObjectName(QStringLiteral("title"));
    texts->addWidget(title);
    auto* sub = new ThemedLabel(subtitle(row, fa), &OrvaneText::small, &OrvaneColors::inkMuted);
    sub->setObjectName(QStringLiteral("subtitle"));
    sub->setWordWrap(true);
    texts->addWidget(sub);
    if (!row.membersComing.isEmpty()) {
      auto* family = new ThemedLabel(familyLine(row.membersComing, fa), &OrvaneText::small, &OrvaneColors::brand);
      family->setObjectName(QStringLiteral("family"));
      family->setWordWrap(true);
      texts->addWidget(family);
    }
    line->addLayout(texts, 1);
    if (row.expired) {
      auto* chip = new StatusChip(insurancePick(fa, u"Expired", u"منقضی"), OrvaneThemeX::mc(this).danger);
      chip->setObjectName(QStringLiteral("expired"));
      line->addWidget(chip, 0, Qt::AlignTop);
    }
    // The card remembers its index, not its row, so rows_ must keep its order and size once the
    // cards exist.
    auto* card = new AppCard(content, {14, 12, 14, 12}, [this, i] { openRow(i); });
    card->setObjectName(QStringLiteral("insurance-row-") + row.coverage.id);
    cards->addWidget(card);
    cards_.append(card);
  }
  cards->addStretch(1);
  scroll->setWidget(list);
  // The sheet's own glass shows through.
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget(), which turns the background filling of its widget on.
  list->setAutoFillBackground(false);
  body_->addWidget(scroll);
  shown_ = QStringLiteral("list");
}

// Joins the card's label texts with line breaks. An expired row also gets the chip's object name,
// "expired", which stays the same in both languages. An index outside the cards gives an empty
// string.
QString InsuranceExpiringSheet::cardText(int index) const {
  if (index < 0 || index >= cards_.size()) return {};
  QStringList parts;
  for (auto* label : cards_[index]->findChildren<QLabel*>()) parts.append(label->text());
  if (auto* chip = cards_[index]->findChild<StatusChip*>()) parts.append(chip->objectName());
  return parts.join(u'\n');
}

// The patient id and the callback are copied before pop(), since closing the sheet may destroy
// this widget and nothing after it may read a member.
void InsuranceExpiringSheet::openRow(int index) {
  if (index < 0 || index >= rows_.size()) return;
  const QString patientId = rows_[index].coverage.patientId;
  auto open = deps_.openPatient;
  if (sheet_) sheet_->pop();
  if (open) open(patientId);
}

QCoro::Task<> showInsuranceExpiringSheet(QWidget* parent, InsuranceExpiringSheetDeps deps) {
  GlassSheetOptions options;
  // Nothing in the content closes it: the sheet's own close button does.
  options.closeButton = true;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  // The builder owns the dependencies and hands the widget its own copy, so they outlive the
  // caller's arguments while the sheet is open.
  co_await showGlassModalSheet(
      parent, [deps = std::move(deps)](GlassSheet* sheet) { return new InsuranceExpiringSheet(deps, sheet); }, options);
}

}  // namespace qiv
