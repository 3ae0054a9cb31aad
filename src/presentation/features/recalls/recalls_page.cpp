/*
 * Lists the patients due for a recall visit and lets staff open one, book a visit, set a reminder
 * or send a message. Data runs from reload() through load() into the candidates or an error state,
 * and render() turns that state into one pane of the list view. Sending and reminding run as
 * detached coroutines that mark the patient busy with begin(), redraw the card and release it with
 * end(). The page can be destroyed at any co_await, so they hold it through a QPointer and copy
 * what they still need beforehand.
 */
#include "presentation/features/recalls/recalls_page.h"

#include "core/errors/not_available_yet.h"
#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/operations_service.h"
#include "data/local/database.h"
#include "data/messaging/comms_sender.h"
#include "data/reminders/reminder_repository.h"
#include "data/sync/live_tables.h"
#include "data/sync/sync_clock.h"
#include "domain/messaging/comms_template.h"
#include "domain/messaging/communication_log_repository.h"
#include "domain/messaging/patient_comms.h"
#include "domain/patients/household_sources.h"
#include "domain/patients/patient_identity.h"
#include "domain/patients/patient_repository.h"
#include "domain/reminders/recall_service.h"
#include "l10n/app_localizations.h"
#include "presentation/features/recalls/outreach_list.h"
#include "presentation/features/reminders/add_reminder_dialog.h"
#include "presentation/features/reminders/choice_dialog.h"
#include "presentation/features/triage/front_desk_parts.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/spinner.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/comms_text.h"
#include "uikit/illustrations/app_illustration.h"
#include "uikit/router/quick_actions.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace qiv {

namespace {

const QString kRecallsPageTag = QStringLiteral("Recalls");

// Digits and grouping follow the language: 1234 gives "1,234" in English and Persian digits in
// Persian.
QString recallNumber(qint64 n, bool fa) {
  return (fa ? QLocale(QLocale::Persian, QLocale::Iran) : QLocale(QLocale::English)).toString(n);
}

// Closes the logged text of a message that went to the head of household, in the patient's
// language; sentToHead() tells staff the same in the page's language.
QString headLine(const QString& head, bool fa) {
  const QString iso = isolatedText(head);
  return fa ? QStringLiteral("به ") + iso + QStringLiteral("، سرپرست خانواده")
            : QStringLiteral("To ") + iso + QStringLiteral(", head of household");
}

QString sentToHead(const QString& head, bool fa) {
  const QString iso = isolatedText(head);
  return fa ? QStringLiteral("به ") + iso + QStringLiteral("، سرپرست خانواده، فرستاده شد")
            : QStringLiteral("Sent to ") + iso + QStringLiteral(", head of household");
}

// A trailing part of a fixed 48 × 48 area, so the card keeps its size while busy.
QWidget* busyMark() {
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("cardBusy"));
  host->setFixedSize(48, 48);
  auto* l = new QVBoxLayout(host);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(new Spinner(20, 2), 0, Qt::AlignCenter);
  return host;
}

// Undoing a recall reminder: each created reminder deleted in order and a
// desktop one's alarm cancelled; it works after the page closed too (the
// store outlives it), and reloads the page while it is open.
QCoro::Task<> undoRecallReminders(ReminderRepository* reminders, ReminderNotifications* alarms,
                                  QPointer<RecallsPage> page, QPointer<QWidget> host, QList<Reminder> created) {
  for (const Reminder& r : created) {
    try {
      co_await reminders->deleteReminder(r.id);
    } catch (...) {
      // The error appears on the page while it is open, otherwise on the window it stood in, and
      // nowhere if both are gone.
      if (QWidget* at = page ? static_cast<QWidget*>(page.data()) : host.data())
        showAppError(at, std::current_exception());
      // Stops at the first failure: reminders before it are deleted, this one and those after it
      // stay, and the reload below shows what is left.
      break;
    }
    if (r.channel == u"notification" && alarms) {
      // The reminder is already deleted at this point, so a failed cancel is passed over and the
      // loop goes on.
      try {
        co_await alarms->cancel(r.notificationId());
      } catch (...) {
      }
    }
  }
  if (page) page->reload();
}

}  // namespace

// Patients without a reminder come first, then the earliest due date; equal entries keep the order
// they came in. With A chased and due on day 1, B due on day 10 and C due on day 5, the result is
// C, B, A.
QList<RecallCandidate> recallWorklistOrder(QList<RecallCandidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(), [](const RecallCandidate& a, const RecallCandidate& b) {
    if (a.chasing != b.chasing) return !a.chasing;
    return a.recallDue.isBefore(b.recallDue);
  });
  return candidates;
}

QString recallCardSubtitle(const RecallCandidate& candidate, const DateTime& now, bool fa,
                           const std::optional<QString>& progress) {
  QList<std::optional<QString>> parts;
  parts.append(pick(fa, u"Last visit", u"آخرین مراجعه") + QStringLiteral(": ") +
               AppDate::formatAtFor(candidate.lastVisit, fa));
  // Nothing is said until a full day has passed: 0 or less adds no part, 1 gives "1 day overdue"
  // and 1234 gives "1,234 days overdue".
  if (const qint64 days = candidate.overdueDays(now); days >= 1) {
    if (fa) parts.append(recallNumber(days, true) + QStringLiteral(" روز از موعد گذشته"));
    else
      parts.append(days == 1 ? QStringLiteral("1 day overdue")
                             : recallNumber(days, false) + QStringLiteral(" days overdue"));
  }
  if (candidate.chasing) parts.append(pick(fa, u"Reminder set", u"یادآوری تنظیم شده"));
  parts.append(progress);
  return joinParts(parts, fa);
}

RecallsPage::RecallsPage(RecallsPageDeps deps, QWidget* parent) : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("recallsPage"));
  list_ = OutreachListView::fill(this, AppIllustrationKind::reminders, [this] { reload(); });
  list_->empty()->setSyncTable(QStringLiteral("appointments"));
  live_ = new LiveTables(this);
  // Without a database nothing is watched, and the list is read again just when something calls
  // reload(), such as Retry or a newly set reminder.
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          return QStringList{QStringLiteral("appointments"), QStringLiteral("reminders"), QStringLiteral("patients")};
        },
        [this] { reload(); });
  render();
  reload();
}

// Disposed while the page's own members still exist. Left to the clean-up of child objects, it
// would go after them, and its callback calls reload() on this page.
RecallsPage::~RecallsPage() { live_->dispose(); }

bool RecallsPage::fa() const { return AppDate::isFa(this); }

// The language for texts to patients, taken from the clinic's locale, whereas fa() follows this
// widget and serves the staff.
bool RecallsPage::patientFa() const {
  return patientLanguageFa(deps_.clinicLocale ? deps_.clinicLocale() : QString(), std::nullopt);
}

void RecallsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Pane texts and card subtitles are worked out in render(), so a new language or direction needs
  // no new load.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void RecallsPage::reload() { startDetached(load(), kRecallsPageTag, QStringLiteral("load the recalls")); }

QCoro::Task<> RecallsPage::load() {
  QPointer<RecallsPage> self(this);
  // Numbers this load so that the newest one wins. If load 2 starts while load 1 is waiting, load
  // 1 finds 1 != 2 on its return and leaves without touching the state, loading_ included; load 2
  // clears that itself.
  const int mine = ++loads_;
  loading_ = true;
  render();
  try {
    // Having no service takes the same path as a service that reports itself not available yet.
    if (!deps_.operations) throw NotAvailableYetException(QStringLiteral("the recall worklist"));
    QList<RecallCandidate> due = co_await deps_.operations->recallsDue(false, deps_.now());
    // self is tested first because loads_ is a member and can't be read once the page is gone.
    if (!self || mine != loads_) co_return;
    candidates_ = recallWorklistOrder(std::move(due));
    hasLoaded_ = true;
    error_ = nullptr;
    notAvailable_ = false;
  } catch (const NotAvailableYetException&) {
    if (!self || mine != loads_) co_return;
    // error_ may still hold an earlier failure here; render() tests notAvailable_ before it, so
    // that doesn't show.
    notAvailable_ = true;
  } catch (...) {
    if (!self || mine != loads_) co_return;
    AppLogger::failure(kRecallsPageTag, QStringLiteral("recalls load failed"), std::current_exception());
    // The last good candidates stay in memory, but render() tests error_ before them, so the error
    // panel takes the list's place. It stays up during a retry too, since error_ is cleared when a
    // load succeeds.
    error_ = std::current_exception();
    notAvailable_ = false;
  }
  loading_ = false;
  render();
}

// Draws the whole page from its current state and can be called at any time after construction.
// The tests go in order, and the first that holds picks the pane: not available, error, first
// load, no candidates, cards.
void RecallsPage::render() {
  const bool f = fa();
  setWindowTitle(pick(f, u"Recalls", u"یادآوری مراجعه"));
  EmptyState* empty = list_->empty();
  empty->setTitle(pick(f, u"No recalls due. Nice work!", u"موعد مراجعه‌ای نرسیده؛ عالی!"));
  empty->setMessage(pick(
      f, u"Patients due for a check-up appear here.",
      u"بیمارانی که موعد مراجعه‌شان می‌رسد اینجا نمایش داده می‌شوند."));
  if (notAvailable_) {
    list_->showNotAvailable(
        pick(f, u"The recall worklist isn't available yet", u"فهرست یادآوری مراجعه هنوز در دسترس نیست"),
        pick(
            f, u"This version of the app can't list the patients due for a check-up yet.",
            u"این نسخهٔ برنامه هنوز نمی‌تواند بیمارانی را که موعد معاینه‌شان رسیده فهرست کند."));
  } else if (error_) {
    list_->showError(pick(f, u"Couldn't load the worklist", u"فهرست کارها بارگیری نشد"),
                     pick(f, u"Retry", u"تلاش دوباره"));
  } else if (!hasLoaded_) {
    list_->showLoading();
  } else if (candidates_.isEmpty()) {
    list_->showEmpty();
  } else {
    // One time for the whole build, so every card counts overdue days alike.
    const DateTime now = deps_.now();
    // Points into candidates_. That holds because showCards() runs both callbacks before it
    // returns and keeps neither.
    QHash<QString, const RecallCandidate*> byId;
    QStringList ids;
    for (const RecallCandidate& c : candidates_) {
      // A patient listed twice gets one card, as showCards() needs distinct ids. The first entry
      // wins, which by the sort order is one without a reminder if there is such an entry, then
      // the earliest due.
      if (byId.contains(c.patientId)) continue;
      byId.insert(c.patientId, &c);
      ids.append(c.patientId);
    }
    list_->showCards(
        ids, [this](const QString& id) { return makeCard(id); },
        [&](WorklistCard* card, const QString& id) { updateCard(card, *byId.value(id), now); });
  }
  // The bar is for reloads; before the first success hasLoaded_ is false and the spinner pane does
  // that job.
  list_->setReloading(loading_ && hasLoaded_);
}

WorklistCard* RecallsPage::makeCard(const QString& patientId) {
  auto* avatar = new IconDisc(AppIconKind::repeat, [](const OrvaneColors& c) {
    return std::pair{c.brandTint, c.brand};
  });
  // The tap captures the id and not the candidate, because the card is kept across reloads that
  // replace the candidates.
  auto* card = new WorklistCard(avatar, [this, patientId] {
    startDetached(openPatient(patientId), kRecallsPageTag, QStringLiteral("open the patient"));
  });
  card->setObjectName(QStringLiteral("recallCard:") + patientId);
  return card;
}

void RecallsPage::updateCard(WorklistCard* card, const RecallCandidate& candidate, const DateTime& now) {
  const bool f = fa();
  const QString name = candidate.name.trimmed();
  card->setTitle(name.isEmpty() ? QStringLiteral("—") : name);
  // An entry in busy_ may hold no text yet, so being busy is read from contains(), not from the
  // value.
  const bool isBusy = busy_.contains(candidate.patientId);
  card->setSubtitle(recallCardSubtitle(candidate, now, f, busy_.value(candidate.patientId)));
  // The trailing part is swapped just when the busy state has changed or there is none yet, so an
  // ordinary redraw leaves the menu button in place.
  const bool showsBusy = card->trailing() && card->trailing()->objectName() == u"cardBusy";
  if (isBusy && !showsBusy) {
    card->setTrailing(busyMark());
  } else if (!isBusy && (showsBusy || !card->trailing())) {
    const QString id = candidate.patientId;
    auto* more = new IconButton(
        AppIconKind::moreVert,
        [this, id] {
          // Looked up at the click and not captured, as the list may have dropped the card;
          // without one the menu opens at the cursor.
          WorklistCard* shown = list_->cardOf(id);
          openMenu(id, shown ? shown->trailing() : nullptr);
        },
        pick(f, u"More", u"بیشتر"));
    more->setObjectName(QStringLiteral("cardMenu"));
    card->setTrailing(more);
  }
}

QList<RecallsPage::Entry> RecallsPage::entries() const {
  QList<Entry> out{Entry::book, Entry::schedule};
  // Without a mayMessage callback the message entry is left out, just as when it answers false.
  if (deps_.mayMessage && deps_.mayMessage()) out.append(Entry::sendNow);
  return out;
}

QString RecallsPage::entryLabel(Entry entry) const {
  const bool f = fa();
  switch (entry) {
    case Entry::book: return pick(f, u"Book visit", u"ثبت نوبت");
    case Entry::schedule: return pick(f, u"Set recall reminder", u"تنظیم یادآوری مراجعه");
    case Entry::sendNow: return CommsChannelText::sendNow(AppLocalizations::of(this), PatientComms::active());
  }
  return {};
}

void RecallsPage::openMenu(const QString& patientId, QWidget* anchor) {
  const auto it = std::find_if(candidates_.cbegin(), candidates_.cend(),
                               [&](const RecallCandidate& c) { return c.patientId == patientId; });
  // The patient may have left the list, or an action may have started, since the card was drawn;
  // then no menu opens.
  if (it == candidates_.cend() || busy(patientId)) return;
  // A copy, because a reload can replace candidates_ while the menu is open, and the actions below
  // need the entry the user saw.
  const RecallCandidate candidate = *it;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("recallMenu"));
  // popup() returns at once, so the menu has to outlive this call and is deleted when it closes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (Entry e : entries()) {
    QAction* a = menu->addAction(entryLabel(e));
    connect(a, &QAction::triggered, this, [this, e, candidate] {
      switch (e) {
        case Entry::book: startDetached(book(candidate), kRecallsPageTag, QStringLiteral("book a recall")); break;
        case Entry::schedule:
          startDetached(scheduleRecall(candidate), kRecallsPageTag, QStringLiteral("set a recall reminder"));
          break;
        case Entry::sendNow:
          // The right can change while the page is open.
          if (deps_.mayMessage && deps_.mayMessage())
            startDetached(sendNow(candidate), kRecallsPageTag, QStringLiteral("send the recall message"));
          break;
      }
    });
  }
  // Opens at the lower left corner of the button, in screen coordinates.
  menu->popup(anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos());
}

QCoro::Task<> RecallsPage::openPatient(QString patientId) {
  Router* router = RouterView::of(this);
  if (!router) co_return;
  co_await router->push(QStringLiteral("/patients/") + patientId);
}

// Opens the booking with the patient and the recall kind filled in. It neither marks the card busy
// nor reloads; the page watches the appointments table for changes.
QCoro::Task<> RecallsPage::book(RecallCandidate candidate) {
  BookingPrefill prefill;
  prefill.patientId = candidate.patientId;
  prefill.kind = AppointmentKind::recall;
  co_await QuickActions::book(this, prefill);
}

// Marks the patient busy with no progress text, which swaps the card's menu for a spinner and
// keeps sendNow() and scheduleRecall() from starting again for that patient. While the page lives,
// each way out after this must call end(), or the card stays busy.
void RecallsPage::begin(const QString& patientId) {
  busy_.insert(patientId, std::nullopt);
  render();
}

void RecallsPage::progress(const QString& patientId, const QString& text) {
  busy_.insert(patientId, text);
  render();
}

// The mark goes before the redraw, so the menu button returns at once without waiting for the
// reload.
void RecallsPage::end(const QString& patientId, bool reloadAfter) {
  busy_.remove(patientId);
  render();
  if (reloadAfter) reload();
}

void RecallsPage::say(const QPointer<QWidget>& host, const QString& text, std::function<void()> action) {
  std::optional<NoticeAction> notice;
  if (action) {
    // Shared by the copies of the closure, so a second click on Undo does nothing, whichever copy
    // it reaches.
    auto once = std::make_shared<bool>(false);
    notice = NoticeAction{pick(fa(), u"Undo", u"واگرد"), [once, action] {
                            if (*once) return;
                            *once = true;
                            action();
                          }};
  }
  // Falls back to the window when the page isn't visible, for instance behind another one, so that
  // the outcome is still seen.
  showAppNotice(isVisible() || !host ? static_cast<QWidget*>(this) : host.data(), text, notice);
}

// Gives no recipient when a repository isn't set, the patient isn't found or resolving finds none.
// The callers differ: sendNow() tells the user there is no address, scheduleRecall() just leaves
// out the e-mail question. The id is taken by value because a reference could dangle once the
// coroutine waits.
QCoro::Task<std::optional<CommsRecipient>> RecallsPage::recipientOf(QString patientId) {
  // Both pointers and the time are read before the first co_await; after it the page may be gone
  // and deps_ with it.
  PatientRepository* patients = deps_.patients;
  FamilyRepository* families = deps_.families;
  if (!patients || !families) co_return std::nullopt;
  const DateTime now = deps_.now();
  const std::optional<Patient> patient = co_await patients->getPatientById(patientId);
  if (!patient) co_return std::nullopt;
  co_return co_await PatientComms::resolve(*patient, *families, *patients, now);
}

RecallMessage RecallsPage::messageFor(const RecallCandidate& candidate) const {
  return recallMessage(deps_.clinicName ? deps_.clinicName() : QString(), patientFa(), candidate.name,
                       PatientComms::active() != PatientChannel::email);
}

QCoro::Task<> RecallsPage::sendNow(RecallCandidate candidate) {
  const QString id = candidate.patientId;
  // The test and begin() below run with no co_await between them, so two sends for one patient
  // can't both get past here.
  if (busy(id)) co_return;
  QPointer<RecallsPage> self(this);
  // The window can outlive the page and then shows the notice in its place.
  QPointer<QWidget> host(window());
  const bool f = fa();
  const bool patientLanguage = patientFa();
  const AppLocalizations& texts = AppLocalizations::of(this);
  const PatientChannel channel = PatientComms::active();
  begin(id);
  std::optional<CommsRecipient> recipient;
  try {
    recipient = co_await recipientOf(id);
  } catch (...) {
    // With the page gone there is nobody to tell and no card to release, so the action just ends.
    if (self) {
      showAppError(this, std::current_exception());
      end(id, false);
    }
    co_return;
  }
  if (!self) co_return;
  if (!recipient) {
    say(host, CommsChannelText::noAddress(texts, channel));
    end(id, false);
    co_return;
  }
  const int answer = co_await askReminderChoice(
      this, CommsChannelText::sendNow(texts, channel), QString(),
      recipientLines(recallRecipientLine(f, *recipient, candidate.name), recipient->address, this),
      {pick(f, u"Cancel", u"انصراف"), pick(f, u"Send", u"ارسال")}, -1, QStringLiteral("recallsDialog"));
  if (!self) co_return;
  // Answers count the buttons from 0, so 1 is Send; Cancel or a closed dialog sends nothing and
  // logs nothing.
  if (answer != 1) {
    end(id, false);
    co_return;
  }
  // Built while the page is known to exist, since messageFor() reads its members.
  const RecallMessage message = messageFor(candidate);
  progress(id, pick(f, u"Sending…", u"در حال ارسال…"));
  // What the send and its log need once the page may be gone.
  CommsSender* sender = deps_.sender;
  CommunicationLogRepository* log = deps_.log;
  const std::function<QString()> newId = deps_.newId;
  // Starting from a failure means that with no sender the attempt is still logged as failed and
  // reported, like a refused one.
  CommsSendResult result = CommsSendResult::failed(CommsFailure::notConfigured);
  if (sender) {
    try {
      result = co_await sendWithOutcome(*sender, message.subject,
                                        reminderEmailTemplate(ReminderType::recall, message.body, candidate.name),
                                        recipient->address, message.text);
    } catch (...) {
      // An exception becomes an ordinary failure, so the log entry and the notice below are still
      // made.
      result = CommsSendResult::failed(CommsFailure::other);
    }
  }
  // Out or refused, the attempt is logged whether or not the page is still open.
  const QString head = recipient->head ? recipient->head->fullName().trimmed() : QString();
  if (log) {
    CommunicationEntry entry;
    entry.id = newId();
    entry.patientId = id;
    entry.channel = PatientComms::channel(channel);
    entry.subject = message.subject;
    // The log prefers the text the sender reports as sent; without it an SMS gets the clinic's
    // message line and other channels get the text built here. A line naming the head of household
    // follows if the message went to one.
    QStringList body;
    if (result.sentText) body.append(*result.sentText);
    else if (channel == PatientChannel::sms)
      // The SMS function sends the clinic's set recall message, never this text.
      body.append(clinicRecallMessageLine(patientLanguage));
    else body.append(message.text);
    if (!head.isEmpty()) body.append(headLine(head, patientLanguage));
    entry.body = body.join(u'\n');
    entry.status = result.ok() ? QStringLiteral("sent") : QStringLiteral("failed");
    entry.sentAt = SyncClock::now();
    // A failed log entry is passed over, because the send is already decided and the user still
    // has to hear its outcome.
    try {
      co_await log->log(entry);
    } catch (...) {
    }
  }
  // A failure comes before anything else; a success then names the head of household if the
  // message went to one.
  const QString text = !result.ok()     ? commsFailureText(texts, *result.failure, channel)
                       : head.isEmpty() ? CommsChannelText::sent(texts, channel)
                                        : sentToHead(head, f);
  if (self) {
    say(host, text);
    end(id, false);
  } else if (host) {
    showAppNotice(host, text);
  }
}

// Saves a desk reminder for the staff and, when the channel is e-mail and the user agrees, a
// second reminder of type e-mail for the patient. Nothing is written until the questions are
// answered, so cancelling leaves no trace. The finished set can be undone from the notice.
QCoro::Task<> RecallsPage::scheduleRecall(RecallCandidate candidate) {
  const QString id = candidate.patientId;
  if (busy(id)) co_return;
  QPointer<RecallsPage> self(this);
  QPointer<QWidget> host(window());
  const bool f = fa();
  const PatientChannel channel = PatientComms::active();
  begin(id);
  // The card already shows a reminder, so a further one needs a clear yes.
  if (candidate.chasing) {
    const QString iso = isolatedText(candidate.name);
    const int answer = co_await askReminderChoice(
        this, QString(),
        f ? QStringLiteral("برای ") + iso +
                QStringLiteral(" از قبل یادآوری مراجعه تنظیم شده است. یادآوری دیگری هم تنظیم شود؟")
          : QStringLiteral("A recall reminder is already set for ") + iso + QStringLiteral(". Set another?"),
        nullptr, {pick(f, u"Cancel", u"انصراف"), pick(f, u"Set another", u"تنظیم یادآوری دیگر")}, -1,
        QStringLiteral("recallsDialog"));
    if (!self) co_return;
    if (answer != 1) {
      end(id, false);
      co_return;
    }
  }
  // Stays empty unless the user picks the e-mail too; that alone decides whether a second reminder
  // is saved.
  std::optional<RecallMessage> message;
  // Only an e-mail channel offers a copy to the patient.
  if (channel == PatientChannel::email) {
    std::optional<CommsRecipient> recipient;
    try {
      recipient = co_await recipientOf(id);
    } catch (...) {
      if (self) {
        showAppError(this, std::current_exception());
        end(id, false);
      }
      co_return;
    }
    if (!self) co_return;
    // A patient with no recipient isn't asked about e-mail but still gets the desk reminder.
    if (recipient) {
      const int answer = co_await askReminderChoice(
          this, pick(f, u"Also email a check-up reminder?", u"ایمیل یادآوری معاینه هم فرستاده شود؟"), QString(),
          recipientLines(recallRecipientLine(f, *recipient, candidate.name), recipient->address, this),
          {pick(f, u"Cancel", u"انصراف"), pick(f, u"Reminder only", u"فقط یادآوری"),
           pick(f, u"Reminder and email", u"یادآوری و ایمیل")},
          -1, QStringLiteral("recallsDialog"));
      if (!self) co_return;
      // 0 is Cancel and -1 a closed dialog, and both drop the whole action; 1 goes on with the
      // desk reminder alone, 2 adds the e-mail.
      if (answer < 1) {
        end(id, false);
        co_return;
      }
      if (answer == 2) message = messageFor(candidate);
    }
  }
  // Read after the dialogs, so the due dates count from the user's answer and not from when the
  // first question opened.
  const DateTime now = deps_.now();
  // The writes finish even when the page closes meanwhile.
  ReminderRepository* store = deps_.reminders;
  ReminderNotifications* alarms = deps_.alarms;
  const std::function<QString()> newId = deps_.newId;
  const QList<int> workingDays = deps_.workingDays ? deps_.workingDays() : QList<int>();
  QList<Reminder> created;
  try {
    Reminder desk;
    desk.id = newId();
    desk.patientId = id;
    desk.type = ReminderType::recall;
    desk.title = candidate.name;
    desk.dueDate = RecallService::staffReminderDue(now, workingDays);
    desk.channel = QStringLiteral("notification");
    desk.status = QStringLiteral("pending");
    co_await store->saveReminder(desk);
    // Noted right after the save, so the error path and Undo know exactly which reminders exist.
    created.append(desk);
    if (alarms) {
      try {
        // Alarms are set for the desk reminder alone; undo likewise cancels them by the
        // "notification" channel.
        co_await alarms->schedule(desk);
      } catch (...) {
        // The reminder stays saved; it rings once the device can show it.
      }
    }
    if (message) {
      Reminder mail;
      mail.id = newId();
      mail.patientId = id;
      mail.type = ReminderType::recall;
      mail.title = message->subject;
      // Due at once, unlike the desk reminder, whose date is worked out from the clinic's working
      // days.
      mail.dueDate = now;
      mail.channel = QStringLiteral("email");
      mail.status = QStringLiteral("pending");
      mail.note = message->body;
      co_await store->saveReminder(mail);
      created.append(mail);
    }
  } catch (...) {
    if (self) {
      showAppError(this, std::current_exception());
      // Reloads if anything was saved: when the desk reminder went through and the e-mail one
      // failed, created holds one entry and the list has to show it.
      end(id, !created.isEmpty());
    }
    co_return;
  }
  if (!self) {
    // With the page gone the window just confirms the reminder, without an Undo.
    if (host) showAppNotice(host, pick(f, u"Recall reminder set", u"یادآوری مراجعه تنظیم شد"));
    co_return;
  }
  // The closure captures copies and no this, so Undo still works after the page has closed.
  say(host, pick(f, u"Recall reminder set", u"یادآوری مراجعه تنظیم شد"), [self, host, created, store, alarms] {
    startDetached(undoRecallReminders(store, alarms, self, host, created), kRecallsPageTag,
                  QStringLiteral("undo a recall reminder"));
  });
  // Reloads because the new reminder can change whether the patient counts as chased, and with it
  // the card's text and place.
  end(id, true);
}

}  // namespace qiv
