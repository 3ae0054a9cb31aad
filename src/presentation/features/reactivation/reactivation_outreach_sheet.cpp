/*
 * Shows an editable draft to a lapsed patient, finds who should receive it, sends it and logs the
 * attempt. The constructor builds the widgets and starts a first lookup, whose result decides the
 * recipient line and whether Send is on. send() looks the recipient up again, sends, writes the
 * log and then closes the sheet or shows why it failed. State changes go into a few members
 * (lookedUp_, recipient_, lookupError_, sending_), and render() derives the labels and the button
 * from them. Two languages are in play: fa() for the sheet's own texts, persian_ for the draft and
 * the log.
 */
#include "presentation/features/reactivation/reactivation_outreach_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/messaging/comms_sender.h"
#include "data/sync/sync_clock.h"
#include "domain/messaging/comms_template.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"
#include "domain/reminders/recall_message.h"
#include "l10n/app_localizations.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/comms_text.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kReactivationOutreachSheetTag = QStringLiteral("Reactivation");

// Empty stands for no recipient, a recipient without a head of household, or a head whose name is
// blank. Callers test for empty and need not tell these apart.
QString headName(const std::optional<CommsRecipient>& recipient) {
  return recipient && recipient->head ? recipient->head->fullName().trimmed() : QString();
}

// The caller chooses the language: render() passes the sheet's, while send() passes the clinic's
// for the log entry.
QString toHeadLine(const QString& head, bool fa) {
  const QString iso = isolatedText(head);
  return fa ? QStringLiteral("به ") + iso + QStringLiteral("، سرپرست خانواده")
            : QStringLiteral("To ") + iso + QStringLiteral(", head of household");
}

QString noAddressText(const AppLocalizations& texts, PatientChannel channel, bool fa) {
  if (channel == PatientChannel::email)
    return pick(fa, u"No email on file for this patient", u"برای این بیمار ایمیلی ثبت نشده است");
  return CommsChannelText::noAddress(texts, channel);
}

}  // namespace

// The dialog's parent is the context's window rather than the context itself, so it goes when that
// window is destroyed. Without a context it has no parent, and send() then has no window for its
// success notice.
ReactivationOutreachSheet::ReactivationOutreachSheet(OutreachSheetDeps deps, ReactivationCandidate candidate,
                                                     QWidget* context)
    : QDialog(context ? context->window() : nullptr), deps_(std::move(deps)), candidate_(std::move(candidate)) {
  setObjectName(QStringLiteral("reactivationOutreachSheet"));
  applyDialogLook(this);
  setMinimumWidth(460);
  // The page's language, which the window itself need not carry.
  if (context) {
    setLocale(context->locale());
    setLayoutDirection(context->layoutDirection());
  }
  // The clinic writes to its patients in its own language, whatever the
  // patient chose for themselves.
  persian_ = patientLanguageFa(deps_.clinicLocale ? deps_.clinicLocale() : QString(), std::nullopt);
  // The draft is kept whole, not just its subject and body, because send() later calls
  // textAround() on it to build the final text around what the user typed.
  draft_ = buildReactivationDraft(candidate_, deps_.clinicName ? deps_.clinicName() : QString(), persian_);
  auto* col = new QVBoxLayout(this);
  col->setSpacing(8);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("outreachTitle"));
  QFont tf = title_->font();
  tf.setBold(true);
  tf.setPointSizeF(tf.pointSizeF() * 1.15);
  title_->setFont(tf);
  col->addWidget(title_);
  recipientLine_ = new QLabel(this);
  recipientLine_->setObjectName(QStringLiteral("outreachRecipient"));
  recipientLine_->setWordWrap(true);
  col->addWidget(recipientLine_);
  // The fields follow the draft's language and not the sheet's, so a Persian draft runs right to
  // left on an English screen too.
  const Qt::LayoutDirection draftDirection = persian_ ? Qt::RightToLeft : Qt::LeftToRight;
  subjectLabel_ = new QLabel(this);
  // Made for every channel and merely hidden outside email, so canSend(), render() and send() can
  // use the field without a null check.
  subject_ = new QLineEdit(draft_.subject, this);
  subject_->setObjectName(QStringLiteral("outreachSubject"));
  subject_->setLayoutDirection(draftDirection);
  col->addWidget(subjectLabel_);
  col->addWidget(subject_);
  const bool email = deps_.channel == PatientChannel::email;
  subjectLabel_->setVisible(email);
  subject_->setVisible(email);
  messageLabel_ = new QLabel(this);
  message_ = new QPlainTextEdit(this);
  message_->setObjectName(QStringLiteral("outreachMessage"));
  message_->setPlainText(draft_.body);
  message_->setLayoutDirection(draftDirection);
  // Room for five to ten lines of text plus 12 pixels: with a line spacing of 20 the box is
  // between 112 and 212 pixels high.
  const int line = message_->fontMetrics().lineSpacing();
  message_->setMinimumHeight(line * 5 + 12);
  message_->setMaximumHeight(line * 10 + 12);
  col->addWidget(messageLabel_);
  col->addWidget(message_);
  note_ = new QLabel(this);
  note_->setObjectName(QStringLiteral("outreachNote"));
  note_->setWordWrap(true);
  col->addWidget(note_);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  spinner_ = new Spinner(18, 2, std::nullopt, this);
  row->addWidget(spinner_);
  send_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(send(), kReactivationOutreachSheetTag, QStringLiteral("send the outreach")); },
      AppIconKind::send, this);
  send_->setObjectName(QStringLiteral("outreachSend"));
  row->addWidget(send_);
  col->addLayout(row);
  // Connected after the fields are filled and the button exists, because render() touches all of
  // these widgets.
  connect(subject_, &QLineEdit::textChanged, this, [this] { render(); });
  connect(message_, &QPlainTextEdit::textChanged, this, [this] { render(); });
  render();
  // Runs after the first render(), which shows the sheet with no recipient line yet; the lookup
  // calls render() again with its result.
  startDetached(firstLookUp(), kReactivationOutreachSheetTag, QStringLiteral("look the recipient up"));
}

bool ReactivationOutreachSheet::fa() const { return AppDate::isFa(this); }

void ReactivationOutreachSheet::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The sheet takes its context's language before its parts are made.
  if (spinner_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) render();
}

// A lookup that failed with an error counts as settled, since send() looks up again and may
// succeed. A lookup that finished without an address does not, and neither does one still running.
bool ReactivationOutreachSheet::canSend() const {
  const bool settled = lookedUp_ && (recipient_.has_value() || lookupError_);
  return canSendOutreach(message_->toPlainText(), sending_, settled, deps_.channel == PatientChannel::email,
                         subject_->text());
}

// Asks isHidden() and not isVisible(): the latter is false for every part of a sheet that isn't on
// screen, even when the line has text.
QString ReactivationOutreachSheet::recipientLineText() const {
  return recipientLine_->isHidden() ? QString() : recipientLine_->text();
}
QString ReactivationOutreachSheet::noteText() const { return note_->text(); }

// Can be called at any time after construction. It does not write to subject_ or message_, so
// typed text survives a language change and the textChanged connections can't loop back into it.
void ReactivationOutreachSheet::render() {
  const bool f = fa();
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QString name = candidate_.name.trimmed();
  setWindowTitle(pick(f, u"Outreach to ", u"پیام به ") + isolatedText(name));
  title_->setText(windowTitle());
  const OrvaneColors c = OrvaneThemeX::mc(this);
  QString line;
  bool danger = false;
  // Before the lookup ends the line stays hidden. It also stays hidden when the message goes to
  // the patient directly, so a line in the normal colour means someone else receives it.
  if (lookedUp_) {
    if (lookupError_) {
      line = appErrorMessage(texts, lookupError_);
      danger = true;
    } else if (!recipient_) {
      line = noAddressText(texts, deps_.channel, f);
      danger = true;
    } else if (const QString head = headName(recipient_); !head.isEmpty()) {
      line = toHeadLine(head, f);
    }
  }
  recipientLine_->setText(line);
  recipientLine_->setVisible(!line.isEmpty());
  recipientLine_->setStyleSheet(danger ? QStringLiteral("color: %1;").arg(c.danger.name()) : QString());
  subjectLabel_->setText(pick(f, u"Subject", u"موضوع"));
  messageLabel_->setText(pick(f, u"Message", u"متن پیام"));
  // The SMS wording has to agree with send(), which uses the recall type and logs the clinic's set
  // message for that channel.
  note_->setText(
      deps_.channel == PatientChannel::sms
          ? pick(
                f, u"By SMS the patient gets the clinic's set recall message (with your phone number), not this text.",
                u"با پیامک، پیام آمادهٔ یادآوری مراجعهٔ مطب (با شمارهٔ تلفن مطب) فرستاده می‌شود، نه این متن.")
          : pick(f, u"A greeting and the clinic's sign-off are added to your message.",
                 u"سلام و امضای مطب خودکار به پیام شما افزوده می‌شود."));
  send_->setText(deps_.channel == PatientChannel::email ? pick(f, u"Send email", u"ارسال ایمیل")
                                                        : CommsChannelText::sendNow(texts, deps_.channel));
  send_->setEnabled(canSend());
  send_->setIconKind(sending_ ? std::nullopt : std::optional<AppIconKind>(AppIconKind::send));
  spinner_->setVisible(sending_);
}

// Gives nullopt when a repository wasn't supplied, when the patient can't be found and when
// resolve() finds no recipient; all three are shown as a missing address. Exceptions pass to the
// caller.
QCoro::Task<std::optional<CommsRecipient>> ReactivationOutreachSheet::lookUpRecipient() {
  PatientRepository* patients = deps_.patients;
  FamilyRepository* families = deps_.families;
  if (!patients || !families) co_return std::nullopt;
  const DateTime now = deps_.now ? deps_.now() : DateTime::now();
  const std::optional<Patient> patient = co_await patients->getPatientById(candidate_.patientId);
  if (!patient) co_return std::nullopt;
  co_return co_await PatientComms::resolve(*patient, *families, *patients, now, deps_.channel);
}

QCoro::Task<> ReactivationOutreachSheet::firstLookUp() {
  // The sheet may be destroyed while the lookup waits, so self is tested before a member is
  // written.
  QPointer<ReactivationOutreachSheet> self(this);
  std::optional<CommsRecipient> found;
  std::exception_ptr error;
  try {
    found = co_await lookUpRecipient();
  } catch (...) {
    // Stored instead of shown as a notice: render() puts it in the recipient line, where it stays
    // readable.
    error = std::current_exception();
  }
  if (!self) co_return;
  lookedUp_ = true;
  recipient_ = found;
  lookupError_ = error;
  render();
}

// Can be called without the button, so it repeats the button's test itself. Closing the sheet
// during the lookup stops the send; closing it later does not stop the log entry, which works from
// the copies below.
QCoro::Task<> ReactivationOutreachSheet::send() {
  if (sending_ || !canSend()) co_return;
  QPointer<ReactivationOutreachSheet> self(this);
  // The window behind the sheet, taken now because the success notice appears after the sheet has
  // closed.
  QPointer<QWidget> host(parentWidget() ? parentWidget()->window() : nullptr);
  const bool f = fa();
  const bool persian = persian_;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const PatientChannel channel = deps_.channel;
  // The fields stay editable during the send, so the texts are copied here: what is typed
  // afterwards reaches neither the message nor the log.
  const QString subject = subject_->text().trimmed();
  const QString message = message_->toPlainText().trimmed();
  const OutreachDraft draft = draft_;
  const ReactivationCandidate candidate = candidate_;
  // What the send and its log need if the sheet closes meanwhile.
  CommsSender* sender = deps_.sender;
  CommunicationLogRepository* log = deps_.log;
  const auto newId = deps_.newId;
  const auto deviceOffline = deps_.deviceOffline;
  // Set before the first wait, so a second press during the lookup is turned away at the top.
  sending_ = true;
  render();
  try {
    // Looked up afresh because the address may have changed, or the first lookup failed, since the
    // sheet opened.
    std::optional<CommsRecipient> recipient = co_await lookUpRecipient();
    if (!self) co_return;
    if (!recipient) {
      // Without an address the button stays off until the sheet opens again.
      recipient_.reset();
      // An old error left here would count as settled in canSend() and keep the button on.
      lookupError_ = nullptr;
      sending_ = false;
      render();
      showAppNotice(this, noAddressText(texts, channel, f));
      co_return;
    }
    const QString body = draft.textAround(message);
    const ReminderType kind = channel == PatientChannel::sms ? ReminderType::recall : ReminderType::custom;
    // Stays as it is when there is no sender, so that case is logged and reported like other
    // failures.
    CommsSendResult result = CommsSendResult::failed(CommsFailure::notConfigured);
    std::exception_ptr thrown;
    if (sender) {
      // Has its own handler so that a throwing sender still gets its log entry; the outer handler
      // would skip the log.
      try {
        result = co_await sendWithOutcome(*sender, subject, reminderEmailTemplate(kind, message, candidate.name),
                                          recipient->address, body);
      } catch (...) {
        thrown = std::current_exception();
        result = CommsSendResult::failed(CommsFailure::other);
      }
    }
    // The device's state when the send failed, before the log write moves the sync status on.
    const bool offlineThen = !result.ok() && deviceOffline && deviceOffline();
    const QString head = headName(recipient);
    if (log) {
      CommunicationEntry entry;
      // Called without a check, so newId must be set whenever a log is supplied.
      entry.id = newId();
      entry.patientId = candidate.patientId;
      entry.channel = PatientComms::channel(channel);
      entry.subject = subject;
      QStringList lines;
      // The text the sender reports as sent comes first; the other two lines stand in when it
      // reports none.
      if (result.sentText) lines.append(*result.sentText);
      else if (channel == PatientChannel::sms)
        // The SMS function sends the clinic's set recall message, never the text typed here.
        lines.append(clinicRecallMessageLine(persian));
      else lines.append(body);
      if (!head.isEmpty()) lines.append(toHeadLine(head, persian));
      entry.body = lines.join(u'\n');
      entry.status = result.ok() ? QStringLiteral("sent") : QStringLiteral("failed");
      entry.sentAt = SyncClock::now();
      // A failed log write is dropped on purpose of the order here: the message may already be
      // out, and an error at this point would read as a failed send and invite a second one.
      try {
        co_await log->log(entry);
      } catch (...) {
      }
    }
    if (!self) co_return;
    if (!result.ok()) {
      CommsFailure failure = *result.failure;
      // Only the generic failure reads as offline; a refusal keeps its own sentence.
      if (failure == CommsFailure::other && outreachFailedOffline(offlineThen, thrown)) failure = CommsFailure::offline;
      // The sheet stays open with its text, so the user can try again.
      sending_ = false;
      render();
      showAppNotice(this, commsFailureText(texts, failure, channel));
      co_return;
    }
    const QString done =
        !head.isEmpty()
            ? (f ? QStringLiteral("به ") + isolatedText(head) + QStringLiteral("، سرپرست خانواده، فرستاده شد")
                 : QStringLiteral("Sent to ") + isolatedText(head) + QStringLiteral(", head of household"))
        : channel == PatientChannel::email ? pick(f, u"Outreach email sent", u"ایمیل دعوت ارسال شد")
                                           : CommsChannelText::sent(texts, channel);
    // Closes the sheet before the notice, which therefore goes on the window behind it.
    accept();
    if (host) showAppNotice(host, done);
  } catch (...) {
    if (self) showAppError(this, std::current_exception());
  }
  // Reached after a success and after an unexpected exception; the early returns above have reset
  // sending_ themselves.
  if (self) {
    sending_ = false;
    render();
  }
}

// open() returns at once, and dialogEnd() is what waits. The QPointer covers a sheet destroyed
// with its parent window meanwhile.
QCoro::Task<> showReactivationOutreachSheet(QWidget* context, ReactivationCandidate candidate, OutreachSheetDeps deps) {
  QPointer<ReactivationOutreachSheet> sheet =
      new ReactivationOutreachSheet(std::move(deps), std::move(candidate), context);
  sheet->open();
  co_await dialogEnd(sheet);
  // Deferred deletion, because send() still has lines to run after accept().
  if (sheet) sheet->deleteLater();
}

}  // namespace qiv
