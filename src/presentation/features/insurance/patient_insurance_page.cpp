/*
 * Shows one patient's insurance coverages and lets the user add, edit, end, reactivate or delete
 * them. Everything on screen passes through reload(), which reads the coverages, contracts, holder
 * names and household facts into members, and render(), which rebuilds the cards from those
 * members alone. The actions write through the coverage repository, bring the expiry reminder in
 * line, then call reload() again instead of patching the cards. Reads and actions are coroutines
 * that may outlive the widget, so after a wait they test a QPointer before touching a member. A
 * counter drops the results of reads that a newer one has overtaken.
 */
#include "presentation/features/insurance/patient_insurance_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "data/reminders/reminder_automation.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "domain/insurance/coverage_rules.h"
#include "domain/insurance/insurance_estimator.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "presentation/features/insurance/insurance_page_frame.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/record_delete.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kPatientInsurancePageTag = QStringLiteral("Coverages");

// Puts the text between U+2066 and U+2069, a left-to-right isolate, so that a number such as
// 12-345/6 keeps its order inside a right-to-left Persian line.
QString ltr(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

}  // namespace

PatientInsurancePage::PatientInsurancePage(QString patientId, PatientInsuranceDeps deps, QWidget* parent)
    : QWidget(parent), patientId_(std::move(patientId)), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("patientInsurancePage"));
  // A caller may supply its own push; this default finds the router above the given widget. With
  // no router there it completes at once, and whatever awaits it simply goes on.
  if (!deps_.push)
    deps_.push = [](QWidget* context, QString location) -> QCoro::Task<> {
      if (Router* router = RouterView::of(context)) co_await router->push(location);
    };
  if (!deps_.edit)
    deps_.edit = [](QWidget* context, CoverageEditorInput in) { return showCoverageEditor(context, in); };
  error_ = new ErrorView(QString());
  const InsurancePageFrame frame = buildInsurancePageFrame(this, error_, AppIllustrationKind::consent, 88);
  title_ = frame.title;
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { title_->setText(t); });
  stack_ = frame.stack;
  progress_ = frame.progress;
  scroll_ = frame.scroll;
  content_ = frame.content;
  content_->setSpacing(14);
  empty_ = frame.empty;
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(addOrEdit(std::nullopt), kPatientInsurancePageTag, QStringLiteral("add a coverage")); },
      AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("coverages:add"));
  // Created even without a database, so the destructor can call dispose() unconditionally. Only
  // the watching depends on deps_.db.
  live_ = new LiveTables(this);
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          return QStringList{QStringLiteral("patient_coverages"), QStringLiteral("payer_contracts"),
                             QStringLiteral("patients"), QStringLiteral("families")};
        },
        [this] { startDetached(reload(), kPatientInsurancePageTag, QStringLiteral("read the changed coverages")); });
  // loading_ is still true here, so this first render shows the progress page; it has to come
  // before the read, which may already fill in the cards.
  render();
  startDetached(reload(), kPatientInsurancePageTag, QStringLiteral("load the coverages"));
}

// live_ is a child object, deleted by the QWidget base destructor once this class's own members
// are gone. Disposing of it here happens while the members its callback relies on still exist.
PatientInsurancePage::~PatientInsurancePage() { live_->dispose(); }

QString PatientInsurancePage::pastTitle() const { return pastTitle_; }

// The wording, digits and dates are fixed when a card is built, so a change of language or
// direction rebuilds the cards from the members without a new read.
void PatientInsurancePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

// The add button is a direct child of the page and belongs to no layout here, so it has to be
// placed again by hand at each new size.
void PatientInsurancePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

// Works out whether this patient's policy reaches the household. No patient or no family gives
// default facts. If the patient is the head, policyReachesHousehold is set; if another person is,
// the flag stays false and headName carries that person's name when there is one.
QCoro::Task<HouseholdFacts> PatientInsurancePage::readFacts() {
  const auto patient = co_await deps_.patients->getPatientById(patientId_);
  if (!patient || !patient->familyId || patient->familyId->isEmpty()) co_return HouseholdFacts{};
  const QString familyId = *patient->familyId;
  const auto family = co_await deps_.families->getFamily(familyId);
  const QString headId = family ? family->headOfHouseholdPatientId.value_or(QString()) : QString();
  HouseholdFacts facts{true, false, std::nullopt};
  if (headId.isEmpty()) co_return facts;
  if (headId == patientId_) {
    facts.policyReachesHousehold = true;
    co_return facts;
  }
  const auto head = co_await deps_.patients->getPatientById(headId);
  // The head must still belong to the same family: with the patient in F1 and the named head now
  // in F2, or in no family, the head's name is left out.
  if (!head || head->familyId != familyId) co_return facts;
  const QString name = (head->firstName + u' ' + head->lastName).trimmed();
  if (!name.isEmpty()) facts.headName = name;
  co_return facts;
}

// Reads in two stages. Coverages and contracts are essential, and their failure shows the error
// page; names and household facts are extras whose failure leaves the cards without them. loading_
// is not set here, so a reload after a change keeps the old cards visible until the new ones are
// ready.
QCoro::Task<> PatientInsurancePage::reload() {
  QPointer<PatientInsurancePage> self(this);
  // Only the newest read is shown.
  const int mine = ++loads_;
  QList<PatientCoverage> coverages;
  QList<PayerContract> contracts;
  // The exception is kept, not handled in the catch, so that it passes the check below first: a
  // failure of an overtaken read, or of a page already closed, must not replace what is shown.
  std::exception_ptr failure;
  try {
    coverages = co_await deps_.coverages->getEffectiveForPatient(patientId_);
    contracts = co_await deps_.contracts->getAll();
  } catch (...) {
    failure = std::current_exception();
  }
  // self is tested first because loads_ is a member. Example: a read takes number 1 and a table
  // change starts number 2; when the first resumes, 1 != 2 and its result is dropped.
  if (!self || mine != loads_) co_return;
  if (failure) {
    // Said on the page with Retry, as the receivables page does, instead of a spinner that never ends.
    loading_ = false;
    failed_ = true;
    const bool fa = AppDate::isFa(this);
    // The view is rebuilt because its message belongs to this failure. deleteLater() is used since
    // Retry runs from inside the old view: a read that fails at once could arrive here before that
    // click has returned.
    stack_->removeWidget(error_);
    error_->deleteLater();
    error_ = new ErrorView(
        appErrorMessage(AppLocalizations::of(this), failure),
        [this] {
          // Both flags change before render(), so the progress page replaces the error while the
          // new read runs.
          failed_ = false;
          loading_ = true;
          render();
          startDetached(reload(), kPatientInsurancePageTag, QStringLiteral("load the coverages again"));
        },
        pick(fa, u"Retry", u"تلاش دوباره"));
    stack_->insertWidget(1, error_);
    render();
    co_return;
  }
  failed_ = false;
  HouseholdFacts facts;
  QHash<QString, QString> names;
  try {
    // Only inherited coverages need a name, as the patient's own cards do not show one. Two
    // coverages held by the same named person cost one lookup; a missing or nameless holder stays
    // out of the map, and the card then omits its "Held by" line.
    for (const PatientCoverage& c : coverages) {
      if (c.patientId == patientId_ || names.contains(c.patientId)) continue;
      const auto holder = co_await deps_.patients->getPatientById(c.patientId);
      const QString name = holder ? (holder->firstName + u' ' + holder->lastName).trimmed() : QString();
      if (!name.isEmpty()) names.insert(c.patientId, name);
    }
    facts = co_await readFacts();
  } catch (const std::exception&) {
    // The exception may have come halfway through the loop, so both results are reset and not left
    // partly filled.
    facts = {};
    names.clear();
  }
  // More waits have passed since the first check, so it is made again. From here to render()
  // nothing suspends, so the cards cannot mix the coverages of one read with the contracts of
  // another.
  if (!self || mine != loads_) co_return;
  coverages_ = coverages;
  contracts_ = contracts;
  facts_ = facts;
  holderNames_ = names;
  loading_ = false;
  render();
}

// Builds one card and, on the way, collects its visible texts for cardTexts(). The order of the
// calls matters, since each one appends to cardTexts_. Whose coverage it is decides the actions:
// the patient's own has a menu and opens the editor, an inherited one opens the holder's insurance
// page.
QWidget* PatientInsurancePage::card(const PatientCoverage& c) {
  const bool fa = AppDate::isFa(this);
  const bool ended = !c.active;
  const bool inherited = c.patientId != patientId_;
  // An ended coverage does not count as expired too: one ended in May whose expiry date passed in
  // June shows "Ended" alone.
  const bool expired = !ended && CoverageExpiry::isExpired(c.expiryDate, ClinicClock::today());
  // The family chips concern what the patient's own active policy gives to others, so inherited
  // and ended coverages do not get them.
  const bool familyShown = !inherited && !ended && c.coversFamily;
  const std::optional<PayerContract> contract = resolveContract(c, contracts_);
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  QStringList texts;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  auto* name =
      new ThemedLabel(c.nameFor(fa), &OrvaneText::bodyStrong, ended ? &OrvaneColors::inkMuted : &OrvaneColors::ink);
  header->addWidget(name, 1);
  texts << name->text();
  StatusChip* kind = payerKindChip(c.kind, fa);
  header->addWidget(kind);
  texts << kind->accessibleName();
  if (!inherited) {
    auto* menu = new IconButton(AppIconKind::moreVert, {}, pick(fa, u"Actions", u"کارها"));
    menu->setObjectName(QStringLiteral("coverage:menu:") + c.id);
    // The coverage is captured by value as this card shows it. That copy later serves as the
    // "before" state of an edit, so it must not follow coverages_ when a reload replaces the list.
    connect(menu, &QAbstractButton::clicked, this, [this, c, menu, fa, ended] {
      auto* m = new QMenu(this);
      m->setObjectName(QStringLiteral("coverageMenu"));
      m->setAttribute(Qt::WA_DeleteOnClose);
      // The menu's actions may fire after the page has gone, hence the QPointer in each of them.
      QPointer<PatientInsurancePage> self(this);
      m->addAction(pick(fa, u"Edit", u"ویرایش"), this, [self, c] {
         if (self) startDetached(self->addOrEdit(c), kPatientInsurancePageTag, QStringLiteral("edit a coverage"));
       })->setData(QStringLiteral("edit"));
      if (!ended)
        m->addAction(pick(fa, u"End coverage", u"پایان پوشش بیمه"), this, [self, c] {
           if (self) startDetached(self->setActive(c, false), kPatientInsurancePageTag, QStringLiteral("end"));
         })->setData(QStringLiteral("end"));
      else
        m->addAction(pick(fa, u"Make active again", u"فعال‌سازی دوباره"), this, [self, c] {
           if (self) startDetached(self->setActive(c, true), kPatientInsurancePageTag, QStringLiteral("reactivate"));
         })->setData(QStringLiteral("reactivate"));
      m->addAction(pick(fa, u"Delete", u"حذف"), this, [self, c] {
         if (self) startDetached(self->remove(c), kPatientInsurancePageTag, QStringLiteral("delete a coverage"));
       })->setData(QStringLiteral("delete"));
      m->popup(menu->mapToGlobal(QPoint(0, menu->height())));
    });
    header->addWidget(menu);
  }
  column->addLayout(header);
  auto* chips = new QHBoxLayout;
  chips->setSpacing(6);
  // Adds the chip to the row and its accessible name to the texts, so what tests read keeps the
  // order seen on screen.
  const auto chip = [&](StatusChip* s) {
    chips->addWidget(s);
    texts << s->accessibleName();
  };
  // The contract badge is for coverages still in force; an ended one says so instead. Example: an
  // own active family policy with a contract, past its date, of a patient who is not the head,
  // gets the contract badge, "Not shared" and "Expired", in that order.
  if (ended) chip(new StatusChip(pick(fa, u"Ended", u"پایان‌یافته"), colors.inkMuted));
  else chip(contractBadge(contract.has_value(), fa, this));
  if (inherited) chip(new StatusChip(pick(fa, u"Family", u"خانواده"), colors.brandDeep));
  if (familyShown && facts_.policyReachesHousehold)
    chip(new StatusChip(pick(fa, u"Covers family", u"پوشش خانواده"), colors.brandDeep));
  if (familyShown && !facts_.policyReachesHousehold)
    chip(new StatusChip(pick(fa, u"Not shared: not head of household", u"مشترک نیست: سرپرست خانواده نیست"),
                        colors.inkMuted));
  if (expired) chip(new StatusChip(pick(fa, u"Expired", u"منقضی"), colors.danger));
  chips->addStretch(1);
  column->addLayout(chips);
  const auto line = [&](const QString& text, QColor OrvaneColors::*tone) {
    auto* l = new ThemedLabel(text, &OrvaneText::small, tone);
    l->setWordWrap(true);
    column->addWidget(l);
    texts << text;
  };
  if (inherited && holderNames_.contains(c.patientId))
    line(pick(fa, u"Held by ", u"بیمه‌شدهٔ اصلی: ") + isolatedText(holderNames_.value(c.patientId)) +
             QStringLiteral(" ›"),
         &OrvaneColors::brand);
  if (!contract && !ended)
    line(
        pick(
            fa, u"No contract with this insurer — the patient pays in full and claims reimbursement themselves.",
            u"این بیمه‌گر طرف قرارداد مطب نیست — بیمار هزینه را کامل می‌پردازد و خودش از بیمه پس می‌گیرد."),
        &OrvaneColors::inkMuted);
  const auto info = [&](const QString& label, const QString& value) {
    line(label + QStringLiteral(": ") + value, &OrvaneColors::inkMuted);
  };
  // An absent and an empty number are treated alike, and the line is left out.
  if (const QString m = c.memberId.value_or(QString()); !m.isEmpty())
    info(pick(fa, u"Member ID", u"شمارهٔ بیمه"), ltr(m));
  if (const QString p = c.policyNumber.value_or(QString()); !p.isEmpty())
    info(pick(fa, u"Policy number", u"شماره بیمه‌نامه"), ltr(p));
  if (c.expiryDate) info(pick(fa, u"Valid until", u"اعتبار تا"), AppDate::formatFor(*c.expiryDate, fa));
  // The test is for presence, not size, so a recorded ceiling of 0 is still printed.
  if (c.annualCeiling)
    info(pick(fa, u"Annual ceiling", u"سقف تعهد سالانه"), ClinicConfig::instance().isolatedMoney(fa, *c.annualCeiling));
  // What the desk wrote down in the coverage's dialog ("referral letter on file").
  if (const QString n = c.notes.value_or(QString()).trimmed(); !n.isEmpty()) line(n, &OrvaneColors::ink);
  cardTexts_.append(texts);
  auto* shown = new AppCard(body, {16, 14, 16, 14}, [this, c, inherited] {
    if (inherited) {
      QPointer<PatientInsurancePage> self(this);
      // This lambda captures nothing and takes the page and holder as parameters, because
      // parameters are copied into the coroutine's frame. Captures would live in the lambda
      // object, which is destroyed when the click handler returns, while the coroutine is still
      // waiting.
      auto open = [](QPointer<PatientInsurancePage> page, QString holder) -> QCoro::Task<> {
        if (!page) co_return;
        co_await page->deps_.push(page, QStringLiteral("/patients/") + holder + QStringLiteral("/insurance"));
        // The holder's coverages may have been changed on that page, and this one shows them too,
        // so they are read again once it closes.
        if (page) co_await page->reload();
      };
      startDetached(open(self, c.patientId), kPatientInsurancePageTag, QStringLiteral("open the holder"));
    } else {
      startDetached(addOrEdit(c), kPatientInsurancePageTag, QStringLiteral("edit a coverage"));
    }
  });
  shown->setObjectName(QStringLiteral("coverage:") + c.id);
  return shown;
}

// Rebuilds everything from the members and may be called at any time. Loading takes precedence
// over failure, and failure over the cards. In the first two cases the old cards are already
// cleared, so cardTexts() is empty then.
void PatientInsurancePage::render() {
  const bool fa = AppDate::isFa(this);
  patientTitle_->setTitle(pick(fa, u"Insurance", u"پوشش بیمه"));
  add_->setText(pick(fa, u"Add insurance", u"افزودن بیمه"));
  add_->setVisible(!failed_);
  // Placed once the stack shows its page: a stacked layout raises the page it
  // shows over its siblings, the floating button among them.
  const auto placeAdd = qScopeGuard([this] { placeFloatingButton(add_); });
  // deleteLater() and not delete: the past-insurance toggle is among these widgets and calls
  // render() from its own click.
  for (QWidget* w : std::as_const(shown_)) w->deleteLater();
  shown_.clear();
  cardTexts_.clear();
  pastTitle_.clear();
  if (loading_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (failed_) {
    stack_->setCurrentWidget(error_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
  const QString message = pick(
      fa, u"Record the patient's answer to “what insurance do you have?” — basic, supplementary, or both.",
      u"پاسخ بیمار به «چه بیمه‌ای دارید؟» را اینجا ثبت کنید — پایه، تکمیلی یا هر دو.");
  empty_->setTitle(pick(fa, u"No insurance on file", u"بیمه‌ای ثبت نشده"));
  empty_->setMessage(message);
  empty_->setVisible(coverages_.isEmpty());
  if (coverages_.isEmpty()) return;
  QList<PatientCoverage> current, past;
  // The list is sorted first and then split, so both groups keep the display order.
  for (const PatientCoverage& c : sortCoveragesForDisplay(coverages_, fa)) (c.active ? current : past).append(c);
  int at = 0;
  // Widgets go in from index 0 upwards, ahead of what content_ already holds, and are noted in
  // shown_ so the next render can remove them.
  const auto place = [&](QWidget* w) {
    content_->insertWidget(at++, w);
    shown_.append(w);
  };
  const auto grid = [&](const QList<PatientCoverage>& list) {
    auto* host = new QWidget;
    auto* layout = new ResponsiveGridLayout(360, 4, 14, 14, host);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const PatientCoverage& c : list) layout->addWidget(card(c));
    return host;
  };
  // Reached when the patient has past coverages only. The empty view is hidden in that case, so
  // its message is repeated here above the past ones.
  if (current.isEmpty()) {
    place(new ThemedLabel(pick(fa, u"No current insurance", u"بیمهٔ فعالی ثبت نشده"), &OrvaneText::title,
                          &OrvaneColors::ink));
    auto* note = new ThemedLabel(message, &OrvaneText::body, &OrvaneColors::inkMuted);
    note->setWordWrap(true);
    place(note);
  } else {
    place(grid(current));
  }
  if (!past.isEmpty()) {
    const QString count = fa ? faDigits(QString::number(past.size())) : QString::number(past.size());
    pastTitle_ = pick(fa, u"Past insurance (", u"بیمه‌های پیشین (") + count + u')';
    auto* toggle = new OrvaneButton(OrvaneButton::Variant::tonal, pastTitle_, [this] {
      pastOpen_ = !pastOpen_;
      render();
    });
    toggle->setObjectName(QStringLiteral("pastCoverages"));
    toggle->setIconKind(pastOpen_ ? AppIconKind::chevronDown : AppIconKind::chevronRight);
    place(toggle);
    // While the section is closed its cards are not built, so cardTexts() holds the current
    // coverages alone. pastOpen_ is a member, so the choice survives reloads.
    if (pastOpen_) place(grid(past));
  }
}

// Brings the expiry reminder in line with a coverage that has just been stored. previous is the
// coverage before the change, or nullopt for a new or restored one. Callers run it after their
// write has succeeded; without a reminders object it does nothing.
QCoro::Task<> PatientInsurancePage::syncReminder(PatientCoverage coverage, std::optional<PatientCoverage> previous) {
  if (!deps_.reminders) co_return;
  const bool fa = AppDate::isFa(this);
  try {
    // Without a dayStartHour function the hour passed is 8.
    co_await deps_.reminders->forCoverageExpiry(coverage, deps_.dayStartHour ? deps_.dayStartHour() : 8, previous,
                                                pick(fa, u"Renew ", u"تمدید ") + coverage.nameFor(fa));
  } catch (const std::exception&) {
    // A reminder that could not be kept never stops the coverage's own change.
  }
}

// Opens the editor for a new coverage (nullopt) or an existing one. The editor stores the coverage
// itself through in.save; this method then handles the reminder and the reload.
QCoro::Task<> PatientInsurancePage::addOrEdit(std::optional<PatientCoverage> existing) {
  QPointer<PatientInsurancePage> self(this);
  CoverageEditorInput in;
  in.patientId = patientId_;
  in.contracts = contracts_;
  in.household = facts_;
  in.existing = existing;
  // The save callback holds the repository and not the page, so it can finish even if the page is
  // destroyed meanwhile.
  PatientCoverageRepository* store = deps_.coverages;
  // An edit lands only what the member changed of the coverage as the editor opened it.
  in.save = [store](PatientCoverage c, std::optional<PatientCoverage> opened) -> QCoro::Task<> {
    if (opened) co_await store->upsertEdit(c, *opened);
    else co_await store->upsert(c);
  };
  // The link to the family page is offered only when the user may open it and a router is there to
  // do so. Otherwise in.openFamily is left unset.
  if (deps_.mayOpenFamily && deps_.mayOpenFamily() && RouterView::of(this)) {
    in.openFamily = [self]() -> QCoro::Task<HouseholdFacts> {
      if (!self) co_return HouseholdFacts{};
      co_await self->deps_.push(self, QStringLiteral("/patients/") + self->patientId_ + QStringLiteral("/family"));
      if (!self) co_return HouseholdFacts{};
      try {
        // The user may have changed the household on the family page, so it is read again before
        // the facts go back to the open editor.
        co_await self->reload();
      } catch (const std::exception&) {
      }
      co_return self ? self->facts_ : HouseholdFacts{};
    };
  }
  const auto saved = co_await deps_.edit(this, in);
  // An empty result means nothing was saved, so neither the reminder nor the list is touched.
  if (!self || !saved) co_return;
  co_await syncReminder(*saved, existing);
  if (self) co_await reload();
}

// Ends or reactivates a coverage. upsertEdit gets the changed copy together with the coverage as
// shown, and the two differ in "active" alone, so that is the whole edit.
QCoro::Task<> PatientInsurancePage::setActive(PatientCoverage coverage, bool active) {
  QPointer<PatientInsurancePage> self(this);
  PatientCoverage changed = coverage;
  changed.active = active;
  std::exception_ptr failed;
  try {
    co_await deps_.coverages->upsertEdit(changed, coverage);
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) {
    // A conflict with another device's change is tried first; when showChangedElsewhere returns
    // false, the general error message is shown. Either way the reminder and the cards stay as
    // they were.
    if (!showChangedElsewhere(this, failed)) showAppError(this, failed);
    co_return;
  }
  co_await syncReminder(changed, coverage);
  if (!self) co_return;
  co_await reload();
  // Only an end gets the notice with Undo. Undo itself comes back through setActive with active
  // true and stops here, so it does not offer another undo.
  if (!self || active) co_return;
  const bool fa = AppDate::isFa(this);
  showAppNotice(this,
                pick(fa, u"Coverage ended. It stays under Past insurance.",
                     u"پوشش بیمه پایان یافت و در بیمه‌های پیشین می‌ماند."),
                // The undo is an edit of the coverage as the end left it: only
                // "active" goes back, over whatever else changed since.
                NoticeAction{pick(fa, u"Undo", u"واگرد"), [self, changed] {
                               if (self)
                                 startDetached(self->setActive(changed, true), kPatientInsurancePageTag,
                                               QStringLiteral("undo end"));
                             }});
}

// Hands RecordDelete three steps: the delete, the restore, and a reload of this page. The delete
// captures the repository and the reminders by themselves, so it does not depend on the page being
// alive.
QCoro::Task<> PatientInsurancePage::remove(PatientCoverage coverage) {
  QPointer<PatientInsurancePage> self(this);
  PatientCoverageRepository* store = deps_.coverages;
  ReminderAutomation* reminders = deps_.reminders;
  co_await RecordDelete::run(
      this,
      [store, reminders, coverage]() -> QCoro::Task<> {
        // The coverage goes first: if this throws, its reminder is left in place. A failure to
        // remove the reminder afterwards is swallowed, so it does not make a completed delete look
        // failed.
        co_await store->softDelete(coverage.id);
        if (reminders) {
          try {
            co_await reminders->removeForCoverage(coverage);
          } catch (const std::exception&) {
          }
        }
      },
      [self, store, coverage]() -> QCoro::Task<> {
        // The coverage as it stands now comes back, with what another desk changed of it.
        if (co_await store->restore(coverage.id) && self) co_await self->syncReminder(coverage, std::nullopt);
      },
      false, std::nullopt,
      [self] {
        if (self) startDetached(self->reload(), kPatientInsurancePageTag, QStringLiteral("reload"));
      });
}

}  // namespace qiv
