#include "presentation/features/lab_case/lab_due_card.h"

#include "core/utils/app_date.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "presentation/features/lab_case/lab_flask_badge.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QVBoxLayout>

namespace qiv {

namespace {

}  // namespace

QString LabDueCard::dueLabel(bool fa, int daysLate) {
  if (daysLate == 0) return pick(fa, "Due today", u"سررسید امروز");
  if (daysLate < 0) return {};
  const QString n = QLocale(fa ? QLocale::Persian : QLocale::English).toString(daysLate);
  if (fa) return MoneyContext(true).localDigits(n) + QStringLiteral(" روز از موعد گذشته");
  return daysLate == 1 ? QStringLiteral("1 day overdue") : n + QStringLiteral(" days overdue");
}

LabDueCard::LabDueCard(std::function<void(const QString&)> onReceived, std::function<void(const QString&)> onOpen,
                       QWidget* parent)
    : QWidget(parent), onReceived_(std::move(onReceived)), onOpen_(std::move(onOpen)) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  badge_ = new LabFlaskBadge(40);
  row->addWidget(badge_, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  title_->setElided(true);
  text->addWidget(title_);
  auto* lineRow = new QHBoxLayout;
  lineRow->setSpacing(8);
  line_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  line_->setElided(true);
  lineRow->addWidget(line_, 1);
  chipBox_ = new QWidget;
  auto* chipLayout = new QHBoxLayout(chipBox_);
  chipLayout->setContentsMargins(0, 0, 0, 0);
  lineRow->addWidget(chipBox_);
  text->addLayout(lineRow);
  row->addLayout(text, 1);
  received_ = new OrvaneButton(
      OrvaneButton::Variant::text, QString(),
      [this] {
        if (onReceived_) onReceived_(view_.due.labCase.id);
      },
      AppIconKind::checkCircle);
  row->addWidget(received_, 0, Qt::AlignVCenter);
  card_ = new AppCard(body, {16, 14, 12, 14});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
  watchTheme(this, [this] { refresh(); });
}

void LabDueCard::setView(const View& view) {
  view_ = view;
  setObjectName(QStringLiteral("labDue:") + view.due.labCase.id);
  received_->setObjectName(QStringLiteral("labDue:received:") + view.due.labCase.id);
  if (view.opensPatient) {
    const QString id = view.due.labCase.id;
    card_->setOnTap([this, id] {
      if (onOpen_) onOpen_(id);
    });
  } else {
    card_->setOnTap({});
  }
  refresh();
}

void LabDueCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

void LabDueCard::refresh() {
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  const LabCase& c = view_.due.labCase;
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const int days = labCaseDaysLate(c, view_.now);
  label_ = dueLabel(fa, days);
  QColor tint;
  if (days > 0) {
    tone_ = colors.danger;
    tint = colors.dangerTint;
  } else if (days == 0) {
    tone_ = colors.warn;
    tint = colors.warnTint;
  } else {
    tone_ = colors.brand;
    tint = colors.brandTint;
  }
  badge_->setColors(tint, tone_);
  const QString name = view_.due.patientName.trimmed();
  title_->setText(name.isEmpty() ? pick(fa, "Unknown patient", u"بیمار نامشخص") : name);
  title_->setLayoutDirection(title_->text().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
  title_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
  const QString line =
      money.joinParts({AppDate::formatFor(c.expectedReturnDate, fa), isolatedText(c.labName), view_.author});
  line_->setText(line);
  line_->setToolTip(line);
  // Later: a theme change reaches every widget from one list, this chip included.
  if (chip_) {
    chip_->hide();
    chip_->deleteLater();
  }
  chip_ = nullptr;
  if (!label_.isEmpty()) {
    chip_ = new StatusChip(label_, tone_);
    chipBox_->layout()->addWidget(chip_);
  }
  chipBox_->setVisible(!label_.isEmpty());
  received_->setToolTip(pick(fa, "Mark received", u"ثبت دریافت"));
  received_->setAccessibleName(received_->toolTip());
}

QString LabDueCard::titleText() const { return title_->text(); }
QString LabDueCard::lineText() const { return line_->text(); }
QString LabDueCard::labelText() const { return label_; }

}  // namespace qiv
