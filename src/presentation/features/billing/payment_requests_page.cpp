/*
 * Draws one patient's payment requests as a grid of cards and turns a menu choice on a card into
 * an operation on the state holder. State flows one way: the holder signals a change, render()
 * redraws the page from its state, and setRequest() refills the cards. Choices flow back as
 * actionChosen, which run() answers by asking the user where needed, awaiting the operation and
 * telling its outcome through report() or a notice that offers an undo. The page may be destroyed
 * during any of those waits, so the coroutines hold it by a QPointer and test it after resuming.
 */
#include "presentation/features/billing/payment_requests_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/billing/payment_request_dialogs.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/lab_case/lab_date_field.h"
#include "presentation/features/ledger/ledger_page.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/payment_receipt_print.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kPaymentRequestsPageTag = QStringLiteral("PaymentRequestsPage");

// Gives the size of a difference whichever way it goes, so that a payment below the requested
// amount and one above it are both noticed: 80 - 100 and 120 - 100 both give 20.
Money magnitude(Money m) { return m.isNegative() ? -m : m; }

}  // namespace

// Builds the widgets once and leaves them blank; setRequest() fills them and can be called again
// on the same card for each redraw.
PaymentRequestCard::PaymentRequestCard(QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget;
  auto* row = new QHBoxLayout(body_);
  row->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  // The five labels pair by index with the five texts setRequest() puts together: amount, partial
  // payment, reference, note, and the line of date, author and sending. Adding a text there needs
  // a label here, and the order must stay the same in both.
  for (int i = 0; i < 5; ++i) {
    auto* label = new ThemedLabel(QString(), i == 0 ? &OrvaneText::kpiValue : &OrvaneText::small,
                                  i == 0 ? &OrvaneColors::ink : &OrvaneColors::inkSoft);
    label->setWordWrap(true);
    lines_.append(label);
    texts->addWidget(label);
  }
  hint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::warnDeep);
  hint_->setWordWrap(true);
  texts->addWidget(hint_);
  row->addLayout(texts, 1);
  auto* side = new QVBoxLayout;
  // The chip is deleted and rebuilt when the status word changes. This host keeps its place in the
  // column, above the menu button, while that happens.
  chipHost_ = new QWidget;
  new QHBoxLayout(chipHost_);
  chipHost_->layout()->setContentsMargins(0, 0, 0, 0);
  side->addWidget(chipHost_, 0, Qt::AlignTrailing);
  menu_ = new IconButton(
      AppIconKind::moreVert,
      [this] {
        // On the heap and not run in a loop of its own: the page can go while
        // the menu is open (the app locking, the session ending), and the
        // menu, the card's child, goes with it.
        auto* menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("requestMenu"));
        // A new menu is made for every press and is a child of the card, so without this closed
        // menus would pile up until the card itself went.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The actions are read at the press, so the menu offers what the latest setRequest()
        // brought. A redraw while the menu is open replaces actions_ but leaves the open menu as
        // it was.
        for (const auto& [action, label] : actions_) {
          // Copied out because the binding refers into actions_, which a redraw may replace before
          // the choice is made. The card, not the menu, is the receiver of the queued call, so the
          // call still arrives after the closed menu has been deleted.
          const RequestAction chosen = action;
          // Acted on once the menu closed, and only while the card stands.
          connect(
              menu->addAction(label), &QAction::triggered, this, [this, chosen] { Q_EMIT actionChosen(chosen); },
              Qt::QueuedConnection);
        }
        menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
      },
      QString());
  menu_->setObjectName(QStringLiteral("requestMenuButton"));
  spinner_ = new Spinner(20);
  side->addWidget(menu_, 0, Qt::AlignTrailing);
  // The spinner and the menu button share this corner; setRequest() shows one and hides the other,
  // by whether the request is busy.
  side->addWidget(spinner_, 0, Qt::AlignTrailing);
  side->addStretch(1);
  row->addLayout(side);
  outer->addWidget(new AppCard(body_));
}

// Fills the card from one request and the state it belongs to. The state supplies what the request
// alone can't tell: the ledger payment behind it, how that payment stands, and whether an
// operation on it is running. It is safe to repeat in another language, since every text is set
// anew.
void PaymentRequestCard::setRequest(const PaymentRequest& r, const PaymentRequestsState& s, bool fa,
                                    const std::optional<QString>& author, QList<std::pair<RequestAction, QString>> menu,
                                    bool bySms) {
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  const MoneyContext money(fa);
  QStringList texts;
  texts << money.money(r.amount.toReal());
  // A payment is looked up for a paid request and nothing else. The second line then appears when
  // the payment differs from the request by more than kHalfCent: 80 received on a request of 100
  // reads "Paid 80 of 100", while 100 on 100 leaves the text empty and its label hidden. An empty
  // text is still appended, to keep the later lines at their index.
  const std::optional<LedgerEntry> paid = r.status == kRequestPaid ? s.paymentOf(r) : std::nullopt;
  if (paid && magnitude(paid->amount - r.amount) > kHalfCent)
    texts << (fa ? money.money(paid->amount.toReal()) + QStringLiteral(" از ") + money.money(r.amount.toReal()) +
                       QStringLiteral(" پرداخت شد")
                 : QStringLiteral("Paid ") + money.money(paid->amount.toReal()) + QStringLiteral(" of ") +
                       money.money(r.amount.toReal()));
  else texts << QString();
  texts << pick(fa, u"Reference", u"کد پیگیری") + QStringLiteral(": ") + r.reference;
  texts << r.note.trimmed();
  // emailedAt marks a sent request on both channels; bySms decides the word for it.
  const QString sentWord = bySms ? pick(fa, u"Sent by SMS", u"با پیامک فرستاده شد") : pick(fa, u"Emailed", u"ایمیل شد");
  texts << money.joinParts(
      {AppDate::formatAtFor(r.createdAt, fa), author, r.emailedAt ? std::optional(sentWord) : std::nullopt});
  for (int i = 0; i < lines_.size(); ++i) {
    lines_[i]->setText(texts[i]);
    lines_[i]->setVisible(!texts[i].isEmpty());
    // Without AlignAbsolute, Qt mirrors left and right in a right-to-left widget, and the side
    // picked here for Persian would be turned back to the left.
    lines_[i]->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
  }
  QString hint;
  // One hint at most is shown, and the order sets which. Trouble with the payment of a received
  // request comes first, then a payment on the ledger that the request isn't matched to, then a
  // balance that suggests payment at the desk. An empty standing equals neither value tested, so
  // such a request goes on to the later checks, as does one whose payment is on the ledger.
  const auto standing = s.paymentStandingOf(r);
  if (standing == RequestPaymentStanding::takenBack)
    hint = pick(fa, u"Its payment was taken back on the ledger. Undo received sets the request back to pending.",
                u"پرداختش در دفتر مالی برگشت خورده است. «واگرد دریافت» درخواست را دوباره در انتظار پرداخت "
                u"می‌گذارد.");
  else if (standing == RequestPaymentStanding::notOnLedger)
    hint = pick(fa, u"Its payment is not on this device's ledger: it was taken off, or has not synced here yet.",
                u"پرداختش در دفتر مالیِ این دستگاه نیست؛ یا برداشته شده یا هنوز به این دستگاه نرسیده است.");
  else if (const auto stray = s.strayPaymentOf(r))
    hint = fa ? QStringLiteral("پرداختی به مبلغ ") + money.money(stray->amount.toReal()) +
                    QStringLiteral(" برای این درخواست در دفتر مالی هست. آن را «ثبت دریافت» کنید تا تطبیق داده شود.")
              : QStringLiteral("A payment of ") + money.money(stray->amount.toReal()) +
                    QStringLiteral(" for this request is on the ledger. Mark it received to match it.");
  else if (mayBePaidWithoutIt(r, s.ledger))
    // Paid at the desk without the request, it would still read as owed.
    hint = pick(
        fa,
        u"Nothing is owed on the ledger now: it may have been paid at the desk. Cancel the request so "
        u"the patient doesn't pay it twice.",
        u"اکنون در دفتر مالی بدهی‌ای نیست؛ شاید در پذیرش پرداخت شده باشد. درخواست را لغو کنید تا بیمار "
        u"دوبار پرداخت نکند.");
  hint_->setText(hint);
  hint_->setVisible(!hint.isEmpty());
  hint_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QString status = r.status == kRequestPaid        ? pick(fa, u"Paid", u"پرداخت‌شده")
                         : r.status == kRequestCancelled ? pick(fa, u"Cancelled", u"لغوشده")
                                                         : pick(fa, u"Pending", u"در انتظار");
  // The displayed word is the key, so the chip is rebuilt on a change of language as well as of
  // status, and left alone on other redraws. Deleting the old chip also takes it out of the host's
  // layout.
  if (status != status_) {
    status_ = status;
    delete chip_;
    chip_ = new StatusChip(status, r.status == kRequestPaid        ? std::optional(c.brandDeep)
                                   : r.status == kRequestCancelled ? std::optional(c.inkMuted)
                                                                   : std::nullopt);
    chipHost_->layout()->addWidget(chip_);
  }
  // Kept for the next press of the menu button; nothing is shown from it now.
  actions_ = std::move(menu);
  const bool isBusy = s.busyIds.contains(r.id);
  menu_->setVisible(!isBusy);
  spinner_->setVisible(isBusy);
}

// isHidden() tells whether the label itself was hidden, whereas isVisible() would also be false
// for a label whose page isn't on screen. The texts can therefore be read before the page is
// shown; hintText() and busy() rely on the same.
QStringList PaymentRequestCard::shownTexts() const {
  QStringList out;
  for (QLabel* l : lines_)
    if (!l->isHidden()) out << l->text();
  return out;
}

QString PaymentRequestCard::statusText() const { return status_; }
QString PaymentRequestCard::hintText() const { return hint_->isHidden() ? QString() : hint_->text(); }
bool PaymentRequestCard::busy() const { return !spinner_->isHidden(); }

// The order at the end matters: the state signal is connected before load() starts, so a state
// published while load() is still on its first step is drawn too. The closing render() then shows
// whatever state the holder has by that time.
PaymentRequestsPage::PaymentRequestsPage(QString patientId, PaymentRequestsPageDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("paymentRequestsPage"));
  // The questions and the exporter can be supplied by the caller; those left unset get the
  // standard ones here. Later code calls them without a test, so they must be filled before any
  // action can run.
  if (!deps_.askNewRequest) deps_.askNewRequest = askNewRequestDialog;
  if (!deps_.askReceived) deps_.askReceived = askReceivedDialog;
  if (!deps_.confirm) deps_.confirm = askLedgerQuestion;
  // Shared, because a receipt's job takes its own reference and may outlast the page.
  if (!deps_.exporter) deps_.exporter = std::make_shared<PdfExport>();
  // The holder takes its dependencies by value. The page keeps its own copy in deps_ and asks it
  // for the member's rights when it builds menus and questions.
  cubit_ = std::make_unique<PaymentRequestsCubit>(patientId_, deps_.cubit);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(24, 0, 24, 0);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(),
                           [this] { leaveRoutedPage(this, QStringLiteral("/patients/") + patientId_); });
  back_->setObjectName(QStringLiteral("requests:back"));
  addBackKeys(this, [this] { leaveRoutedPage(this, QStringLiteral("/patients/") + patientId_); });
  bar->addWidget(back_, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  name_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  // QLabel guesses by default whether a text is rich text. A name is typed by people, so it is
  // fixed as plain and a "<" in it shows as written.
  name_->setTextFormat(Qt::PlainText);
  caption_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  titles->addWidget(name_);
  titles->addWidget(caption_);
  bar->addLayout(titles, 1);
  column->addLayout(bar);

  // Four panes share the space below the title: progress, patient missing, no requests, and the
  // grid. render() alone picks which is shown.
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  missing_ = new EmptyState;
  missing_->setIcon(AppIconKind::personOff);
  stack_->addWidget(missing_);
  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::ledger);
  empty_->setActionIcon(AppIconKind::add);
  empty_->setPageAction(true);
  // The same step as the floating button starts. render() hides that button while the list is
  // empty, so the two aren't offered together.
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(startNewRequest(), kPaymentRequestsPageTag, QStringLiteral("a new request")); });
  stack_->addWidget(empty_);
  gridHost_ = new QWidget;
  gridHost_->setMaximumWidth(1760);
  grid_ = new ResponsiveGridLayout(360, 4, 14, 14, gridHost_);
  grid_->setContentsMargins(0, 0, 0, 0);
  auto* centre = new QWidget;
  auto* centring = new QHBoxLayout(centre);
  // Room under the last card, so the floating button never covers it.
  centring->setContentsMargins(16, 16, 16, 88);
  centring->addWidget(gridHost_, 1, Qt::AlignTop);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(centre);
  stack_->addWidget(scroll_);
  column->addLayout(stack_, 1);

  // A child of the page that belongs to no layout, so nothing moves it by itself: resizeEvent()
  // and render() both have to place it.
  fab_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(startNewRequest(), kPaymentRequestsPageTag, QStringLiteral("a new request")); },
      AppIconKind::add, this);
  fab_->setObjectName(QStringLiteral("requests:new"));
  connect(cubit_.get(), &PaymentRequestsCubit::stateChanged, this, [this] { render(); });
  startDetached(cubit_->load(), kPaymentRequestsPageTag, QStringLiteral("load"));
  render();
}

// The holder is closed while the page is still whole, and destroyed afterwards together with the
// other members.
PaymentRequestsPage::~PaymentRequestsPage() { cubit_->close(); }

bool PaymentRequestsPage::fa() const { return AppDate::isFa(this); }
// A callback that wasn't given counts as no permission, so the email or SMS action is left out of
// the menus.
bool PaymentRequestsPage::mayContact() const { return deps_.cubit.mayContact && deps_.cubit.mayContact(); }
bool PaymentRequestsPage::showsProgress() const { return stack_->currentWidget() == progress_; }
QString PaymentRequestsPage::titleText() const { return name_->isHidden() ? QString() : name_->text(); }

// The texts and alignments are set in code, so a change of language, locale or direction needs a
// full redraw. The direction setRequest() sets goes to a card and its children, not up to the
// page, so it doesn't lead back here.
void PaymentRequestsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void PaymentRequestsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(fab_);
}

// Lists the actions in the order the menu shows them. This is just an offer made from the state at
// the last redraw: the request can change before the press, and the operation then answers with an
// outcome such as alreadyPaid.
QList<std::pair<RequestAction, QString>> PaymentRequestsPage::menuOf(const PaymentRequest& r) const {
  const bool isFa = fa();
  const bool stray = cubit_->state().strayPaymentOf(r).has_value();
  QList<std::pair<RequestAction, QString>> out;
  if (r.status == kRequestPending && mayContact())
    out.append({RequestAction::email, deps_.smsChannel ? pick(isFa, u"Send SMS now", u"ارسال پیامک")
                                                       : pick(isFa, u"Email request", u"ارسال ایمیل درخواست")});
  // A request that isn't pending gets this too when the ledger has an unmatched payment for it. A
  // cancelled request whose payment turned up can thus be marked received and matched, which is
  // what the card's hint asks for.
  if (r.status == kRequestPending || stray)
    out.append({RequestAction::markReceived, pick(isFa, u"Mark received", u"ثبت دریافت")});
  if (r.status == kRequestPaid) {
    out.append({RequestAction::receipt, pick(isFa, u"Print receipt", u"چاپ رسید")});
    out.append({RequestAction::undoReceived, pick(isFa, u"Undo received", u"واگرد دریافت")});
  }
  // Cancelling is offered by the same status rule as marking paid.
  if (canMarkPaid(r.status)) out.append({RequestAction::cancel, pick(isFa, u"Cancel request", u"لغو درخواست")});
  if (canDelete(r.status)) out.append({RequestAction::remove, pick(isFa, u"Delete", u"حذف")});
  return out;
}

// Redraws the whole page from the holder's state and keeps nothing from the previous drawing but
// the cards, so it can be called at any time and any number of times. The titles come first
// because they apply to whichever pane is chosen below.
void PaymentRequestsPage::render() {
  const bool isFa = fa();
  const PaymentRequestsState& s = cubit_->state();
  back_->setText(pick(isFa, u"Back", u"بازگشت"));
  const QString caption = pick(isFa, u"Payment requests", u"درخواست‌های پرداخت");
  const bool named = !s.patientName.trimmed().isEmpty();
  name_->setText(s.patientName.trimmed());
  name_->setVisible(named);
  // A name reads from the page's side whatever its script.
  name_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isFa ? Qt::AlignRight : Qt::AlignLeft));
  caption_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isFa ? Qt::AlignRight : Qt::AlignLeft));
  caption_->setText(caption);
  // With a name the caption is a small muted line under it; without one, as when the state has no
  // patient name, the caption takes the look of the page title so that the page still has a
  // heading.
  caption_->setRole(named ? &OrvaneText::small : &OrvaneText::pageTitle);
  caption_->setColorRole(named ? &OrvaneColors::inkMuted : &OrvaneColors::ink);
  // The window names the page and whose requests they are, as the page does.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, s.patientName);
  setWindowTitle(titleNaming(caption, s.patientName));
  fab_->setText(pick(isFa, u"New payment request", u"درخواست پرداخت جدید"));
  fab_->setVisible(!s.loading && !s.patientMissing && !s.requests.isEmpty());
  // Placed once the stack shows its page: a stacked layout raises the page it
  // shows over its siblings, the floating button among them.
  const auto placeFab = qScopeGuard([this] { placeFloatingButton(fab_); });
  // The order of these checks matters. A list that is still loading may be empty, and so may that
  // of a missing patient; testing for emptiness first would tell the user there are no requests
  // when that isn't known.
  if (s.loading) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (s.patientMissing) {
    missing_->setTitle(pick(isFa, u"Patient not found", u"بیمار پیدا نشد"));
    missing_->setMessage(pick(isFa, u"This patient was removed, or has not reached this device yet.",
                              u"این بیمار حذف شده یا هنوز به این دستگاه نرسیده است."));
    stack_->setCurrentWidget(missing_);
    return;
  }
  if (s.requests.isEmpty()) {
    empty_->setTitle(pick(isFa, u"No payment requests yet", u"هنوز درخواست پرداختی ثبت نشده"));
    empty_->setMessage(
        pick(isFa, u"Send a payment link and track it here.", u"پیوند پرداخت بفرستید و اینجا پیگیری کنید."));
    empty_->setActionLabel(pick(isFa, u"New payment request", u"درخواست پرداخت جدید"));
    stack_->setCurrentWidget(empty_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
  while (grid_->count() > 0) delete grid_->takeAt(0);
  // The loop above deleted the grid's layout items, not the cards, which still stand in cards_
  // under their request's id. They are put back in the order of the current list.
  QHash<QString, PaymentRequestCard*> kept;
  order_.clear();
  for (const PaymentRequest& r : s.requests) {
    // take() removes the card from cards_ or gives null for a new id, so what remains after the
    // loop is the cards whose requests are gone. With cards for A and B and a list of B and C, B
    // is reused, C is created, and A is left to be deleted.
    PaymentRequestCard* card = cards_.take(r.id);
    if (!card) {
      card = new PaymentRequestCard;
      // The connection is made once per card and lives through many redraws, so it keeps the id
      // and looks the request up at the moment of the choice. A captured request would be the one
      // from the first drawing. If the id is no longer listed, nothing happens.
      const QString id = r.id;
      connect(card, &PaymentRequestCard::actionChosen, this, [this, id](RequestAction action) {
        for (const PaymentRequest& shown : cubit_->state().requests)
          if (shown.id == id)
            startDetached(run(shown, action), kPaymentRequestsPageTag, QStringLiteral("a request action"));
      });
    }
    card->setRequest(r, s, isFa, StaffByContext::staffBy(this, r.createdBy), menuOf(r), deps_.smsChannel);
    grid_->addWidget(card);
    card->QWidget::show();
    kept.insert(r.id, card);
    order_.append(card);
  }
  // Deleted later rather than at once, since this redraw can be the result of an action the card
  // itself just signalled, with its code still running.
  for (PaymentRequestCard* gone : std::as_const(cards_)) gone->deleteLater();
  cards_ = kept;
}

// Reads what the dialog should suggest, asks the user, and creates the request from the answer.
// opening_ covers the reading, when nothing is on screen yet and a second press would lead to a
// second dialog.
QCoro::Task<> PaymentRequestsPage::startNewRequest() {
  if (opening_) co_return;
  QPointer<PaymentRequestsPage> self(this);
  opening_ = true;
  RequestPrefill prefill;
  // A failed read must clear the flag before it is passed on to the caller; otherwise every later
  // press would return at the first line.
  try {
    prefill = co_await cubit_->newRequestPrefill();
  } catch (...) {
    if (self) opening_ = false;
    throw;
  }
  if (!self) co_return;
  opening_ = false;
  // An amount of zero or less is passed as no suggestion at all, so the dialog isn't given 0 as an
  // amount to ask for.
  const auto answer =
      co_await deps_.askNewRequest(this, prefill.amount > Money() ? std::optional(prefill.amount) : std::nullopt,
                                   prefill.awaitingInsurance, prefill.openRequested);
  if (!self || !answer) co_return;
  const PrResult result = co_await cubit_->create(answer->first, answer->second);
  // No text is given for `done`, so a created request brings up no notice; other outcomes show
  // theirs.
  if (self) report(result);
}

// Words for the outcomes that speak for themselves. The switch has no default branch, which lets
// the compiler point out an outcome added to the enum without a text here.
QString PaymentRequestsPage::outcomeText(PrOutcome o) const {
  const bool isFa = fa();
  switch (o) {
    case PrOutcome::voided:
      return pick(isFa, u"Payment removed from the ledger. The request is pending again.",
                  u"پرداخت از دفتر مالی برداشته شد. درخواست دوباره در انتظار پرداخت است.");
    case PrOutcome::reversed:
      return pick(
          isFa,
          u"A reversing entry was posted (only an owner or a manager can remove a payment). The request is "
          u"pending again.",
          u"یک ردیف برگشتی ثبت شد (فقط مالک یا مدیر می‌تواند پرداختی را حذف کند). درخواست دوباره در "
          u"انتظار پرداخت است.");
    case PrOutcome::reopenedOnly:
      return pick(isFa, u"The request is pending again. Nothing was written to the ledger.",
                  u"درخواست دوباره در انتظار پرداخت است. چیزی در دفتر مالی ثبت نشد.");
    case PrOutcome::legacyPaymentLocked:
      return pick(
          isFa,
          u"This request was received in an earlier version of the app. Only an owner or a manager can undo "
          u"it, and only while its payment is on this device's ledger. Nothing was changed.",
          u"این درخواست در نسخهٔ پیشینِ برنامه دریافت‌شده ثبت شده است. فقط مالک یا مدیر می‌تواند "
          u"دریافتش را واگرد کند، آن هم تا وقتی پرداختش در دفتر مالیِ این دستگاه هست. چیزی تغییر نکرد.");
    case PrOutcome::alreadyPaid:
      return pick(
          isFa, u"Not done: this request was marked received in the meantime.",
          u"انجام نشد؛ این درخواست در این فاصله دریافت‌شده ثبت شده است.");
    case PrOutcome::alreadyCancelled:
      return pick(isFa, u"Not done: this request was cancelled in the meantime.",
                  u"انجام نشد؛ این درخواست در این فاصله لغوشده است.");
    case PrOutcome::notPaid:
      return pick(isFa, u"Not done: this request is no longer marked received.",
                  u"انجام نشد؛ این درخواست دیگر دریافت‌شده نیست.");
    case PrOutcome::paidKeepsReceipt:
      return pick(
          isFa, u"A received request keeps its receipt and can't be deleted. Undo received first.",
          u"درخواستِ دریافت‌شده رسیدش را نگه می‌دارد و حذف نمی‌شود. اول دریافت را واگرد کنید.");
    case PrOutcome::hasLedgerPayment:
      return pick(isFa, u"Not done: a payment for this request is already on the ledger. Mark it received to match it.",
                  u"انجام نشد؛ پرداختی برای این درخواست از قبل در دفتر مالی هست. آن را «ثبت دریافت» کنید تا "
                  u"با همین پرداخت تطبیق داده شود.");
    case PrOutcome::changed:
      return pick(isFa, u"Not done: this request's payment changed while you were deciding. Look again and retry.",
                  u"انجام نشد؛ پرداختِ این درخواست در این فاصله تغییر کرد. دوباره نگاه کنید و از نو امتحان کنید.");
    case PrOutcome::gone:
      return pick(isFa, u"Not done: this request was deleted in the meantime.",
                  u"انجام نشد؛ این درخواست در این فاصله حذف شده است.");
    case PrOutcome::inFlight:
      return pick(isFa, u"Still working on this request. Wait a moment.",
                  u"کار این درخواست هنوز تمام نشده است؛ کمی صبر کنید.");
    case PrOutcome::invalidAmount: return pick(isFa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید");
    case PrOutcome::futureDate:
      return pick(isFa, u"The date received can't be in the future.",
                  u"تاریخ دریافت نمی‌تواند در آینده باشد.");
    // On the SMS channel this outcome means a missing mobile number, so the words go by the
    // channel and not by the outcome's name.
    case PrOutcome::noPatientEmail:
      return deps_.smsChannel ? pick(isFa, u"No mobile number on file for this patient.",
                                     u"شمارهٔ موبایلی برای این بیمار ثبت نشده است.")
                              : pick(isFa, u"No email on file for this patient", u"برای این بیمار ایمیلی ثبت نشده است");
    case PrOutcome::patientArchived:
      return pick(
          isFa, u"This patient is archived — nothing is sent to them.",
          u"این بیمار بایگانی شده است؛ پیامی برایش فرستاده نمی‌شود.");
    case PrOutcome::demoPatient:
      return pick(
          isFa, u"This is the demo patient — nothing is sent to her.",
          u"این بیمار نمونه است؛ هیچ پیامی برایش فرستاده نمی‌شود.");
    case PrOutcome::emailFailed:
      return deps_.smsChannel ? pick(isFa, u"Couldn't send the SMS.", u"پیامک فرستاده نشد.")
                              : pick(isFa, u"Couldn't send now — try again when online",
                                     u"اکنون ارسال نشد؛ پس از اتصال دوباره تلاش کنید");
    case PrOutcome::emailNoAnswer:
      return pick(isFa,
                  u"No answer from the email service yet — the email may still arrive. Check with the patient before "
                  u"sending it again.",
                  u"هنوز پاسخی از سرویس ایمیل نیامده و ایمیل ممکن است همچنان برسد. پیش از ارسال دوباره، از "
                  u"بیمار بپرسید.");
    case PrOutcome::notAllowed:
      return pick(
          isFa, u"Your role can't send messages to patients. Ask an owner or manager.",
          u"نقش شما نمی‌تواند برای بیماران پیام بفرستد. از مالک یا مدیر بخواهید.");
    // report() deals with these two before it asks for a text: `failed` shows its exception, and
    // `done` has words that depend on the operation, supplied by the caller.
    case PrOutcome::done:
    case PrOutcome::failed: break;
  }
  return {};
}

// Tells the user how an operation ended. The outcomes voided, reversed and reopenedOnly count as
// success in PrResult but still go to the last line, because the user needs to know what happened
// to the ledger. A plain `done` without a text shows nothing.
void PaymentRequestsPage::report(const PrResult& result, const std::optional<QString>& done) {
  if (result.outcome == PrOutcome::failed) {
    showAppError(this, result.error);
    return;
  }
  if (result.outcome == PrOutcome::done) {
    if (done) showAppNotice(this, *done);
    return;
  }
  showAppNotice(this, outcomeText(result.outcome));
}

// Shows that something was done and offers to take it back. The undo is a plain callback that
// can't wait, and it runs after the coroutine that made it has ended, so callers give it copies
// and a QPointer and have it start a detached task.
void PaymentRequestsPage::noticeWithUndo(const QString& text, std::function<void()> undo) {
  // Bound to the state holder, which goes with the page: the offer leaves
  // when the page does, not when a page opened over it covers it.
  NoticeRequest request;
  request.message = text;
  request.action = NoticeAction{pick(fa(), u"Undo", u"واگرد"), std::move(undo)};
  BoundNotice::show(this, std::move(request), {cubit_.get()});
}

// Carries out one menu choice. The request is taken by value because the coroutine goes on after
// the state it came from may have been replaced. The language is read once at the start, so the
// texts prepared here stay in one language even if the app's changes during a wait.
QCoro::Task<> PaymentRequestsPage::run(PaymentRequest request, RequestAction action) {
  QPointer<PaymentRequestsPage> self(this);
  const bool isFa = fa();
  const MoneyContext money(isFa);
  switch (action) {
    case RequestAction::email: {
      const PrResult r = co_await cubit_->emailRequest(request.id);
      if (!self) co_return;
      // The words of the channel it went by: a text message is no email.
      const bool sms = deps_.smsChannel;
      QString done = sms ? pick(isFa, u"Payment request sent by SMS", u"درخواست پرداخت با پیامک فرستاده شد")
                         : pick(isFa, u"Payment request emailed", u"درخواست پرداخت ایمیل شد");
      if (r.head) {
        // The name stands between the Unicode marks for a first-strong isolate and its end, so a
        // Latin name in a Persian sentence, or the reverse, doesn't reorder the words and
        // punctuation around it. The outer trim removes the space left over when the first or last
        // name is empty.
        const QString name =
            QChar(0x2068) + (r.head->firstName.trimmed() + u' ' + r.head->lastName.trimmed()).trimmed() + QChar(0x2069);
        if (sms)
          done = isFa
                     ? QStringLiteral("درخواست پرداخت برای ") + name +
                           QStringLiteral("، سرپرست خانواده، با پیامک فرستاده شد")
                     : QStringLiteral("Payment request sent by SMS to ") + name + QStringLiteral(", head of household");
        else
          done = isFa ? QStringLiteral("درخواست پرداخت برای ") + name + QStringLiteral("، سرپرست خانواده، ایمیل شد")
                      : QStringLiteral("Payment request emailed to ") + name + QStringLiteral(", head of household");
      }
      // The text prepared above is used just for `done`; a failed or refused sending shows its own
      // words.
      report(r, done);
      co_return;
    }
    case RequestAction::markReceived: {
      // The dialog also gets the unmatched ledger payment, if there is one, so it can take that
      // into account. No answer means the user backed out, and nothing is written.
      const auto answer = co_await deps_.askReceived(this, request, cubit_->state().strayPaymentOf(request));
      if (!self || !answer) co_return;
      // The answer holds the amount first and the day second, while markReceived() takes them the
      // other way round.
      const PrResult r = co_await cubit_->markReceived(request.id, answer->second, answer->first);
      if (!self) co_return;
      if (!r.success()) {
        report(r);
        co_return;
      }
      // A remainder above zero means a partial receipt. For a request of 100 with 60 received, the
      // remainder is 40 and the notice says that 60 was recorded and 40 is still owed.
      const QString text =
          r.remainder > Money()
              ? (isFa ? money.money(answer->first.toReal()) + QStringLiteral(" در دفتر مالی ثبت شد. ") +
                            money.money(r.remainder.toReal()) + QStringLiteral(" هنوز پرداخت نشده است.")
                      : QStringLiteral("Recorded ") + money.money(answer->first.toReal()) +
                            QStringLiteral(" on the ledger. ") + money.money(r.remainder.toReal()) +
                            QStringLiteral(" is still owed."))
              : pick(isFa, u"Payment recorded on the ledger", u"پرداخت در دفتر مالی ثبت شد");
      // The request lives in this coroutine's frame, which is gone by the time the user presses
      // Undo, so the callback takes a copy of the id.
      const QString id = request.id;
      noticeWithUndo(text, [self, id] {
        if (!self) return;
        // The inner lambda captures nothing and gets its values as parameters, because a coroutine
        // copies its parameters into its own frame. Captures would stay in the lambda object,
        // which is a temporary here and gone once the call is over, while the task may still be
        // waiting.
        startDetached(
            [](QPointer<PaymentRequestsPage> self, QString id) -> QCoro::Task<> {
              if (!self) co_return;
              // The standing given is the one the receipt has just brought about, not one read
              // again at the press.
              const PrResult undone = co_await self->cubit_->undoReceived(id, RequestPaymentStanding::onLedger);
              if (self) self->report(undone);
            }(self, id),
            kPaymentRequestsPageTag, QStringLiteral("undo a receipt"));
      });
      co_return;
    }
    case RequestAction::receipt: {
      // A reference into the holder's state, which a later change replaces. It is used up to the
      // first wait and not after it; what the printing needs is copied before.
      const PaymentRequestsState& s = cubit_->state();
      const std::optional<LedgerEntry> payment = s.paymentOf(request);
      // Finding the payment isn't enough: an entry that was taken back must not get a receipt as
      // if the money were still held, so its standing has to be onLedger as well.
      if (!payment || s.paymentStandingOf(request) != RequestPaymentStanding::onLedger) {
        showAppNotice(
            this,
            pick(
                isFa,
                u"No receipt: this request's payment does not count on this device's ledger — it was "
                u"taken back, taken off, or has not synced here yet.",
                u"رسیدی صادر نمی‌شود؛ پرداختِ این درخواست در دفتر مالیِ این دستگاه حساب نمی‌شود: "
                u"برگشت خورده، برداشته شده یا هنوز به این دستگاه نرسیده است."));
        co_return;
      }
      const PaymentReceipt receipt =
          buildPaymentReceipt(request, ClinicConfig::instance().documentClinicName(), s.ledger, s.patientName, *payment,
                              StaffByContext::staffDocumentNameOf(this, payment->createdBy));
      const QString entryId = payment->id;
      // Printing goes through the holder so that it counts as an operation on this request and
      // can't overlap with, say, an undo of the same payment. The job holds copies and a share of
      // the exporter but not the page, so it doesn't depend on the page staying open.
      const PrResult r = co_await cubit_->whileBusy(
          request.id, [entryId, receipt, isFa, exporter = deps_.exporter]() -> QCoro::Task<> {
            co_await printPaymentReceipt(
                entryId,
                [isFa, exporter](PaymentReceipt shown) {
                  return LedgerPage::presentReceipt(exporter, std::move(shown), isFa);
                },
                receipt);
          });
      if (!self || r.outcome == PrOutcome::done) co_return;
      // An overlap has its own words. Any other outcome is told as a failed export rather than
      // through report(), which would show the exception.
      if (r.outcome == PrOutcome::inFlight) report(r);
      else showAppNotice(this, pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
      co_return;
    }
    case RequestAction::undoReceived: {
      const PaymentRequestsState& s = cubit_->state();
      // No standing is treated like a payment that isn't on the ledger, which leads to the mildest
      // question below: the request's status changes and the ledger doesn't.
      const RequestPaymentStanding standing =
          s.paymentStandingOf(request).value_or(RequestPaymentStanding::notOnLedger);
      const bool admin = deps_.cubit.isAdmin && deps_.cubit.isAdmin();
      // Tested before the question, so the user isn't asked to confirm something that will then be
      // refused.
      if (undoReceivedLocked(request, standing, admin)) {
        showAppNotice(this, outcomeText(PrOutcome::legacyPaymentLocked));
        co_return;
      }
      const std::optional<LedgerEntry> payment = s.paymentOf(request);
      // The payment's own amount is named, since that is what leaves the ledger: with 60 received
      // on a request of 100, the question must say 60. The request's amount stands in when no
      // payment is found.
      const QString amount = money.money((payment ? payment->amount : request.amount).toReal());
      QString message;
      // The question says what will happen to the ledger in each case. An owner or manager removes
      // the payment, another member posts a reversing entry, and a payment already taken back or
      // absent leaves the ledger untouched.
      if (standing == RequestPaymentStanding::onLedger && admin)
        message =
            isFa
                ? QStringLiteral("پرداخت ") + amount +
                      QStringLiteral(
                          " از دفتر مالی برداشته می‌شود و درخواست دوباره در انتظار پرداخت قرار "
                          "می‌گیرد.")
                : QStringLiteral("The payment of ") + amount +
                      QStringLiteral(" comes off the ledger, and the request goes back to pending.");
      else if (standing == RequestPaymentStanding::onLedger)
        message =
            isFa
                ? QStringLiteral(
                      "فقط مالک یا مدیر می‌تواند پرداختی را حذف کند؛ برای همین یک ردیف "
                      "برگشتی به مبلغ ") +
                      amount +
                      QStringLiteral(
                          " ثبت می‌شود. درخواست دوباره در انتظار پرداخت قرار می‌گیرد.")
                : QStringLiteral("Only an owner or a manager can remove a payment, so a reversing entry of ") + amount +
                      QStringLiteral(" is posted instead. The request goes back to pending.");
      else if (standing == RequestPaymentStanding::takenBack)
        message = pick(
            isFa,
            u"Its payment was already taken back on the ledger. This only sets the request back to pending "
            u"— nothing is written to the ledger.",
            u"پرداختِ این درخواست پیش‌تر در دفتر مالی برگشت خورده است. این کار فقط درخواست را دوباره "
            u"در انتظار پرداخت می‌گذارد و چیزی در دفتر مالی ثبت نمی‌شود.");
      else
        message = pick(
            isFa,
            u"Its payment is not on this device's ledger: it was taken off, or has not synced here yet. "
            u"This only sets the request back to pending — nothing is written to the ledger. If the "
            u"payment arrives later, this request will say so.",
            u"پرداختِ این درخواست در دفتر مالیِ این دستگاه نیست؛ یا برداشته شده یا هنوز به این دستگاه "
            u"نرسیده است. این کار فقط درخواست را دوباره در انتظار پرداخت می‌گذارد و چیزی در دفتر مالی "
            u"ثبت نمی‌شود. اگر پرداخت بعداً برسد، همین درخواست آن را نشان می‌دهد.");
      const QString title = pick(isFa, u"Undo received", u"واگرد دریافت");
      const bool yes = co_await deps_.confirm(this, title, message, title);
      if (!self || !yes) co_return;
      // Passes the standing the question was worded for, as the one expected. The payment may
      // change while the dialog is open, and the user agreed to one particular effect on the
      // ledger.
      const PrResult r = co_await cubit_->undoReceived(request.id, standing);
      if (self) report(r);
      co_return;
    }
    // Done without a question, as the notice offers a way back: its Undo reopens the request.
    case RequestAction::cancel: {
      const PrResult r = co_await cubit_->cancel(request.id);
      if (!self) co_return;
      if (!r.success()) {
        report(r);
        co_return;
      }
      const QString id = request.id;
      noticeWithUndo(pick(isFa, u"Request cancelled", u"درخواست لغو شد"), [self, id, isFa] {
        if (!self) return;
        startDetached(
            [](QPointer<PaymentRequestsPage> self, QString id, bool isFa) -> QCoro::Task<> {
              if (!self) co_return;
              const PrResult undone = co_await self->cubit_->reopen(id);
              // reopen() can end in a plain `done`, for which report() has no words of its own, so
              // the text is supplied here.
              if (self)
                self->report(undone,
                             pick(isFa, u"The request is pending again.", u"درخواست دوباره در انتظار پرداخت است."));
            }(self, id, isFa),
            kPaymentRequestsPageTag, QStringLiteral("reopen a request"));
      });
      co_return;
    }
    case RequestAction::remove: {
      const PrResult r = co_await cubit_->remove(request.id);
      if (!self) co_return;
      // Undo needs the request as it was before the deletion. If the result brings none, there is
      // nothing to restore, and the notice with its offer is skipped.
      if (!r.success() || !r.request) {
        report(r);
        co_return;
      }
      // The whole record is kept, not just its id as for the other undos: after the deletion there
      // is no stored request left to read by id, and restore() takes the full request.
      const PaymentRequest deleted = *r.request;
      noticeWithUndo(pick(isFa, u"Request deleted", u"درخواست حذف شد"), [self, deleted] {
        if (!self) return;
        startDetached(
            [](QPointer<PaymentRequestsPage> self, PaymentRequest deleted) -> QCoro::Task<> {
              if (!self) co_return;
              const PrResult undone = co_await self->cubit_->restore(deleted);
              // A restored request brings up no notice; the user hears just of a restore that
              // didn't succeed.
              if (self && !undone.success()) self->report(undone);
            }(self, deleted),
            kPaymentRequestsPageTag, QStringLiteral("restore a request"));
      });
      co_return;
    }
  }
}

}  // namespace qiv
