/*
 * Fills one scrolled column with the ways to reach support. The constructor reads the stored
 * contact and the patient mode, starts watching the inbox, builds the column, and then starts two
 * coroutines: refresh() rebuilds the column if the fetched contact differs, and loadVersion()
 * stores the version for later messages. rebuild() empties and refills the whole column, also on a
 * language change, while an inbox update goes through fillInbox() alone, which keeps the tiles of
 * requests still listed.
 */
#include "presentation/features/help/help_support_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "l10n/app_localizations.h"
#include "presentation/features/help/support_ticket_tile.h"
#include "presentation/features/sync_status/sync_status_model.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/themed_icon.h"
#include "uikit/layout/detail_page_frame.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kTag = QStringLiteral("Support");

// Plain text is set explicitly because a Qt label otherwise guesses the format, and a configured
// value that looks like markup would be rendered instead of shown as it is.
ThemedLabel* plain(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color,
                   QWidget* parent) {
  auto* label = new ThemedLabel(text, role, color, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

// A small muted icon and a text beside it.
QWidget* iconLine(AppIconKind icon, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  h->addWidget(new ThemedIcon(icon, 18, &OrvaneColors::inkMuted, row), 0, Qt::AlignTop);
  h->addWidget(plain(text, &OrvaneText::body, &OrvaneColors::inkSoft, row), 1);
  return row;
}

}  // namespace

HelpSupportPage::HelpSupportPage(HelpSupportServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
  setObjectName(QStringLiteral("HelpSupportPage"));
  // The contact at hand is enough for the first build, so the page does not wait for refresh().
  if (services_.reach.contact) contact_ = services_.reach.contact();
  // Read once for the life of the page; without the function the page counts as not in patient
  // mode.
  patientMode_ = services_.reach.patientMode && services_.reach.patientMode();
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  // The bar lies outside column_, so the back button outlives each rebuild(), which only sets its
  // text.
  back_ = addDetailPageBar(this, v, QStringLiteral("/admin/clinic")).back;
  back_->setObjectName(QStringLiteral("help.back"));
  // centredScrollColumn() sets this pointer, so it must run before the scroller is added to the
  // layout below.
  QScrollArea* scroller = nullptr;
  QWidget* column = centredScrollColumn(scroller, 680);
  column_ = new QVBoxLayout(column);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(12);
  v->addWidget(scroller, 1);
  // In patient mode threads_ stays null, and rebuild() leaves out the inbox section on that alone.
  if (services_.inbox && !patientMode_) {
    threads_ = services_.inbox->watchThreads();
    connect(threads_.get(), &ValueWatchBase::updated, this, [this] { fillInbox(); });
  }
  // The column is built before the coroutines start, since refresh() may call rebuild() itself.
  rebuild();
  startDetached(refresh(), kTag, QStringLiteral("refresh the support contact"));
  startDetached(loadVersion(), kTag, QStringLiteral("learn the app version"));
}

HelpSupportPage::~HelpSupportPage() = default;

QCoro::Task<> HelpSupportPage::refresh() {
  if (!services_.refreshContact) co_return;
  QPointer<HelpSupportPage> self(this);
  SupportContact fresh;
  try {
    fresh = co_await services_.refreshContact();
  } catch (const std::exception&) {
    co_return;  // the stored values stay
  }
  // The page may be gone after the await, so `self` is tested before contact_ is read. An
  // unchanged contact ends here, which spares the page a rebuild that would delete and remake its
  // widgets, inbox tiles included.
  if (!self || fresh == contact_) co_return;
  contact_ = fresh;
  rebuild();
}

QCoro::Task<> HelpSupportPage::loadVersion() {
  if (!services_.reach.appVersion) co_return;
  QPointer<HelpSupportPage> self(this);
  QString version;
  try {
    version = co_await services_.reach.appVersion();
  } catch (const std::exception&) {
    co_return;
  }
  // The version is not shown on the page, so nothing is rebuilt; the WhatsApp and email handlers
  // read version_ when they are tapped.
  if (self && !version.isEmpty()) version_ = version;
}

void HelpSupportPage::rebuild() {
  // These pointers refer to children of inboxList_, which the loop below deletes along with the
  // column. They are dropped first so that fillInbox() cannot meet a tile that no longer exists.
  tiles_.clear();
  inboxList_ = nullptr;
  inboxLayout_ = nullptr;
  // takeAt() hands over the item but does not delete its widget, so both are deleted here, the
  // widget first because it is reached through the item. The closing stretch has no widget, and
  // deleting null does nothing.
  while (QLayoutItem* item = column_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget* host = column_->parentWidget();
  const bool fa = AppDate::isFa(this);
  back_->setText(pick(fa, u"Back", u"بازگشت"));
  setWindowTitle(pick(fa, u"Help & support", u"راهنما و پشتیبانی"));
  // Adds a widget at the end of the column and names it if a name is given; without one, a name
  // already set on the widget stays.
  const auto add = [this](QWidget* w, const char* name = nullptr) {
    if (name) w->setObjectName(QString::fromLatin1(name));
    column_->addWidget(w);
    return w;
  };

  add(plain(pick(fa, u"Talk to a real person on the Qiv team.", u"با یکی از اعضای تیم قیو صحبت کنید."),
            &OrvaneText::body, &OrvaneColors::ink, host));
  if (const QString hours = contact_.hours(fa); !hours.isEmpty())
    add(iconLine(AppIconKind::schedule, pick(fa, u"Hours: ", u"ساعت پاسخگویی: ") + hours, host), "help.hours");
  if (!patientMode_) {
    auto* guides = new ListRow(pick(fa, u"Find the answer yourself", u"خودتان پاسخ را پیدا کنید"), host);
    guides->setSubtitle(pick(fa, u"Short how-tos that open without internet.",
                             u"راهنمای کوتاه که بدون اینترنت هم باز می‌شود."));
    guides->setLeading(new ThemedIcon(AppIconKind::helpOutline, 22, &OrvaneColors::inkSoft));
    guides->setTrailing(new ThemedIcon(AppIconKind::chevronRight, 18, &OrvaneColors::inkMuted));
    guides->setTappable(true);
    connect(guides, &ListRow::tapped, this, [this] {
      if (Router* router = RouterView::of(this))
        startDetached(router->push(QStringLiteral("/help/guides")), kTag, QStringLiteral("open the guides"));
    });
    add(guides, "help.guides");
  }
  // No test of patientMode_ is needed here, since threads_ is only set outside patient mode.
  if (threads_) {
    auto* inbox = new QWidget(host);
    inbox->setObjectName(QStringLiteral("help.inbox"));
    auto* col = new QVBoxLayout(inbox);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    col->addWidget(
        plain(pick(fa, u"Message support", u"پیام به پشتیبانی"), &OrvaneText::title, &OrvaneColors::ink, inbox));
    col->addWidget(plain(
        pick(
            fa, u"Write to our team here. Whoever is free answers, and the reply comes back in the app.",
            u"همین‌جا برای تیم ما بنویسید. هر کدام از ما که آزاد باشد پاسخ می‌دهد و پاسخ در همین برنامه می‌رسد."),
        &OrvaneText::body, &OrvaneColors::inkSoft, inbox));
    if (services_.canCompose) {
      auto* write = new OrvaneButton(
          OrvaneButton::Variant::tonal, pick(fa, u"New message", u"پیام تازه"),
          [this] {
            if (Router* router = RouterView::of(this))
              startDetached(router->push(QStringLiteral("/help/new")), kTag, QStringLiteral("write to support"));
          },
          AppIconKind::send, inbox);
      write->setObjectName(QStringLiteral("help.newMessage"));
      col->addWidget(write, 0, Qt::AlignLeading);
    }
    // The requests get a widget of their own, so fillInbox() can empty its layout without touching
    // the heading and the "New message" button above.
    inboxList_ = new QWidget(inbox);
    inboxLayout_ = new QVBoxLayout(inboxList_);
    inboxLayout_->setContentsMargins(0, 0, 0, 0);
    inboxLayout_->setSpacing(8);
    col->addWidget(inboxList_);
    add(inbox);
    // Called once inboxLayout_ is set, to show the threads the watch already holds; later changes
    // arrive through its signal.
    fillInbox();
    add(dividerLine(Qt::Horizontal, host));
    add(plain(pick(fa, u"Or reach us directly", u"یا مستقیم با ما در تماس باشید"), &OrvaneText::title,
              &OrvaneColors::ink, host));
  }

  // Empty when the contact yields no WhatsApp number; this decides both the chat button and,
  // further down, whether the "not reached this device" text is needed.
  const std::optional<QString> digits = supportWhatsappDigitsOf(contact_);
  const QString phone = contact_.phone.trimmed();
  const QString mail = contact_.email.trimmed();
  // One contact value with its buttons. An empty label, note or action leaves that part out, while
  // Copy is there for every row. The key names the parts too: "help.email" gives
  // "help.email.action" and "help.email.copy". The lambda captures by reference because it is only
  // called within rebuild(); the Copy handler holds its own copy of the value, as it outlives this
  // call.
  const auto contactRow = [&](const char* key, AppIconKind icon, const QString& label, const QString& value,
                              const QString& note, const QString& action, std::function<void()> act) {
    auto* row = new QWidget(host);
    row->setObjectName(QString::fromLatin1(key));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(new ThemedIcon(icon, 18, &OrvaneColors::inkMuted, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    if (!label.isEmpty()) texts->addWidget(plain(label, &OrvaneText::small, &OrvaneColors::inkMuted, row));
    auto* shown = plain(value, &OrvaneText::bodyStrong, &OrvaneColors::ink, row);
    // Numbers and addresses read left to right in either language.
    shown->setLayoutDirection(Qt::LeftToRight);
    // The side is given in absolute terms because the label's own direction is forced to left to
    // right: on a Persian page the value still stands at the right, where the other texts begin.
    shown->setAlignment(Qt::AlignAbsolute | (fa ? Qt::AlignRight : Qt::AlignLeft));
    texts->addWidget(shown);
    if (!note.isEmpty()) texts->addWidget(plain(note, &OrvaneText::small, &OrvaneColors::inkMuted, row));
    h->addLayout(texts, 1);
    if (!action.isEmpty() && act) {
      auto* b = new OrvaneButton(OrvaneButton::Variant::text, action, std::move(act), std::nullopt, row);
      b->setObjectName(QString::fromLatin1(key) + QStringLiteral(".action"));
      h->addWidget(b, 0, Qt::AlignVCenter);
    }
    auto* copyButton = new OrvaneButton(
        OrvaneButton::Variant::text, pick(fa, u"Copy", u"کپی"), [this, value] { copy(value); }, AppIconKind::copy, row);
    copyButton->setObjectName(QString::fromLatin1(key) + QStringLiteral(".copy"));
    h->addWidget(copyButton, 0, Qt::AlignVCenter);
    add(row);
  };
  if (!patientMode_ && digits) {
    // The digits are copied into the handler, but version_ is read at the tap, so a version that
    // arrives after this build is still used.
    auto* chat = new OrvaneButton(
        OrvaneButton::Variant::filled, pick(fa, u"Chat on WhatsApp", u"گفت‌وگو در واتساپ"),
        [this, d = *digits] { openSupportWhatsapp(this, services_.reach, d, version_); }, AppIconKind::send, host);
    add(chat, "help.whatsapp");
    add(plain(
        pick(
            fa, u"WhatsApp opens with your clinic's details filled in. Write your question and send it.",
            u"واتساپ با مشخصات مطب شما باز می‌شود. سؤالتان را بنویسید و بفرستید."),
        &OrvaneText::small, &OrvaneColors::inkMuted, host));
  }
  // No action is passed for the phone, so its row offers Copy alone.
  if (!patientMode_ && !phone.isEmpty())
    contactRow("help.phone", AppIconKind::smartphone, QString(), phone, QString(), QString(), {});
  if (!patientMode_ && !mail.isEmpty())
    contactRow("help.email", AppIconKind::mail, QString(), mail, QString(), pick(fa, u"Email", u"ایمیل"),
               [this, mail] { email(mail); });
  // Reached only when no WhatsApp number, phone or email is left to show. Phone and email were
  // trimmed above, so a phone of two spaces becomes empty and counts as missing.
  if (!patientMode_ && !digits && phone.isEmpty() && mail.isEmpty()) {
    // Asking a device that is online to connect sends its staff looking for a
    // fault they do not have: the details simply have not come.
    const bool online = services_.syncState && syncReachesServer(services_.syncState());
    add(iconLine(
            AppIconKind::info,
            online
                ? pick(
                      fa,
                      u"Support details haven't reached this device yet, though it is connected. Open this "
                      u"page again later, or use the contact page on our website.",
                      u"مشخصات پشتیبانی هنوز به این دستگاه نرسیده است، با اینکه به اینترنت وصل است. بعداً "
                      u"این صفحه را دوباره باز کنید، یا از صفحهٔ تماس وب‌سایت ما استفاده کنید.")
                : pick(
                      fa,
                      u"Support details haven't reached this device yet. Connect to the internet and open "
                      u"this page again, or use the contact page on our website.",
                      u"مشخصات پشتیبانی هنوز به این دستگاه نرسیده است. به اینترنت وصل شوید و این صفحه را "
                      u"دوباره باز کنید، یا از صفحهٔ تماس وب‌سایت ما استفاده کنید."),
            host),
        "help.notSetUp");
  }
  // The code is shown in patient mode as well, unlike the phone and email rows; a missing function
  // or an empty code leaves the row out.
  if (const QString code = services_.reach.clinicCode ? services_.reach.clinicCode() : QString(); !code.isEmpty())
    contactRow(
        "help.clinicCode", AppIconKind::info, pick(fa, u"Your clinic code", u"کد مطب شما"), code,
        pick(
            fa, u"Support uses it to find your clinic. Give it when you call.",
            u"پشتیبانی با این کد مطب شما را پیدا می‌کند. هنگام تماس آن را بگویید."),
        QString(), {});
  add(iconLine(AppIconKind::lockOutline,
               pick(fa,
                    u"Never send patient names, files or X-rays over WhatsApp or email. Your clinic code and a "
                    u"screenshot with no patient on it are enough.",
                    u"نام بیمار، پرونده یا عکس رادیوگرافی را هرگز در واتساپ یا ایمیل نفرستید. کد مطب و تصویری از صفحه "
                    u"بدون اطلاعات بیمار کافی است."),
               host),
      "help.privacy");
  if (!patientMode_ && services_.makerSite.isValid()) {
    // The path starts with a slash, so resolved() keeps the scheme and host of makerSite and
    // replaces its path: a site whose path is "/about/" leads to "/fa/contact/" in Persian. The
    // language is fixed at build time, which holds because a language change rebuilds the page.
    const QUrl site =
        services_.makerSite.resolved(QUrl(fa ? QStringLiteral("/fa/contact/") : QStringLiteral("/en/contact/")));
    auto* web = new OrvaneButton(
        OrvaneButton::Variant::text,
        pick(fa, u"Contact page on our website", u"صفحهٔ تماس در وب‌سایت"),
        [this, site] {
          if (services_.reach.open) services_.reach.open(site);
        },
        AppIconKind::globe, host);
    column_->addWidget(web, 0, Qt::AlignLeading);
    web->setObjectName(QStringLiteral("help.website"));
  }
  // Asked again on each rebuild, and independent of patientMode_; without the function the row is
  // left out.
  if (services_.checklistApplies && services_.checklistApplies()) {
    add(dividerLine(Qt::Horizontal, host));
    auto* again = new ListRow(pick(fa, u"Getting started", u"شروع کار"), host);
    again->setSubtitle(pick(
        fa, u"Show the setup steps on the home screen again.",
        u"گام‌های راه‌اندازی دوباره در صفحهٔ خانه نمایش داده شود."));
    again->setLeading(new ThemedIcon(AppIconKind::checklist, 22, &OrvaneColors::inkSoft));
    again->setTrailing(new ThemedIcon(AppIconKind::chevronRight, 18, &OrvaneColors::inkMuted));
    again->setTappable(true);
    // The checklist is brought back before the move to the home route, so that it is already asked
    // for when the home screen comes up.
    connect(again, &ListRow::tapped, this, [this] {
      if (services_.showChecklistAgain) services_.showChecklistAgain();
      if (Router* router = RouterView::of(this)) router->go(QStringLiteral("/"));
    });
    add(again, "help.gettingStarted");
  }
  // Takes up the spare height, so the rows stay together at the top of a tall window.
  column_->addStretch(1);
}

// Brings the list in line with the watched threads and reuses tiles by ticket id, so an update
// does not remake a request that is still there.
void HelpSupportPage::fillInbox() {
  // An update can arrive while no inbox section is built; the next rebuild() then fills the list
  // itself.
  if (!inboxLayout_) return;
  const bool fa = AppDate::isFa(this);
  // A watch that has no value yet is treated like an empty list.
  const QList<SupportThread> threads = threads_ && threads_->value() ? *threads_->value() : QList<SupportThread>{};
  // Empties the layout but deletes only the heading or the empty note. Tiles merely lose their
  // place: they remain children of inboxList_ and are found again through tiles_.
  while (QLayoutItem* item = inboxLayout_->takeAt(0)) {
    if (QWidget* w = item->widget(); w && !qobject_cast<SupportTicketTile*>(w)) delete w;
    delete item;
  }
  if (threads.isEmpty()) {
    // The loop above spared the tiles, so with no threads left they have to be deleted here.
    for (SupportTicketTile* tile : std::as_const(tiles_)) delete tile;
    tiles_.clear();
    inboxLayout_->addWidget(plain(
        pick(
            fa, u"No messages yet — your conversations with Qiv support show here, with our replies.",
            u"هنوز پیامی ندارید؛ گفت‌وگوهایتان با پشتیبانی قیو و پاسخ‌های ما اینجا نمایش داده می‌شوند."),
        &OrvaneText::body, &OrvaneColors::inkMuted, inboxList_));
    // The layout was emptied above, so the note just added is the item at index 0.
    inboxLayout_->itemAt(0)->widget()->setObjectName(QStringLiteral("help.requestsEmpty"));
    return;
  }
  auto* heading = plain(pick(fa, u"My requests", u"درخواست‌های من"), &OrvaneText::eyebrow,
                        &OrvaneColors::inkMuted, inboxList_);
  heading->setObjectName(QStringLiteral("help.requests"));
  inboxLayout_->addWidget(heading);
  QSet<QString> shown;
  for (const SupportThread& thread : threads) {
    // operator[] puts in a null pointer for an id not seen before, and the reference lets the new
    // tile be stored straight into the hash.
    SupportTicketTile*& tile = tiles_[thread.ticket.id];
    if (!tile) {
      tile = new SupportTicketTile(inboxList_);
      // The handler keeps its own copy of the id, since `thread` belongs to a list that ends with
      // this call.
      const QString id = thread.ticket.id;
      if (services_.canOpenThreads)
        tile->onTap = [this, id] {
          if (Router* router = RouterView::of(this))
            startDetached(router->push(supportThreadRoute(id)), kTag, QStringLiteral("open a request"));
        };
    }
    tile->set(thread);
    // New and reused tiles are both added here, so the layout follows the order of the threads
    // even when that has changed.
    inboxLayout_->addWidget(tile);
    shown.insert(thread.ticket.id);
  }
  // Deletes the tiles whose thread is gone. With tiles for A and B and threads B and C, the loop
  // above reuses B and makes C, and this one deletes A. erase() returns the next position, so the
  // iterator is advanced by hand only for a tile that stays.
  for (auto it = tiles_.begin(); it != tiles_.end();) {
    if (shown.contains(it.key())) {
      ++it;
      continue;
    }
    delete it.value();
    it = tiles_.erase(it);
  }
}

void HelpSupportPage::copy(const QString& text) {
  QApplication::clipboard()->setText(text);
  showAppNotice(this, pick(AppDate::isFa(this), u"Copied", u"کپی شد"));
}

void HelpSupportPage::email(const QString& address) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const QString message = supportMessage(supportWordsOf(l), supportAboutOf(services_.reach, l.isPersian(), version_));
  const QString link = mailtoUri(address, message, pick(l.isPersian(), u"Qiv support", u"پشتیبانی قیو"));
  // Strict parsing makes a malformed link an invalid URL instead of repairing it. If there is no
  // opener, or it reports failure, the address goes to the clipboard with a notice, so the tap
  // still has a result.
  if (services_.reach.open && services_.reach.open(QUrl(link, QUrl::StrictMode))) return;
  copy(address);
}

void HelpSupportPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Texts are fixed when the widgets are made, so another language needs the whole column anew;
  // contact_, version_ and the inbox watch carry over.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) rebuild();
}

}  // namespace qiv
