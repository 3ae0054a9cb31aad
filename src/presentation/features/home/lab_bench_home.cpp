#include "presentation/features/home/lab_bench_home.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "presentation/features/home/orvane/home_blocks.h"
#include "presentation/features/home/orvane_home_presenter.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"

#include <QEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {

LabBenchHome::LabBenchHome(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("home:labBench"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll);
  auto* content = new QWidget;
  content->setMaximumWidth(1080);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(14);
  scroll->setWidget(content);
  greeting_ = new OrvaneGreetingHeader(false, content);
  column->addWidget(greeting_);
  allCases_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] {
        if (actions_.navigate) actions_.navigate(QStringLiteral("/lab-cases"));
      },
      std::nullopt, content);
  allCases_->setObjectName(QStringLiteral("lab:allCases"));
  column->addWidget(allCases_, 0, Qt::AlignLeading);
  queue_ = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
  queue_->setObjectName(QStringLiteral("lab:queue"));
  notice_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted, queue_);
  notice_->setObjectName(QStringLiteral("lab:notice"));
  notice_->setWordWrap(true);
  queue_->body()->addWidget(notice_);
  column->addWidget(queue_);
  column->addStretch(1);
  refresh();
}

void LabBenchHome::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

void LabBenchHome::refresh() {
  const bool fa = AppDate::isFa(this);
  const DateTime now = Clock::now();
  QString name = actions_.greetingName ? actions_.greetingName() : QString();
  if (name.isEmpty()) name = OrvaneHomePresenter::roleLabel(fa, UserRole::lab);
  greeting_->setTexts(OrvaneHomePresenter::dateKicker(fa, now),
                      OrvaneHomePresenter::greetingLead(fa, HomeMetrics::greetingSlotFor(now)), name, QString());
  allCases_->setText(fa ? QStringLiteral("همهٔ کارهای لابراتوار") : QStringLiteral("All lab cases"));
  allCases_->setVisible(actions_.allowsLocation && actions_.allowsLocation(QStringLiteral("/lab-cases")));
  queue_->setTitle(fa ? QStringLiteral("کارهای فعال لابراتوار") : QStringLiteral("Active lab cases"));
  notice_->setText(fa ? QStringLiteral("کارهای لابراتوار هنوز روی این دستگاه در دسترس نیست.")
                      : QStringLiteral("Lab cases are not available yet on this device."));
}

}  // namespace qiv
