/*
 * Builds small report widgets whole in their constructors, out of Qt layouts, and turns a failed
 * action into a message over the page. Colours travel as pointers to members of OrvaneColors
 * instead of as values, so the pill and the dots look theirs up in the theme at each paint. The
 * section title makes its badge from a pill and chooses the pill's fill. Language is settled at
 * construction through the fa flag, except in the failure path, which takes it from the context
 * widget.
 */
#include "presentation/features/interview_report/report_cards.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "domain/access/access_refused.h"
#include "domain/charting/chart_rights.h"
#include "uikit/components/app_card.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

QString clinicianOnlyText(bool fa) {
  return pick(
      fa, u"Only a clinician who may write this patient's chart can do that.",
      u"فقط بالینگری که حق نوشتن پروندهٔ این بیمار را دارد می‌تواند این کار را بکند.");
}

// Rethrows the stored exception so that the catch clauses can sort it by type. The pointer must
// hold an exception, since rethrowing a null one is undefined. Both refusal types lead to the same
// notice; whatever else was thrown goes on to showAppError untouched.
void showReportFailure(QWidget* context, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const AccessRefused&) {
    showAppNotice(context, clinicianOnlyText(AppDate::isFa(context)));
  } catch (const ChartWriteRefused&) {
    showAppNotice(context, clinicianOnlyText(AppDate::isFa(context)));
  } catch (...) {
    showAppError(context, error);
  }
}

// Badge and trailing are widgets the caller made; the card's layouts take them over, so one Spec
// holding them serves a single card.
ReportCard::ReportCard(const Spec& spec, QWidget* parent) : QWidget(parent) {
  auto* inner = new QWidget;
  auto* col = new QVBoxLayout(inner);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // Without an accent the icon falls back to the brand colour, while the title falls back to ink.
  if (spec.icon) head->addWidget(new ThemedIcon(*spec.icon, 18, spec.accent ? spec.accent : &OrvaneColors::brand));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  auto* title = new ThemedLabel(spec.title, &OrvaneText::bodyStrong, spec.accent ? spec.accent : &OrvaneColors::ink);
  title->setObjectName(QStringLiteral("reportCard:title"));
  titleRow->addWidget(title);
  if (spec.badge) titleRow->addWidget(spec.badge);
  titleRow->addStretch(1);
  titles->addLayout(titleRow);
  if (!spec.subtitle.isEmpty()) {
    auto* sub = new ThemedLabel(spec.subtitle, &OrvaneText::small, &OrvaneColors::inkMuted);
    QFont italic = sub->font();
    italic.setItalic(true);
    sub->setFont(italic);
    sub->setWordWrap(true);
    titles->addWidget(sub);
  }
  head->addLayout(titles, 1);
  if (spec.trailing) head->addWidget(spec.trailing, 0, Qt::AlignTop);
  // Joining the header to the layout installed on inner is what gives the widgets collected in it
  // their parent.
  col->addLayout(head);
  // Stays empty here and is filled later through addChild, below the header.
  children_ = new QVBoxLayout;
  children_->setSpacing(8);
  col->addLayout(children_);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new AppCard(inner));
}

void ReportCard::addChild(QWidget* child) { children_->addWidget(child); }

ReportPill::ReportPill(std::optional<AppIconKind> icon, const QString& text, QColor OrvaneColors::*color,
                       QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("reportPill"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 3, 10, 3);
  row->setSpacing(5);
  QColor OrvaneColors::*shown = color ? color : &OrvaneColors::inkSoft;
  if (icon) row->addWidget(new ThemedIcon(*icon, 14, shown));
  label_ = new ThemedLabel(text, &OrvaneText::small, shown);
  label_->setWordWrap(true);
  row->addWidget(label_, 1);
  // Maximum lets the pill shrink, wrapping its label, but not grow past its size hint in a wide
  // row.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
}

QString ReportPill::text() const { return label_->text(); }

void ReportPill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The fill is read at paint time, so a value given to setFill shows from the next paint on.
  p.setBrush(OrvaneThemeX::mc(this).*fill_);
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The radius stops at half the height, so a low pill gets fully round ends: 20 high gives 9.5,
  // 40 high gives 12.
  p.drawRoundedRect(r, std::min(12.0, r.height() / 2), std::min(12.0, r.height() / 2));
}

ReportSectionTitle::ReportSectionTitle(const QString& title, const QString& badge, bool highlighted, QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  title_ = new ThemedLabel(title, &OrvaneText::bodyStrong, &OrvaneColors::ink);
  row->addWidget(title_);
  // With an empty badge no pill is made, and highlighted then has no effect.
  if (!badge.isEmpty()) {
    auto* pill = new ReportPill(std::nullopt, badge, highlighted ? &OrvaneColors::onDanger : &OrvaneColors::inkSoft);
    if (highlighted) pill->setFill(&OrvaneColors::danger);
    row->addWidget(pill);
  }
  row->addStretch(1);
}

void ReportSectionTitle::setTitle(const QString& title) { title_->setText(title); }

FactsLegend::FactsLegend(bool fa, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto* text = new ThemedLabel(
      pick(
          fa,
          u"tap the ○ tick to confirm · ● confirmed · ✎ corrected · — rejected · ⊘ can't assess · ⇄ resolved · ⚑ "
          u"warning · dots: how much it weighs today · tap a row for its actions",
          u"تیک ○ را بزنید تا تأیید شود، ● تأییدشده، ✎ اصلاح‌شده، — ردشده، ⊘ قابل ارزیابی نیست، ⇄ حل‌شده، ⚑ "
          u"هشدار؛ نقطه‌ها: وزن برای امروز؛ روی ردیف بزنید تا اقدام‌ها باز شوند"),
      &OrvaneText::micro, &OrvaneColors::inkMuted);
  text->setWordWrap(true);
  row->addWidget(text);
}

WeightDots::WeightDots(qint64 weight, bool muted, bool fa, QWidget* parent)
    : QWidget(parent), count_(muted ? 1 : int(std::clamp<qint64>(weight, 1, 3))), muted_(muted) {
  setObjectName(QStringLiteral("weightDots"));
  setFixedSize(sizeHint());
  const QString label = QString::number(count_) + QStringLiteral("/3");
  // Puts the painted count into words for assistive tools, such as "2/3"; a muted widget reads
  // "1/3".
  setAccessibleName(fa ? faDigits(label) : label);
}

void WeightDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  for (int i = 0; i < 3; ++i) {
    const bool on = i < count_;
    p.setBrush(on ? (muted_ ? c.inkMuted : c.brand) : c.lineSoft);
    // Centres lie at 5, 14 and 23 from the left, or at 21, 12 and 3 when mirrored, so filling
    // starts at the reading side. With a radius of 3 they just fit the fixed width of 26; change
    // the step and sizeHint together.
    const double x = layoutDirection() == Qt::RightToLeft ? width() - 5 - i * 9 : 5 + i * 9;
    p.drawEllipse(QPointF(x, height() / 2.0), 3, 3);
  }
}

NotBuiltNote::NotBuiltNote(const QString& text, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("notBuiltNote"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new ThemedLabel(text, &OrvaneText::body, &OrvaneColors::inkMuted));
}

// The label comes back without a parent, so the caller has to place it in a layout or own it.
ThemedLabel* reportLine(const QString& text, bool muted, bool fa) {
  auto* line = new ThemedLabel(text, &OrvaneText::body, muted ? &OrvaneColors::inkMuted : &OrvaneColors::ink);
  line->setObjectName(QStringLiteral("reportLine"));
  line->setWordWrap(true);
  // AlignAbsolute keeps Qt from swapping left and right in a right-to-left widget, which would
  // push Persian lines to the left edge.
  line->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
  return line;
}

}  // namespace qiv
