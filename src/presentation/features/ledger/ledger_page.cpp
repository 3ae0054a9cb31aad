#include "presentation/features/ledger/ledger_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/money_context.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/charting/plan_ports.h"
#include "domain/ledger/ledger_entry_check.h"
#include "domain/ledger/ledger_kind.h"
#include "domain/ledger/payment_request_repository.h"
#include "domain/ledger/payment_request_rules.h"
#include "domain/ledger/statement_totals.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/billing/desk_request_settlement.h"
#include "presentation/features/ledger/ledger_bloc.h"
#include "presentation/features/ledger/payment_receipt_pdf.h"
#include "presentation/features/ledger/statement_pdf.h"
#include "presentation/shared/records/patient_title.h"
#include "presentation/shared/records/payment_receipt_print.h"
#include "presentation/shared/records/staff_names_scope.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/lists/record_list_view.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace qiv {

namespace {

const QString kLedgerPageTag = QStringLiteral("LedgerPage");

QString nameOf(const Patient& p) { return (p.firstName.trimmed() + u' ' + p.lastName.trimmed()).trimmed(); }

Money magnitude(Money m) { return m.isNegative() ? -m : m; }

// The sunken header panel with its bottom border.
class HeaderPanel : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const OrvaneColors c = OrvaneThemeX::mc(this);
    QPainter p(this);
    p.fillRect(rect(), c.surfaceSunken);
    p.setPen(QPen(c.line, 1));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
  }
};

QWidget* figureRow(ThemedLabel* label, ThemedLabel* amount) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(label);
  h->addStretch(1);
  h->addWidget(amount);
  return row;
}

}  // namespace

LedgerPage::PresentStatement LedgerPage::presentStatement = [](std::shared_ptr<PdfExport> exporter, Patient patient,
                                                               QList<LedgerEntry> entries, bool fa, QString clinicName,
                                                               QList<InsuranceClaim> claims) -> QCoro::Task<> {
  co_await StatementPdf::generate(*exporter, std::move(patient), std::move(entries), fa, std::move(clinicName),
                                  std::move(claims));
};

LedgerPage::PresentReceipt LedgerPage::presentReceipt = [](std::shared_ptr<PdfExport> exporter, PaymentReceipt receipt,
                                                           bool fa) -> QCoro::Task<> {
  co_await PaymentReceiptPdf::generate(*exporter, std::move(receipt), fa);
};

QCoro::Task<bool> askLedgerQuestion(QWidget* context, QString title, QString message, QString yes) {
  co_return co_await askLedgerChoice(context, std::move(title), std::move(message), std::move(yes), QString());
}

QString paymentRecordedText(bool fa, bool keptHere) {
  const QString recorded = pick(fa, u"Payment recorded", u"پرداخت ثبت شد");
  if (!keptHere) return recorded;
  return recorded +
         pick(
             fa, u". It is kept on this device and reaches the clinic's other devices once online.",
             u"؛ روی همین دستگاه نگه داشته می‌شود و پس از اتصال به دستگاه‌های دیگر مطب می‌رسد.");
}

QCoro::Task<bool> askLedgerChoice(QWidget* context, QString title, QString message, QString yes, QString no) {
  const bool fa = AppDate::isFa(context);
  QPointer<QDialog> dialog = new QDialog(context->window());
  followPagePatient(dialog, context);
  dialog->setObjectName(QStringLiteral("ledgerQuestion"));
  dialog->setLocale(context->locale());
  dialog->setLayoutDirection(context->layoutDirection());
  dialog->setWindowTitle(title);
  applyDialogLook(dialog);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(24, 24, 24, 16);
  column->addWidget(new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, dialog));
  auto* text = new ThemedLabel(message, &OrvaneText::body, &OrvaneColors::inkSoft, dialog);
  text->setObjectName(QStringLiteral("ledgerQuestion:message"));
  text->setWordWrap(true);
  text->setMinimumWidth(360);
  column->addWidget(text);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* refuse = new OrvaneButton(OrvaneButton::Variant::text, no.isEmpty() ? pick(fa, u"Cancel", u"انصراف") : no,
                                  [d = dialog.data()] { d->done(0); });
  refuse->setObjectName(QStringLiteral("ledgerQuestion:no"));
  auto* ok = new OrvaneButton(OrvaneButton::Variant::filled, yes, [d = dialog.data()] { d->done(1); });
  ok->setObjectName(QStringLiteral("ledgerQuestion:yes"));
  actions->addWidget(refuse);
  actions->addWidget(ok);
  column->addLayout(actions);
  dialog->open();
  const int result = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return result == 1;
}

std::optional<QString> LedgerPage::RequestCodes::referenceOf(const LedgerEntry& entry) const {
  const QString id = ledgerOriginalId(entry);
  if (byEntry.contains(id)) return byEntry.value(id);
  if (const auto request = requestIdOfPayment(id, requestIds)) return byRequest.value(*request);
  return std::nullopt;
}

LedgerPage::LedgerPage(QString patientId, LedgerPageDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      deps_(std::move(deps)),
      bloc_(std::make_unique<LedgerBloc>(*deps_.ledger)) {
  setObjectName(QStringLiteral("ledgerPage"));
  if (!deps_.openSheet) deps_.openSheet = showLedgerEntrySheet;
  if (!deps_.exporter) deps_.exporter = std::make_shared<PdfExport>();
  if (!deps_.confirm) deps_.confirm = askLedgerQuestion;
  if (!deps_.openDialog) {
    const LedgerEntryDialogSources sources = deps_.dialogSources;
    deps_.openDialog = [sources](QWidget* context, QString patientId, Money balance) {
      return LedgerEntryDialog::ask(context, std::move(patientId), balance, sources);
    };
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(8);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(24, 0, 24, 0);
  back_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { goBack(); });
  back_->setObjectName(QStringLiteral("ledger:back"));
  addBackKeys(this, [this] { goBack(); });
  bar->addWidget(back_, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(0);
  name_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  name_->setObjectName(QStringLiteral("ledger:name"));
  name_->setTextFormat(Qt::PlainText);
  caption_ = new ThemedLabel(QString(), &OrvaneText::pageTitle, &OrvaneColors::ink);
  titles->addWidget(name_);
  titles->addWidget(caption_);
  bar->addLayout(titles, 1);
  column->addLayout(bar);

  stack_ = new QStackedLayout;
  progress_ = spinnerPane();
  stack_->addWidget(progress_);
  error_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::danger);
  error_->setAlignment(Qt::AlignCenter);
  error_->setWordWrap(true);
  stack_->addWidget(error_);
  missing_ = new EmptyState;
  missing_->setIcon(AppIconKind::personOff);
  stack_->addWidget(missing_);

  content_ = new QWidget;
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->setContentsMargins(0, 0, 0, 0);
  contentColumn->setSpacing(0);
  header_ = new HeaderPanel;
  auto* headerOuter = new QHBoxLayout(header_);
  headerOuter->setContentsMargins(24, 16, 24, 16);
  auto* headerBody = new QWidget;
  headerBody->setMaximumWidth(LedgerEntryDelegate::kMaxWidth - 32);
  auto* headerColumn = new QVBoxLayout(headerBody);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(6);
  balanceLabel_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  balanceAmount_ = new ThemedLabel(QString(), &OrvaneText::kpiValue, &OrvaneColors::brandDeep);
  balanceAmount_->setObjectName(QStringLiteral("ledger:balance"));
  headerColumn->addWidget(figureRow(balanceLabel_, balanceAmount_));
  awaitingLabel_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  awaitingAmount_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkSoft);
  awaitingRow_ = figureRow(awaitingLabel_, awaitingAmount_);
  headerColumn->addWidget(awaitingRow_);
  dueLabel_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  dueAmount_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  dueRow_ = figureRow(dueLabel_, dueAmount_);
  headerColumn->addWidget(dueRow_);
  auto* actionsHost = new QWidget;
  auto* actions = new WrapLayout(actionsHost, 8, 8);
  add_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(addEntry(), kLedgerPageTag, QStringLiteral("add an entry")); }, AppIconKind::add);
  add_->setObjectName(QStringLiteral("ledger:add"));
  statement_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] {
        QPointer<LedgerPage> self(this);
        statement_->setBusy(true);
        startDetached(
            [](QPointer<LedgerPage> self) -> QCoro::Task<> {
              if (!self) co_return;
              co_await self->exportStatement();
              if (self) self->statement_->setBusy(false);
            }(self),
            kLedgerPageTag, QStringLiteral("the statement"));
      },
      AppIconKind::pdf);
  statement_->setObjectName(QStringLiteral("ledger:statement"));
  requests_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] {
        if (Router* router = RouterView::of(this))
          startDetached(router->push(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/payment-requests")),
                        kLedgerPageTag, QStringLiteral("open the payment requests"));
      },
      AppIconKind::receipt);
  requests_->setObjectName(QStringLiteral("ledger:requests"));
  claimsButton_ = new OrvaneButton(
      OrvaneButton::Variant::outlined, QString(),
      [this] { startDetached(openClaims(), kLedgerPageTag, QStringLiteral("open the claims")); }, AppIconKind::tag);
  claimsButton_->setObjectName(QStringLiteral("ledger:claims"));
  for (QWidget* w : {static_cast<QWidget*>(add_), static_cast<QWidget*>(statement_), static_cast<QWidget*>(requests_),
                     static_cast<QWidget*>(claimsButton_)})
    actions->addWidget(w);
  headerColumn->addWidget(actionsHost);
  headerOuter->addStretch(0);
  headerOuter->addWidget(headerBody, 1);
  headerOuter->addStretch(0);
  contentColumn->addWidget(header_);

  empty_ = new EmptyState;
  empty_->setIllustration(AppIllustrationKind::ledger);
  empty_->setActionIcon(AppIconKind::currency);
  empty_->setPageAction(true);
  empty_->setSyncTable(QStringLiteral("ledger_entries"));
  connect(empty_, &EmptyState::actionTriggered, this, [this] {
    if (deps_.takePayment)
      startDetached(deps_.takePayment(this, patientId_), kLedgerPageTag, QStringLiteral("take a payment"));
  });
  contentColumn->addWidget(empty_, 1);
  model_ =
      new RecordListModel<LedgerRowItem>([](const LedgerRowItem& r) { return r.entry.id; },
                                         [](const LedgerRowItem& r) { return RecordRow{r.entry.description}; }, this);
  list_ = new RecordListView;
  list_->setObjectName(QStringLiteral("ledger:list"));
  list_->setModel(model_);
  list_->setItemDelegate(new LedgerEntryDelegate(model_, list_));
  list_->setUniformItemSizes(true);
  list_->setOpensOnClick(true);
  list_->setMouseTracking(true);
  connect(list_, &RecordListView::recordActivated, this,
          [this](const QString& id) { startDetached(openEntry(id), kLedgerPageTag, QStringLiteral("open an entry")); });
  // Room under the last row, so the floating button never hides it.
  auto* listHost = new QWidget;
  auto* listColumn = new QVBoxLayout(listHost);
  listColumn->setContentsMargins(0, 8, 0, 84);
  listColumn->addWidget(list_);
  contentColumn->addWidget(listHost, 1);
  stack_->addWidget(content_);
  column->addLayout(stack_, 1);

  fab_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] {
        if (deps_.takePayment)
          startDetached(deps_.takePayment(this, patientId_), kLedgerPageTag, QStringLiteral("take a payment"));
      },
      AppIconKind::currency, this);
  fab_->setObjectName(QStringLiteral("ledger:takePayment"));

  if (deps_.patients) {
    patientWatch_ = deps_.patients->watchPatientById(patientId_);
    connect(patientWatch_.get(), &ValueWatchBase::updated, this, [this] { render(); });
  }
  connect(bloc_.get(), &LedgerBloc::stateChanged, this, &LedgerPage::onState);
  bloc_->load(patientId_);
  startDetached(loadProviderNames(), kLedgerPageTag, QStringLiteral("read the providers"));
  startDetached(loadClaims(), kLedgerPageTag, QStringLiteral("read the claims"));
  render();
}

LedgerPage::~LedgerPage() { bloc_->close(); }

bool LedgerPage::fa() const { return AppDate::isFa(this); }

bool LedgerPage::patientLive() const { return patientWatch_ && patientWatch_->value().has_value(); }

bool LedgerPage::patientMissing() const { return patientLive() && !patientWatch_->value()->has_value(); }

std::optional<Patient> LedgerPage::patient() const {
  if (!patientLive()) return std::nullopt;
  return *patientWatch_->value();
}

QString LedgerPage::titleText() const { return name_->isHidden() ? QString() : name_->text(); }
QString LedgerPage::captionText() const { return caption_->text(); }
bool LedgerPage::showsProgress() const { return stack_->currentWidget() == progress_; }
QString LedgerPage::errorText() const { return stack_->currentWidget() == error_ ? error_->text() : QString(); }
bool LedgerPage::showsPatientMissing() const { return stack_->currentWidget() == missing_; }

QList<std::pair<QString, QString>> LedgerPage::figureLines() const {
  QList<std::pair<QString, QString>> out;
  if (stack_->currentWidget() != content_) return out;
  out.append({balanceLabel_->text(), balanceAmount_->text()});
  if (!awaitingRow_->isHidden()) out.append({awaitingLabel_->text(), awaitingAmount_->text()});
  if (!dueRow_->isHidden()) out.append({dueLabel_->text(), dueAmount_->text()});
  return out;
}

QColor LedgerPage::balanceColor() const { return balanceAmount_->shownColor(); }

void LedgerPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange ||
      event->type() == QEvent::LayoutDirectionChange)
    render();
}

void LedgerPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(fab_);
}

void LedgerPage::goBack() { leaveRoutedPage(this, QStringLiteral("/patients/") + patientId_); }

void LedgerPage::onState(const LedgerState& s) {
  if (s.phase == LedgerState::Phase::loaded && s.entries != claimsReadFor_) {
    claimsReadFor_ = s.entries;
    // Once per change of the ledger, not once per message.
    startDetached(loadClaims(), kLedgerPageTag, QStringLiteral("read the claims"));
  }
  render();
  if (s.phase == LedgerState::Phase::loaded && s.outcome) sayOutcome(*s.outcome);
}

void LedgerPage::render() {
  const bool isFa = fa();
  const std::optional<Patient> who = patient();
  const QString caption = pick(isFa, u"Billing & Ledger", u"دفتر مالی و صورت‌حساب");
  back_->setText(pick(isFa, u"Back", u"بازگشت"));
  if (who) {
    name_->setText(nameOf(*who));
    // A name reads from the page's side whatever its script.
    name_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isFa ? Qt::AlignRight : Qt::AlignLeft));
    name_->show();
    caption_->setRole(&OrvaneText::small);
    caption_->setColorRole(&OrvaneColors::inkMuted);
  } else {
    name_->hide();
    caption_->setRole(&OrvaneText::pageTitle);
    caption_->setColorRole(&OrvaneColors::ink);
  }
  caption_->setText(caption);
  caption_->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (isFa ? Qt::AlignRight : Qt::AlignLeft));
  // The window names the page and whose ledger it is, as the page does.
  setProperty(kShowsOwnTitle, true);
  markPagePatient(this, who ? who->fullName() : QString());
  setWindowTitle(titleNaming(caption, who ? who->fullName() : QString()));
  const LedgerState& s = bloc_->state();
  const bool missing = patientMissing();
  const bool emptyLedger = s.phase == LedgerState::Phase::loaded && s.entries->isEmpty();
  fab_->setText(pick(isFa, u"Take payment", u"دریافت پرداخت"));
  fab_->setVisible(patientLive() && !missing && !emptyLedger);
  // Placed once the stack shows its page: a stacked layout raises the page it
  // shows over its siblings, the floating button among them.
  const auto placeFab = qScopeGuard([this] { placeFloatingButton(fab_); });
  if (missing) {
    missing_->setTitle(pick(isFa, u"Patient not found", u"بیمار پیدا نشد"));
    missing_->setMessage(pick(isFa, u"This patient was removed, or has not reached this device yet.",
                              u"این بیمار حذف شده یا هنوز به این دستگاه نرسیده است."));
    stack_->setCurrentWidget(missing_);
    return;
  }
  switch (s.phase) {
    case LedgerState::Phase::initial:
    case LedgerState::Phase::loading: stack_->setCurrentWidget(progress_); return;
    case LedgerState::Phase::error:
      error_->setText(appErrorMessage(AppLocalizations::of(this), s.error));
      stack_->setCurrentWidget(error_);
      return;
    case LedgerState::Phase::loaded: break;
  }
  renderLoaded(s);
  stack_->setCurrentWidget(content_);
}

void LedgerPage::renderLoaded(const LedgerState& s) {
  const bool isFa = fa();
  const MoneyContext money(this);
  const Money awaiting = StatementTotals::awaitingInsuranceOf(claims_, patientId_);
  const StatementTotals totals{s.balance, awaiting};
  const bool credit = s.balance.isNegative();
  balanceLabel_->setText(credit ? pick(isFa, u"Credit balance", u"مانده بستانکار")
                                : pick(isFa, u"Total balance", u"مانده کل"));
  balanceAmount_->setText(money.money(magnitude(s.balance).toReal()));
  balanceAmount_->setColorRole(s.balance > Money() ? &OrvaneColors::danger : &OrvaneColors::brandDeep);
  const bool awaits = awaiting > Money();
  awaitingRow_->setVisible(awaits);
  awaitingLabel_->setText(pick(isFa, u"Awaiting insurance", u"در انتظار پرداخت بیمه"));
  awaitingAmount_->setText(money.money(awaiting.toReal()));
  dueRow_->setVisible(awaits && s.balance >= -kHalfCent);
  dueLabel_->setText(pick(isFa, u"Balance due", u"مانده قابل پرداخت"));
  dueAmount_->setText(money.money(totals.due().toReal()));
  dueAmount_->setColorRole(totals.due() > Money() ? &OrvaneColors::danger : &OrvaneColors::ink);

  add_->setText(pick(isFa, u"Add entry", u"افزودن تراکنش"));
  statement_->setText(pick(isFa, u"Statement", u"صورت‌حساب"));
  statement_->setVisible(patient().has_value());
  requests_->setText(pick(isFa, u"Payment requests", u"درخواست‌های پرداخت"));
  requests_->setVisible(deps_.canSee && deps_.canSee(u"patients.paymentRequests"));
  claimsButton_->setText(pick(isFa, u"Insurance Claims", u"مطالبات بیمه"));
  claimsButton_->setVisible(deps_.canSee && deps_.canSee(u"patients.claims"));

  const bool none = s.entries->isEmpty();
  empty_->setTitle(pick(isFa, u"No ledger entries.", u"تراکنشی ثبت نشده."));
  empty_->setMessage(
      pick(isFa, u"Treatments and payments appear on the ledger.",
           u"درمان‌ها و پرداخت‌ها در دفتر حساب نمایش داده می‌شود."));
  empty_->setActionLabel(pick(isFa, u"Take payment", u"دریافت پرداخت"));
  empty_->setVisible(none);
  list_->parentWidget()->setVisible(!none);
  const QSet<QString> reversed = reversedLedgerIds(*s.entries);
  QList<LedgerRowItem> rows;
  rows.reserve(s.entries->size());
  for (const LedgerEntry& e : *s.entries) rows.append({e, reversed.contains(e.id)});
  model_->setRecords(std::move(rows));
  list_->viewport()->update();
}

QCoro::Task<> LedgerPage::loadProviderNames() {
  if (!deps_.providers) co_return;
  QPointer<LedgerPage> self(this);
  const auto read = deps_.providers;
  QList<Provider> providers;
  try {
    providers = co_await read();
  } catch (const std::exception& e) {
    AppLogger::info(kLedgerPageTag, QStringLiteral("providers not read: ") + e.what());
    co_return;
  }
  if (!self) co_return;
  QHash<QString, QString> names;
  for (const Provider& p : providers) names.insert(p.id, p.displayName());
  providerNames_ = names;
}

QCoro::Task<> LedgerPage::loadClaims() {
  QPointer<LedgerPage> self(this);
  ++claimReads_;
  if (!deps_.claims) co_return;
  const auto read = deps_.claims;
  const QString id = patientId_;
  QList<InsuranceClaim> claims;
  try {
    claims = co_await read(id);
  } catch (const std::exception& e) {
    AppLogger::info(kLedgerPageTag, QStringLiteral("claims not read: ") + e.what());
    co_return;
  }
  if (!self) co_return;
  claims_ = claims;
  render();
}

QCoro::Task<> LedgerPage::addEntry() {
  QPointer<LedgerPage> self(this);
  const LedgerState& s = bloc_->state();
  const Money balance = s.balance;
  const std::optional<LedgerEntry> entry = co_await deps_.openDialog(this, patientId_, balance);
  if (!self || !entry) co_return;
  LedgerBloc::OtherRecording asRequests;
  if (deps_.settlement && ledgerKindOf(*entry) == LedgerKind::payment)
    asRequests = [self, settlement = deps_.settlement](LedgerEntry payment) -> QCoro::Task<DeskPayment> {
      if (!self) co_return DeskPayment{};
      co_return co_await settlement->settle(self, std::move(payment));
    };
  co_await bloc_->addEntry(*entry, std::move(asRequests));
}

QCoro::Task<> LedgerPage::exportStatement() {
  QPointer<LedgerPage> self(this);
  const std::optional<Patient> who = patient();
  if (!who) co_return;
  // The message goes to the window the page was in, even when the page went meanwhile.
  QPointer<QWidget> host(window());
  const bool isFa = fa();
  const QList<LedgerEntry> entries = *bloc_->state().entries;
  try {
    co_await presentStatement(deps_.exporter, *who, entries, isFa, ClinicConfig::instance().documentClinicName(),
                              claims_);
  } catch (const std::exception& e) {
    AppLogger::info(kLedgerPageTag, QStringLiteral("statement not made: ") + e.what());
    if (host) showAppNotice(host, pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
  (void)self;
}

QCoro::Task<LedgerPage::RequestCodes> LedgerPage::requestCodes() {
  RequestCodes codes;
  if (!deps_.requests) co_return codes;
  try {
    const QList<PaymentRequest> requests = co_await deps_.requests->getForPatient(patientId_);
    // Newest first: when two requests name one entry, the older (read last) wins.
    for (const PaymentRequest& r : requests) {
      if (r.ledgerEntryId) codes.byEntry.insert(*r.ledgerEntryId, r.reference);
      codes.byRequest.insert(r.id, r.reference);
      codes.requestIds.append(r.id);
    }
  } catch (const std::exception& e) {
    AppLogger::info(kLedgerPageTag, QStringLiteral("payment requests not read: ") + e.what());
    co_return RequestCodes{};
  }
  co_return codes;
}

QCoro::Task<> LedgerPage::openEntry(QString entryId) {
  QPointer<LedgerPage> self(this);
  const std::shared_ptr<const QList<LedgerEntry>> entries = bloc_->state().entries;
  std::optional<LedgerEntry> found;
  for (const LedgerEntry& e : *entries)
    if (e.id == entryId) found = e;
  if (!found) co_return;
  const LedgerEntry entry = *found;
  const QSet<QString> reversedIds = reversedLedgerIds(*entries);
  const RequestCodes codes = co_await requestCodes();
  if (!self) co_return;
  const bool admin = deps_.isAdmin && deps_.isAdmin();
  QSet<QString> linked;
  for (auto it = codes.byEntry.cbegin(); it != codes.byEntry.cend(); ++it) linked.insert(it.key());
  const LedgerCorrection correction = ledgerCorrectionFor(entry, admin, linked, reversedIds);
  const std::optional<QString> reference = codes.referenceOf(entry);
  std::optional<DateTime> reversedOn;
  if (reversedIds.contains(entry.id)) {
    const QString reversal = ledgerReversalIdFor(entry.id);
    for (const LedgerEntry& e : *entries)
      if (e.id == reversal) reversedOn = e.date;
  }
  LedgerEntrySheet::Input input;
  input.entry = entry;
  input.correction = correction;
  input.reversedOn = reversedOn;
  if (entry.providerId && providerNames_.contains(*entry.providerId))
    input.providerLabel = providerNames_.value(*entry.providerId);
  input.reference = reference;
  input.canPrint = patient().has_value() && !reversedOn && ledgerKindOf(entry) == LedgerKind::payment &&
                   !entry.id.startsWith(u"claim-");
  input.recordedBy = StaffByContext::staffName(this, entry.createdBy);
  const std::optional<LedgerSheetAction> action = co_await deps_.openSheet(this, input);
  if (!self || !action) co_return;
  if (*action == LedgerSheetAction::correct && correction.action) co_await correct(entry, *correction.action);
  else if (*action == LedgerSheetAction::receipt) co_await printReceipt(entry, reference.value_or(QString()));
}

QCoro::Task<> LedgerPage::correct(LedgerEntry entry, LedgerCorrectionAction action) {
  QPointer<LedgerPage> self(this);
  const bool isFa = fa();
  const QString amount = ClinicConfig::instance().isolatedMoney(isFa, magnitude(entry.amount).toReal());
  const bool voiding = action == LedgerCorrectionAction::voidEntry;
  const bool lossy = voiding && ledgerEntryProblem(entry).has_value();
  QString message;
  if (lossy)
    message =
        amount +
        pick(
            isFa,
            u" comes off the balance and the statement for good: this older entry is an adjustment "
            u"that raised the balance, which the ledger no longer stores, so it can't be put back. If "
            u"the amount was owed, add it as a Charge.",
            u" برای همیشه از مانده و صورت‌حساب برداشته می‌شود: این تراکنش قدیمی تعدیلی است "
            u"که مانده را افزایش داده بود و دفتر دیگر چنین ردیفی نگه نمی‌دارد، پس "
            u"برگرداندنش ممکن نیست. اگر این مبلغ بدهی بیمار بوده، آن را به‌صورت «بدهکار» ثبت کنید.");
  else if (voiding)
    message =
        amount +
        pick(
            isFa, u" comes off the balance and the statement. You can undo it right after.",
            u" از مانده و صورت‌حساب برداشته می‌شود. بلافاصله پس از آن می‌توانید واگرد کنید.");
  else
    message =
        isFa
            ? QStringLiteral(
                  "فقط مالک یا مدیر می‌تواند تراکنشی را از دفتر حذف کند. به‌جای آن یک "
                  "تراکنش برگشتی به مبلغ ") +
                  amount +
                  QStringLiteral(
                      " ثبت می‌شود: مانده اصلاح می‌شود و هر دو ردیف در دفتر و صورت‌حساب می‌مانند.")
            : QStringLiteral(
                  "Only an owner or a manager can take an entry off the ledger. A reversing entry "
                  "of ") +
                  amount +
                  QStringLiteral(
                      " is added instead: the balance is corrected, and both lines stay on the "
                      "ledger and the statement.");
  const QString title = voiding ? pick(isFa, u"Void this entry?", u"این تراکنش باطل شود؟")
                                : pick(isFa, u"Reverse this entry?", u"برای این تراکنش برگشت ثبت شود؟");
  const QString yes = voiding ? pick(isFa, u"Void entry", u"ابطال تراکنش") : pick(isFa, u"Reverse entry", u"ثبت برگشت");
  const bool confirmed = co_await deps_.confirm(this, title, message, yes);
  if (!self || !confirmed) co_return;
  if (voiding) co_await bloc_->voidEntry(entry);
  else co_await bloc_->reverseEntry(entry);
}

QCoro::Task<> LedgerPage::printReceipt(LedgerEntry entry, QString reference) {
  QPointer<LedgerPage> self(this);
  QPointer<QWidget> host(window());
  const bool isFa = fa();
  const std::optional<Patient> who = patient();
  const QList<LedgerEntry> entries = *bloc_->state().entries;
  // The stored entry carries its author, which an entry just made here does not yet.
  for (const LedgerEntry& e : entries)
    if (e.id == entry.id) entry = e;
  const PaymentReceipt receipt = buildLedgerPaymentReceipt(
      entry, ClinicConfig::instance().documentClinicName(), entries.isEmpty() ? QList<LedgerEntry>{entry} : entries,
      who ? nameOf(*who) : QString(), StaffByContext::staffDocumentNameOf(this, entry.createdBy), reference);
  try {
    co_await printPaymentReceipt(
        entry.id,
        [isFa, exporter = deps_.exporter](PaymentReceipt shown) {
          return presentReceipt(exporter, std::move(shown), isFa);
        },
        receipt);
  } catch (const std::exception& e) {
    AppLogger::info(kLedgerPageTag, QStringLiteral("receipt not printed: ") + e.what());
    if (host) showAppNotice(host, pick(isFa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  }
  (void)self;
}

QCoro::Task<> LedgerPage::openClaims() {
  QPointer<LedgerPage> self(this);
  Router* router = RouterView::of(this);
  if (!router) co_return;
  co_await router->push(QStringLiteral("/patients/") + patientId_ + QStringLiteral("/claims"));
  if (!self) co_return;
  co_await loadClaims();
}

void LedgerPage::noticeWithUndo(const QString& text, std::function<void()> undo) {
  // Bound to the state holder, which goes with the page: the offer leaves
  // when the page does, not when a page opened over it covers it.
  NoticeRequest request;
  request.message = text;
  request.action = NoticeAction{pick(fa(), u"Undo", u"واگرد"), std::move(undo)};
  request.durationMs = 6000;
  BoundNotice::show(this, std::move(request), {bloc_.get()});
}

void LedgerPage::sayOutcome(const LedgerOutcome& outcome) {
  const bool isFa = fa();
  QPointer<LedgerPage> self(this);
  switch (outcome.kind) {
    case LedgerOutcome::Kind::paymentAdded: {
      std::optional<NoticeAction> action;
      if (patient() && outcome.entry) {
        const LedgerEntry entry = *outcome.entry;
        action = NoticeAction{pick(isFa, u"Print receipt", u"چاپ رسید"), [self, entry] {
                                if (self)
                                  startDetached(self->printReceipt(entry), kLedgerPageTag, QStringLiteral("receipt"));
                              }};
      }
      const bool keptHere = deps_.keepsChangesHere && deps_.keepsChangesHere();
      showAppNotice(this, paymentRecordedText(isFa, keptHere), action, std::nullopt, 6000);
      return;
    }
    case LedgerOutcome::Kind::voided: {
      const QString text = pick(isFa, u"Entry voided.", u"تراکنش باطل شد.");
      if (outcome.entry && !ledgerEntryProblem(*outcome.entry)) {
        const LedgerEntry entry = *outcome.entry;
        noticeWithUndo(text, [self, entry] {
          if (self) startDetached(self->bloc_->restoreEntry(entry), kLedgerPageTag, QStringLiteral("restore an entry"));
        });
      } else {
        showAppNotice(this, text, std::nullopt, std::nullopt, 6000);
      }
      return;
    }
    case LedgerOutcome::Kind::reversed:
      showAppNotice(this, pick(isFa, u"Reversing entry added.", u"تراکنش برگشتی ثبت شد."));
      return;
    case LedgerOutcome::Kind::restored:
      showAppNotice(this, pick(isFa, u"Entry restored.", u"تراکنش بازگردانده شد."));
      return;
    case LedgerOutcome::Kind::writeFailed: break;
  }
  try {
    if (outcome.error) std::rethrow_exception(outcome.error);
  } catch (const LedgerVoidNeedsAdmin&) {
    showAppNotice(this, pick(isFa, u"Only an owner or a manager can void a ledger entry.",
                             u"فقط مالک یا مدیر می‌تواند تراکنش را باطل کند."));
    return;
  } catch (const InvalidLedgerEntry& e) {
    if (e.problem() == LedgerEntryProblem::negativeAdjustment) {
      showAppNotice(
          this,
          pick(
              isFa,
              u"This older entry can't be put back: it is an adjustment that raised the balance, which the ledger "
              u"no longer stores. If the amount was owed, add it as a Charge.",
              u"این تراکنش قدیمی برنمی‌گردد: تعدیلی است که مانده را افزایش داده بود و دفتر دیگر "
              u"چنین ردیفی نگه نمی‌دارد. اگر این مبلغ بدهی بیمار بوده، آن را به‌صورت «بدهکار» ثبت کنید."));
      return;
    }
    showAppError(this, outcome.error);
    return;
  } catch (...) {
    showAppError(this, outcome.error);
    return;
  }
}

}  // namespace qiv
