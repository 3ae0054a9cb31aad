/*
 * Lays out the advisory frame once and leaves its content to the derived card. The card starts
 * hidden, and showHead() fills the texts and reveals it. Dismissing only sets a flag and calls
 * redraw(), so the derived redraw() has to ask dismissed() before it shows the head again.
 */
#include "presentation/features/treatment_plan/plan_advisory_card.h"

#include "presentation/features/treatment_plan/plan_line_sheet.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qiv {

PlanAdvisoryCard::PlanAdvisoryCard(const QString& name, int rowSpacing, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* icon = new QLabel(inner);
  // The colour is part of the pixmap, so the pixmap is made inside the theme callback instead of
  // once here.
  watchTheme(icon,
             [icon] { icon->setPixmap(appIconPixmap(AppIconKind::warningAmber, 20, OrvaneThemeX::mc(icon).danger)); });
  head->addWidget(icon, 0, Qt::AlignTop);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, inner);
  title_->setWordWrap(true);
  head->addWidget(title_, 1);
  dismiss_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] {
    dismissed_ = true;
    redraw();
  });
  dismiss_->setObjectName(name + QStringLiteral(":dismiss"));
  head->addWidget(dismiss_, 0, Qt::AlignTop);
  column->addLayout(head);
  note_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, inner);
  note_->setObjectName(name + QStringLiteral(":note"));
  note_->setWordWrap(true);
  column->addWidget(note_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(rowSpacing);
  column->addLayout(rows_);
  outer->addWidget(new AppCard(inner, {16, 14, 16, 10}));
  hide();
}

// isHidden() tells the card's own hide state, so a shown card under a parent not yet on screen
// still reports its title.
QString PlanAdvisoryCard::titleText() const { return isHidden() ? QString() : title_->text(); }

QStringList PlanAdvisoryCard::rowTexts() const { return isHidden() ? QStringList() : rowTexts_; }

void PlanAdvisoryCard::showHead(bool fa, const QString& title, const QString& note) {
  title_->setText(title);
  dismiss_->setText(planSheetText(fa, u"Dismiss", u"بستن"));
  note_->setText(note);
  show();
}

// The layout and rowTexts_ are emptied together, or rowTexts() would report rows that are gone.
void PlanAdvisoryCard::clearRows() {
  clearLayout(rows_);
  rowTexts_.clear();
}

}  // namespace qiv
