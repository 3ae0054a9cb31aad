/*
 * Lays out the warnings of a safety report as tinted boxes in one column, a box for each kind of
 * warning that has entries. setReport keeps a copy of the report and the flag, and rebuild makes
 * the boxes from that copy. A locale change takes the same path, so the words can be made again
 * without the caller handing the report over a second time. The column hides itself whenever
 * rebuild leaves it without a box.
 */
#include "presentation/features/prescription/rx_safety_report_cards.h"

#include "core/utils/app_date.h"
#include "domain/prescriptions/rx_warning_words.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace qiv {

RxAlertBox::RxAlertBox(AppIconKind icon, const QString& title, const QStringList& lines, QWidget* parent)
    : QFrame(parent), icon_(icon), title_(title), lines_(lines) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(0);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  head->addWidget(new ThemedIcon(icon, 20, &OrvaneColors::danger, this), 0, Qt::AlignTop);
  auto* heading = new ThemedLabel(title, &OrvaneText::bodyStrong, &OrvaneColors::dangerOnTint, this);
  heading->setWordWrap(true);
  head->addWidget(heading, 1);
  column->addLayout(head);
  if (!lines.isEmpty()) column->addSpacing(6);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) column->addSpacing(2);
    auto* line = new ThemedLabel(lines[i], &OrvaneText::small, &OrvaneColors::dangerOnTint, this);
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(line);
  }
}

void RxAlertBox::paintEvent(QPaintEvent*) {
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on the path, so the half pixel inset below keeps the 1 pixel border inside
  // the widget: at a width of 100 the path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
  p.setPen(QPen(withAlphaF(c.danger, 0.45), 1));
  p.setBrush(c.dangerTint);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

RxSafetyReportCards::RxSafetyReportCards(int spacing, QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(spacing);
  // Hidden until setReport brings something to show; rebuild decides from then on.
  hide();
}

void RxSafetyReportCards::setReport(const RxSafetyReport& report, bool recordsRead) {
  report_ = report;
  recordsRead_ = recordsRead;
  rebuild();
}

void RxSafetyReportCards::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

void RxSafetyReportCards::rebuild() {
  // The old cards are deleted at once, so pointers taken from cards() are dead after every
  // setReport and every locale change and must be fetched again.
  for (RxAlertBox* card : cards_) {
    column_->removeWidget(card);
    delete card;
  }
  cards_.clear();
  const bool fa = AppDate::isFa(this);
  const auto add = [this](AppIconKind icon, const QString& title, const QStringList& lines) {
    auto* card = new RxAlertBox(icon, title, lines, this);
    column_->addWidget(card);
    cards_.append(card);
  };
  // Calls the given wording function once for each warning: three allergies become one card with
  // three lines.
  const auto linesOf = [fa](const auto& warnings, auto line) {
    QStringList out;
    for (const auto& w : warnings) out.append(line(w, fa));
    return out;
  };
  if (!report_.allergies.isEmpty())
    add(AppIconKind::errorOutline, rxAllergyCardTitle(fa), linesOf(report_.allergies, &rxAllergyWarningLine));
  if (!report_.interactions.isEmpty())
    add(AppIconKind::errorOutline, rxInteractionCardTitle(fa),
        linesOf(report_.interactions, &rxInteractionWarningLine));
  if (!report_.duplicates.isEmpty())
    add(AppIconKind::warningAmber, rxDuplicateCardTitle(fa), linesOf(report_.duplicates, &rxDuplicateWarningLine));
  if (!report_.doses.isEmpty())
    add(AppIconKind::warningAmber, rxDoseCardTitle(fa), linesOf(report_.doses, &rxDoseWarningLine));
  if (!report_.factors.isEmpty())
    add(AppIconKind::warningAmber, rxPatientFactorCardTitle(fa), linesOf(report_.factors, &rxPatientFactorWarningLine));
  // The notice is a title without lines. It counts as a card, so an empty report still shows the
  // column when the records were not all read, and hides it when they were.
  if (!recordsRead_) add(AppIconKind::warningAmber, rxSafetyUnavailableText(fa), {});
  setVisible(!cards_.isEmpty());
}

}  // namespace qiv
