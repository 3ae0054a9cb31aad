/*
 * Works out what filing an interview would change in the patient's health form and shows it in a
 * dialog for confirmation. filingChanges compares the plan's new form with the one before it and
 * returns display-ready rows; the dialog draws a box for each, adds the new alert flags and
 * records which button was pressed. showFilingPreview opens the dialog, waits for it to end and
 * returns that answer, leaving the filing itself to the caller.
 */
#include "presentation/features/interview_report/filing_preview.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/form_template.h"
#include "domain/forms/intake_constants.h"
#include "domain/interview/filing_plan.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace qiv {

namespace {

QString conditionLabels(const QList<QString>& codes, bool fa) {
  QStringList labels;
  for (const QString& code : codes) labels << IntakeConstants::label(code, fa);
  return labels.join(listSeparator(fa));
}

// Answers are often in Latin letters (medicine names) on a Persian screen:
// they start where the screen reads from, not where their own letters would.
void atReadingStart(QLabel* label, bool fa) {
  label->setWordWrap(true);
  // AlignAbsolute keeps the chosen side fixed, where Qt would otherwise swap left and right in a
  // right-to-left layout.
  label->setAlignment(Qt::AlignAbsolute | Qt::AlignTop | (fa ? Qt::AlignRight : Qt::AlignLeft));
}

// An unanswered question is a third case beside yes and no, so going from unanswered to "No" gives
// two different texts and counts as a change.
QString yesNo(const std::optional<bool>& yes, bool fa) {
  if (!yes) return IntakeConstants::yesNoAnswer(yes, fa);
  return *yes ? pick(fa, u"Yes", u"بله") : pick(fa, u"No", u"نه");
}

// A change's box, tinted like the sheet under it.
class ChangeBox : public QWidget {
 public:
  // The earlier value is struck through above the new one and left out when blank, so a field
  // filled for the first time shows only its new value. What leaves the record gets a separate
  // line in the danger colour, because comparing two long lists by eye could miss it.
  ChangeBox(const FilingChange& change, bool fa) {
    setObjectName(QStringLiteral("filingPreview:change"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    col->addWidget(new ThemedLabel(change.label, &OrvaneText::small, &OrvaneColors::inkMuted));
    if (!change.before.trimmed().isEmpty()) {
      auto* before = new ThemedLabel(change.before, &OrvaneText::body, &OrvaneColors::inkMuted);
      before->setObjectName(QStringLiteral("filingPreview:before"));
      before->setStrikeOut(true);
      atReadingStart(before, fa);
      col->addWidget(before);
    }
    auto* after = new ThemedLabel(change.after, &OrvaneText::body, &OrvaneColors::ink);
    after->setObjectName(QStringLiteral("filingPreview:after"));
    atReadingStart(after, fa);
    col->addWidget(after);
    if (!change.takenOff.isEmpty()) {
      auto* row = new QHBoxLayout;
      row->setSpacing(6);
      row->addWidget(new ThemedIcon(AppIconKind::removeCircle, 16, &OrvaneColors::danger), 0, Qt::AlignTop);
      auto* off = new ThemedLabel(
          pick(fa, u"Taken off the record: ", u"از پرونده برداشته می‌شود: ") + change.takenOff,
          &OrvaneText::body, &OrvaneColors::danger);
      off->setObjectName(QStringLiteral("filingPreview:takenOff"));
      off->setWeightOverride(QFont::DemiBold);
      atReadingStart(off, fa);
      row->addWidget(off, 1);
      col->addLayout(row);
    }
  }

 protected:
  // The colour is looked up at each paint, so a repaint after a theme change picks up the new tint
  // without any stored palette.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(OrvaneThemeX::mc(this).surfaceSunken);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
  }
};

QWidget* heading(AppIconKind icon, const QString& text) {
  auto* host = new QWidget;
  auto* row = new QHBoxLayout(host);
  row->setContentsMargins(0, 6, 0, 0);
  row->setSpacing(8);
  row->addWidget(new ThemedIcon(icon, 20, &OrvaneColors::brand));
  row->addWidget(new ThemedLabel(text, &OrvaneText::bodyStrong, &OrvaneColors::ink), 1);
  return host;
}

}  // namespace

// Rows are compared as the texts the reader would see, in the language given. A plan without a
// form yields no rows.
QList<FilingChange> filingChanges(const FilingPlan& plan, bool fa) {
  if (!plan.form) return {};
  const IntakeForm& after = *plan.form;
  // With no earlier form, an empty one stands in, so each field the new form fills shows as a
  // change. The removals are still computed from the optional itself, which keeps "no earlier
  // form" distinct from "an empty form".
  const IntakeForm before = plan.before.value_or(IntakeForm{});
  const FilingRemovals off = FilingRules::filingRemovals(plan.before, after);
  const QString sep = listSeparator(fa);
  // Each row holds label, before, after and taken off, in that order, and the order of rows is the
  // order on screen. For the two yes or no questions the label itself doubles as the taken-off
  // text.
  const QList<FilingChange> fields = {
      {pick(fa, u"Reason for the visit", u"علت مراجعه"), before.chiefComplaint, after.chiefComplaint, QString()},
      {pick(fa, u"Health conditions", u"بیماری‌ها"), conditionLabels(before.conditions, fa),
       conditionLabels(after.conditions, fa), conditionLabels(off.conditions, fa)},
      {pick(fa, u"Medicines", u"داروها"), before.medications, after.medications, off.medications.join(sep)},
      {pick(fa, u"Allergies", u"حساسیت‌ها"), before.allergies, after.allergies, off.allergies.join(sep)},
      {pick(fa, u"Smokes", u"سیگاری"), yesNo(before.isSmoker, fa), yesNo(after.isSmoker, fa),
       off.smoker ? pick(fa, u"Smokes", u"سیگاری") : QString()},
      {pick(fa, u"Pregnant", u"باردار"), yesNo(before.isPregnant, fa), yesNo(after.isPregnant, fa),
       off.pregnant ? pick(fa, u"Pregnant", u"باردار") : QString()},
  };
  QList<FilingChange> out;
  for (const FilingChange& f : fields)
    if (f.before.trimmed() != f.after.trimmed()) out.append(f);
  const QStringList earlierLines = before.notes.split(u'\n');
  // Notes are compared line by line as a set, and only lines absent from the earlier notes are
  // reported. Earlier "A, B" and later "A, B, B, C", one letter to a line, give just "C"; a line
  // dropped or moved gives no row.
  const QSet<QString> earlier(earlierLines.begin(), earlierLines.end());
  QStringList added;
  for (const QString& line : after.notes.split(u'\n'))
    if (!earlier.contains(line)) added << line;
  const QString addedText = added.join(u'\n');
  // New lines made only of blanks add no row.
  if (!addedText.trimmed().isEmpty())
    out.append({pick(fa, u"Added to the notes", u"افزوده به یادداشت"), QString(), addedText, QString()});
  return out;
}

// The context must not be null: its window becomes the parent, and its language decides the texts.
FilingPreviewDialog::FilingPreviewDialog(const FilingPlan& plan, QWidget* context) : QDialog(context->window()) {
  setObjectName(QStringLiteral("filingPreviewDialog"));
  applyDialogLook(this);
  followScreen(this, context);
  const bool fa = AppDate::isFa(context);
  const QString title = pick(fa, u"File to the chart", u"ثبت در پرونده");
  setWindowTitle(title);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);
  auto* head = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
  head->setObjectName(QStringLiteral("dialogTitle"));
  col->addWidget(head);

  auto* body = new QWidget;
  body->setMaximumWidth(520);
  auto* lines = new QVBoxLayout(body);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(8);
  if (plan.form) {
    lines->addWidget(
        heading(AppIconKind::medicalInformation, pick(fa, u"A new health form version", u"نسخهٔ تازهٔ فرم سلامت")));
    const QList<FilingChange> changes = filingChanges(plan, fa);
    // A plan can carry a form that changes no field. The heading still stands, as a new version is
    // written either way, and this line says so in place of the boxes.
    if (changes.isEmpty()) {
      auto* same = new ThemedLabel(pick(fa, u"Re-dated; nothing in it changes.",
                                        u"با تاریخ امروز؛ چیزی در آن عوض نمی‌شود."),
                                   &OrvaneText::body, &OrvaneColors::inkSoft);
      same->setObjectName(QStringLiteral("filingPreview:unchanged"));
      lines->addWidget(same);
    }
    for (const FilingChange& change : changes) lines->addWidget(new ChangeBox(change, fa));
  }
  if (!plan.newAlerts.isEmpty()) {
    lines->addWidget(heading(AppIconKind::warningAmber, pick(fa, u"New alert flags", u"هشدارهای تازه")));
    for (const QString& label : plan.newAlerts) {
      auto* alert = new ThemedLabel(QStringLiteral("+ ") + label, &OrvaneText::body, &OrvaneColors::danger);
      alert->setObjectName(QStringLiteral("filingPreview:alert"));
      alert->setWeightOverride(QFont::DemiBold);
      atReadingStart(alert, fa);
      lines->addWidget(alert);
    }
  }
  auto* closing = new ThemedLabel(
      pick(
          fa, u"Only confirmed or corrected answers are filed. The patient's earlier forms stay as they were.",
          u"فقط جواب‌های تأییدشده یا اصلاح‌شده ثبت می‌شوند. فرم‌های قبلی بیمار همان‌طور می‌مانند."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  closing->setWordWrap(true);
  lines->addWidget(closing);
  lines->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("filingPreview:scroll"));
  // The body follows the viewport's width, up to its maximum of 520, so with the horizontal bar
  // off long answers wrap and the dialog scrolls only downwards.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  scroll->setMinimumWidth(440);
  col->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] {
    // The answer is stored before the dialog closes, because showFilingPreview reads it once the
    // dialog has ended. Escape reaches reject without passing here, so answer_ stays empty and
    // remains distinct from a pressed "Cancel".
    answer_ = false;
    reject();
  });
  cancel_->setObjectName(QStringLiteral("filingPreview:cancel"));
  buttons->addWidget(cancel_);
  file_ = new PrimaryButton(pick(fa, u"File", u"ثبت"), [this] {
    answer_ = true;
    accept();
  });
  file_->setObjectName(QStringLiteral("filingPreview:file"));
  buttons->addWidget(file_);
  col->addLayout(buttons);
  resize(520, 560);
}

// The plan is taken by value, so the coroutine does not depend on the caller's copy while it runs.
QCoro::Task<std::optional<bool>> showFilingPreview(QWidget* context, FilingPlan plan) {
  // The dialog belongs to the context's window and can be destroyed with it during the wait. The
  // QPointer then reads null, and the caller gets no answer instead of a read from a dead object.
  QPointer<FilingPreviewDialog> dialog(new FilingPreviewDialog(plan, context));
  dialog->open();
  co_await dialogEnd(dialog);
  std::optional<bool> answer;
  if (dialog) {
    answer = dialog->answer();
    // Deletion waits for the event loop, so dialog code still on the call stack can return first.
    dialog->deleteLater();
  }
  co_return answer;
}

}  // namespace qiv
