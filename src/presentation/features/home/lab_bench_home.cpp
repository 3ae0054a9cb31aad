/*
 * Shows a lab member the open lab cases, with three counts above them and a way to the full list.
 * The constructor builds the fixed frame; the data watches start when the page is first shown, in
 * start(). From then on a change in the cases, a change in the patients or the minute timer leads
 * to renderQueue(), which rebuilds the rows from the latest values. refresh() renews the greeting
 * and fixed wording and ends in renderQueue() when a source of cases exists.
 */
#include "presentation/features/home/lab_bench_home.h"

#include "core/utils/app_date.h"
#include "core/utils/clock.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "domain/lab_cases/lab_case_rules.h"
#include "domain/lab_cases/lab_case_status.h"
#include "domain/lab_cases/lab_queue.h"
#include "presentation/features/home/orvane/home_blocks.h"
#include "presentation/features/home/orvane_home_presenter.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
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
        // The actions are optional callbacks, so each is tested before it is called.
        if (actions_.navigate) actions_.navigate(QStringLiteral("/lab-cases"));
      },
      std::nullopt, content);
  allCases_->setObjectName(QStringLiteral("lab:allCases"));
  column->addWidget(allCases_, 0, Qt::AlignLeading);
  countsCard_ = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
  countsCard_->setObjectName(QStringLiteral("lab:counts"));
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(0);
  // The order of these tiles is a contract with renderQueue(), which fills them by index: 0
  // active, 1 due today, 2 overdue. A divider goes before each tile but the first, giving two for
  // three tiles.
  for (int i = 0; i < 3; ++i) {
    auto* tile = new QWidget;
    auto* tileColumn = new QVBoxLayout(tile);
    tileColumn->setContentsMargins(16, 4, 16, 4);
    auto* value = new ThemedLabel(QString(), &OrvaneText::kpiValue, &OrvaneColors::ink);
    auto* label = new ThemedLabel(QString(), &OrvaneText::kpiLabel, &OrvaneColors::inkMuted);
    tileColumn->addWidget(value);
    tileColumn->addWidget(label);
    countValues_ << value;
    countLabels_ << label;
    if (i > 0) {
      tiles->addWidget(dividerLine(Qt::Vertical));
    }
    tiles->addWidget(tile, 1);
  }
  static_cast<OrvaneSectionCard*>(countsCard_)->body()->addLayout(tiles);
  // Hidden until the cases have loaded; counts() takes the hidden card to mean that there are no
  // counts yet.
  countsCard_->hide();
  column->addWidget(countsCard_);
  queue_ = new OrvaneSectionCard(QString(), OrvaneSectionCard::Tone::paper, content);
  queue_->setObjectName(QStringLiteral("lab:queue"));
  notice_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted, queue_);
  notice_->setObjectName(QStringLiteral("lab:notice"));
  notice_->setWordWrap(true);
  queue_->body()->addWidget(notice_);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(0);
  queue_->body()->addLayout(rows_);
  // The day's marks turn over at the clinic's midnight without a change in the store.
  minute_.setInterval(60 * 1000);
  // The marks are at most about a minute behind the clock. The timer is only set up here; start()
  // runs it once there is a watch on the cases.
  connect(&minute_, &QTimer::timeout, this, [this] { renderQueue(); });
  column->addWidget(queue_);
  column->addStretch(1);
  // No watch exists yet, so this sets the wording and draws no rows.
  refresh();
}

void LabBenchHome::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

void LabBenchHome::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  start();
}

// Runs on each show but takes effect once: an existing watch makes it return. When the source
// throws or answers null, cases_ stays empty and the next show tries again.
void LabBenchHome::start() {
  if (cases_ || !actions_.watchLabCases) return;
  try {
    cases_ = actions_.watchLabCases();
  } catch (const std::exception&) {
    cases_.reset();
  }
  if (!cases_) return;
  connect(cases_.get(), &ValueWatchBase::updated, this, [this] { renderQueue(); });
  // Patients are optional. If their watch can't be had, the queue still works, only without names.
  if (actions_.watchPatients) {
    try {
      patients_ = actions_.watchPatients();
    } catch (const std::exception&) {
      patients_.reset();
    }
  }
  if (patients_) {
    connect(patients_.get(), &ValueWatchBase::updated, this, [this] {
      QHash<QString, QString> names;
      // Names are trimmed, so a patient whose name is only spaces counts as having none when the
      // rows are drawn.
      for (const Patient& p : *patients_->value()) names.insert(p.id, p.fullName().trimmed());
      names_ = names;
      renderQueue();
    });
  } else {
    // An empty map differs from an unset one. Unset means the names are still to come, and rows
    // leave the name blank; empty means no names will come, and rows say "Unknown patient".
    names_ = QHash<QString, QString>();
  }
  minute_.start();
  // Draws at once instead of waiting for the first update, so the page shows the loading notice,
  // or the cases if the watch already holds them.
  renderQueue();
}

std::optional<QList<int>> LabBenchHome::counts() const {
  // isHidden() reports whether the card itself was hidden, so the counts can be read even while
  // the page is not on screen, where isVisible() would be false.
  if (countsCard_->isHidden()) return std::nullopt;
  QList<int> out;
  // The tiles show local digits, so they are turned back to Latin ones before parsing.
  for (ThemedLabel* v : countValues_) out << latinDigits(v->text()).toInt();
  return out;
}

// Each row gives one string: the texts of its labels, then the accessible names of its status
// chips, joined by "|".
QStringList LabBenchHome::rowTexts() const {
  QStringList out;
  for (int i = 0; i < rows_->count(); ++i) {
    QWidget* row = rows_->itemAt(i)->widget();
    if (!row) continue;
    QStringList parts;
    for (QLabel* l : row->findChildren<QLabel*>()) parts << l->text();
    for (StatusChip* c : row->findChildren<StatusChip*>()) parts << c->accessibleName();
    out << parts.join(u'|');
  }
  return out;
}

// Rebuilds the rows from nothing on each call. It handles three states: no watch, a watch without
// a value yet, and loaded cases.
void LabBenchHome::renderQueue() {
  const bool fa = AppDate::isFa(this);
  const MoneyContext money(fa);
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Hidden now and deleted later, because this can run while an event of that row is still
      // being handled. Without the hide, the old row could stay on screen over the new ones until
      // the event loop deletes it. Deleting the layout item does not delete the row.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  const bool ready = cases_ && cases_->value();
  countsCard_->setVisible(ready);
  if (!cases_) return;
  if (!ready) {
    notice_->setText(fa ? QStringLiteral("در حال بارگیری…") : QStringLiteral("Loading…"));
    return;
  }
  // One reading of the clock serves the counts, the order and the marks, so they agree with each
  // other even when the day turns during the call.
  const DateTime now = Clock::now();
  const QList<LabCase>& cases = *cases_->value();
  const LabQueueStats stats = labQueueStats(cases, now);
  const int values[] = {stats.open, stats.dueToday, stats.overdue};
  const QString labels[] = {fa ? QStringLiteral("فعال") : QStringLiteral("Active"),
                            fa ? QStringLiteral("سررسید امروز") : QStringLiteral("Due today"),
                            fa ? QStringLiteral("عقب‌افتاده") : QStringLiteral("Overdue")};
  for (int i = 0; i < 3; ++i) {
    countValues_[i]->setText(money.localDigits(QString::number(values[i])));
    countLabels_[i]->setText(labels[i]);
  }
  notice_->setVisible(cases.isEmpty());
  notice_->setText(
      fa ? QStringLiteral(
               "کار لابراتواری فعالی نیست.\nکارهایی که مطب برایتان می‌فرستد اینجا می‌آید.")
         : QStringLiteral("No active lab cases.\nCases the clinic sends you show here."));
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  // Without a check for allowed locations the rows don't open, the same rule refresh() applies to
  // the button.
  const bool opens = actions_.allowsLocation && actions_.allowsLocation(QStringLiteral("/lab-cases"));
  for (const LabCase& c : labWorkQueue(cases, now)) {
    const bool overdue = labCaseOverdue(c, now);
    const bool today = labCaseDueToday(c, now);
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    auto* lab = new ThemedLabel(c.labName, &OrvaneText::bodyStrong, &OrvaneColors::ink);
    QString name = names_ ? names_->value(c.patientId) : QString();
    // Only once names are known is a missing one called unknown, so rows don't flash "Unknown
    // patient" while the patients load.
    if (names_ && name.isEmpty()) name = fa ? QStringLiteral("بیمار نامشخص") : QStringLiteral("Unknown patient");
    auto* patient = new ThemedLabel(name, &OrvaneText::small, &OrvaneColors::inkSoft);
    patient->setTextFormat(Qt::PlainText);
    QString due = (fa ? QStringLiteral("تاریخ بازگشت") : QStringLiteral("Due back")) + QStringLiteral(": ") +
                  AppDate::formatFor(c.expectedReturnDate, fa);
    // Overdue is tested before today, here and in the colour below, so a row carries one mark at
    // most. The words come from the same labels as the tiles, so both always match.
    if (overdue) due = money.joinParts({due, labels[2]});
    else if (today) due = money.joinParts({due, labels[1]});
    auto* dueLine =
        new ThemedLabel(due, &OrvaneText::small,
                        overdue ? &OrvaneColors::danger : (today ? &OrvaneColors::brandDeep : &OrvaneColors::inkMuted));
    if (overdue || today) dueLine->setWeightOverride(700);
    text->addWidget(lab);
    text->addWidget(patient);
    text->addWidget(dueLine);
    line->addLayout(text, 1);
    const QString choice = LabCaseStatus::choiceOf(c.status);
    // The tone is chosen from the status, not from the translated label, so it is the same in both
    // languages. Anything other than "Received" or "Seated" takes the booked tone.
    const QColor tone =
        choice == u"Received" ? colors.inChairInk : (choice == u"Seated" ? colors.doneInk : colors.bookedInk);
    auto* chip = new StatusChip(labStatusLabel(fa, c.status), tone);
    // rowTexts() reads the status from this name, so it has to be set on each chip.
    chip->setAccessibleName(labStatusLabel(fa, c.status));
    line->addWidget(chip, 0, Qt::AlignVCenter);
    auto* row = new AppCard(body, {12, 10, 12, 10},
                            opens ? std::function<void()>([this] {
                              if (actions_.navigate) actions_.navigate(QStringLiteral("/lab-cases"));
                            })
                                  : std::function<void()>());
    row->setObjectName(QStringLiteral("lab:row:") + c.id);
    rows_->addWidget(row);
  }
}

void LabBenchHome::refresh() {
  const bool fa = AppDate::isFa(this);
  const DateTime now = Clock::now();
  QString name = actions_.greetingName ? actions_.greetingName() : QString();
  // An empty name, or no source for one, falls back to the label of the lab role.
  if (name.isEmpty()) name = OrvaneHomePresenter::roleLabel(fa, UserRole::lab);
  greeting_->setTexts(OrvaneHomePresenter::dateKicker(fa, now),
                      OrvaneHomePresenter::greetingLead(fa, HomeMetrics::greetingSlotFor(now)), name, QString());
  allCases_->setText(fa ? QStringLiteral("همهٔ کارهای لابراتوار") : QStringLiteral("All lab cases"));
  allCases_->setVisible(actions_.allowsLocation && actions_.allowsLocation(QStringLiteral("/lab-cases")));
  queue_->setTitle(fa ? QStringLiteral("کارهای فعال لابراتوار") : QStringLiteral("Active lab cases"));
  // With no source of cases there will never be a queue, so the notice says so and the counts card
  // stays hidden as the constructor left it.
  if (!actions_.watchLabCases) {
    notice_->setText(fa ? QStringLiteral("کارهای لابراتوار هنوز روی این دستگاه در دسترس نیست.")
                        : QStringLiteral("Lab cases are not available yet on this device."));
    return;
  }
  renderQueue();
}

}  // namespace qiv
