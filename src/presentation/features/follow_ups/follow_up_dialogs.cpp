/*
 * Builds the dialogs and sheets that ask the user about a follow-up, and turns what was chosen
 * into an optional value for the caller. The ask... coroutines near the end are the way in: they
 * open a dialog or a glass sheet, wait for it to end and read the answer. A dialog keeps its
 * answer in a member until answerOf fetches it, while a sheet hands its answer to pop() as a
 * QVariant. Choice sheets answer with a row number, so the order of the rows must match the order
 * of the answers it picks from. Leaving without an answer gives nullopt.
 */
#include "presentation/features/follow_ups/follow_up_dialogs.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "domain/entities/follow_up.h"
#include "domain/follow_ups/follow_up_catalog.h"
#include "domain/follow_ups/follow_up_list_data.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/follow_ups/follow_up_texts.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/icons/app_icon.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kFollowUpsTag = QStringLiteral("FollowUps");

// A plain text field that holds at most `limit` characters and shows its count.
void limitField(QPlainTextEdit* field, QLabel* count, int limit) {
  // Runs on each change of the text and once at the end of limitField, so text set beforehand is
  // cut and counted too. The label pointer is captured as it is, so it must live as long as the
  // field can change; null means no counter.
  auto update = [field, count, limit] {
    QString text = field->toPlainText();
    if (text.size() > limit) {
      // setPlainText would emit textChanged and run this lambda again from inside itself. Slots
      // connected later still get the outer signal and see the text already cut.
      const QSignalBlocker block(field);
      text.truncate(limit);
      field->setPlainText(text);
      // setPlainText puts the cursor at the start; without this, someone typing past the limit
      // would go on writing in front of the text.
      field->moveCursor(QTextCursor::End);
    }
    if (count) count->setText(localCounter(field, int(text.size()), false, limit).value_or(QString()));
  };
  QObject::connect(field, &QPlainTextEdit::textChanged, field, update);
  update();
}

QPlainTextEdit* textField(QWidget* parent, int minLines, int maxLines) {
  auto* field = new QPlainTextEdit(parent);
  // Tab moves on to the next control instead of typing a tab character into the note.
  field->setTabChangesFocus(true);
  const int line = field->fontMetrics().lineSpacing();
  // The 16 px come on top of the text lines: with a line spacing of 18, a field of 1 to 3 lines
  // may be 34 to 70 px high.
  field->setMinimumHeight(line * minLines + 16);
  field->setMaximumHeight(line * maxLines + 16);
  return field;
}

// Repainted in a new theme's ink, as a sheet may stay open through a change of theme.
QWidget* iconLabel(AppIconKind kind) {
  // A 20 px icon placed at 2,2 leaves 2 px free on each side of the 24 px box, so the icons of all
  // rows line up.
  auto* box = new QWidget;
  box->setFixedSize(24, 24);
  (new ThemedIcon(kind, 20, &OrvaneColors::inkSoft, box))->move(2, 2);
  return box;
}

QString dayText(bool fa, const DateTime& day) { return AppDate::formatFor(day, fa); }

}  // namespace

// The number of days a choice adds to today, or nullopt for the two that have no fixed length:
// pick needs a day from the user and wake ends the snooze. A month is a flat 30 days, not a
// calendar month, so from 31 January in a common year it leads to 2 March.
std::optional<int> snoozeDays(SnoozeChoice choice) {
  switch (choice) {
    case SnoozeChoice::tomorrow: return 1;
    case SnoozeChoice::threeDays: return 3;
    case SnoozeChoice::week: return 7;
    case SnoozeChoice::twoWeeks: return 14;
    case SnoozeChoice::month: return 30;
    case SnoozeChoice::pick:
    case SnoozeChoice::wake: return std::nullopt;
  }
  // Reached only by a value outside the enumerators. With no default case above, the compiler can
  // warn when a new choice is left out.
  return std::nullopt;
}

QString snoozeLabel(bool fa, SnoozeChoice choice) {
  switch (choice) {
    case SnoozeChoice::tomorrow: return pick(fa, u"Tomorrow", u"فردا");
    case SnoozeChoice::threeDays: return pick(fa, u"In 3 days", u"سه روز دیگر");
    case SnoozeChoice::week: return pick(fa, u"In a week", u"یک هفتهٔ دیگر");
    case SnoozeChoice::twoWeeks: return pick(fa, u"In 2 weeks", u"دو هفتهٔ دیگر");
    case SnoozeChoice::month: return pick(fa, u"In a month", u"یک ماه دیگر");
    case SnoozeChoice::pick: return pick(fa, u"Pick a day", u"انتخاب روز");
    case SnoozeChoice::wake: return pick(fa, u"Bring it back now", u"همین حالا برگردد");
  }
  return {};
}

// The order here is the order on the sheet, and askSnooze maps the tapped row back through the
// same list. The wake choice comes last and only for a follow-up that has a snooze date, so the
// positions of the others don't depend on it.
QList<SnoozeChoice> snoozeChoicesFor(const FollowUp& followUp) {
  QList<SnoozeChoice> out{SnoozeChoice::tomorrow, SnoozeChoice::threeDays, SnoozeChoice::week,
                          SnoozeChoice::twoWeeks, SnoozeChoice::month,     SnoozeChoice::pick};
  if (followUp.snoozedUntil) out.append(SnoozeChoice::wake);
  return out;
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the role rows in assignRows.
const QList<UserRole>& assignableRoles() {
  static const QList<UserRole> roles{UserRole::receptionist, UserRole::dentist, UserRole::assistant, UserRole::manager};
  return roles;
}

// ---- the add dialog

FollowUpAddDialog::FollowUpAddDialog(DateTime due, QWidget* context, const QString& patientName)
    : QDialog(context->window()), due_(due) {
  followPagePatient(this, context);
  setObjectName(QStringLiteral("followUpAddDialog"));
  applyDialogLook(this);
  followScreen(this, context);
  const bool fa = AppDate::isFa(context);
  setWindowTitle(pick(fa, u"Add a follow-up", u"افزودن پیگیری"));
  setMinimumWidth(420);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);
  auto* title = new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink);
  title->setObjectName(QStringLiteral("dialogTitle"));
  col->addWidget(title);
  if (!patientName.trimmed().isEmpty()) {
    auto* about = new ThemedLabel(patientName.trimmed(), &OrvaneText::body, &OrvaneColors::inkSoft);
    about->setObjectName(QStringLiteral("followUpAdd:patient"));
    // A Latin name stands at the screen's reading edge, under the heading.
    about->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
    col->addWidget(about);
  }
  col->addWidget(new ThemedLabel(pick(fa, u"What needs doing?", u"چه کاری باید انجام شود؟"), &OrvaneText::small,
                                 &OrvaneColors::inkSoft));
  note_ = textField(this, 1, 3);
  note_->setObjectName(QStringLiteral("followUpAdd:note"));
  note_->setPlaceholderText(
      pick(fa, u"e.g. call to ask how the healing is going", u"مثلاً تماس برای پرسیدن روند بهبود"));
  col->addWidget(note_);
  auto* under = new QHBoxLayout;
  // The label gets its text here but stays hidden until refresh() finds both a failed try and an
  // empty note.
  error_ = new ThemedLabel(pick(fa, u"Say what needs doing", u"بنویسید چه کاری باید انجام شود"), &OrvaneText::small,
                           &OrvaneColors::danger);
  error_->setObjectName(QStringLiteral("followUpAdd:error"));
  under->addWidget(error_, 1);
  count_ = new ThemedLabel(QString(), &OrvaneText::micro, &OrvaneColors::inkMuted);
  under->addWidget(count_, 0, Qt::AlignTrailing);
  col->addLayout(under);
  // Connected before refresh() below, and Qt runs slots in the order they were connected, so
  // refresh() reads the note after it was cut to the limit.
  limitField(note_, count_, kMaxNote);
  connect(note_, &QPlainTextEdit::textChanged, this, [this] { refresh(); });

  auto* dueRow = new QHBoxLayout;
  dueRow->addWidget(new ThemedLabel(pick(fa, u"When", u"کی"), &OrvaneText::bodyStrong, &OrvaneColors::ink));
  // Made without a label; refresh() writes the due day on it, at the end of this constructor and
  // after each pick.
  dueButton_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), {}, AppIconKind::eventAvailable);
  dueButton_->setObjectName(QStringLiteral("followUpAdd:due"));
  dueButton_->setAction([this] { startDetached(pickDue(), kFollowUpsTag, QStringLiteral("pick the due day")); });
  dueRow->addWidget(dueButton_);
  dueRow->addStretch(1);
  col->addLayout(dueRow);

  mine_ = new QCheckBox(pick(fa, u"I'll handle it", u"خودم پیگیری می‌کنم"), this);
  mine_->setObjectName(QStringLiteral("followUpAdd:mine"));
  mine_->setChecked(true);
  col->addWidget(mine_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("followUpAdd:cancel"));
  buttons->addWidget(cancel);
  // The button stays enabled with an empty note: the press is what makes tryAdd() show the error.
  add_ = new PrimaryButton(pick(fa, u"Add a follow-up", u"افزودن پیگیری"), [this] { tryAdd(); });
  add_->setObjectName(QStringLiteral("followUpAdd:add"));
  buttons->addWidget(add_);
  col->addLayout(buttons);
  note_->setFocus();
  refresh();
}

// Lets the user change the due day, with the picker starting at the current one. Leaving the
// picker without a day keeps due_ as it was.
QCoro::Task<> FollowUpAddDialog::pickDue() {
  QPointer<FollowUpAddDialog> self(this);
  const auto picked = co_await pickAppointmentDate(this, due_);
  // The dialog may have been destroyed while the picker was open, so no member may be touched
  // before this check.
  if (!self || !picked) co_return;
  due_ = *picked;
  refresh();
}

// A note of nothing but spaces counts as empty. The first failed try sets tried_, which stays set:
// from then on the error comes and goes with the text, while before it a fresh dialog shows none.
void FollowUpAddDialog::tryAdd() {
  const QString text = note_->toPlainText().trimmed();
  if (text.isEmpty()) {
    tried_ = true;
    refresh();
    return;
  }
  // Set before accept(), as answerOf reads it once the dialog has ended. Cancelling never gets
  // here, so the caller receives nullopt.
  answer_ = ManualFollowUpDraft{text, due_, mine_->isChecked()};
  accept();
}

void FollowUpAddDialog::refresh() {
  error_->setVisible(tried_ && note_->toPlainText().trimmed().isEmpty());
  dueButton_->setText(dayText(AppDate::isFa(this), due_));
}

// ---- the note dialog

FollowUpNoteDialog::FollowUpNoteDialog(const QString& title, const QString& explanation, const QString& initial,
                                       QWidget* context)
    : QDialog(context->window()) {
  followPagePatient(this, context);
  setObjectName(QStringLiteral("followUpNoteDialog"));
  applyDialogLook(this);
  followScreen(this, context);
  const bool fa = AppDate::isFa(context);
  setWindowTitle(title);
  setMinimumWidth(420);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(10);
  auto* head = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink);
  head->setObjectName(QStringLiteral("dialogTitle"));
  col->addWidget(head);
  field_ = textField(this, 2, 5);
  field_->setObjectName(QStringLiteral("followUpNote:field"));
  // Filled before limitField is attached, whose first run then cuts an initial text that is too
  // long and counts it.
  field_->setPlainText(initial);
  col->addWidget(field_);
  auto* under = new QHBoxLayout;
  under->addWidget(new ThemedLabel(explanation, &OrvaneText::small, &OrvaneColors::inkMuted), 1);
  auto* count = new ThemedLabel(QString(), &OrvaneText::micro, &OrvaneColors::inkMuted);
  under->addWidget(count, 0, Qt::AlignTrailing);
  col->addLayout(under);
  limitField(field_, count, kMaxNote);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new OrvaneButton(OrvaneButton::Variant::text, pick(fa, u"Cancel", u"انصراف"), [this] { reject(); });
  cancel->setObjectName(QStringLiteral("followUpNote:cancel"));
  buttons->addWidget(cancel);
  save_ = new PrimaryButton(pick(fa, u"Save", u"ذخیره"), [this] {
    // The text is taken as typed, neither trimmed nor checked for emptiness. Saving an empty field
    // therefore answers an empty string, which the caller can tell from the nullopt of a cancel.
    answer_ = field_->toPlainText();
    accept();
  });
  save_->setObjectName(QStringLiteral("followUpNote:save"));
  buttons->addWidget(save_);
  col->addLayout(buttons);
  field_->setFocus();
  // The cursor goes behind the initial text, so typing adds to the note.
  field_->moveCursor(QTextCursor::End);
}

// ---- the log-call sheet

FollowUpLogCallSheet::FollowUpLogCallSheet(QList<CallOutcome> outcomes, DateTime today, GlassSheet* sheet,
                                           const QString& patientName)
    : QWidget(nullptr), sheet_(sheet), today_(today) {
  setObjectName(QStringLiteral("followUpLogCall"));
  // Without a sheet the widget takes the language from itself; it can still be shown, but save()
  // then has nowhere to send the call.
  const QWidget* context = sheet ? static_cast<QWidget*>(sheet) : this;
  const bool fa = AppDate::isFa(context);
  setMaximumWidth(560);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(20, 4, 20, 20);
  col->setSpacing(12);
  auto* head =
      new ThemedLabel(pick(fa, u"How did the call go?", u"تماس چطور بود؟"), &OrvaneText::title, &OrvaneColors::ink);
  head->setObjectName(QStringLiteral("sheetTitle"));
  pinInSheet(head, SheetPart::header);
  col->addWidget(head);
  if (!patientName.trimmed().isEmpty()) {
    auto* about = new ThemedLabel(patientName.trimmed(), &OrvaneText::body, &OrvaneColors::inkSoft);
    about->setObjectName(QStringLiteral("sheetPatient"));
    // A Latin name stands at the screen's reading edge, under the heading.
    about->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
    pinInSheet(about, SheetPart::header);
    col->addWidget(about);
  }
  auto* chipHost = new QWidget;
  auto* wrap = new WrapLayout(chipHost, 8, 8);
  wrap->setContentsMargins(0, 0, 0, 0);
  for (CallOutcome o : outcomes) {
    auto* chip = new OrvaneButton(OrvaneButton::Variant::outlined, callOutcomeLabel(fa, o), [this, o] { choose(o); });
    chip->setObjectName(QStringLiteral("outcome:") + code(o));
    chip->setCheckable(true);
    wrap->addWidget(chip);
    // Keyed by the outcome's number, which refresh() compares with selected_ to find the chip to
    // mark.
    chips_.insert(int(o), chip);
  }
  col->addWidget(chipHost);
  // Shown only while the call-back outcome is selected; refresh() sets both its visibility and its
  // text.
  callBack_ = new OrvaneButton(OrvaneButton::Variant::tonal, QString(), {}, AppIconKind::eventAvailable);
  callBack_->setObjectName(QStringLiteral("logCall:callBack"));
  callBack_->setAction(
      [this] { startDetached(pickCallBack(), kFollowUpsTag, QStringLiteral("pick the call-back day")); });
  col->addWidget(callBack_, 0, Qt::AlignLeading);
  col->addWidget(
      new ThemedLabel(pick(fa, u"Note (optional)", u"یادداشت (اختیاری)"), &OrvaneText::small, &OrvaneColors::inkSoft));
  note_ = textField(this, 1, 3);
  note_->setObjectName(QStringLiteral("logCall:note"));
  col->addWidget(note_);
  auto* count = new ThemedLabel(QString(), &OrvaneText::micro, &OrvaneColors::inkMuted);
  col->addWidget(count, 0, Qt::AlignTrailing);
  limitField(note_, count, kMaxNote);
  auto* actions = addPinnedRow(col, SheetPart::footer, QStringLiteral("logCall:actions"));
  actions->addStretch(1);
  save_ = new PrimaryButton(pick(fa, u"Save", u"ذخیره"), [this] { save(); });
  save_->setObjectName(QStringLiteral("logCall:save"));
  actions->addWidget(save_);
  refresh();
}

// refresh() goes first, so the chip is marked and the day button is there before the picker opens.
// The picker opens by itself only while no day is known; later the day is changed through the
// button.
void FollowUpLogCallSheet::choose(CallOutcome outcome) {
  selected_ = outcome;
  refresh();
  if (outcome == CallOutcome::callBack && !callBackDay_)
    startDetached(pickCallBack(), kFollowUpsTag, QStringLiteral("pick the call-back day"));
}

QCoro::Task<> FollowUpLogCallSheet::pickCallBack() {
  // Both choose() and the day button start this, so the flag keeps a second picker from opening
  // over the first.
  if (picking_) co_return;
  picking_ = true;
  QPointer<FollowUpLogCallSheet> self(this);
  // Starts at the day already picked, else two days after today: on 10 May it proposes 12 May.
  const auto picked = co_await pickAppointmentDate(this, callBackDay_.value_or(addDays(today_, 2)));
  if (!self) co_return;
  // Reset after a cancelled pick as well, or the picker could not be opened again. It is a member,
  // so the check that the sheet still exists has to come before it.
  picking_ = false;
  if (picked) callBackDay_ = dayOf(*picked);
  refresh();
}

void FollowUpLogCallSheet::save() {
  if (!save_->isEnabled() || !selected_) return;
  const LoggedCall call{*selected_, note_->toPlainText().trimmed(), callBackDay_};
  // The call travels as a QVariant, which askLoggedCall unpacks as the same type; the two must
  // change together.
  if (sheet_) sheet_->pop(QVariant::fromValue(call));
}

void FollowUpLogCallSheet::refresh() {
  const bool fa = AppDate::isFa(sheet_ ? static_cast<QWidget*>(sheet_) : this);
  for (auto it = chips_.cbegin(); it != chips_.cend(); ++it) {
    auto* chip = static_cast<OrvaneButton*>(it.value());
    // selected_ alone decides which chip is on, so at most one is. Another outcome can replace it,
    // but nothing here clears it.
    const bool on = selected_ && int(*selected_) == it.key();
    chip->setChecked(on);
    chip->setVariant(on ? OrvaneButton::Variant::filled : OrvaneButton::Variant::outlined);
  }
  // An unset optional never equals a value, so this is false until an outcome is chosen.
  const bool callBack = selected_ == CallOutcome::callBack;
  callBack_->setVisible(callBack);
  callBack_->setText(callBackDay_ ? dayText(fa, *callBackDay_)
                                  : pick(fa, u"Pick the day to call again", u"روز تماس دوباره را انتخاب کنید"));
  // Saving needs an outcome, and for a call-back also its day. Call-back without a day gives true
  // && (false || false), so the button is off; any other outcome gives true && (true || ...), so
  // it is on.
  save_->setEnabled(selected_.has_value() && (!callBack || callBackDay_.has_value()));
}

// ---- choice sheets

FollowUpChoiceSheet::FollowUpChoiceSheet(const QString& heading, QList<FollowUpSheetRow> rows, GlassSheet* sheet)
    : FollowUpChoiceSheet(
          [heading, rows](bool) {
            // The language argument is ignored, so a sheet made from ready rows keeps its words
            // when the language changes.
            return FollowUpChoiceTexts{heading, rows, QString()};
          },
          sheet) {}

FollowUpChoiceSheet::FollowUpChoiceSheet(FollowUpChoiceWords words, GlassSheet* sheet)
    : QWidget(nullptr), sheet_(sheet), words_(std::move(words)) {
  // Remembers the language the words were built in; retranslate() compares against it. fa() reads
  // sheet_, which the initializer list has already set.
  shownFa_ = fa();
  FollowUpChoiceTexts texts = words_(shownFa_);
  // Only the rows are moved out, so the heading and the patient line in texts can still be used
  // below.
  rows_ = std::move(texts.rows);
  const QString& heading = texts.heading;
  setObjectName(QStringLiteral("followUpChoiceSheet"));
  setMaximumWidth(560);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(12, 4, 12, 16);
  col->setSpacing(2);
  auto* head = new ThemedLabel(heading, &OrvaneText::title, &OrvaneColors::ink);
  head_ = head;
  head->setObjectName(QStringLiteral("sheetTitle"));
  head->setContentsMargins(8, 0, 8, 6);
  pinInSheet(head, SheetPart::header);
  col->addWidget(head);
  if (!texts.about.trimmed().isEmpty()) {
    about_ = new ThemedLabel(texts.about.trimmed(), &OrvaneText::body, &OrvaneColors::inkSoft);
    about_->setObjectName(QStringLiteral("sheetPatient"));
    about_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (shownFa_ ? Qt::AlignRight : Qt::AlignLeft));
    about_->setContentsMargins(8, 0, 8, 6);
    pinInSheet(about_, SheetPart::header);
    col->addWidget(about_);
  }
  // The number a tap answers with is the position in rows_, and captions take up a number too. Any
  // list of answers beside the rows therefore needs a filler entry for each caption.
  for (int i = 0; i < rows_.size(); ++i) {
    const FollowUpSheetRow& r = rows_[i];
    if (r.caption) {
      auto* caption = new ThemedLabel(r.title, &OrvaneText::eyebrow, &OrvaneColors::inkMuted);
      caption->setObjectName(r.name);
      caption->setContentsMargins(8, 10, 8, 2);
      col->addWidget(caption);
      // Row names must be unique within a sheet: retranslate() and row() find the widget by its
      // name.
      widgets_.insert(r.name, caption);
      continue;
    }
    auto* row = new ListRow(r.title);
    row->setObjectName(r.name);
    row->setSubtitle(r.subtitle);
    row->setTappable(true);
    // A negative icon number means the row has no icon.
    if (r.icon >= 0) row->setLeading(iconLabel(AppIconKind(r.icon)));
    if (r.highlighted) {
      row->setTrailing(iconLabel(AppIconKind::check));
      row->setAccessibleDescription(QStringLiteral("selected"));
    }
    connect(row, &ListRow::tapped, this, [this, i] { choose(i); });
    col->addWidget(row);
    widgets_.insert(r.name, row);
  }
  // In a window-high sheet the rows keep their height; the room left stays below them.
  col->addStretch(1);
}

QWidget* FollowUpChoiceSheet::row(const QString& name) const { return widgets_.value(name); }

bool FollowUpChoiceSheet::fa() const { return AppDate::isFa(sheet_ ? static_cast<const QWidget*>(sheet_) : this); }

void FollowUpChoiceSheet::changeEvent(QEvent* event) {
  // Qt also sends a locale change when the language stays the same; retranslate() sorts that out.
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) retranslate();
}

// Puts new words into the existing widgets instead of rebuilding them, so the sheet stays open as
// it is. The builder is called again for the other language, and its rows must have the same names
// in the same order; if not, nothing changes and shownFa_ keeps its old value.
void FollowUpChoiceSheet::retranslate() {
  const bool now = fa();
  if (now == shownFa_) return;
  FollowUpChoiceTexts texts = words_(now);
  // Rows the other language would name otherwise stay as they are.
  if (texts.rows.size() != rows_.size()) return;
  for (qsizetype i = 0; i < rows_.size(); ++i)
    if (texts.rows[i].name != rows_[i].name) return;
  shownFa_ = now;
  head_->setText(texts.heading);
  // The patient line keeps its text and only moves to the other reading edge.
  if (about_) about_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (now ? Qt::AlignRight : Qt::AlignLeft));
  for (const FollowUpSheetRow& r : std::as_const(texts.rows)) {
    QWidget* shown = widgets_.value(r.name);
    if (auto* row = qobject_cast<ListRow*>(shown)) {
      row->setTitle(r.title);
      row->setSubtitle(r.subtitle);
    } else if (auto* caption = qobject_cast<ThemedLabel*>(shown)) {
      caption->setText(r.title);
    }
  }
  // The names were checked to be in the same order, so the row numbers held by the tap handlers
  // still fit.
  rows_ = std::move(texts.rows);
}

void FollowUpChoiceSheet::choose(int index) {
  // Captions are refused here, so the filler answers behind them are never handed out.
  if (index < 0 || index >= rows_.size() || rows_[index].caption) return;
  if (sheet_) sheet_->pop(index);
}

// Builds the rows and, in step with them, the answer for each. With me set, the rows are 0 me, 1
// nobody, 2 a caption, 3 to 6 the four roles, 7 a caption and from 8 the other members; without me
// they all move up by one. The answers pointer may be null when only the rows are wanted.
QList<FollowUpSheetRow> assignRows(bool fa, const FollowUp& f, const QList<FollowUpTeamMember>& members,
                                   const std::optional<QString>& me, QList<FollowUpAssignee>* answers) {
  QList<FollowUpSheetRow> rows;
  QList<FollowUpAssignee> out;
  // The only place that appends, so both lists keep the same length. A caption passes nullopt and
  // gets an empty assignee as its filler.
  auto add = [&](FollowUpSheetRow row, std::optional<FollowUpAssignee> answer) {
    rows.append(std::move(row));
    out.append(answer.value_or(FollowUpAssignee{}));
  };
  if (me && !me->isEmpty())
    add({QStringLiteral("assign:me"),
         pick(fa, u"Me", u"خودم"),
         {},
         f.assigneeId == *me,
         false,
         int(AppIconKind::person)},
        FollowUpAssignee{*me, std::nullopt});
  add({QStringLiteral("assign:nobody"),
       pick(fa, u"No one in particular", u"مسئول مشخصی نداشته باشد"),
       {},
       !f.assigneeId && !f.handlerRole,
       false,
       int(AppIconKind::accountCircle)},
      FollowUpAssignee{});
  add({QStringLiteral("assign:roles"), pick(fa, u"A role", u"یک نقش"), {}, false, true, -1}, std::nullopt);
  // A role is marked only when no person is assigned, so a follow-up with both a person and a role
  // shows the person alone.
  for (UserRole role : assignableRoles())
    add({QStringLiteral("assign:role:") + code(role),
         userRoleLabel(role, fa),
         {},
         !f.assigneeId && f.handlerRole == code(role),
         false,
         int(AppIconKind::badge)},
        FollowUpAssignee{std::nullopt, role});
  // Points into members, which outlives this list; the user's own entry is left out because it has
  // its row at the top.
  QList<const FollowUpTeamMember*> others;
  for (const FollowUpTeamMember& m : members)
    if (!me || m.userId != *me) others.append(&m);
  if (!members.isEmpty()) {
    add({QStringLiteral("assign:people"), pick(fa, u"A person", u"یک نفر"), {}, false, true, -1}, std::nullopt);
    for (const FollowUpTeamMember* m : others) {
      // A member with a missing or blank name is listed by role, and the subtitle is then empty so
      // the role isn't written twice.
      const bool named = m->name && !m->name->trimmed().isEmpty();
      add({QStringLiteral("assign:user:") + m->userId, named ? *m->name : userRoleLabel(m->role, fa),
           named ? userRoleLabel(m->role, fa) : QString(), f.assigneeId == m->userId, false, int(AppIconKind::person)},
          FollowUpAssignee{m->userId, m->role});
    }
  }
  if (answers) *answers = out;
  return rows;
}

// Shows under each choice the day it leads to: with today at 1 March, three days gives 4 March.
// The choices without a fixed length get no day. Row names use the choice's number, which is the
// same in both languages, so retranslate() can match them.
QList<FollowUpSheetRow> snoozeRows(bool fa, const FollowUp& f, const DateTime& today, QList<SnoozeChoice>* answers) {
  QList<FollowUpSheetRow> rows;
  const QList<SnoozeChoice> choices = snoozeChoicesFor(f);
  for (SnoozeChoice c : choices) {
    const auto days = snoozeDays(c);
    rows.append({QStringLiteral("snooze:%1").arg(int(c)), snoozeLabel(fa, c),
                 days ? AppDate::formatFor(addDays(today, *days), fa) : QString(), false, false,
                 int(c == SnoozeChoice::wake ? AppIconKind::notifications : AppIconKind::schedule)});
  }
  if (answers) *answers = choices;
  return rows;
}

// One row per reason in the order of pickableCloseReasons(), which askCloseReason indexes with the
// row number; adding a caption or skipping a reason here would shift the answers.
QList<FollowUpSheetRow> closeReasonRows(bool fa) {
  QList<FollowUpSheetRow> rows;
  for (const QString& reason : pickableCloseReasons())
    rows.append({QStringLiteral("close:") + reason, closeReasonLabel(fa, reason), {}, false, false, -1});
  return rows;
}

// ---- openers

QCoro::Task<std::optional<int>> askFollowUpChoice(QWidget* context, QString heading, QList<FollowUpSheetRow> rows,
                                                  bool tall) {
  GlassSheetOptions options;
  options.useSafeArea = true;
  options.isScrollControlled = tall;
  const QVariant answer = co_await showGlassModalSheet(
      context,
      [context, heading, rows](GlassSheet* sheet) {
        followScreen(sheet, context);
        return new FollowUpChoiceSheet(heading, rows, sheet);
      },
      options);
  // A sheet closed without a tap gives an invalid QVariant. It must be tested before toInt(),
  // which would turn it into 0, the number of the first row.
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toInt();
}

// Takes a builder instead of ready rows, so the open sheet can follow a change of language. The
// parameters are taken by value because the coroutine goes on after the caller's arguments may be
// gone.
QCoro::Task<std::optional<int>> askFollowUpChoice(QWidget* context, FollowUpChoiceWords words, bool tall) {
  GlassSheetOptions options;
  options.useSafeArea = true;
  options.isScrollControlled = tall;
  const QVariant answer = co_await showGlassModalSheet(
      context,
      [context, words](GlassSheet* sheet) {
        followScreen(sheet, context);
        return new FollowUpChoiceSheet(words, sheet);
      },
      options);
  if (!answer.isValid()) co_return std::nullopt;
  co_return answer.toInt();
}

namespace {

// Opens the dialog and answers what it holds once it ended; it goes after.
template <typename Dialog>
QCoro::Task<decltype(std::declval<Dialog>().answer())> answerOf(Dialog* opened) {
  // The dialog is a child of the context's window and may be destroyed with it during the wait;
  // the pointer is then null and the default, empty answer is returned.
  QPointer<Dialog> dialog(opened);
  dialog->open();
  co_await dialogEnd(dialog);
  decltype(std::declval<Dialog>().answer()) answer;
  if (dialog) {
    answer = dialog->answer();
    // Deleted from the event loop, as this code may be running inside a signal of the dialog
    // itself.
    dialog->deleteLater();
  }
  co_return answer;
}

}  // namespace

QCoro::Task<std::optional<ManualFollowUpDraft>> askManualFollowUp(QWidget* context, DateTime due, QString patientName) {
  co_return co_await answerOf<FollowUpAddDialog>(new FollowUpAddDialog(due, context, patientName));
}

QCoro::Task<std::optional<QString>> askFollowUpNote(QWidget* context, QString title, QString explanation,
                                                    QString initial) {
  co_return co_await answerOf<FollowUpNoteDialog>(new FollowUpNoteDialog(title, explanation, initial, context));
}

QCoro::Task<std::optional<LoggedCall>> askLoggedCall(QWidget* context, QList<CallOutcome> outcomes, DateTime today,
                                                     QString patientName) {
  GlassSheetOptions options;
  options.useSafeArea = true;
  // As high as what it holds: taller, its few rows stood far apart.
  options.isScrollControlled = false;
  const QVariant answer = co_await showGlassModalSheet(
      context,
      [context, outcomes, today, patientName](GlassSheet* sheet) {
        followScreen(sheet, context);
        return new FollowUpLogCallSheet(outcomes, today, sheet, patientName);
      },
      options);
  // A dismissed sheet gives an invalid QVariant, which can't be converted to a call.
  if (!answer.canConvert<LoggedCall>()) co_return std::nullopt;
  co_return answer.value<LoggedCall>();
}

QCoro::Task<std::optional<FollowUpAssignee>> askAssignee(QWidget* context, FollowUp followUp,
                                                         QList<FollowUpTeamMember> members, std::optional<QString> me) {
  const bool fa = AppDate::isFa(context);
  QList<FollowUpAssignee> answers;
  QList<FollowUpSheetRow> rows = assignRows(fa, followUp, members, me, &answers);
  const auto index = co_await askFollowUpChoice(context, pick(fa, u"Who handles it?", u"چه کسی پیگیری کند؟"), rows);
  // The number is checked against the answers before it is used, as it comes back through a plain
  // QVariant.
  if (!index || *index < 0 || *index >= answers.size()) co_return std::nullopt;
  co_return answers[*index];
}

QCoro::Task<std::optional<SnoozeChoice>> askSnooze(QWidget* context, FollowUp followUp, DateTime today,
                                                   QString patientName) {
  QList<SnoozeChoice> answers;
  // Called only for the answers; its rows are dropped. Their order depends on the follow-up and
  // not on the language, so they also fit the rows the sheet builds later from the same follow-up.
  snoozeRows(AppDate::isFa(context), followUp, today, &answers);
  // As high as its rows: only the assign sheet, whose team may be long, takes the screen's height.
  const auto index = co_await askFollowUpChoice(
      context,
      [followUp, today, patientName](bool fa) {
        return FollowUpChoiceTexts{pick(fa, u"Put off until", u"عقب انداختن تا"),
                                   snoozeRows(fa, followUp, today, nullptr), patientName};
      },
      /*tall=*/false);
  if (!index || *index < 0 || *index >= answers.size()) co_return std::nullopt;
  // pick and wake are returned as choices like the others; asking for the day or ending the snooze
  // is left to the caller.
  co_return answers[*index];
}

QCoro::Task<std::optional<QString>> askCloseReason(QWidget* context) {
  const bool fa = AppDate::isFa(context);
  const auto index = co_await askFollowUpChoice(context, pick(fa, u"Why close it?", u"چرا بسته می‌شود؟"),
                                                closeReasonRows(fa), /*tall=*/false);
  if (!index || *index < 0 || *index >= pickableCloseReasons().size()) co_return std::nullopt;
  // Answers the reason itself, not the label shown for it, so the result doesn't depend on the
  // language.
  co_return pickableCloseReasons()[*index];
}

}  // namespace qiv
