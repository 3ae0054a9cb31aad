/*
 * Shows the clinic's payer contracts as cards and lets the member add, edit, switch, remove and
 * export them. Each action is a coroutine started detached from a signal; after awaiting, it
 * checks a QPointer to the page before touching the page again. Successful changes go to the
 * repository and then through reload(), which fills contracts_, and render() turns that list into
 * tiles and picks the stack page from loading_, failed_ and emptiness. statementFor_ holds the one
 * contract whose statement is in preparation and drives both the spinner and the menu. The free
 * functions above the page sort contracts, offer payers and build the new contract that the editor
 * opens with.
 */
#include "presentation/features/insurance/insurance_contracts_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/new_uuid.h"
#include "core/utils/number_format.h"
#include "core/utils/statement_window.h"
#include "core/utils/text_helpers.h"
#include "data/local/database.h"
#include "data/session/clinic_config.h"
#include "data/sync/live_tables.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/calendar/booking_date_picker.h"
#include "presentation/features/insurance/contract_card.h"
#include "presentation/features/insurance/coverage_rules_editor.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "presentation/features/insurance/insurance_page_frame.h"
#include "uikit/components/app_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/empty/empty_state.h"
#include "uikit/feedback/app_error.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/feedback/changed_elsewhere_note.h"
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/layout/floating_button.h"
#include "uikit/lists/card_list.h"
#include "uikit/lists/record_list_model.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <vector>

namespace qiv {
namespace {

const QString kContractsTag = QStringLiteral("InsuranceContracts");

// The dialog sits in a QPointer because the window that owns it may be destroyed while the answer
// is awaited; deleteLater is then skipped. Only the Accepted result counts as yes, so Cancel and
// closing the dialog both keep the contract.
QCoro::Task<bool> askRemoveContract(QWidget* context) {
  const bool fa = AppDate::isFa(context);
  QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("contractDeleteDialog"));
  applyDialogLook(dialog);
  dialog->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  dialog->setWindowTitle(pick(fa, u"Remove this contract?", u"این قرارداد حذف شود؟"));
  auto* column = new QVBoxLayout(dialog);
  column->addWidget(new ThemedLabel(dialog->windowTitle(), &OrvaneText::title, &OrvaneColors::ink));
  auto* buttons = new QDialogButtonBox(dialog);
  buttons->addButton(pick(fa, u"Cancel", u"انصراف"), QDialogButtonBox::RejectRole);
  QPushButton* remove = buttons->addButton(pick(fa, u"Delete", u"حذف"), QDialogButtonBox::AcceptRole);
  remove->setObjectName(QStringLiteral("contractDelete:confirm"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  column->addWidget(buttons);
  dialog->open();
  const int answer = co_await dialogEnd(dialog);
  if (dialog) dialog->deleteLater();
  co_return answer == QDialog::Accepted;
}

// Opens on the clinic's today and accepts days between the start of 2020 and the start of 2100. An
// empty result is passed on unchanged and ends monthlyStatement before anything is marked as
// preparing.
QCoro::Task<std::optional<DateTime>> pickStatementDay(QWidget* context) {
  const DateTime today = ClinicClock::today();
  co_return co_await pickDayWithin(context, today, ClinicClock::now(), DateTime::local(2020, 1, 1),
                                   DateTime::local(2100, 1, 1));
}

// The exporter is taken by value so that the coroutine's own frame shares ownership of it: it
// stays alive until generate() has finished, even when the page that started the export is gone.
QCoro::Task<> exportStatementPdf(std::shared_ptr<PdfExport> exporter, InsuranceStatementPdf::Input in) {
  co_await InsuranceStatementPdf::generate(*exporter, std::move(in));
}

// The payer picker's content: a row per insurer left, by kind, and another
// insurer. Its words and the insurers' order follow the language it is shown
// in, also while it is open.
class PayerPickerSheet : public QWidget {
 public:
  PayerPickerSheet(QList<PayerInfo> basic, QList<PayerInfo> supplementary, std::function<void(PickedPayer)> chosen,
                   QWidget* parent)
      : QWidget(parent),
        basic_(std::move(basic)),
        supplementary_(std::move(supplementary)),
        chosen_(std::move(chosen)) {
    setObjectName(QStringLiteral("contractPayerPicker"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(16, 8, 16, 16);
    column_->setSpacing(0);
    render();
  }

 protected:
  void changeEvent(QEvent* event) override {
    QWidget::changeEvent(event);
    // The sheet takes its window's language before its parts are made.
    if (column_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) render();
  }

 private:
  // Rebuilds the whole column, so it can run again at each language change. It relies on basic_,
  // supplementary_ and chosen_ alone, which stay the same for the sheet's life.
  void render() {
    // A layout item does not own its widget, so both are deleted here; leaving out the widget
    // would leave the old rows on the sheet under the new ones. The closing stretch has no widget,
    // and deleting null does nothing.
    while (QLayoutItem* item = column_->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    const bool fa = AppDate::isFa(this);
    const auto group = [&](const QList<PayerInfo>& payers, const QString& heading, const QString& name) {
      // A kind with no insurer left gets no heading either.
      if (payers.isEmpty()) return;
      auto* label = new ThemedLabel(heading, &OrvaneText::small, &OrvaneColors::inkMuted);
      label->setObjectName(name);
      label->setContentsMargins(8, 10, 8, 4);
      column_->addWidget(label);
      // Sorted again here although the lists arrive sorted: their order was worked out for the
      // language at opening, and names sort differently in the other one.
      for (const PayerInfo& p : PayerCatalog::inReaderOrder(payers, fa)) {
        auto* row = new ListRow(fa ? p.nameFa : p.nameEn);
        row->setObjectName(QStringLiteral("contractPayer:") + p.id);
        row->setTappable(true);
        // The payer is captured by value, since the loop's reference ends long before a tap
        // arrives.
        connect(row, &ListRow::tapped, this, [this, p] { chosen_({p, false}); });
        column_->addWidget(row);
      }
    };
    group(basic_, pick(fa, u"Basic", u"پایه"), QStringLiteral("contractPayers:basic"));
    group(supplementary_, pick(fa, u"Supplementary", u"تکمیلی"), QStringLiteral("contractPayers:supplementary"));
    // The divider and the row for another insurer stand outside the groups, so they are there
    // whichever groups are empty.
    column_->addWidget(dividerLine(Qt::Horizontal));
    auto* other = new ListRow(otherInsurerLabel(fa));
    other->setObjectName(QStringLiteral("contractPayer:custom"));
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIconKind::add, 20, palette().color(QPalette::WindowText)));
    other->setLeading(icon);
    other->setTappable(true);
    connect(other, &ListRow::tapped, this, [this] { chosen_({std::nullopt, true}); });
    column_->addWidget(other);
    column_->addStretch(1);
  }

  QList<PayerInfo> basic_;
  QList<PayerInfo> supplementary_;
  std::function<void(PickedPayer)> chosen_;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace

QList<PayerContract> sortContractsForDisplay(QList<PayerContract> contracts, bool fa) {
  // Each contract's place worked out once, not at every comparison: a long
  // list compares each name many times.
  struct Place {
    bool basic;
    QString name;
    qsizetype at;
  };
  // Sort keys are kept apart from the contracts, each with its index in the original list, so
  // sorting moves small records and not whole contracts.
  std::vector<Place> places;
  places.reserve(size_t(contracts.size()));
  for (qsizetype i = 0; i < contracts.size(); ++i)
    places.push_back({contracts[i].kindKey() == u"basic", collationKey(contracts[i].nameFor(fa)), i});
  // Compares kind, then name, then id. With a supplementary "Alpha" and the basic "Beta" and
  // "Gamma", the result is Beta, Gamma, Alpha. The id decides between equal names, so two
  // contracts of the same name keep their order whatever order the store returns them in.
  std::stable_sort(places.begin(), places.end(), [&contracts](const Place& a, const Place& b) {
    if (a.basic != b.basic) return a.basic;
    const int byName = QString::compare(a.name, b.name);
    if (byName != 0) return byName < 0;
    return contracts[a.at].id < contracts[b.at].id;
  });
  QList<PayerContract> sorted;
  sorted.reserve(contracts.size());
  // Moving out of contracts must wait until the sort is over, because the comparison still reads
  // the ids there. Each index occurs once in places, so no contract is moved from twice.
  for (const Place& p : places) sorted.append(std::move(contracts[p.at]));
  return sorted;
}

QList<PayerInfo> payersToOffer(const QString& kind, const QSet<QString>& taken, bool fa) {
  QList<PayerInfo> left;
  for (const PayerInfo& p : PayerCatalog::offered(kind))
    if (!taken.contains(p.id)) left.append(p);
  return PayerCatalog::inReaderOrder(left, fa);
}

QCoro::Task<std::optional<PickedPayer>> pickContractPayer(QWidget* context, QSet<QString> taken) {
  const bool fa = AppDate::isFa(context);
  const QList<PayerInfo> basic = payersToOffer(QStringLiteral("basic"), taken, fa);
  const QList<PayerInfo> supplementary = payersToOffer(QStringLiteral("supplementary"), taken, fa);
  // With nothing left to choose from, a sheet would hold a single row, so that row's answer is
  // given at once.
  if (basic.isEmpty() && supplementary.isEmpty()) co_return PickedPayer{std::nullopt, true};
  // Shared between this coroutine and the sheet's callback. It stays empty unless a row is tapped,
  // which is how a dismissed sheet becomes an empty result.
  auto answer = std::make_shared<std::optional<PickedPayer>>();
  GlassSheetOptions options;
  options.isScrollControlled = true;
  co_await showGlassModalSheet(
      context,
      [context, basic, supplementary, answer](GlassSheet* sheet) -> QWidget* {
        // The sheet, not its content, takes the context's language.
        followScreen(sheet, context);
        // The rows' callback may run when the sheet is already gone; the guard then leaves out the
        // pop, while the answer is still written.
        QPointer<GlassSheet> guard(sheet);
        auto* content = new PayerPickerSheet(
            basic, supplementary,
            [guard, answer](PickedPayer picked) {
              *answer = picked;
              // The answer is stored before the pop, since the pop is what lets the awaiting
              // coroutine go on and read it.
              if (guard) guard->pop(true);
            },
            sheet);
        return centredSheetColumn(sheet, content, context->window()->width());
      },
      options);
  co_return std::optional<PickedPayer>(*answer);
}

// Only builds the value; the caller passes it to the editor, and it reaches the store when the
// editor saves. The time is a parameter, so the result depends on the clock only through the
// caller.
PayerContract newContractFor(const PickedPayer& picked, const DateTime& now) {
  PayerContract c;
  c.id = newUuid();
  // An answer without a payer is treated as a custom one even if its flag is not set, so the other
  // branch can read the payer without a further check.
  if (picked.custom || !picked.payer) {
    // A custom insurer has no catalog id, so it gets the custom prefix and a fresh uuid. The
    // prefix lets PayerCatalog::isCustom recognise the contract later, and the uuid keeps two
    // custom insurers apart. Both names stay unset here.
    c.payerId = QString::fromLatin1(PayerCatalog::kCustomPrefix) + newUuid();
    c.kind = QStringLiteral("supplementary");
  } else {
    c.payerId = picked.payer->id;
    c.payerNameEn = picked.payer->nameEn;
    c.payerNameFa = picked.payer->nameFa;
    c.kind = picked.payer->kind;
  }
  // The share is the patient's: 0 means the insurer bears 100%, until the editor changes it.
  c.patientSharePercent = 0;
  // The rules are stored as JSON text, so a contract without rules carries an empty array and not
  // an empty string.
  c.coverageRules = QStringLiteral("[]");
  c.active = true;
  c.updatedAt = now;
  return c;
}

// Fills each dependency the caller left out, builds the stack and the card list, then starts the
// first read. The three repositories have no default and must outlive the page's use of them.
InsuranceContractsPage::InsuranceContractsPage(InsuranceContractsDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("insuranceContractsPage"));
  // Must come before the default exportStatement, which copies this pointer into its capture; in
  // the other order it would hold a null exporter.
  if (!deps_.exporter) deps_.exporter = std::make_shared<PdfExport>();
  if (!deps_.exportStatement)
    deps_.exportStatement = [exporter = deps_.exporter](InsuranceStatementPdf::Input in) {
      return exportStatementPdf(exporter, std::move(in));
    };
  if (!deps_.pickDay) deps_.pickDay = pickStatementDay;
  if (!deps_.pickPayer) deps_.pickPayer = pickContractPayer;
  if (!deps_.edit) deps_.edit = showContractEditor;
  if (!deps_.confirmDelete) deps_.confirmDelete = askRemoveContract;
  if (!deps_.clinicName) deps_.clinicName = [] { return ClinicConfig::instance().documentClinicName(); };
  // A blank placeholder, so that error_ is a valid widget from the start; reload() replaces it
  // with a view carrying the message when a read fails.
  error_ = new ErrorView(QString());
  const InsurancePageFrame frame = buildInsurancePageFrame(this, error_, AppIllustrationKind::documents, 88);
  title_ = frame.title;
  stack_ = frame.stack;
  progress_ = frame.progress;
  scroll_ = frame.scroll;
  empty_ = frame.empty;

  tiles_ = new RecordListModel<ContractTile>(
      [](const ContractTile& t) { return t.contract.id; },
      [](const ContractTile& t) {
        const ContractTexts& texts = t.texts();
        const QStringList shown = texts.shown();
        // The first shown text is the name, which the row carries in a field of its own, so the
        // rest starts at the second. This needs shown() to hold at least one text.
        QList<std::optional<QString>> rest(shown.begin() + 1, shown.end());
        return RecordRow{texts.name, PayerCatalog::isCustom(t.contract.payerId), MoneyContext(t.fa).joinParts(rest)};
      },
      this);
  listPane_ = new QWidget;
  auto* listColumn = new QVBoxLayout(listPane_);
  // With the half gap around every card: 16 px to the sides and above, and
  // room under the list for the floating button.
  listColumn->setContentsMargins(16 - ContractCardDelegate::kHalfGap, 16 - ContractCardDelegate::kHalfGap,
                                 16 - ContractCardDelegate::kHalfGap, 88);
  cards_ = new CardListView;
  cards_->setObjectName(QStringLiteral("insurance-contracts"));
  cards_->setModel(tiles_);
  delegate_ = new ContractCardDelegate(tiles_, cards_);
  cards_->setCardDelegate(delegate_);
  // Every card is as tall as the others: the view lays out thousands at once.
  cards_->setUniformItemSizes(true);
  cards_->setFlow(QListView::LeftToRight);
  cards_->setWrapping(true);
  cards_->setMaximumWidth(1760);
  // The view reports a card by id, and the contract is looked up at that moment. An id no longer
  // listed gives null and the tap is ignored.
  connect(cards_, &CardListView::cardOpened, this, [this](const QString& id) {
    if (const PayerContract* c = contractOf(id))
      startDetached(editContract(*c), kContractsTag, QStringLiteral("edit a contract"));
  });
  connect(cards_, &CardListView::buttonPressed, this, [this](const QString& id, const QString& button) {
    const PayerContract* c = contractOf(id);
    if (!c) return;
    // The switch asks for the opposite of the state on the card. The card itself is not changed
    // here; it follows when setActive() has stored the value and reloaded.
    if (button == u"switch") {
      startDetached(setActive(*c, !c->active), kContractsTag, QStringLiteral("switch a contract"));
      return;
    }
    // The menu opens under its button.
    const QRect menu = menuRect(id);
    showMenu(*c, cards_->viewport()->mapToGlobal(
                     QPoint(cards_->isRightToLeft() ? menu.right() : menu.left(), menu.bottom() + 1)));
  });
  // At most 1,760 px wide, centred.
  auto* centring = new QHBoxLayout;
  centring->addStretch(0);
  centring->addWidget(cards_, 1);
  centring->addStretch(0);
  listColumn->addLayout(centring, 1);
  stack_->addWidget(listPane_);

  turn_ = spinnerTurn(this);
  // Runs at each step of the animation, so it repaints just the spinner's rectangle on the one
  // card and not the whole list. When the card is not among the tiles there is nothing to repaint.
  connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& degrees) {
    delegate_->setTurn(degrees.toDouble());
    if (!statementFor_) return;
    const QModelIndex index = tiles_->indexOf(*statementFor_);
    if (index.isValid())
      cards_->viewport()->update(delegate_->spinnerRect(cards_->visualRect(index), cards_->layoutDirection()));
  });
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(addContract(), kContractsTag, QStringLiteral("add a contract")); }, AppIconKind::add,
      this);
  add_->setObjectName(QStringLiteral("contracts:add"));
  live_ = new LiveTables(this);
  // Without a database there is nothing to watch. With one, a change to the contracts table starts
  // a reload, including changes this page made itself; reload() sorts out the overlap by its
  // counter.
  if (deps_.db)
    live_->watchTables(
        deps_.db, [](Database&) { return QStringList{QStringLiteral("payer_contracts")}; },
        [this] { startDetached(reload(), kContractsTag, QStringLiteral("read the changed contracts")); });
  // loading_ is still true here, so this first render sets the texts and shows the progress page
  // while the read below runs.
  render();
  startDetached(reload(), kContractsTag, QStringLiteral("load the contracts"));
}

InsuranceContractsPage::~InsuranceContractsPage() { live_->dispose(); }

// Tiles carry the language they were made for, so a change of locale or direction has to build
// them again, not only repaint.
void InsuranceContractsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

// The button lies outside any layout, so it has to be placed again whenever the page changes size.
void InsuranceContractsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

// Reads all contracts and shows them, or the error page. It may run several times at once: from
// opening, from the watcher, from Retry and after each change.
QCoro::Task<> InsuranceContractsPage::reload() {
  QPointer<InsuranceContractsPage> self(this);
  // Only the newest read is shown.
  const int mine = ++loads_;
  std::exception_ptr failure;
  QList<PayerContract> read;
  try {
    // The exception is kept and handled below, so that a failed read passes the same check for a
    // closed page or a newer read as a good one.
    read = co_await deps_.contracts->getAll();
  } catch (...) {
    failure = std::current_exception();
  }
  // If read 1 is still running when read 2 starts, loads_ is 2 and read 1 returns here without
  // touching anything, even if it ends last or fails. Reading loads_ needs the page alive, so the
  // self check comes first.
  if (!self || mine != loads_) co_return;
  loading_ = false;
  if (failure) {
    // A page that could not read its contracts says so and offers to try
    // again, rather than spinning for ever.
    failed_ = true;
    const bool fa = AppDate::isFa(this);
    // The view gets its message when constructed, so a new one takes its place. The old one is
    // removed with deleteLater because its own Retry callback may be what started this read.
    stack_->removeWidget(error_);
    error_->deleteLater();
    QString message;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      message = appErrorMessage(AppLocalizations::of(this), &e);
    }
    error_ = new ErrorView(
        message,
        [this] {
          // Both flags change before render(), which then shows the progress page again in place
          // of the error.
          failed_ = false;
          loading_ = true;
          render();
          startDetached(reload(), kContractsTag, QStringLiteral("load the contracts again"));
        },
        pick(fa, u"Retry", u"تلاش دوباره"));
    stack_->insertWidget(1, error_);
    render();
    co_return;
  }
  failed_ = false;
  // Replaced only by a successful read; after a failure the former contracts stay in memory behind
  // the error page.
  contracts_ = read;
  render();
}

// The pointer leads into the model's records and holds only until render() sets new ones. Callers
// use it at once, and the coroutines take their contract by value.
const PayerContract* InsuranceContractsPage::contractOf(const QString& id) const {
  const ContractTile* tile = tiles_->record(id);
  return tile ? &tile->contract : nullptr;
}

QList<QStringList> InsuranceContractsPage::cardTexts() const {
  QList<QStringList> out;
  for (const ContractTile& t : tiles_->records()) out.append(t.texts().shown());
  return out;
}

QStringList InsuranceContractsPage::shownIds() const { return tiles_->ids(); }

QRect InsuranceContractsPage::cardRect(const QString& id) const { return cards_->cardRect(id); }

QRect InsuranceContractsPage::menuRect(const QString& id) const {
  return cards_->buttonRect(id, QStringLiteral("menu"));
}

QRect InsuranceContractsPage::switchRect(const QString& id) const {
  return cards_->buttonRect(id, QStringLiteral("switch"));
}

// Both conditions matter: the tile says its statement is being prepared, and the animation says
// the spinner really moves.
bool InsuranceContractsPage::showsPreparing(const QString& id) const {
  const ContractTile* tile = tiles_->record(id);
  return tile && tile->preparing && turn_->state() == QAbstractAnimation::Running;
}

QString InsuranceContractsPage::shownName(const QString& id) const {
  const QModelIndex index = tiles_->indexOf(id);
  return index.isValid() ? delegate_->shownName(index, cards_->visualRect(index), cards_) : QString();
}

// Each action captures its own copy of the contract, because a reload may replace the tiles while
// the menu is open. The menu deletes itself on closing.
void InsuranceContractsPage::showMenu(const PayerContract& c, QPoint at) {
  const bool fa = AppDate::isFa(this);
  auto* m = new QMenu(this);
  m->setObjectName(QStringLiteral("contractMenu"));
  m->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<InsuranceContractsPage> self(this);
  // The data key names the action independently of the language its text is shown in.
  m->addAction(pick(fa, u"Edit", u"ویرایش"), this, [self, c] {
     if (self) startDetached(self->editContract(c), kContractsTag, QStringLiteral("edit a contract"));
   })->setData(QStringLiteral("edit"));
  QAction* statement =
      m->addAction(pick(fa, u"Monthly statement", u"صورت‌حساب ماهانه"), this, [self, c] {
        if (self) startDetached(self->monthlyStatement(c), kContractsTag, QStringLiteral("monthly statement"));
      });
  statement->setData(QStringLiteral("statement"));
  // Statements are prepared one at a time, for whichever contract; monthlyStatement() checks this
  // again, since a menu may have opened before another statement began.
  statement->setEnabled(!statementFor_);
  m->addAction(pick(fa, u"Delete", u"حذف"), this, [self, c] {
     if (self) startDetached(self->deleteContract(c), kContractsTag, QStringLiteral("delete a contract"));
   })->setData(QStringLiteral("delete"));
  m->popup(at);
}

// Brings the whole page in line with its fields and can be called at any time, since it keeps no
// state of its own. Loading wins over failure, and failure over the list.
void InsuranceContractsPage::render() {
  const bool fa = AppDate::isFa(this);
  showPageTitle(this, title_, pick(fa, u"Insurance contracts", u"قراردادهای بیمه"));
  add_->setText(pick(fa, u"Add contract", u"افزودن قرارداد"));
  // Placed once the stack shows its page: a stacked layout raises the page it
  // shows over its siblings, the floating button among them.
  const auto placeAdd = qScopeGuard([this] { placeFloatingButton(add_); });
  // Starting a running animation does nothing, so repeated renders do not make the spinner jump
  // back.
  if (statementFor_) turn_->start();
  else turn_->stop();
  // True only for the first read and a retry. A reload after a change leaves it false, so the
  // cards stay on screen while the new list is read.
  if (loading_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (failed_) {
    stack_->setCurrentWidget(error_);
    return;
  }
  QList<ContractTile> tiles;
  tiles.reserve(contracts_.size());
  // Each card works out its texts when first painted or read; a tile of
  // another language is another tile.
  for (const PayerContract& c : sortContractsForDisplay(contracts_, fa))
    tiles.append(ContractTile(c, statementFor_ == c.id, fa));
  // Set before the check for an empty list, so the model also drops its cards when the last
  // contract is gone.
  tiles_->setRecords(std::move(tiles));
  if (contracts_.isEmpty()) {
    empty_->setTitle(pick(fa, u"No insurance contracts", u"قراردادی ثبت نشده"));
    empty_->setMessage(pick(
        fa,
        u"A cash clinic needs nothing here. When the clinic signs with an insurer, add it so reception "
        u"can see who is covered.",
        u"برای مطب بدون قرارداد بیمه چیزی لازم نیست. هر وقت با بیمه‌ای قرارداد بستید اینجا اضافه کنید "
        u"تا پذیرش وضعیت بیماران را ببیند."));
    stack_->setCurrentWidget(scroll_);
    return;
  }
  stack_->setCurrentWidget(listPane_);
}

QCoro::Task<> InsuranceContractsPage::addContract() {
  QPointer<InsuranceContractsPage> self(this);
  QSet<QString> taken;
  // Inactive contracts count as taken too: their insurer is not offered a second time and is to be
  // switched on again instead.
  for (const PayerContract& c : std::as_const(contracts_)) taken.insert(c.payerId);
  const auto picked = co_await deps_.pickPayer(this, taken);
  if (!self || !picked) co_return;
  co_await editContract(newContractFor(*picked, DateTime::now()), picked->custom);
}

QCoro::Task<> InsuranceContractsPage::editContract(PayerContract contract, std::optional<bool> customName) {
  QPointer<InsuranceContractsPage> self(this);
  // A caller that has just picked the payer says whether it is custom; for a stored contract it is
  // read from the payer id.
  const bool custom = customName.value_or(PayerCatalog::isCustom(contract.payerId));
  // Settled before the editor opens, so it tells whether the contract was on the page at that
  // moment. A new contract is not, and is saved whole.
  const bool listed = std::any_of(contracts_.cbegin(), contracts_.cend(),
                                  [&contract](const PayerContract& c) { return c.id == contract.id; });
  // Copied out of the page so that the save callback needs no access to the page itself.
  PayerContractRepository* store = deps_.contracts;
  // The editor stays open while its save runs, so that a value another desk
  // changed meanwhile is shown on it with the member's typing kept.
  const auto edited = co_await deps_.edit(
      this, contract, custom, [store, listed](PayerContract edited, PayerContract opened) -> QCoro::Task<SaveFailure> {
        // The failure is returned as a value, so the editor receives it as an answer and can stay
        // open with the typed values.
        try {
          // A listed contract is saved as what the member changed of it as
          // shown: another desk's change of the rest stays.
          if (listed) co_await store->upsertEdit(edited, opened);
          else co_await store->upsert(edited);
        } catch (...) {
          co_return SaveFailure{std::current_exception()};
        }
        co_return SaveFailure{};
      });
  // No answer means nothing was saved, so there is no reason to read again.
  if (!self || !edited) co_return;
  co_await reload();
}

QCoro::Task<> InsuranceContractsPage::setActive(PayerContract contract, bool active) {
  QPointer<InsuranceContractsPage> self(this);
  PayerContract changed = contract;
  changed.active = active;
  changed.updatedAt = DateTime::now();
  std::exception_ptr failed;
  try {
    // The contract as shown goes along as the base of the edit, so only the switch and the time
    // count as changed by this member.
    co_await deps_.contracts->upsertEdit(changed, contract);
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) {
    // A change made elsewhere gets its own notice; the general error is shown only when that one
    // does not apply.
    if (!showChangedElsewhere(this, failed, contractFieldName())) showAppError(this, failed);
    co_await reload();  // the switch goes back to what is stored
    co_return;
  }
  co_await reload();
}

QCoro::Task<> InsuranceContractsPage::deleteContract(PayerContract contract) {
  QPointer<InsuranceContractsPage> self(this);
  const bool yes = co_await deps_.confirmDelete(this);
  if (!self || !yes) co_return;
  std::exception_ptr failed;
  try {
    // Removal goes by id alone, so edits made to the contract since the menu opened do not matter.
    // After a failure the list is left as it is, since nothing on the card was changed beforehand.
    co_await deps_.contracts->softDelete(contract.id);
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) {
    showAppError(this, failed);
    co_return;
  }
  co_await reload();
}

QList<InsuranceClaim> InsuranceContractsPage::claimsInWindow(const QList<InsuranceClaim>& claims,
                                                             const StatementWindow& window) {
  QList<InsuranceClaim> kept;
  // The day of service decides, and the claim date stands in when there is none. A claim dated 2
  // May for a service on 28 April falls in an April window; without a service date it falls in
  // May's. The order of the claims is kept.
  for (const InsuranceClaim& c : claims)
    if (window.contains(c.dateOfService.value_or(c.claimDate))) kept.append(c);
  return kept;
}

QCoro::Task<> InsuranceContractsPage::monthlyStatement(PayerContract contract) {
  // Checked here and again after the day picker: while the picker is open, another statement may
  // have started.
  if (statementFor_) co_return;
  QPointer<InsuranceContractsPage> self(this);
  // Read once, so the window, the notice and the document agree even if the language changes while
  // the statement is being prepared.
  const bool fa = AppDate::isFa(this);
  const auto day = co_await deps_.pickDay(this);
  if (!self || !day || statementFor_) co_return;
  // Marked only after a day is chosen, so cancelling the picker needs no clean-up. The render
  // turns the spinner on.
  statementFor_ = contract.id;
  render();
  std::exception_ptr failed;
  try {
    const StatementWindow window = StatementWindow::of(*day, fa);
    const QList<InsuranceClaim> claims =
        claimsInWindow(co_await deps_.claims->getClaimsForPayer(contract.payerId), window);
    if (!self) co_return;
    if (claims.isEmpty()) {
      showAppNotice(
          this, pick(fa, u"No claims for this insurer in that month.",
                     u"در آن ماه مطالبه‌ای برای این بیمه‌گر ثبت نشده است."));
    } else {
      QHash<QString, QString> names;
      // Kept apart from names so that a patient who is not found is not read again for each claim.
      // Three claims of two patients make two reads, and a missing patient simply has no entry in
      // names.
      QSet<QString> read;
      for (const InsuranceClaim& c : claims) {
        if (read.contains(c.patientId)) continue;
        read.insert(c.patientId);
        const auto patient = co_await deps_.patients->getPatientById(c.patientId);
        if (patient) names.insert(c.patientId, patient->firstName + u' ' + patient->lastName);
      }
      if (!self) co_return;
      co_await deps_.exportStatement({contract, window, claims, names, fa, deps_.clinicName(), std::nullopt});
    }
  } catch (...) {
    // Covers the claims, the patients and the export alike; one notice serves them all.
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) showAppNotice(this, pick(fa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  // Reached after success, an empty month and a failure, so the spinner stops and the menu entry
  // is enabled again in each case.
  statementFor_.reset();
  render();
}

RecordListView* InsuranceContractsPage::list() const { return cards_; }

}  // namespace qiv
