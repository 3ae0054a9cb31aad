/*
 * Shows the family of one patient as a page and carries out the changes made to it there. The
 * bloc's state comes in through stateChanged and render, which redraws texts, balance, notes and
 * member cards from that state. The actions are coroutines started detached: they check the
 * current state, read what they need from the repositories, ask in a dialog where a decision is
 * due, write through a repository and then offer an undo. The page may be destroyed while one of
 * them waits, so they hold a QPointer to it and check that before touching the page again. A
 * failed precondition or an empty write result ends in a notice, not in a retry.
 */
#include "presentation/features/family/family_page.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/text_helpers.h"
#include "data/sync/sync_clock.h"
#include "domain/patients/family_coverage.h"
#include "domain/patients/household_sources.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/family/family_dialogs.h"
#include "presentation/features/family/family_member_card.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/app_card.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/icons/app_icon.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/layout/widget_retire.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QBoxLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kFamilyPageTag = QStringLiteral("Family");

// A line of the notes above the members: an ordinary one muted, an alert in the alert colour.
QWidget* note(const QString& text, bool alert, const OrvaneColors& colors, AppIconKind icon) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* mark = new QLabel;
  mark->setPixmap(appIconPixmap(icon, 16, alert ? colors.danger : colors.inkMuted, row->devicePixelRatioF()));
  auto* label = new ThemedLabel(text, &OrvaneText::small, alert ? &OrvaneColors::danger : &OrvaneColors::inkMuted);
  label->setWordWrap(true);
  // noteTexts() finds the text by this object name. The icon beside it is a QLabel too, so a
  // search by type alone could return the icon.
  label->setObjectName(QStringLiteral("noteText"));
  layout->addWidget(mark, 0, Qt::AlignTop);
  layout->addWidget(label, 1);
  return row;
}

// Added while the page is shown: shown at once, not on the next turn of the event loop.
void place(QBoxLayout* layout, QWidget* widget) {
  layout->addWidget(widget);
  widget->show();
}

QHash<QString, QString> namesOf(const QList<Patient>& patients) {
  QHash<QString, QString> out;
  for (const Patient& p : patients) out.insert(p.id, p.fullName());
  return out;
}

QStringList idsOf(const QList<Patient>& patients) {
  QStringList out;
  for (const Patient& p : patients) out.append(p.id);
  return out;
}

}  // namespace

FamilyPage::FamilyPage(FamilyPageBloc* bloc, FamilyPageDeps deps, QWidget* parent)
    : QWidget(parent), bloc_(bloc), deps_(std::move(deps)) {
  // The page becomes the bloc's QObject parent, so the bloc is destroyed along with the page and
  // must not be deleted separately.
  bloc_->setParent(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 20, 24, 16);
  column->setSpacing(12);
  // The label is empty here because renderBody sets it, as it does for the other texts that depend
  // on the language.
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { goBack(); });
  back_->setObjectName(QStringLiteral("familyBack"));
  column->addWidget(back_, 0, Qt::AlignLeading);
  addBackKeys(this, [this] { goBack(); });
  title_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  // Plain text keeps a name that contains markup characters from being read as rich text.
  title_->setTextFormat(Qt::PlainText);
  subtitle_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  column->addWidget(title_);
  column->addWidget(subtitle_);

  // Three panes share this stack: the spinner, the empty state and the scrolled content.
  // renderBody decides which one is current.
  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  empty_ = new EmptyState;
  connect(empty_, &EmptyState::actionTriggered, this,
          [this] { startDetached(createFamily(), kFamilyPageTag, QStringLiteral("create a family")); });
  stack_->addWidget(empty_);

  auto* content = new QWidget;
  auto* list = new QVBoxLayout(content);
  list->setContentsMargins(0, 0, 0, 80);
  list->setSpacing(12);
  notes_ = new QVBoxLayout;
  notes_->setSpacing(6);
  list->addLayout(notes_);
  auto* balanceBody = new QWidget;
  auto* balanceColumn = new QVBoxLayout(balanceBody);
  balanceColumn->setContentsMargins(0, 0, 0, 0);
  balanceColumn->setSpacing(6);
  balanceTitle_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  balanceColumn->addWidget(balanceTitle_);
  balanceProgress_ = new QProgressBar;
  // A range of 0 to 0 turns a QProgressBar into a busy indicator without a percentage.
  balanceProgress_->setRange(0, 0);
  balanceProgress_->setTextVisible(false);
  balanceProgress_->setMaximumHeight(4);
  balanceColumn->addWidget(balanceProgress_);
  balanceRows_ = new QVBoxLayout;
  balanceRows_->setSpacing(4);
  balanceColumn->addLayout(balanceRows_);
  balanceCard_ = new AppCard(balanceBody);
  list->addWidget(balanceCard_);
  // A box of its own, since this note stands below the balance card while those in notes_ stand
  // above it.
  headNoteBox_ = new QVBoxLayout;
  list->addLayout(headNoteBox_);
  auto* gridHost = new QWidget;
  grid_ = new ResponsiveGridLayout(300, 3, 12, 12, gridHost);
  list->addWidget(gridHost);
  list->addStretch(1);
  scroll_ = new QScrollArea;
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidget(content);
  stack_->addWidget(scroll_);
  column->addLayout(stack_, 1);

  // The button is a direct child of the page and in no layout, so it has to be positioned by hand
  // in render and resizeEvent. It must exist before the first render, which sets its text and
  // visibility.
  addButton_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(addMember(), kFamilyPageTag, QStringLiteral("add a member")); }, AppIconKind::add, this);
  // The signal only tells of later changes, so the state the bloc already holds is drawn once by
  // hand.
  connect(bloc_, &FamilyPageBloc::stateChanged, this, &FamilyPage::render);
  render(bloc_->state());
}

FamilyPage::~FamilyPage() = default;

bool FamilyPage::fa() const { return AppDate::isFa(this); }

void FamilyPage::goBack() { leaveRoutedPage(this, QStringLiteral("/patients/") + bloc_->patientId()); }

void FamilyPage::changeEvent(QEvent* event) {
  // Texts are set during rendering and not bound to the language, so a change of language, locale
  // or direction redraws from the state at hand. Nothing is loaded again for it.
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render(bloc_->state());
}

void FamilyPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(addButton_);
}

QString FamilyPage::titleText() const {
  // isVisible() is also false while the page itself is not on screen, so both lines come back only
  // from a shown page.
  return subtitle_->isVisible() ? title_->text() + u'\n' + subtitle_->text() : title_->text();
}

QList<FamilyMemberCard*> FamilyPage::memberCards() const { return order_; }

QStringList FamilyPage::noteTexts() const {
  QStringList out;
  // Notes come in reading order, those above the balance card first. Layout items without a widget
  // are passed over.
  for (QLayout* box : {static_cast<QLayout*>(notes_), static_cast<QLayout*>(headNoteBox_)})
    for (int i = 0; i < box->count(); ++i)
      if (QWidget* w = box->itemAt(i)->widget())
        if (auto* l = w->findChild<QLabel*>(QStringLiteral("noteText"))) out.append(l->text());
  return out;
}

QStringList FamilyPage::balanceLines() const {
  QStringList out;
  for (int i = 0; i < balanceRows_->count(); ++i) {
    QWidget* row = balanceRows_->itemAt(i)->widget();
    if (!row) continue;
    QStringList texts;
    for (QLabel* l : row->findChildren<QLabel*>()) texts.append(l->text());
    // A row with an amount reads as "label: amount"; a row that is only a sentence has one label
    // and comes back without a separator.
    out.append(texts.join(QStringLiteral(": ")));
  }
  return out;
}

// isHidden() tells whether the bar itself was hidden, whether or not the page is on screen;
// isVisible() would also depend on the page.
bool FamilyPage::showsProgress() const { return !balanceProgress_->isHidden(); }

void FamilyPage::render(const FamilyPageState& s) {
  // renderBody returns early in several states. Placing the button out here covers each of those
  // exits.
  renderBody(s);
  // The stack raises the page it shows: the floating button goes back on top.
  placeFloatingButton(addButton_);
}

void FamilyPage::renderBody(const FamilyPageState& s) {
  const bool isFa = fa();
  // A name keeps its own reading order but stands at the interface's start,
  // which a plain label would take from the name's letters instead.
  title_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isFa ? Qt::AlignRight : Qt::AlignLeft));
  // The title: the patient's name above "Family" once the patient is known.
  if (s.patient) {
    title_->setText(s.patient->fullName().trimmed());
    subtitle_->setText(pick(isFa, "Family", u"خانواده"));
    subtitle_->show();
  } else {
    title_->setText(pick(isFa, "Family", u"خانواده"));
    subtitle_->hide();
  }
  // The window names the page and whose family it is.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, s.patient ? s.patient->fullName() : QString());
  setWindowTitle(titleNaming(pick(isFa, "Family", u"خانواده"), s.patient ? s.patient->fullName() : QString()));
  back_->setText(pick(isFa, "Back", u"بازگشت"));
  addButton_->setText(pick(isFa, "Add member", u"افزودن عضو"));
  // addMember needs a live family, so the button is offered only then. It is also away while
  // createFamily is at work.
  addButton_->setVisible(s.live() && !busy_);
  // The text may have changed its length, so the size is taken anew before render positions the
  // button.
  addButton_->adjustSize();

  // Not loaded and not found are different answers: until patientLoaded is set an absent patient
  // means waiting, after that it means there is no such patient.
  if (!s.patientLoaded) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (!s.patient) {
    empty_->setIllustration(std::nullopt);
    empty_->setIcon(AppIconKind::errorOutline);
    empty_->setTitle(pick(isFa, "Patient not found", u"بیمار پیدا نشد"));
    empty_->setMessage(QString());
    // Without a patient there is nothing to create a family for, so the action gets no label.
    empty_->setActionLabel(QString());
    stack_->setCurrentWidget(empty_);
    return;
  }
  if (!s.familyId) {
    empty_->setIllustration(AppIllustrationKind::family);
    empty_->setTitle(
        pick(isFa, "Not part of a family yet.", u"هنوز عضو هیچ خانواده‌ای نیست."));
    empty_->setMessage(pick(
        isFa, "Group relatives to share a household and balance.",
        u"بستگان را در یک خانواده گروه‌بندی کنید تا حساب خانوادگی مشترک داشته باشند."));
    empty_->setActionLabel(pick(isFa, "Create family", u"ایجاد خانواده"));
    empty_->setActionIcon(AppIconKind::add);
    // busy_ belongs to createFamily, which renders after each change of it so that this button
    // follows.
    empty_->setActionBusy(busy_);
    stack_->setCurrentWidget(empty_);
    return;
  }
  // Both the family and its members must have arrived before the content is drawn, so that notes,
  // head and balance are not worked out from half the data.
  if (!s.familyLoaded || !s.membersLoaded) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  stack_->setCurrentWidget(scroll_);

  const OrvaneColors colors = OrvaneThemeX::mc(this);
  // Each render fills the boxes anew; without clearing them first the notes would pile up.
  clearLayout(notes_);
  // At most one of the two notes appears, and deletion comes first. It is an alert because the
  // user has something to do, while a family that has yet to sync only calls for waiting.
  if (s.deleted())
    place(
        notes_,
        note(
            pick(
                isFa,
                "This family was deleted, but these patients are still in it. It shares no insurance. "
                "Remove them from it, or add them to another family.",
                u"این خانواده حذف شده است، اما این بیماران هنوز عضو آن‌اند و هیچ بیمه‌ای بین آن‌ها "
                u"مشترک نیست. آن‌ها را از این خانواده حذف کنید یا به خانوادهٔ دیگری اضافه کنید."),
            true, colors, AppIconKind::errorOutline));
  else if (s.notOnDevice())
    place(
        notes_,
        note(
            pick(
                isFa,
                "This family's details have not reached this device yet. Its members are listed; "
                "changes wait until it syncs.",
                u"اطلاعات این خانواده هنوز به این دستگاه نرسیده است. اعضا نمایش داده می‌شوند و "
                u"تغییرات تا همگام‌سازی آن ممکن نیست."),
            false, colors, AppIconKind::cloudSync));
  renderBalance(s);
  clearLayout(headNoteBox_);
  const std::optional<QString> head = s.validHead();
  // The head is spoken of only for a live family. For a deleted one or one not yet on this device,
  // the box stays empty.
  if (s.live())
    place(
        headNoteBox_,
        head
            ? note(
                  pick(
                      isFa, "Only the head of household's family insurance covers the other members.",
                      u"فقط بیمهٔ خانوادگی سرپرست خانواده سایر اعضا را پوشش می‌دهد."),
                  false, colors, AppIconKind::info)
            : note(
                  pick(
                      isFa, "No head of household: this family shares no insurance until one is set.",
                      u"سرپرست خانواده تعیین نشده است؛ تا تعیین سرپرست، هیچ بیمه‌ای بین اعضا مشترک نیست."),
                  true, colors, AppIconKind::errorOutline));

  // Cards are kept by member id and only re-ordered, so nothing of them is rebuilt for a new report.
  const QHash<QString, StatementTotals> totals = s.totals();
  const QList<Patient> ordered = familyMemberOrder(s.members, head);
  QHash<QString, FamilyMemberCard*> kept;
  // Emptying the grid deletes only its layout items. The card widgets live on under the grid's
  // host and are added again in the new order.
  order_.clear();
  while (grid_->count() > 0) delete grid_->takeAt(0);
  for (const Patient& p : ordered) {
    // Taking a card out of cards_ marks it as still needed. With cards for A, B and C and the
    // members now B, A and D, the cards of B and A are reused, D gets a new one, and C's is left
    // in cards_ to be deleted after the loop.
    FamilyMemberCard* card = cards_.take(p.id);
    if (!card)
      card = new FamilyMemberCard(
          [this](FamilyMemberCard::Action a, const QString& id) {
            // The id comes from the card at the time of the click, so the callback captures the
            // page alone and no copy of the patient.
            if (a == FamilyMemberCard::Action::makeHead)
              startDetached(makeHead(id), kFamilyPageTag, QStringLiteral("make a member head"));
            else startDetached(removeMember(id), kFamilyPageTag, QStringLiteral("remove a member"));
          },
          [this](const QString& id) {
            const QString location = QStringLiteral("/patients/") + id;
            // A supplied open function goes before the router. With neither of them, opening a
            // member does nothing.
            if (deps_.open) deps_.open(location);
            else if (Router* router = RouterView::of(this))
              startDetached(router->push(location), kFamilyPageTag, QStringLiteral("open a member"));
          });
    FamilyMemberCard::View view;
    view.member = p;
    view.canMakeHead = s.live();
    // Members of a deleted family can still be taken out of it, as the note above the cards asks,
    // but none of them can be made its head.
    view.canRemove = s.live() || s.deleted();
    // An empty optional equals no id, so without a valid head no card is marked.
    view.isHead = head == p.id;
    // A member without totals keeps an empty optional instead of zeros, so the card can tell "not
    // known" from "nothing owed".
    if (totals.contains(p.id)) view.totals = totals.value(p.id);
    // Placed first, so the card speaks the page's language.
    grid_->addWidget(card);
    card->setView(view);
    kept.insert(p.id, card);
    order_.append(card);
  }
  // What is left belongs to patients no longer in the family. It must be deleted before the
  // assignment, which would drop the last pointers to those cards held here.
  qDeleteAll(cards_);
  cards_ = kept;
}

// Works through three cases in order: no ledger gives one sentence, a balance not ready gives the
// busy bar and no rows, and a ready one gives the figures. Rows are cleared before the cases part,
// so old figures do not stay up during a wait.
void FamilyPage::renderBalance(const FamilyPageState& s) {
  const bool isFa = fa();
  const MoneyContext money(isFa);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  balanceTitle_->setText(pick(isFa, "Combined balance", u"ماندهٔ مشترک"));
  balanceCard_->setBackground(colors.brandTint);
  clearLayout(balanceRows_);
  // The colour is passed as a pointer to a member of OrvaneColors, the form ThemedLabel takes.
  // Both it and strong apply to the amount only.
  const auto row = [this](const QString& label, const QString& amount, QColor OrvaneColors::*color, bool strong) {
    auto* w = new QWidget;
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ThemedLabel(label, &OrvaneText::body, &OrvaneColors::inkSoft), 1);
    // An empty amount leaves the label alone across the row, which is how the explanatory
    // sentences are shown.
    if (!amount.isEmpty())
      layout->addWidget(new ThemedLabel(amount, strong ? &OrvaneText::bodyStrong : &OrvaneText::body, color));
    place(balanceRows_, w);
  };
  // Without a ledger on this device there is nothing to add up: said so, never a zero.
  if (!s.ledgerAvailable) {
    balanceProgress_->hide();
    row(pick(isFa, "Balances are not available on this device.",
             u"مانده‌ها روی این دستگاه در دسترس نیست."),
        QString(), &OrvaneColors::inkMuted, false);
    return;
  }
  if (!s.balanceReady()) {
    balanceProgress_->show();
    return;
  }
  balanceProgress_->hide();
  const FamilyBalance b = FamilyBalance::of(s.members, s.totals());
  // The due row appears whenever the balance is ready, even at zero, while the next two need an
  // amount above zero. With 0 due, 50 awaiting insurance and no credit, there are two rows, and
  // the due amount is not in the danger colour.
  row(pick(isFa, "Balance due", u"مانده قابل پرداخت"), money.money(b.due.toReal()),
      b.due > Money() ? &OrvaneColors::danger : &OrvaneColors::brandDeep, true);
  if (b.awaitingInsurance > Money())
    row(pick(isFa, "Awaiting insurance", u"در انتظار پرداخت بیمه"), money.money(b.awaitingInsurance.toReal()),
        &OrvaneColors::ink, false);
  if (b.credit > Money())
    row(pick(isFa, "Credit balance", u"مانده بستانکار"), money.money(b.credit.toReal()), &OrvaneColors::brandDeep,
        false);
  if (b.includesArchived)
    row(pick(isFa, "Includes archived members' balances.",
             u"ماندهٔ اعضای بایگانی‌شده هم در این ارقام هست."),
        QString(), &OrvaneColors::inkMuted, false);
  // Says why no awaiting amount shows up, so that its absence is not taken for a zero.
  if (!s.claimsAvailable)
    row(pick(isFa, "Insurance claims are not available on this device, so nothing is counted as awaiting insurance.",
             u"ادعاهای بیمه روی این دستگاه در دسترس نیست، پس مبلغی در انتظار بیمه شمرده نشده است."),
        QString(), &OrvaneColors::inkMuted, false);
}

// ---------------------------------------------------------------- actions

void FamilyPage::changedElsewhere() {
  // Shared ending for the cases where a fresh read, a write or an undo finds that things are no
  // longer as the page assumed. It only informs; the cards follow the bloc's state.
  showAppNotice(this, pick(fa(),
                           "This family changed on another device, so nothing was changed here. The page shows it as "
                           "it is now.",
                           u"این خانواده در دستگاه دیگری تغییر کرده است، پس اینجا چیزی تغییر نکرد. صفحه وضعیت فعلی "
                           u"را نشان می‌دهد."));
}

// The undo is handed over as a function and starts only when the notice's action is pressed. It
// returns true if the change was taken back and false if it no longer could be.
void FamilyPage::noticeWithUndo(const QString& text, std::function<QCoro::Task<bool>()> undo) {
  // The notice's action may be pressed after the page is gone. The undo still runs then; only the
  // reporting of its outcome needs the page.
  QPointer<FamilyPage> self(this);
  showAppNotice(this, text, NoticeAction{pick(fa(), "Undo", u"واگرد"), [self, undo] {
                                           // The coroutine takes its data as parameters and
                                           // captures nothing. Parameters are copied into the
                                           // coroutine's frame, whereas captures would live in the
                                           // lambda object, which ends when this handler returns.
                                           auto run = [](QPointer<FamilyPage> page,
                                                         std::function<QCoro::Task<bool>()> undo) -> QCoro::Task<> {
                                             try {
                                               // The undo function sits in this frame until the
                                               // wait is over, which keeps alive what it captured.
                                               // makeHead relies on that, as its undo is itself a
                                               // coroutine with captures.
                                               const bool done = co_await undo();
                                               if (page && !done) page->changedElsewhere();
                                             } catch (const std::exception& e) {
                                               if (page) showAppError(page, &e);
                                             }
                                           };
                                           startDetached(run(self, undo), kFamilyPageTag, QStringLiteral("undo"));
                                         }});
}

// Reads the policies of the given holders, keyed by patient id, for the previews in the dialogs.
// Without a coverage repository the result is empty; callers pass on separately whether coverage
// is available, so that this is not mistaken for having no policies.
QCoro::Task<QHash<QString, QList<PatientCoverage>>> FamilyPage::familyPolicies(QList<std::optional<QString>> holders) {
  QHash<QString, QList<PatientCoverage>> out;
  // The page may close while a read waits: nothing of it is read after the first.
  auto* coverages = deps_.coverages;
  if (!coverages) co_return out;
  for (const std::optional<QString>& h : holders) {
    // Callers may pass an absent head or name one person twice: {none, A, A} leads to a single
    // read, for A.
    if (!h || out.contains(*h)) continue;
    out.insert(*h, co_await coverages->getForPatient(*h));
  }
  co_return out;
}

QCoro::Task<> FamilyPage::createFamily() {
  QPointer<FamilyPage> self(this);
  // A second click during the reads and the write below would otherwise start another family for
  // the same patient.
  if (busy_) co_return;
  busy_ = true;
  render(bloc_->state());
  try {
    const QString id = bloc_->patientId();
    // The patient is read again because the state drawn on the page may lag behind. One who has
    // joined a family in the meantime must not be given a new one.
    const std::optional<Patient> patient = co_await deps_.patients->getPatientById(id);
    if (!self) co_return;
    if (!patient || nonEmptyId(patient->familyId)) {
      // Each way out that still has a page must reset busy_ and render, or the action would stay
      // busy and the add button hidden.
      busy_ = false;
      changedElsewhere();
      render(bloc_->state());
      co_return;
    }
    const Family family{newUuid(), id, SyncClock::now()};
    const std::optional<FamilyMove> move = co_await deps_.families->createFamily(family, id);
    if (!self) co_return;
    busy_ = false;
    render(bloc_->state());
    if (!move) {
      changedElsewhere();
      co_return;
    }
    // The undo captures the repository and a copy of the move but not the page, since it may run
    // after the page is gone. The repository therefore has to outlive the notice.
    FamilyRepository* families = deps_.families;
    noticeWithUndo(pick(fa(), "Family created.", u"خانواده ایجاد شد."),
                   [families, move = *move]() { return families->undoCreateFamily(move); });
  } catch (const std::exception& e) {
    if (!self) co_return;
    busy_ = false;
    render(bloc_->state());
    showAppError(this, &e);
  }
}

QCoro::Task<> FamilyPage::addMember() {
  QPointer<FamilyPage> self(this);
  const FamilyPageState s = bloc_->state();
  // The id is dereferenced right after this, so the code counts on live() being true only when
  // there is a family id.
  if (!s.live()) co_return;
  const QString familyId = *s.familyId;
  try {
    const std::optional<Patient> picked =
        co_await AddMemberDialog::ask(new AddMemberDialog(this, familyId, *deps_.patients, *deps_.families));
    if (!self || !picked) co_return;
    // Time passes while the dialog is open, so the picked patient is read afresh. The family in
    // this reading decides between joining, moving and having nothing to do.
    const std::optional<Patient> patient = co_await deps_.patients->getPatientById(picked->id);
    if (!self) co_return;
    if (!patient || nonEmptyId(patient->familyId) == familyId) {
      changedElsewhere();
      co_return;
    }
    const bool isFa = fa();
    const QString name = familyIso(patient->fullName());
    const std::optional<QString> oldFamily = nonEmptyId(patient->familyId);
    // Without the old family's row its head would come out as none below. The dialog would then
    // neither ask for a successor nor show the cover lost by leaving, so the move is refused
    // before the question.
    if (oldFamily && co_await deps_.families->familyRowState(*oldFamily) == FamilyRowState::missing) {
      if (self)
        showAppNotice(
            this,
            isFa
                ? QStringLiteral("خانوادهٔ فعلی ") + name +
                      QStringLiteral(
                          " هنوز به این دستگاه نرسیده است؛ تا همگام‌سازی آن نمی‌توان او را "
                          "منتقل کرد.")
                : name + QStringLiteral("'s current family has not reached this device yet, so they "
                                        "cannot be moved until it syncs."));
      co_return;
    }
    if (!self) co_return;
    // The state is taken again after the waits, since head and members may have changed since the
    // start of the action.
    const FamilyPageState now = bloc_->state();
    const std::optional<QString> head = now.validHead();
    const QStringList memberIds = idsOf(now.members);
    QHash<QString, QString> names = namesOf(now.members);
    // The patient is not yet among the members, but the lines about cover may have to name them.
    names.insert(patient->id, patient->fullName());
    const bool available = deps_.coverages != nullptr;
    // Two optionals, three answers. An empty outer one means the question was not confirmed; a
    // filled outer one with nothing inside means go ahead without naming a new head; a value
    // inside is the next head of the family being left.
    std::optional<std::optional<QString>> choice;
    if (!oldFamily) {
      const auto policies = co_await familyPolicies({head});
      if (!self) co_return;
      const QStringList joined = memberIds + QStringList{patient->id};
      const auto changesIn = [joined, memberIds, policies, head](bool fa) {
        // The arguments are members after and before, the policy names, then head after and
        // before. Joining changes the members only, so the same head is passed twice. The language
        // is a parameter because the policy names depend on it and the dialog may ask for its
        // lines again.
        return familyCoverChanges(joined, memberIds, familyPolicyNames(policies, fa), head, head);
      };
      // Nothing changes for anyone's insurance: the patient joins without a question.
      if (changesIn(isFa).isEmpty()) choice = std::optional<QString>();
      else
        choice = co_await FamilyChangeDialog::ask(new FamilyChangeDialog(
            this,
            [name](bool fa) {
              return FamilyChangeTexts{
                  .question = fa ? name + QStringLiteral(" به این خانواده اضافه شود؟")
                                 : QStringLiteral("Add ") + name + QStringLiteral(" to this family?"),
                  .action = pick(fa, "Add member", u"افزودن عضو")};
            },
            [changesIn, names, available](std::optional<QString>, bool fa) {
              return familyCoverLines(changesIn(fa), names, fa, available);
            }));
    } else {
      const std::optional<Family> old = co_await deps_.families->getFamily(*oldFamily);
      const QList<Patient> oldMembers = co_await deps_.patients->getPatientsByFamily(*oldFamily);
      if (!self) co_return;
      // The patient is put in first and skipped in the loop, so they count exactly once whether or
      // not the query returned them. If A moves and the query gives B, A, C, then oldIds is A, B,
      // C and others is B, C.
      QStringList oldIds{patient->id};
      QList<Patient> others;
      for (const Patient& m : oldMembers)
        if (m.id != patient->id) {
          oldIds.append(m.id);
          others.append(m);
        }
      const std::optional<QString> oldHead = old ? nonEmptyId(old->headOfHouseholdPatientId) : std::nullopt;
      const bool leavingHead = oldHead == patient->id;
      // Both heads' policies bear on the outcome. If the leaving patient is the head, one of the
      // others may be chosen to follow, so theirs are read too. Reading them before the dialog
      // opens lets it preview each choice without waiting.
      QList<std::optional<QString>> holders{oldHead, head};
      if (leavingHead)
        for (const Patient& o : others) holders.append(o.id);
      const auto policies = co_await familyPolicies(holders);
      if (!self) co_return;
      for (const Patient& o : others) names.insert(o.id, o.fullName());
      QList<std::optional<QString>> otherNames;
      for (const Patient& o : others) otherNames.append(familyIso(o.fullName()));
      // A head who leaves nobody behind needs no successor, so the question is dropped.
      const bool asksHead = leavingHead && !others.isEmpty();
      const auto texts = [name, otherNames, asksHead](bool fa) {
        const QString othersText = MoneyContext(fa).joinParts(otherNames);
        FamilyChangeTexts t{.question = fa ? name + QStringLiteral(" به این خانواده منتقل شود؟")
                                           : QStringLiteral("Move ") + name + QStringLiteral(" to this family?"),
                            .action = pick(fa, "Move", u"انتقال")};
        t.intro = {
            otherNames.isEmpty()
                ? (fa ? name +
                            QStringLiteral(
                                " از خانواده‌ای خارج می‌شود که عضو دیگری ندارد.")
                      : name + QStringLiteral(" leaves a family with no other members."))
                : (fa ? name + QStringLiteral(" از خانواده‌ای که با ") + othersText +
                            QStringLiteral(" دارد خارج می‌شود.")
                      : name + QStringLiteral(" leaves the family they share with ") + othersText + u'.')};
        if (asksHead)
          t.headQuestion =
              fa ? name +
                       QStringLiteral(
                           " سرپرست خانواده‌ای است که از آن خارج می‌شود. سرپرست بعدی آن خانواده "
                           "چه کسی باشد؟")
                 : name + QStringLiteral(" heads the family they are leaving. Who heads it next?");
        return t;
      };
      QStringList oldAfter = oldIds;
      oldAfter.removeAll(patient->id);
      const QString pid = patient->id;
      choice = co_await FamilyChangeDialog::ask(new FamilyChangeDialog(
          this, texts,
          [=](std::optional<QString> chosen, bool fa) {
            const QHash<QString, QStringList> named = familyPolicyNames(policies, fa);
            // Two comparisons are joined. If A, head of A, B and C, moves to X and Y headed by X
            // and B is chosen to follow, the first sets B, C under B against A, B, C under A, and
            // the second sets X, Y, A against X, Y, both under X. If someone other than the head
            // moves, the old head stands on both sides.
            auto changes = familyCoverChanges(oldAfter, oldIds, named, leavingHead ? chosen : oldHead, oldHead);
            changes += familyCoverChanges(memberIds + QStringList{pid}, memberIds, named, head, head);
            return familyCoverLines(changes, names, fa, available);
          },
          others));
    }
    // This tests the outer optional: only an unconfirmed question ends here. A confirmed answer
    // without a new head goes on.
    if (!self || !choice) co_return;
    // The move and the next head of the old family go in one call, so the repository gets both
    // together.
    const std::optional<FamilyMove> move = co_await deps_.patients->setFamily(patient->id, familyId, *choice);
    if (!self) co_return;
    // No move and a move that changed nothing are treated alike: there is nothing to undo, so no
    // undo is offered.
    if (!move || !move->changed()) {
      changedElsewhere();
      co_return;
    }
    PatientRepository* patients = deps_.patients;
    // In the language of now: it may have changed while the dialog was open.
    const bool nowFa = fa();
    const QString text = oldFamily ? (nowFa ? name + QStringLiteral(" به این خانواده منتقل شد.")
                                            : name + QStringLiteral(" moved to this family."))
                                   : (nowFa ? name + QStringLiteral(" به خانواده اضافه شد.")
                                            : name + QStringLiteral(" was added to the family."));
    noticeWithUndo(text, [patients, move = *move]() { return patients->undoFamilyMove(move); });
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
  }
}

// The id is taken by value on purpose: the copy lives in the coroutine's frame, whereas a
// reference handed on by a card could dangle once a render deletes that card during a wait.
QCoro::Task<> FamilyPage::removeMember(QString memberId) {
  QPointer<FamilyPage> self(this);
  const FamilyPageState s = bloc_->state();
  if (!s.live() && !s.deleted()) co_return;
  const auto member =
      std::find_if(s.members.begin(), s.members.end(), [&memberId](const Patient& p) { return p.id == memberId; });
  // The click may come from a card whose member has since left the state; the action then ends
  // without a word.
  if (member == s.members.end()) co_return;
  const QString name = familyIso(member->fullName());
  try {
    const std::optional<QString> head = s.validHead();
    const bool leavingHead = head == memberId;
    QList<Patient> others;
    // The head's policies are needed in either case. Those of the others matter only when the head
    // leaves, since one of them may then take over.
    QList<std::optional<QString>> holders{head};
    for (const Patient& p : s.members)
      if (p.id != memberId) {
        others.append(p);
        if (leavingHead) holders.append(p.id);
      }
    const auto policies = co_await familyPolicies(holders);
    if (!self) co_return;
    const QStringList all = idsOf(s.members);
    const QStringList rest = idsOf(others);
    const QHash<QString, QString> names = namesOf(s.members);
    const bool available = deps_.coverages != nullptr;
    const bool asksHead = leavingHead && !others.isEmpty();
    // Unlike joining without an old family, removal is asked about even if nobody's cover changes.
    const auto choice = co_await FamilyChangeDialog::ask(new FamilyChangeDialog(
        this,
        [name, asksHead](bool fa) {
          FamilyChangeTexts t{.question = fa ? name + QStringLiteral(" از این خانواده حذف شود؟")
                                             : QStringLiteral("Remove ") + name + QStringLiteral(" from this family?"),
                              .action = pick(fa, "Remove from family", u"حذف از خانواده")};
          if (asksHead)
            t.headQuestion =
                fa ? name + QStringLiteral(" سرپرست این خانواده است. پس از رفتن او، سرپرست خانواده چه کسی باشد؟")
                   : name + QStringLiteral(" is head of this family. Who is head after they leave?");
          return t;
        },
        [=](std::optional<QString> chosen, bool fa) {
          // Compares the remaining members with the full list. The dialog's choice counts only if
          // the head is the one leaving: with A, B, C under A, removing C keeps A on both sides,
          // while removing A sets B, C under the chosen person against all three under A.
          return familyCoverLines(
              familyCoverChanges(rest, all, familyPolicyNames(policies, fa), leavingHead ? chosen : head, head), names,
              fa, available);
        },
        others));
    if (!self || !choice) co_return;
    // An empty target family takes the patient out without putting them into another. The last
    // argument carries the next head if one was chosen.
    const std::optional<FamilyMove> move = co_await deps_.patients->setFamily(memberId, std::nullopt, *choice);
    if (!self) co_return;
    if (!move || !move->changed()) {
      changedElsewhere();
      co_return;
    }
    PatientRepository* patients = deps_.patients;
    noticeWithUndo(
        fa() ? name + QStringLiteral(" از خانواده حذف شد.") : name + QStringLiteral(" was removed from the family."),
        [patients, move = *move]() { return patients->undoFamilyMove(move); });
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
  }
}

QCoro::Task<> FamilyPage::makeHead(QString memberId) {
  QPointer<FamilyPage> self(this);
  const FamilyPageState s = bloc_->state();
  if (!s.live()) co_return;
  const auto member =
      std::find_if(s.members.begin(), s.members.end(), [&memberId](const Patient& p) { return p.id == memberId; });
  if (member == s.members.end()) co_return;
  const QString name = familyIso(member->fullName());
  const QString familyId = *s.familyId;
  try {
    const std::optional<QString> head = s.validHead();
    // The present head's policies show what cover is lost and the new one's what is gained. If the
    // member already is the head, the two ids coincide and one read is enough.
    const auto policies = co_await familyPolicies({head, memberId});
    if (!self) co_return;
    const QStringList ids = idsOf(s.members);
    const QHash<QString, QString> names = namesOf(s.members);
    const bool available = deps_.coverages != nullptr;
    const auto choice = co_await FamilyChangeDialog::ask(new FamilyChangeDialog(
        this,
        [name](bool fa) {
          return FamilyChangeTexts{
              .question = fa ? name + QStringLiteral(" سرپرست خانواده شود؟")
                             : QStringLiteral("Make ") + name + QStringLiteral(" head of household?"),
              .action = pick(fa, "Set as head", u"تعیین به‌عنوان سرپرست")};
        },
        [=](std::optional<QString>, bool fa) {
          // Nobody joins or leaves, so the same ids stand on both sides and only the head differs.
          // The dialog's own choice is ignored because the card already fixed the new head.
          return familyCoverLines(familyCoverChanges(ids, ids, familyPolicyNames(policies, fa), memberId, head), names,
                                  fa, available);
        }));
    if (!self || !choice) co_return;
    const std::optional<FamilyHeadChange> change = co_await deps_.families->setHead(familyId, memberId);
    if (!self) co_return;
    if (!change) {
      changedElsewhere();
      co_return;
    }
    FamilyRepository* families = deps_.families;
    noticeWithUndo(fa() ? name + QStringLiteral(" اکنون سرپرست خانواده است.")
                        : name + QStringLiteral(" is now head of household."),
                   [families, change = *change]() -> QCoro::Task<bool> {
                     // The former head returns only if the one set here is still in place. If B
                     // replaced A and C has been set since, the undo returns false and leaves C,
                     // and noticeWithUndo then reports that the family changed elsewhere.
                     const std::optional<Family> family = co_await families->getFamily(change.familyId);
                     if (!family || nonEmptyId(family->headOfHouseholdPatientId) != change.newHeadId) co_return false;
                     co_return (co_await families->setHead(change.familyId, change.previousHeadId)).has_value();
                   });
  } catch (const std::exception& e) {
    if (self) showAppError(this, &e);
  }
}

}  // namespace qiv
