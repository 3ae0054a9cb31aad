/*
 * Shows what insurers owe: totals, a card per payer with aged amounts, and a card for claims
 * without a recorded insurer. load gathers its reads in local variables and stores them in the
 * members if it is still the newest load; render then rebuilds the widgets from those members. The
 * first showing, a change in a watched table, a retry and the return from a claim start a load, as
 * does a locale change before the first result. In render, error_, receivables_ and window_ decide
 * which pane of the stack is visible.
 */
#include "presentation/features/insurance/insurance_receivables_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/analytics/insurance_receivables_reads.h"
#include "data/local/database.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/insurance/payer_catalog.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/insurance/insurance_page_frame.h"
#include "uikit/components/app_card.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/error_view.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {
namespace {

const QString kInsuranceReceivablesPageTag = QStringLiteral("Receivables");

QString count(bool fa, int n) { return fa ? faDigits(QString::number(n)) : QString::number(n); }

QString isolated(bool fa, Money m) { return ClinicConfig::instance().isolatedMoney(fa, m.toReal()); }

// Made without a parent, so the caller must put it in a layout. Figures pass wrap as false to keep
// an amount on one line.
ThemedLabel* label(const QString& text, OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color,
                   bool wrap = true) {
  auto* l = new ThemedLabel(text, role, color);
  l->setWordWrap(wrap);
  return l;
}

}  // namespace

// Fills in the clock and navigation when the caller gave none, then builds the frame. No data is
// read here; that waits for showEvent.
InsuranceReceivablesPage::InsuranceReceivablesPage(InsuranceReceivablesDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("insuranceReceivablesPage"));
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  if (!deps_.push)
    deps_.push = [](QWidget* context, QString location) -> QCoro::Task<> {
      // Without a router above the widget this completes without navigating, and openUnfiled goes
      // on to its reload.
      if (Router* router = RouterView::of(context)) co_await router->push(location);
    };
  // Has to exist before the frame is built, since the frame places it in the stack as the error
  // pane.
  errorHost_ = new QWidget;
  errorColumn_ = new QVBoxLayout(errorHost_);
  const InsurancePageFrame frame = buildInsurancePageFrame(this, errorHost_, AppIllustrationKind::ledger, 32);
  title_ = frame.title;
  stack_ = frame.stack;
  progress_ = frame.progress;
  scroll_ = frame.scroll;
  content_ = frame.content;
  content_->setSpacing(14);
  empty_ = frame.empty;
  live_ = new LiveTables(this);
  // Without a database there is no live refresh, and the figures change only through the page's
  // own loads.
  if (deps_.db)
    live_->watchTables(
        deps_.db,
        [](Database&) {
          return QStringList{QStringLiteral("insurance_claims"), QStringLiteral("ledger_entries"),
                             QStringLiteral("patients"), QStringLiteral("patient_coverages")};
        },
        [this] {
          // Before the first showing there is nothing on screen to keep current.
          if (started_)
            startDetached(load(), kInsuranceReceivablesPageTag, QStringLiteral("read the changed receivables"));
        });
  // With no receivables and no error yet, this selects the spinner and sets the title.
  render();
}

// The watcher's callback uses this page, so it is stopped here while the members still exist. As a
// QObject child, live_ itself would be destroyed only after they are gone.
InsuranceReceivablesPage::~InsuranceReceivablesPage() { live_->dispose(); }

// Only the first showing loads. started_ is set before the load begins, and it also lets the table
// watcher and changeEvent start loads from then on.
void InsuranceReceivablesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (started_) return;
  started_ = true;
  startDetached(load(), kInsuranceReceivablesPageTag, QStringLiteral("load the receivables"));
}

// A load started here overtakes one still running: it raises loads_, so the older result, with the
// month of the former language, is dropped when it arrives.
void InsuranceReceivablesPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() != QEvent::LocaleChange) return;
  // Before any load has ended the month follows the language; after, the shown figures stay.
  if (started_ && !window_ && !error_)
    startDetached(load(), kInsuranceReceivablesPageTag, QStringLiteral("load the receivables"));
  else render();
}

// Reads claims, payments and the patients behind unfiled claims, then replaces the page's data in
// one go. Until that point the shown figures stay as they were, so an overtaken load leaves no
// mixture of old and new.
QCoro::Task<> InsuranceReceivablesPage::load() {
  QPointer<InsuranceReceivablesPage> self(this);
  // Marks this run as the newest. If runs 1 and 2 overlap, loads_ is 2; run 1 then finds 1 != 2
  // and drops its result, whichever of the two finishes first.
  const int mine = ++loads_;
  const bool fa = AppDate::isFa(this);
  // Fixed before the first co_await, so the unfiled and the payer sums cover the same month even
  // if the day or the language changes during the reads.
  const StatementWindow window = StatementWindow::of(ClinicClock::today(deps_.now()), fa);
  // The failure is kept instead of being handled in the catch, so that the check for a destroyed
  // page or a newer load covers success and failure alike.
  std::exception_ptr failure;
  QList<InsuranceClaim> withPayer, withoutPayer;
  QList<LedgerEntry> payments;
  UnfiledReceivables unfiled;
  QHash<QString, QString> names;
  QHash<QString, bool> onFile;
  try {
    withPayer = co_await deps_.claims->getClaimsWithPayer();
    withoutPayer = co_await deps_.reads->claimsWithoutPayer();
    payments = co_await deps_.reads->claimPayments();
    // Worked out inside the read phase because its claims decide which patients have to be looked
    // up next.
    unfiled = unfiledReceivables(withoutPayer, payments, window);
    for (const InsuranceClaim& c : unfiled.claims) {
      // Looks a patient up once however many claims they have: three claims from two patients
      // cause two name reads and two coverage reads.
      if (names.contains(c.patientId)) continue;
      const auto patient = co_await deps_.patients->getPatientById(c.patientId);
      // A patient who is not found gets an empty name, which the tile shows as a dash. The entry
      // also stops a second lookup.
      names.insert(c.patientId, patient ? (patient->firstName + u' ' + patient->lastName).trimmed() : QString());
      try {
        bool active = false;
        for (const PatientCoverage& cover : co_await deps_.coverages->getEffectiveForPatient(c.patientId))
          active = active || cover.active;
        // The map has three states: true for an active cover, false for none active, and no entry
        // when the coverage read failed. Use contains before value, because value alone returns
        // false for a missing entry too.
        onFile.insert(c.patientId, active);
      } catch (const std::exception&) {
        // No entry: the tile says nothing and opens the claims.
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // self is tested first because loads_ belongs to the page and must not be read once the page is
  // gone.
  if (!self || mine != loads_) co_return;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      error_ = appErrorMessage(AppLocalizations::of(this), &e);
    }
    render();
    co_return;
  }
  // render looks at error_ before the data, so an old error left here would hide the new figures.
  error_.reset();
  window_ = window;
  // receivables_ and window_ are set together; the cards read the month's label from window_.
  receivables_ = insuranceReceivables(withPayer, payments, window, deps_.now());
  unfiled_ = unfiled;
  patientNames_ = names;
  insuranceOnFile_ = onFile;
  render();
}

// Clears the old result first, so render shows the spinner while reading. A refresh from the table
// watcher clears nothing and leaves the current figures up. With window_ empty, a locale change
// during the retry also starts a fresh load for the new language's month.
QCoro::Task<> InsuranceReceivablesPage::retry() {
  error_.reset();
  receivables_.reset();
  window_.reset();
  render();
  co_await load();
}

// Finds the claim by id in the current list, since a load may have replaced the list after the
// tile was made; an id no longer there does nothing. The id is taken by value because the
// coroutine can outlive the caller's argument.
QCoro::Task<> InsuranceReceivablesPage::openUnfiled(QString claimId) {
  QPointer<InsuranceReceivablesPage> self(this);
  for (const InsuranceClaim& c : unfiled_.claims) {
    if (c.id != claimId) continue;
    // Requires a known false: a patient with no entry, whose coverage could not be read, goes to
    // the claims like one with active insurance.
    const bool noInsurance = insuranceOnFile_.contains(c.patientId) && !insuranceOnFile_.value(c.patientId);
    // c refers into unfiled_.claims, which another load can replace while this waits. Do not use c
    // after the await.
    co_await deps_.push(this, QStringLiteral("/patients/") + c.patientId +
                                  (noInsurance ? QStringLiteral("/insurance") : QStringLiteral("/claims")));
    if (self) co_await load();
    // Leaving at once also keeps the loop from stepping on through a list the reload may have
    // replaced.
    co_return;
  }
}

QStringList InsuranceReceivablesPage::summaryTexts() const { return summary_; }
QList<QStringList> InsuranceReceivablesPage::cardTexts() const { return cards_; }
bool InsuranceReceivablesPage::showsError() const { return stack_->currentWidget() == errorHost_; }
// The pane is checked as well, because empty_ can lack the hidden flag while the spinner or the
// error is in front.
bool InsuranceReceivablesPage::showsEmpty() const { return stack_->currentWidget() == scroll_ && !empty_->isHidden(); }

// Needs window_ to hold a value, which render ensures before calling. Besides building the card it
// appends the card's texts to cards_, so calling it twice for a payer would record that payer
// twice. An entry has six texts (name, outstanding, three ages, paid), plus one for drafts and one
// for unpriced claims: six to eight in total.
QWidget* InsuranceReceivablesPage::payerCard(const PayerReceivable& r) {
  const bool fa = AppDate::isFa(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  QStringList texts;
  const auto add = [&](ThemedLabel* l) {
    column->addWidget(l);
    texts << l->text();
  };
  add(label(r.nameFor(fa), &OrvaneText::bodyStrong, &OrvaneColors::ink));
  const QString claims = fa ? count(fa, r.submittedCount) + QStringLiteral(" مطالبه")
                            : (r.submittedCount == 1 ? QStringLiteral("1 claim")
                                                     : QString::number(r.submittedCount) + QStringLiteral(" claims"));
  add(label(joinParts({pick(fa, u"Outstanding", u"در انتظار وصول") + QStringLiteral(": ") + isolated(fa, r.outstanding),
                       claims},
                      fa),
            &OrvaneText::body, &OrvaneColors::warnDeep));
  auto* aging = new QHBoxLayout;
  aging->setSpacing(18);
  // The split into ages is already done in r; this loop only lays out the three amounts and
  // records title and amount as one text.
  for (const auto& [title, amount] : {std::pair{pick(fa, u"0–30 days", u"۰–۳۰ روز"), r.aged0to30},
                                      std::pair{pick(fa, u"31–60 days", u"۳۱–۶۰ روز"), r.aged31to60},
                                      std::pair{pick(fa, u"61+ days", u"۶۱+ روز"), r.agedOver60}}) {
    auto* figure = new QVBoxLayout;
    figure->setSpacing(2);
    figure->addWidget(label(title, &OrvaneText::small, &OrvaneColors::inkMuted, false));
    figure->addWidget(
        label(ClinicConfig::instance().money(fa, amount.toReal()), &OrvaneText::bodyStrong, &OrvaneColors::ink, false));
    texts << title + QStringLiteral(" ") + ClinicConfig::instance().money(fa, amount.toReal());
    aging->addLayout(figure);
  }
  aging->addStretch(1);
  column->addLayout(aging);
  add(label(pick(fa, u"Paid in", u"وصول در") + u' ' + isolatedText(window_->label) + QStringLiteral(": ") +
                isolated(fa, r.paidInWindow),
            &OrvaneText::small, &OrvaneColors::brand));
  if (r.drafts > 0)
    add(label(
        fa ? count(fa, r.drafts) + QStringLiteral(" مطالبهٔ پیش‌نویس هنوز ارسال نشده")
           : (r.drafts == 1 ? QStringLiteral("1 draft claim not sent yet")
                            : QString::number(r.drafts) + QStringLiteral(" draft claims not sent yet")),
        &OrvaneText::small, &OrvaneColors::inkMuted));
  if (r.unpriced > 0)
    add(label(
        fa ? count(fa, r.unpriced) +
                 QStringLiteral(
                     " مطالبهٔ ارسال‌شده سهم‌بندی ندارد و شمرده نشده است")
           : (r.unpriced == 1 ? QStringLiteral("1 submitted claim has no stored split and is not counted")
                              : QString::number(r.unpriced) +
                                    QStringLiteral(" submitted claims have no stored split and are not counted")),
        &OrvaneText::small, &OrvaneColors::danger));
  cards_.append(texts);
  return new AppCard(body);
}

// Serves two cases: claims without a recorded insurer, and payments of the month that belong to
// none of the payers' cards. With payments alone it holds just the heading and the paid line. Like
// payerCard it appends to cards_ and reads window_.
QWidget* InsuranceReceivablesPage::unfiledCard() {
  const bool fa = AppDate::isFa(this);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  QStringList texts;
  const auto add = [&](ThemedLabel* l) {
    column->addWidget(l);
    texts << l->text();
  };
  add(label(pick(fa, u"Insurer not on file", u"بیمه‌گر ثبت‌نشده"), &OrvaneText::bodyStrong,
            &OrvaneColors::ink));
  const int n = int(unfiled_.claims.size());
  if (n > 0) {
    const QString claims = fa ? count(fa, n) + QStringLiteral(" مطالبه")
                              : (n == 1 ? QStringLiteral("1 claim") : QString::number(n) + QStringLiteral(" claims"));
    add(label(joinParts({pick(fa, u"Billed", u"مبلغ مطالبه‌شده") + QStringLiteral(": ") +
                             isolated(fa, unfiled_.billed()),
                         claims},
                        fa),
              &OrvaneText::body, &OrvaneColors::warnDeep));
    add(label(
        fa ? QStringLiteral("در ") + count(fa, n) +
                 QStringLiteral(
                     " مطالبهٔ ارسال‌شده نام بیمه‌گر دستی وارد شده است؛ سهم بیمه‌گر معلوم نیست و "
                     "سن‌بندی نمی‌شود.")
           : (n == 1 ? QStringLiteral("1 submitted claim has its insurer typed in by hand, so what the insurer "
                                      "owes cannot be split or aged.")
                     : QString::number(n) + QStringLiteral(" submitted claims have their insurer typed in by "
                                                           "hand, so what the insurers owe cannot be split or "
                                                           "aged.")),
        &OrvaneText::small, &OrvaneColors::danger));
    add(label(
        pick(
            fa,
            u"Open the claim and pick the patient's recorded insurance as its insurer (a claim already sent is "
            u"reopened as a draft first). A patient with no insurance on file needs it added first.",
            u"مطالبه را باز کنید و بیمهٔ ثبت‌شدهٔ بیمار را به‌عنوان بیمه‌گر آن انتخاب کنید (مطالبهٔ ارسال‌شده "
            u"ابتدا به پیش‌نویس برمی‌گردد). اگر برای بیمار بیمه‌ای ثبت نشده است، ابتدا آن را ثبت کنید."),
        &OrvaneText::small, &OrvaneColors::inkMuted));
    for (const InsuranceClaim& c : unfiled_.claims) {
      auto* tile = new QWidget;
      auto* tileColumn = new QVBoxLayout(tile);
      tileColumn->setContentsMargins(0, 6, 0, 6);
      // Stored names in either script, each kept in its own direction inside the line.
      const QString name = isolatedText(patientNames_.value(c.patientId).trimmed());
      const QString payer = isolatedText(claimPayerName(c, fa));
      const QString line =
          joinParts({name.isEmpty() ? QStringLiteral("—") : name,
                     payer.isEmpty() ? pick(fa, u"No insurer named", u"بدون نام بیمه‌گر") : payer,
                     AppDate::formatFor(c.dateOfService.value_or(c.claimDate), fa),
                     ClinicConfig::instance().money(fa, c.totalAmount)},
                    fa);
      tileColumn->addWidget(label(line, &OrvaneText::body, &OrvaneColors::ink));
      texts << line;
      // The same test as in openUnfiled, and the two must stay alike: the warning tells the user
      // to add insurance first, and the tap then opens the insurance page.
      if (insuranceOnFile_.contains(c.patientId) && !insuranceOnFile_.value(c.patientId)) {
        const QString warn = pick(
            fa, u"No insurance on file for this patient: add it first, then pick it on the claim.",
            u"برای این بیمار بیمه‌ای ثبت نشده است؛ ابتدا آن را ثبت کنید، سپس در مطالبه انتخابش کنید.");
        tileColumn->addWidget(label(warn, &OrvaneText::small, &OrvaneColors::danger));
        texts << warn;
      }
      // Copies the id rather than holding c, because the next load replaces the list c refers
      // into.
      auto* card = new AppCard(tile, {8, 4, 8, 4}, [this, id = c.id] {
        startDetached(openUnfiled(id), kInsuranceReceivablesPageTag, QStringLiteral("open an unfiled claim"));
      });
      card->setObjectName(QStringLiteral("unfiled-claim-") + c.id);
      column->addWidget(card);
    }
  }
  // Stands outside the claims block, so money received is shown even when no unfiled claim
  // remains.
  if (unfiled_.paidInWindow > Money())
    add(label(pick(fa, u"Paid in", u"وصول در") + u' ' + isolatedText(window_->label) + QStringLiteral(": ") +
                  isolated(fa, unfiled_.paidInWindow),
              &OrvaneText::small, &OrvaneColors::brand));
  cards_.append(texts);
  return new AppCard(body);
}

// Rebuilds the page from the members and can be called at any time after the constructor has set
// up the frame. An error comes first, then missing data, then figures, so a failed refresh shows
// the error even though older receivables are still held.
void InsuranceReceivablesPage::render() {
  const bool fa = AppDate::isFa(this);
  showPageTitle(this, title_, pick(fa, u"Insurance receivables", u"طلب از بیمه‌گرها"));
  // deleteLater lets a handler of an old widget that is still running finish before the widget
  // goes. The text lists are cleared along with the widgets, because the card builders append to
  // them.
  for (QWidget* w : std::as_const(shown_)) w->deleteLater();
  shown_.clear();
  summary_.clear();
  cards_.clear();
  if (error_) {
    // takeAt hands over the layout item, which has to be deleted apart from the widget it wraps.
    while (QLayoutItem* item = errorColumn_->takeAt(0)) {
      if (item->widget()) item->widget()->deleteLater();
      delete item;
    }
    auto* view = new ErrorView(
        *error_, [this] { startDetached(retry(), kInsuranceReceivablesPageTag, QStringLiteral("retry")); },
        pick(fa, u"Retry", u"تلاش دوباره"));
    errorColumn_->addWidget(view);
    stack_->setCurrentWidget(errorHost_);
    return;
  }
  if (!receivables_ || !window_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
  // Payments of the month count too, so the empty state does not appear while there is still an
  // amount to show.
  const bool anything = !receivables_->isEmpty() || !unfiled_.claims.isEmpty() || unfiled_.paidInWindow > Money();
  empty_->setTitle(pick(fa, u"No insurance receivables", u"مطالبهٔ بیمه‌ای در جریان نیست"));
  empty_->setMessage(pick(
      fa, u"Submitted insurance claims appear here, aged until the insurer pays.",
      u"مطالبات ارسال‌شدهٔ بیمه اینجا می‌آیند و تا وصول از بیمه‌گر پیگیری می‌شوند."));
  empty_->setVisible(!anything);
  // Leaves shown_, summary_ and cards_ empty, in step with the empty state on screen.
  if (!anything) return;
  // paid starts from the unfiled payments, but the unfiled billed amount stays out of outstanding,
  // since the insurer's share of it is unknown. With payers owing 300 and 200, payments of 50 and
  // 0, and 20 unfiled, the summary reads 500 outstanding and 70 paid.
  Money outstanding, paid = unfiled_.paidInWindow;
  for (const PayerReceivable& r : *receivables_) {
    outstanding += r.outstanding;
    paid += r.paidInWindow;
  }
  auto* summary = new QWidget;
  auto* row = new QHBoxLayout(summary);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(32);
  // Adds the column to the row and the same text to summary_, so summaryTexts follows the order of
  // these calls.
  const auto figure = [&](const QString& title, Money amount, QColor OrvaneColors::*tone) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(label(title, &OrvaneText::small, &OrvaneColors::inkMuted, false));
    box->addWidget(label(ClinicConfig::instance().money(fa, amount.toReal()), &OrvaneText::title, tone, false));
    row->addLayout(box);
    summary_ << title + QStringLiteral(": ") + ClinicConfig::instance().money(fa, amount.toReal());
  };
  figure(pick(fa, u"Outstanding", u"در انتظار وصول"), outstanding, &OrvaneColors::warnDeep);
  figure(pick(fa, u"Paid in", u"وصول در") + u' ' + isolatedText(window_->label), paid, &OrvaneColors::brand);
  row->addStretch(1);
  auto* gridHost = new QWidget;
  auto* grid = new ResponsiveGridLayout(360, 4, 14, 14, gridHost);
  grid->setContentsMargins(0, 0, 0, 0);
  // Payer cards are built before the unfiled one, which gives cards_ the same order as the grid.
  for (const PayerReceivable& r : *receivables_) grid->addWidget(payerCard(r));
  if (!unfiled_.claims.isEmpty() || unfiled_.paidInWindow > Money()) grid->addWidget(unfiledCard());
  auto* footnote = label(
      pick(
          fa,
          u"Aged by date of service. Only a claim built from the patient's recorded insurance has an insurer's share; "
          u"a claim whose insurer was typed in is listed under Insurer not on file. Paid is what the insurers' "
          u"payments on claims brought in that month. Denied claims are excluded.",
          u"سن‌بندی بر اساس تاریخ خدمت است. فقط مطالبه‌ای که از بیمهٔ ثبت‌شدهٔ بیمار ساخته شود سهم بیمه‌گر دارد؛ "
          u"مطالبه‌ای که نام بیمه‌گرش دستی وارد شده، زیر «بیمه‌گر ثبت‌نشده» آمده است. وصول، مبلغ پرداخت‌هایی است که "
          u"بیمه‌گرها در همان ماه بابت مطالبات کرده‌اند. مطالبات ردشده حساب نمی‌شوند."),
      &OrvaneText::small, &OrvaneColors::inkMuted);
  // Inserts from index 0, so the summary, the grid and the footnote land at 0, 1 and 2, above the
  // hidden empty state and the stretch. Whatever is added here must also go into shown_, or the
  // next render would leave it on the page beside its replacement.
  int at = 0;
  for (QWidget* w : {summary, gridHost, static_cast<QWidget*>(footnote)}) {
    content_->insertWidget(at++, w);
    shown_.append(w);
  }
}

}  // namespace qiv
