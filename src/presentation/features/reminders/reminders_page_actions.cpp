// What the reminders page does on a person's word: a tile's actions (done,
// snooze, dismiss, delete, each with its undo), adding a reminder, scheduling
// a recall, sending a reminder to the patient, and opening the patient.

#include "presentation/features/reminders/reminders_page.h"

#include "presentation/features/reminders/choice_dialog.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/code_enum.h"
#include "core/utils/detached_task.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/messaging/comms_sender.h"
#include "data/sync/live_tables.h"
#include "data/sync/sync_clock.h"
#include "domain/messaging/comms_template.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_message_language.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/wrapped_lines.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/comms_text.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/text_direction.h"
#include "uikit/icons/app_icon.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <memory>

namespace qiv {

namespace {

const QString kReminderActionsTag = QStringLiteral("Reminders");

// An undo that runs its step on the page's state holder, kept alive by the
// undo itself: the notice may outlive the page. A failure shows on the page
// while it is there, else on the window the notice stands on.
std::function<void()> undoOn(std::shared_ptr<RemindersCubit> cubit, QPointer<QWidget> page, QPointer<QWidget> host,
                             std::function<QCoro::Task<>(RemindersCubit&)> step, QString what) {
  // The inner coroutine takes all it needs as parameters, not captures. Parameters are copied into
  // its frame and last until it ends, while the closure it is called on is a temporary that is
  // gone once the coroutine first suspends. Holding `run` in the frame also keeps the step's own
  // captures, such as the list of written reminders, for the whole write.
  return [cubit, page, host, step, what] {
    startDetached(
        [](std::shared_ptr<RemindersCubit> holder, QPointer<QWidget> shown, QPointer<QWidget> window,
           std::function<QCoro::Task<>(RemindersCubit&)> run) -> QCoro::Task<> {
          // The failure is caught here whatever is still open. With both the page and the window
          // gone there is nowhere to show it, and the undo ends without a word.
          try {
            co_await run(*holder);
          } catch (...) {
            // A step another desk changed since is named with its value now.
            if (QWidget* where = shown ? shown.data() : window.data())
              if (!showChangedElsewhere(where, std::current_exception())) showAppError(where, std::current_exception());
          }
        }(cubit, page, host, step),
        kReminderActionsTag, what);
  };
}

}  // namespace

// The reminder is passed by value so that each coroutine frame owns its copy across the awaits.
// Cancelling an email or SMS takes the same path as done and dismiss, and a repeated send differs
// from a first one by the flag alone.
QCoro::Task<> RemindersPage::act(Reminder reminder, ReminderRowAction action) {
  using A = ReminderRowAction;
  switch (action) {
    case A::done:
    case A::dismiss:
    case A::cancelEmail:
    case A::cancelSms: co_await setAside(std::move(reminder), action); break;
    case A::send: co_await send(std::move(reminder), false); break;
    case A::sendAgain: co_await send(std::move(reminder), true); break;
    case A::delete_: co_await remove(std::move(reminder)); break;
  }
}

// Writes the new status, then offers an undo. What is needed after the write (language, id, cubit,
// window) is copied to locals first, because the page can be destroyed during the await and its
// members with it.
QCoro::Task<> RemindersPage::setAside(Reminder reminder, ReminderRowAction action) {
  if (busy_.contains(reminder.id)) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  const bool f = fa();
  const QString id = reminder.id;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  begin(id);
  std::exception_ptr failure;
  try {
    // Just `done` completes the reminder. The two cancel actions dismiss it like `dismiss` does,
    // so their difference lies in the notice's wording further down.
    if (action == ReminderRowAction::done) co_await cubit->complete(reminder);
    else co_await cubit->dismiss(reminder);
  } catch (...) {
    failure = std::current_exception();
  }
  // After the write there are three ways on: failed with the page open shows the error, failed
  // with the page gone ends silently, and success goes on to the notice even when the page has
  // closed.
  if (self && failure) {
    showAppError(this, failure);
    end(id);
    co_return;
  }
  if (failure) co_return;
  if (self) end(id);
  QString text;
  switch (action) {
    case ReminderRowAction::done: text = pick(f, u"Marked done", u"انجام‌شده ثبت شد"); break;
    case ReminderRowAction::cancelEmail:
      text =
          pick(f, u"Email cancelled — it won't be sent", u"ایمیل لغو شد و فرستاده نمی‌شود");
      break;
    case ReminderRowAction::cancelSms:
      text = pick(f, u"SMS cancelled — it won't be sent", u"پیامک لغو شد و فرستاده نمی‌شود");
      break;
    default: text = pick(f, u"Reminder dismissed", u"یادآوری کنار گذاشته شد"); break;
  }
  // The status just written, which the undo hands to `reopen` with the reminder as it was before
  // the action. Cancelling an SMS, for example, ran `dismiss`, so it gives "dismissed" here
  // although the notice says "SMS cancelled".
  const QString wrote = action == ReminderRowAction::done ? QStringLiteral("done") : QStringLiteral("dismissed");
  const auto undo = undoOn(
      cubit, QPointer<QWidget>(self.data()), host,
      [reminder, wrote](RemindersCubit& c) { return c.reopen(reminder, wrote); }, QStringLiteral("undo"));
  // Once the page is gone the notice goes to the window, in the language read at the start, since
  // `fa()` can no longer be asked.
  if (self) say(host, text, undo);
  else notify(host, f, text, undo);
}

// Deletion asks first because, unlike the other actions, it leaves no undo behind. The row is
// marked with `begin` after the answer, so cancelling the question has nothing to end.
QCoro::Task<> RemindersPage::remove(Reminder reminder) {
  if (busy_.contains(reminder.id)) co_return;
  QPointer<RemindersPage> self(this);
  const bool f = fa();
  const QString title = isolatedText(titleOf(f, reminder));
  const QString text =
      f ? QStringLiteral("یادآوری «") + title +
              QStringLiteral(
                  "» حذف شود؟ از همهٔ دستگاه‌ها برداشته می‌شود و برنمی‌گردد.")
        : QStringLiteral("Delete the reminder “") + title +
              QStringLiteral("”? It disappears from every device and can't be brought back.");
  const int answer = co_await askReminderChoice(this, QString(), text, nullptr,
                                                {pick(f, u"Cancel", u"انصراف"), pick(f, u"Delete", u"حذف")}, 1);
  // Answers are indexes into the button list: 0 is Cancel and 1 is Delete. Testing for 1 makes
  // every other result, whatever it is, count as a refusal.
  if (!self || answer != 1) co_return;
  const QString id = reminder.id;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  begin(id);
  try {
    co_await cubit->remove(reminder);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  if (self) end(id);
}

AddReminderDeps RemindersPage::addDeps() const {
  AddReminderDeps d;
  d.patients = deps_.cubit.patients;
  d.families = deps_.families;
  d.channel = deps_.channel;
  d.now = deps_.cubit.now;
  // The clinic's settings are optional callbacks, asked anew at each call. Without them the day
  // starts at 8 and the list of working days is empty, the same fallbacks `scheduleRecall` uses.
  d.dayStartHour = deps_.dayStartHour ? deps_.dayStartHour() : 8;
  d.workingDays = deps_.workingDays ? deps_.workingDays() : QList<int>();
  return d;
}

// Asks for a reminder in a dialog and writes it. `adding_` is set before the dialog opens, so a
// second call while it is open returns at once; each later exit with the page still alive must
// clear it, or adding stays blocked.
QCoro::Task<> RemindersPage::addReminder() {
  if (adding_ || !openForAdditions()) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  adding_ = true;
  const auto request = co_await AddReminderDialog::ask(this, addDeps(), patientId_);
  if (!self) co_return;
  if (!request) {
    adding_ = false;
    co_return;
  }
  const bool f = fa();
  // An email needs a page opened for one patient. On the general page the dialog's choice is
  // ignored and a plain reminder is written.
  const bool emailToo = patientId_ && request->emailToo;
  // The note carries the email's text and falls back to the title: title "Check-up" with no
  // message gives the note "Check-up". Without an email the note stays empty, whatever the
  // request's message holds.
  const std::optional<QString> note =
      emailToo ? std::optional<QString>(request->message.value_or(request->title)) : std::nullopt;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  QList<Reminder> written;
  try {
    // The rows returned by the write are kept because the undo removes exactly these and needs no
    // search for them.
    written = co_await cubit->addReminder(request->due, note, request->title);
  } catch (...) {
    if (self) {
      showAppError(this, std::current_exception());
      adding_ = false;
    }
    co_return;
  }
  const QString text =
      emailToo
          ? pick(f, u"Reminder added — an email goes out when it's due.",
                 u"یادآوری افزوده شد؛ در موعدش ایمیل هم فرستاده می‌شود.")
          : pick(f, u"Reminder added", u"یادآوری افزوده شد");
  const auto undo = undoOn(
      cubit, QPointer<QWidget>(self.data()), host, [written](RemindersCubit& c) { return c.removeAll(written); },
      QStringLiteral("undo an addition"));
  // `adding_` belongs to the page, so with the page gone there is no flag to clear, just the
  // notice to show.
  if (!self) {
    notify(host, f, text, undo);
    co_return;
  }
  adding_ = false;
  say(host, text, undo);
}

// Sets a recall in steps: read the patient and any open recall, ask about a duplicate, ask about
// an email, work out the due date, then write. Each await may outlive the page, so `self` is
// tested after it before any member is touched.
QCoro::Task<> RemindersPage::scheduleRecall() {
  if (!patientId_ || recalling_) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  recalling_ = true;
  render();
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  // Captures by reference, which holds because it is called from within this coroutine, whose
  // frame keeps the locals. It checks the page itself, so the error paths can call it without
  // testing first.
  const auto finish = [&] {
    if (!self) return;
    recalling_ = false;
    render();
  };
  const bool f = fa();
  std::optional<Patient> patient;
  bool open = false;
  try {
    patient = co_await deps_.cubit.patients->getPatientById(*patientId_);
    // The second read is skipped when the page closed during the first; the check after the try
    // block then ends the flow.
    if (self) open = co_await cubit->hasOpenRecall();
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    finish();
    co_return;
  }
  if (!self) co_return;
  if (!patient) {
    say(host, pick(f, u"Patient not found", u"بیمار پیدا نشد"));
    finish();
    co_return;
  }
  const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
  // An open recall doesn't forbid another one, it just needs a clear yes: any answer but 1 stops
  // here with nothing written.
  if (open) {
    const QString iso = isolatedText(name);
    const int answer = co_await askReminderChoice(
        this, QString(),
        f ? QStringLiteral("برای ") + iso +
                QStringLiteral(" از قبل یادآوری مراجعه تنظیم شده است. یادآوری دیگری هم تنظیم شود؟")
          : QStringLiteral("A recall reminder is already set for ") + iso + QStringLiteral(". Set another?"),
        nullptr, {pick(f, u"Cancel", u"انصراف"), pick(f, u"Set another", u"تنظیم یادآوری دیگر")});
    if (!self) co_return;
    if (answer != 1) {
      finish();
      co_return;
    }
  }
  // The email question comes up when the channel is email and a recipient is found. With another
  // channel, no family repository or no recipient, the flow goes on without asking and sets a
  // reminder alone.
  bool email = false;
  if (deps_.channel == PatientChannel::email && deps_.families) {
    std::optional<CommsRecipient> recipient;
    try {
      recipient =
          co_await PatientComms::resolve(*patient, *deps_.families, *deps_.cubit.patients, std::nullopt, deps_.channel);
    } catch (...) {
      if (self) showAppError(this, std::current_exception());
      finish();
      co_return;
    }
    if (!self) co_return;
    if (recipient) {
      const int answer = co_await askReminderChoice(
          this, pick(f, u"Also email a check-up reminder?", u"ایمیل یادآوری معاینه هم فرستاده شود؟"), QString(),
          recipientLines(recallRecipientLine(f, *recipient, name), recipient->address),
          {pick(f, u"Cancel", u"انصراف"), pick(f, u"Reminder only", u"فقط یادآوری"),
           pick(f, u"Reminder and email", u"یادآوری و ایمیل")});
      if (!self) co_return;
      // 0 cancels the whole recall, 1 keeps the reminder without an email, and 2 adds the email. A
      // value below 0 is treated as a cancel too.
      if (answer < 1) {
        finish();
        co_return;
      }
      email = answer == 2;
    }
  }
  // The last visit merely refines the due date, so a failed read is swallowed: `last` stays empty
  // and the date is worked out without it.
  std::optional<DateTime> last;
  try {
    last = co_await cubit->lastCompletedVisit();
  } catch (...) {
  }
  if (!self) co_return;
  const DateTime now = deps_.cubit.now();
  // Falls back to 6 months, a day starting at 8 and no listed working days when the clinic's
  // callbacks are not set.
  const DateTime due = patientRecallDue(last, deps_.recallMonths ? deps_.recallMonths() : 6, now,
                                        deps_.dayStartHour ? deps_.dayStartHour() : 8,
                                        deps_.workingDays ? deps_.workingDays() : QList<int>());
  // Both stay empty unless an email was chosen. They are written in the patient's language, while
  // the notices and dialogs on this page use the desk's, so `patientFa` and `f` must not be
  // swapped.
  std::optional<QString> body;
  std::optional<QString> subject;
  if (email) {
    const bool patientFa = co_await patientMessagesFa(
        deps_.contactPrefs, deps_.clinicLocale ? deps_.clinicLocale() : QString(), patient->id);
    if (!self) co_return;
    subject = pick(patientFa, u"Time for your next check-up",
                   u"زمان معاینهٔ دوره‌ای شما رسیده است");
    body = pick(
        patientFa, u"It's time for your dental check-up. Please contact us to schedule your visit.",
        u"زمان معاینهٔ دوره‌ای دندان‌های شما رسیده است. لطفاً برای تعیین وقت با ما تماس بگیرید.");
  }
  QList<Reminder> written;
  try {
    written = co_await cubit->addReminder(due, body, name, subject, ReminderType::recall);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
    finish();
    co_return;
  }
  const QString date = AppDate::formatAtFor(due, f);
  const QString text = f ? QStringLiteral("یادآوری مراجعه برای ") + date + QStringLiteral(" تنظیم شد")
                         : QStringLiteral("Recall reminder set for ") + date;
  const auto undo = undoOn(
      cubit, QPointer<QWidget>(self.data()), host, [written](RemindersCubit& c) { return c.removeAll(written); },
      QStringLiteral("undo a recall"));
  // The recall is already written at this point, so the person is told and can undo it even after
  // leaving the page.
  if (!self) {
    notify(host, f, text, undo);
    co_return;
  }
  say(host, text, undo);
  finish();
}

// Sends the reminder now. The checks run from right to address, and the first that fails is the
// one named to the user; after the confirmation the flow runs on to the log entry even if the page
// closes.
QCoro::Task<> RemindersPage::send(Reminder reminder, bool again) {
  if (busy_.contains(reminder.id)) co_return;
  QPointer<RemindersPage> self(this);
  QPointer<QWidget> host(window());
  const bool f = fa();
  const AppLocalizations& texts = AppLocalizations::of(this);
  const PatientChannel channel = deps_.channel;
  const QString id = reminder.id;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  begin(id);
  // The menu offers sending only to a member who may message patients; the
  // flow checks again, since the right can change while the page is open.
  if (!deps_.canContact || !deps_.canContact() || !deps_.sender) {
    say(host, commsFailureText(texts, CommsFailure::notAllowed, channel));
    end(id);
    co_return;
  }
  std::optional<Appointment> visit;
  const QString related = reminder.relatedId.value_or(QString()).trimmed();
  // An appointment reminder with a related id is checked against its visit. Other reminders, and
  // those with a blank id, skip the check and leave `visit` empty, so the template gets no start
  // time.
  if (reminder.type == ReminderType::appointment && !related.isEmpty()) {
    try {
      visit = co_await cubit->visitOf(reminder);
    } catch (...) {
      if (self) {
        showAppError(this, std::current_exception());
        end(id);
      }
      co_return;
    }
    if (!self) co_return;
    // Checked against the clock at the moment of sending, since the visit may have started or
    // changed after the list was loaded.
    if (!reminderSendable(reminder, visit, deps_.cubit.now())) {
      say(host, pick(f, u"This visit has already started or is no longer booked — nothing was sent.",
                     u"این نوبت شروع شده یا دیگر رزرو نیست؛ چیزی فرستاده نشد."));
      end(id);
      co_return;
    }
  }
  std::optional<Patient> patient;
  std::optional<CommsRecipient> recipient;
  try {
    patient = co_await deps_.cubit.patients->getPatientById(reminder.patientId);
    // Without a family repository no recipient is resolved, and the flow ends below with the
    // channel's "no address" text.
    if (patient && deps_.families)
      recipient =
          co_await PatientComms::resolve(*patient, *deps_.families, *deps_.cubit.patients, std::nullopt, channel);
  } catch (...) {
    if (self) {
      showAppError(this, std::current_exception());
      end(id);
    }
    co_return;
  }
  if (!self) co_return;
  if (!patient) {
    say(host, pick(f, u"Patient not found", u"بیمار پیدا نشد"));
    end(id);
    co_return;
  }
  // Tested before the missing recipient, so that a patient who can't be reached gets that reason
  // and not the one about an address.
  if (!PatientComms::isReachable(*patient)) {
    say(host, PatientComms::notReachableText(f, *patient));
    end(id);
    co_return;
  }
  if (!recipient) {
    say(host, CommsChannelText::noAddress(texts, channel));
    end(id);
    co_return;
  }
  const bool patientFa = co_await patientMessagesFa(deps_.contactPrefs,
                                                    deps_.clinicLocale ? deps_.clinicLocale() : QString(), patient->id);
  if (!self) co_return;
  const QString name = (patient->firstName + u' ' + patient->lastName).trimmed();
  auto* lines = new QWidget;
  auto* ll = new QVBoxLayout(lines);
  ll->setContentsMargins(0, 0, 0, 0);
  // A repeat shows when the message last went out. Any channel other than "sms", an unset one
  // included, reads as emailed.
  if (again && reminder.emailSentAt) {
    const QString when = isolatedText(dateTime(*reminder.emailSentAt));
    const QString sent =
        reminder.channel == u"sms"
            ? (f ? QStringLiteral("در ") + when + QStringLiteral(" پیامک شد") : QStringLiteral("Texted ") + when)
            : (f ? QStringLiteral("در ") + when + QStringLiteral(" ایمیل شد") : QStringLiteral("Emailed ") + when);
    auto* sentLine = new QLabel(sent, lines);
    sentLine->setObjectName(QStringLiteral("sentBefore"));
    ll->addWidget(sentLine);
  }
  ll->addWidget(recipientLines(recallRecipientLine(f, *recipient, name), recipient->address, this));
  const int answer = co_await askReminderChoice(
      this, again ? pick(f, u"Send again", u"ارسال دوباره") : CommsChannelText::sendNow(texts, channel), QString(),
      lines, {pick(f, u"Cancel", u"انصراف"), pick(f, u"Send", u"ارسال")});
  if (!self) co_return;
  if (answer != 1) {
    end(id);
    co_return;
  }
  // The progress text starts after the confirmation, so the row doesn't claim to be sending while
  // the question is still open.
  progress(id, pick(f, u"Sending…", u"در حال ارسال…"));
  const QString patientName = patient->firstName + u' ' + patient->lastName;
  const QString note = reminder.note.value_or(QString());
  // A blank note gives way to the title in the template, while the plain body joins both: title
  // "Check-up" and note "Bring X-rays" give the template "Bring X-rays" and the body "Check-up", a
  // line break, "Bring X-rays".
  const Json tpl = reminderEmailTemplate(reminder.type, note.trimmed().isEmpty() ? reminder.title : note, patientName,
                                         visit ? std::optional<DateTime>(visit->startTime) : std::nullopt);
  const QString body = reminder.note ? reminder.title + u'\n' + *reminder.note : reminder.title;
  // Copied out of `deps_` before the send, because the log is written after an await during which
  // the page and its `deps_` may go.
  CommsSender* sender = deps_.sender;
  CommunicationLogRepository* log = deps_.log;
  CommsSendResult result;
  // An exception becomes an ordinary failed result, so the attempt still reaches the log and the
  // notice like any refusal.
  try {
    result = co_await sendWithOutcome(*sender, reminder.title, tpl, recipient->address, body, reminder.id);
  } catch (...) {
    result = CommsSendResult::failed(CommsFailure::other);
  }
  // The message is out or refused whether or not the page is still open: log it.
  const QString head = recipient->head ? recipient->head->fullName().trimmed() : QString();
  if (log) {
    CommunicationEntry entry;
    entry.id = newUuid();
    // The entry is filed under the patient even when the message went to the head of household,
    // who is named in the body instead.
    entry.patientId = reminder.patientId;
    entry.channel = PatientComms::channel(channel);
    entry.subject = reminder.title;
    QStringList detail;
    // The text reported by the sender comes first; the set message or the note stands in when
    // there is none. An email with a blank note and no head leaves the body empty.
    if (result.sentText) {
      detail.append(*result.sentText);
    } else if (channel == PatientChannel::sms) {
      // The SMS function sends the clinic's set message, not the note.
      detail.append(pick(patientFa, u"The clinic's set reminder message",
                         u"پیام یادآوری تعیین‌شدهٔ مطب"));
    } else if (!note.trimmed().isEmpty()) {
      detail.append(note);
    }
    if (!head.isEmpty())
      detail.append(patientFa ? QStringLiteral("به ") + isolatedText(head) + QStringLiteral("، سرپرست خانواده")
                              : QStringLiteral("To ") + isolatedText(head) + QStringLiteral(", head of household"));
    entry.body = detail.join(u'\n');
    entry.status = result.ok() ? QStringLiteral("sent") : QStringLiteral("failed");
    entry.sentAt = SyncClock::now();
    // A failed log entry is swallowed: the outcome is settled, and the mark and the notice below
    // must still follow.
    try {
      co_await log->log(entry);
    } catch (...) {
    }
  }
  if (result.ok()) {
    // Recorded on this device also when the page has closed meanwhile.
    if (result.stamped || again) {
      try {
        co_await cubit->markEmailSent(reminder, SyncClock::now());
      } catch (...) {
      }
    }
    const QString text =
        head.isEmpty() ? CommsChannelText::sent(texts, channel)
        : f ? QStringLiteral("به ") + isolatedText(head) + QStringLiteral("، سرپرست خانواده، فرستاده شد")
            : QStringLiteral("Sent to ") + isolatedText(head) + QStringLiteral(", head of household");
    if (self) say(host, text);
    else if (host) showAppNotice(host, text);
  } else {
    // Reads the failure without a test, so a result that isn't ok must carry one.
    const QString text = commsFailureText(texts, *result.failure, channel);
    if (self) say(host, text);
    else if (host) showAppNotice(host, text);
  }
  if (self) end(id);
}

// Reloads the list once the awaited push completes, because the reminders may have changed
// meanwhile. The cubit is held locally, so it outlasts the page during the reload.
QCoro::Task<> RemindersPage::openPatient(Reminder reminder) {
  QPointer<RemindersPage> self(this);
  Router* router = RouterView::of(this);
  if (!router) co_return;
  const std::shared_ptr<RemindersCubit> cubit = cubit_;
  co_await router->push(QStringLiteral("/patients/") + reminder.patientId);
  if (self) co_await cubit->load();
}

}  // namespace qiv
