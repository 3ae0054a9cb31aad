#include "presentation/features/insurance/insurance_contracts_page.h"

#include "core/utils/app_date.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/statement_window.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/insurance_repositories.h"
#include "domain/patients/patient_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/calendar/booking_date_picker.h"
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
#include "uikit/feedback/error_view.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/layout/floating_button.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/theme/glass_sheet.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>

namespace qiv {
namespace {

const QString kContractsTag = QStringLiteral("InsuranceContracts");

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

QString shareLabel(bool fa) { return pick(fa, u"Patient share / franchise (%)", u"فرانشیز — سهم بیمار (٪)"); }
QString ceilingLabel(bool fa) {
  return pick(fa, u"Default annual ceiling", u"سقف تعهد سالانهٔ پیش‌فرض");
}
QString referralLabel(bool fa) { return pick(fa, u"Referral letter required", u"نیاز به معرفی‌نامه"); }
QString otherInsurerLabel(bool fa) { return pick(fa, u"Other insurer…", u"بیمه‌گر دیگر…"); }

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

QCoro::Task<std::optional<DateTime>> pickStatementDay(QWidget* context) {
  const DateTime today = ClinicClock::today();
  co_return co_await pickDayWithin(context, today, ClinicClock::now(), DateTime::local(2020, 1, 1),
                                   DateTime::local(2100, 1, 1));
}

QCoro::Task<> exportStatementPdf(InsuranceStatementPdf::Input in) {
  PdfExport exporter;
  co_await InsuranceStatementPdf::generate(exporter, std::move(in));
}

// The payer picker's content: a row per insurer left, by kind, and another insurer.
class PayerPickerSheet : public QWidget {
 public:
  PayerPickerSheet(const QList<PayerInfo>& basic, const QList<PayerInfo>& supplementary, bool fa,
                   std::function<void(PickedPayer)> chosen, QWidget* parent)
      : QWidget(parent) {
    setObjectName(QStringLiteral("contractPayerPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    const auto group = [&](const QList<PayerInfo>& payers, const QString& heading) {
      if (payers.isEmpty()) return;
      auto* label = new ThemedLabel(heading, &OrvaneText::small, &OrvaneColors::inkMuted);
      label->setContentsMargins(8, 10, 8, 4);
      column->addWidget(label);
      for (const PayerInfo& p : payers) {
        auto* row = new ListRow(fa ? p.nameFa : p.nameEn);
        row->setObjectName(QStringLiteral("contractPayer:") + p.id);
        row->setTappable(true);
        connect(row, &ListRow::tapped, this, [chosen, p] { chosen({p, false}); });
        column->addWidget(row);
      }
    };
    group(basic, pick(fa, u"Basic", u"پایه"));
    group(supplementary, pick(fa, u"Supplementary", u"تکمیلی"));
    column->addWidget(dividerLine(Qt::Horizontal));
    auto* other = new ListRow(otherInsurerLabel(fa));
    other->setObjectName(QStringLiteral("contractPayer:custom"));
    auto* icon = new QLabel;
    icon->setPixmap(appIconPixmap(AppIconKind::add, 20, palette().color(QPalette::WindowText)));
    other->setLeading(icon);
    other->setTappable(true);
    connect(other, &ListRow::tapped, this, [chosen] { chosen({std::nullopt, true}); });
    column->addWidget(other);
    column->addStretch(1);
  }
};

}  // namespace

QList<PayerContract> sortContractsForDisplay(QList<PayerContract> contracts, bool fa) {
  std::stable_sort(contracts.begin(), contracts.end(), [fa](const PayerContract& a, const PayerContract& b) {
    const bool ba = a.kindKey() == u"basic", bb = b.kindKey() == u"basic";
    if (ba != bb) return ba;
    const int byName = compareCollated(a.nameFor(fa), b.nameFor(fa));
    if (byName != 0) return byName < 0;
    return a.id < b.id;
  });
  return contracts;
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
  if (basic.isEmpty() && supplementary.isEmpty()) co_return PickedPayer{std::nullopt, true};
  auto answer = std::make_shared<std::optional<PickedPayer>>();
  GlassSheetOptions options;
  options.isScrollControlled = true;
  co_await showGlassModalSheet(
      context,
      [context, basic, supplementary, fa, answer](GlassSheet* sheet) -> QWidget* {
        sheet->setLocale(context->locale());
        sheet->setLayoutDirection(context->layoutDirection());
        QPointer<GlassSheet> guard(sheet);
        auto* content = new PayerPickerSheet(basic, supplementary, fa, [guard, answer](PickedPayer picked) {
          *answer = picked;
          if (guard) guard->pop(true);
        }, sheet);
        return centredSheetColumn(sheet, content, context->window()->width());
      },
      options);
  co_return std::optional<PickedPayer>(*answer);
}

PayerContract newContractFor(const PickedPayer& picked, const DateTime& now) {
  PayerContract c;
  c.id = newId();
  if (picked.custom || !picked.payer) {
    c.payerId = QString::fromLatin1(PayerCatalog::kCustomPrefix) + newId();
    c.kind = QStringLiteral("supplementary");
  } else {
    c.payerId = picked.payer->id;
    c.payerNameEn = picked.payer->nameEn;
    c.payerNameFa = picked.payer->nameFa;
    c.kind = picked.payer->kind;
  }
  c.patientSharePercent = 0;
  c.coverageRules = QStringLiteral("[]");
  c.active = true;
  c.updatedAt = now;
  return c;
}

ContractEditorSheet::ContractEditorSheet(PayerContract contract, bool customName, QWidget* parent)
    : QWidget(parent),
      contract_(std::move(contract)),
      customName_(customName),
      fa_(AppDate::isFa(parent)),
      kind_(PayerKind::normalize(contract_.kind)),
      rules_(CoverageRule::decode(contract_.coverageRules)) {
  setObjectName(QStringLiteral("contractEditor"));
  openRules = [](QWidget* context, std::optional<double> share, QList<CoverageRule> rules) {
    return showCoverageRulesSheet(context, share, rules);
  };
  nameText_ = new TextEditingController(contract_.nameFor(false), this);
  shareText_ = new TextEditingController(
      contract_.patientSharePercent == 0 ? QString() : formatAmount(contract_.patientSharePercent), this);
  ceilingText_ = new TextEditingController(
      contract_.defaultAnnualCeiling ? formatAmount(*contract_.defaultAnnualCeiling) : QString(), this);
  notesText_ = new TextEditingController(contract_.notes.value_or(QString()), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 20);
  column->setSpacing(12);
  auto* title = new ThemedLabel(customName_ ? otherInsurerLabel(fa_) : contract_.nameFor(fa_), &OrvaneText::title,
                                &OrvaneColors::ink);
  title->setObjectName(QStringLiteral("contract:title"));
  column->addWidget(title);
  pinInSheet(title, SheetPart::header);
  if (customName_) {
    AppTextFieldOptions no;
    no.label = pick(fa_, u"Insurer name", u"نام بیمه‌گر");
    no.onChanged = [this](const QString&) { name_->setErrorText(std::nullopt); };
    name_ = new AppTextField(nameText_, no);
    name_->setObjectName(QStringLiteral("contract:name"));
    column->addWidget(name_);
    auto* kinds = new QHBoxLayout;
    auto* basic = new QRadioButton(pick(fa_, u"Basic", u"پایه"));
    basic->setObjectName(QStringLiteral("contract:basic"));
    auto* supplementary = new QRadioButton(pick(fa_, u"Supplementary", u"تکمیلی"));
    supplementary->setObjectName(QStringLiteral("contract:supplementary"));
    (kind_ == u"basic" ? basic : supplementary)->setChecked(true);
    connect(basic, &QRadioButton::toggled, this, [this](bool on) {
      if (on) kind_ = QStringLiteral("basic");
    });
    connect(supplementary, &QRadioButton::toggled, this, [this](bool on) {
      if (on) kind_ = QStringLiteral("supplementary");
    });
    basic_ = basic;
    supplementary_ = supplementary;
    kinds->addWidget(basic);
    kinds->addWidget(supplementary);
    kinds->addStretch(1);
    column->addLayout(kinds);
  }
  AppTextFieldOptions so;
  so.label = shareLabel(fa_);
  so.inputHints = Qt::ImhFormattedNumbersOnly;
  so.formatters = {&LatinDigitsFormatter::shared()};
  so.textDirection = Qt::LeftToRight;
  so.onChanged = [this](const QString&) {
    share_->setErrorText(std::nullopt);
    refreshShareHint();
  };
  share_ = new AppTextField(shareText_, so);
  share_->setObjectName(QStringLiteral("contract:share"));
  column->addWidget(share_);
  AppTextFieldOptions co;
  co.label = ceilingLabel(fa_);
  co.inputHints = Qt::ImhFormattedNumbersOnly;
  co.formatters = {&LatinDigitsFormatter::shared()};
  co.textDirection = Qt::LeftToRight;
  insuranceAmountDecoration(co);
  co.onChanged = [this](const QString&) { ceiling_->setErrorText(std::nullopt); };
  ceiling_ = new AppTextField(ceilingText_, co);
  ceiling_->setObjectName(QStringLiteral("contract:ceiling"));
  column->addWidget(ceiling_);
  referral_ = new QCheckBox(referralLabel(fa_));
  referral_->setObjectName(QStringLiteral("contract:referral"));
  referral_->setChecked(contract_.requiresReferral);
  column->addWidget(referral_);
  auto* rules = new ListRow(pick(fa_, u"Coverage rules", u"قوانین پوشش"));
  rules->setObjectName(QStringLiteral("contract:rules"));
  rulesCount_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  rulesCount_->setWordWrap(true);
  rules->setSubtitleWidget(rulesCount_);
  auto* chevron = new QLabel;
  chevron->setPixmap(appIconPixmap(AppIconKind::chevronRight, 20, palette().color(QPalette::WindowText),
                                   fa_ ? Qt::RightToLeft : Qt::LeftToRight));
  rules->setTrailing(chevron);
  rules->setTappable(true);
  connect(rules, &ListRow::tapped, this,
          [this] { startDetached(editRules(), kContractsTag, QStringLiteral("edit the coverage rules")); });
  rulesRow_ = rules;
  column->addWidget(rules);
  AppTextFieldOptions to;
  to.label = pick(fa_, u"Notes", u"یادداشت‌ها");
  to.maxLines = 3;
  notes_ = new AppTextField(notesText_, to);
  notes_->setObjectName(QStringLiteral("contract:notes"));
  column->addWidget(notes_);
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, pick(fa_, u"Save", u"ذخیره"), [this] { submit(); });
  save_->setObjectName(QStringLiteral("contract:save"));
  column->addStretch(1);
  column->addWidget(save_);
  pinInSheet(save_, SheetPart::footer);
  refreshShareHint();
  refreshRules();
}

std::optional<double> ContractEditorSheet::typedShare() const {
  const QString text = shareText_->text().trimmed();
  if (text.isEmpty()) return 0.0;
  const auto v = parseAmount(text);
  if (!v || !std::isfinite(*v) || *v < 0 || *v > 100) return std::nullopt;
  return v;
}

void ContractEditorSheet::refreshShareHint() {
  const auto share = typedShare();
  share_->setHelpText(share ? insuranceSplitText(fa_, *share) : QString());
}

QString ContractEditorSheet::rulesSummary() const { return rulesCount_->text(); }

void ContractEditorSheet::refreshRules() {
  QString text;
  if (rules_.isEmpty())
    text = pick(
        fa_, u"No rules — everything is covered at the default split.",
        u"قانونی ثبت نشده — همهٔ خدمات با تقسیم پیش‌فرض پوشش داده می‌شوند.");
  else if (fa_)
    text = faDigits(QString::number(rules_.size())) + QStringLiteral(" قانون");
  else
    text = rules_.size() == 1 ? QStringLiteral("1 rule") : QString::number(rules_.size()) + QStringLiteral(" rules");
  rulesCount_->setText(text);
}

QCoro::Task<> ContractEditorSheet::editRules() {
  QPointer<ContractEditorSheet> self(this);
  const auto edited = co_await openRules(this, typedShare(), rules_);
  if (!self || !edited) co_return;
  rules_ = *edited;
  refreshRules();
}

void ContractEditorSheet::submit() {
  const std::optional<double> share = typedShare();
  const auto [ceilingInvalid, ceiling] = parseCeilingInput(ceilingText_->text());
  const QString name = nameText_->text().trimmed();
  const bool nameMissing = customName_ && name.isEmpty();
  share_->setErrorText(share ? std::nullopt
                             : std::optional(pick(fa_, u"Enter a valid number", u"عدد معتبر وارد کنید")));
  ceiling_->setErrorText(ceilingInvalid ? std::optional(pick(fa_, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"))
                                        : std::nullopt);
  if (name_) name_->setErrorText(nameMissing ? std::optional(pick(fa_, u"Required", u"الزامی")) : std::nullopt);
  if (!share || ceilingInvalid || nameMissing) return;
  PayerContract out = contract_;
  if (customName_) {
    out.payerNameEn = name;
    out.payerNameFa = name;
    out.kind = kind_;
  }
  out.patientSharePercent = *share;
  out.defaultAnnualCeiling = ceiling;
  out.requiresReferral = referral_->isChecked();
  out.coverageRules = CoverageRule::encode(rules_);
  const QString notes = notesText_->text().trimmed();
  out.notes = notes.isEmpty() ? std::nullopt : std::optional(notes);
  out.updatedAt = DateTime::now();
  Q_EMIT saved(out);
}

QCoro::Task<std::optional<PayerContract>> showContractEditor(QWidget* context, PayerContract contract, bool customName) {
  auto answer = std::make_shared<std::optional<PayerContract>>();
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  co_await showGlassModalSheet(
      context,
      [context, contract, customName, answer](GlassSheet* sheet) -> QWidget* {
        sheet->setLocale(context->locale());
        sheet->setLayoutDirection(context->layoutDirection());
        auto* content = new ContractEditorSheet(contract, customName, sheet);
        QPointer<GlassSheet> guard(sheet);
        QObject::connect(content, &ContractEditorSheet::saved, sheet, [guard, answer](const PayerContract& c) {
          *answer = c;
          if (guard) guard->pop(true);
        });
        return centredSheetColumn(sheet, content, context->window()->width());
      },
      options);
  co_return std::optional<PayerContract>(*answer);
}

InsuranceContractsPage::InsuranceContractsPage(InsuranceContractsDeps deps, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)) {
  setObjectName(QStringLiteral("insuranceContractsPage"));
  if (!deps_.exportStatement) deps_.exportStatement = exportStatementPdf;
  if (!deps_.pickDay) deps_.pickDay = pickStatementDay;
  if (!deps_.pickPayer) deps_.pickPayer = pickContractPayer;
  if (!deps_.edit) deps_.edit = showContractEditor;
  if (!deps_.confirmDelete) deps_.confirmDelete = askRemoveContract;
  if (!deps_.clinicName) deps_.clinicName = [] { return ClinicConfig::instance().documentClinicName(); };
  error_ = new ErrorView(QString());
  gridHost_ = new QWidget;
  grid_ = new ResponsiveGridLayout(360, 4, 14, 14, gridHost_);
  grid_->setContentsMargins(0, 0, 0, 0);
  const InsurancePageFrame frame = buildInsurancePageFrame(this, error_, AppIllustrationKind::documents, 88, gridHost_);
  title_ = frame.title;
  stack_ = frame.stack;
  progress_ = frame.progress;
  scroll_ = frame.scroll;
  empty_ = frame.empty;
  add_ = new OrvaneButton(
      OrvaneButton::Variant::filled, QString(),
      [this] { startDetached(addContract(), kContractsTag, QStringLiteral("add a contract")); }, AppIconKind::add, this);
  add_->setObjectName(QStringLiteral("contracts:add"));
  render();
  startDetached(reload(), kContractsTag, QStringLiteral("load the contracts"));
}

void InsuranceContractsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) render();
}

void InsuranceContractsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeFloatingButton(add_);
}

QCoro::Task<> InsuranceContractsPage::reload() {
  QPointer<InsuranceContractsPage> self(this);
  std::exception_ptr failure;
  QList<PayerContract> read;
  try {
    read = co_await deps_.contracts->getAll();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  loading_ = false;
  if (failure) {
    // A page that could not read its contracts says so and offers to try
    // again, rather than spinning for ever.
    failed_ = true;
    const bool fa = AppDate::isFa(this);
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
  contracts_ = read;
  render();
}

QWidget* InsuranceContractsPage::card(const PayerContract& c) {
  const bool fa = AppDate::isFa(this);
  QStringList texts;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* header = new QHBoxLayout;
  auto* name = new ThemedLabel(c.nameFor(fa), &OrvaneText::title, c.active ? &OrvaneColors::ink : &OrvaneColors::inkMuted);
  name->setWordWrap(true);
  // A name the clinic typed may be Latin on a Persian page: it still sits on the reading side.
  name->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (fa ? Qt::AlignRight : Qt::AlignLeft));
  header->addWidget(name, 1);
  texts << name->text();
  StatusChip* kind = payerKindChip(c.kind, fa);
  header->addWidget(kind);
  texts << kind->accessibleName();
  if (statementFor_ == c.id) {
    auto* preparing = new Spinner(18);
    preparing->setObjectName(QStringLiteral("contract:preparing:") + c.id);
    preparing->setAccessibleName(pick(fa, u"Preparing the PDF…", u"در حال آماده‌سازی PDF…"));
    header->addWidget(preparing);
  }
  auto* menu = new IconButton(AppIconKind::moreVert, {}, pick(fa, u"Actions", u"کارها"));
  menu->setObjectName(QStringLiteral("contract:menu:") + c.id);
  connect(menu, &QAbstractButton::clicked, this, [this, c, menu] { showMenu(c, menu); });
  header->addWidget(menu);
  column->addLayout(header);
  const auto line = [&](const QString& text, QColor OrvaneColors::*tone) {
    auto* l = new ThemedLabel(text, &OrvaneText::small, tone);
    l->setWordWrap(true);
    column->addWidget(l);
    texts << text;
  };
  line(shareLabel(fa) + QStringLiteral(": ") + formatMoney(fa, c.patientSharePercent) +
           (fa ? QStringLiteral("٪") : QStringLiteral("%")),
       &OrvaneColors::inkSoft);
  if (c.defaultAnnualCeiling)
    line(ceilingLabel(fa) + QStringLiteral(": ") + ClinicConfig::instance().money(fa, *c.defaultAnnualCeiling), &OrvaneColors::inkSoft);
  if (c.requiresReferral) line(referralLabel(fa), &OrvaneColors::brand);
  auto* bottom = new QHBoxLayout;
  auto* state = new ThemedLabel(c.active ? pick(fa, u"Active", u"فعال") : pick(fa, u"Inactive", u"غیرفعال"),
                                &OrvaneText::small, &OrvaneColors::inkMuted);
  texts << state->text();
  bottom->addWidget(state, 1);
  // The kit has no switch; a check box stands in for it.
  auto* active = new QCheckBox;
  active->setObjectName(QStringLiteral("contract:active:") + c.id);
  active->setAccessibleName(pick(fa, u"Active", u"فعال"));
  active->setChecked(c.active);
  connect(active, &QCheckBox::toggled, this, [this, c](bool on) {
    startDetached(setActive(c, on), kContractsTag, QStringLiteral("switch a contract"));
  });
  bottom->addWidget(active);
  column->addLayout(bottom);
  cardTexts_.append(texts);
  auto* shown = new AppCard(body, {16, 14, 16, 14}, [this, c] {
    startDetached(editContract(c), kContractsTag, QStringLiteral("edit a contract"));
  });
  shown->setObjectName(QStringLiteral("contract:") + c.id);
  return shown;
}

void InsuranceContractsPage::showMenu(const PayerContract& c, QWidget* anchor) {
  const bool fa = AppDate::isFa(this);
  auto* m = new QMenu(this);
  m->setObjectName(QStringLiteral("contractMenu"));
  m->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<InsuranceContractsPage> self(this);
  m->addAction(pick(fa, u"Edit", u"ویرایش"), this, [self, c] {
     if (self) startDetached(self->editContract(c), kContractsTag, QStringLiteral("edit a contract"));
   })->setData(QStringLiteral("edit"));
  QAction* statement = m->addAction(pick(fa, u"Monthly statement", u"صورتحساب ماهانه"), this, [self, c] {
    if (self) startDetached(self->monthlyStatement(c), kContractsTag, QStringLiteral("monthly statement"));
  });
  statement->setData(QStringLiteral("statement"));
  statement->setEnabled(!statementFor_);
  m->addAction(pick(fa, u"Delete", u"حذف"), this, [self, c] {
     if (self) startDetached(self->deleteContract(c), kContractsTag, QStringLiteral("delete a contract"));
   })->setData(QStringLiteral("delete"));
  m->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void InsuranceContractsPage::render() {
  const bool fa = AppDate::isFa(this);
  title_->setText(pick(fa, u"Insurance contracts", u"قراردادهای بیمه"));
  add_->setText(pick(fa, u"Add contract", u"افزودن قرارداد"));
  placeFloatingButton(add_);
  while (grid_->count() > 0) {
    QLayoutItem* item = grid_->takeAt(0);
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  cards_.clear();
  cardTexts_.clear();
  if (loading_) {
    stack_->setCurrentWidget(progress_);
    return;
  }
  if (failed_) {
    stack_->setCurrentWidget(error_);
    return;
  }
  stack_->setCurrentWidget(scroll_);
  empty_->setTitle(pick(fa, u"No insurance contracts", u"قراردادی ثبت نشده"));
  empty_->setMessage(pick(
      fa,
      u"A cash clinic needs nothing here. When the clinic signs with an insurer, add it so reception "
      u"can see who is covered.",
      u"برای مطب بدون قرارداد بیمه چیزی لازم نیست. هر وقت با بیمه‌ای قرارداد بستید اینجا اضافه کنید "
      u"تا پذیرش وضعیت بیماران را ببیند."));
  empty_->setVisible(contracts_.isEmpty());
  gridHost_->setVisible(!contracts_.isEmpty());
  for (const PayerContract& c : sortContractsForDisplay(contracts_, fa)) {
    QWidget* w = card(c);
    grid_->addWidget(w);
    cards_.insert(c.id, w);
  }
}

QCoro::Task<> InsuranceContractsPage::addContract() {
  QPointer<InsuranceContractsPage> self(this);
  QSet<QString> taken;
  for (const PayerContract& c : std::as_const(contracts_)) taken.insert(c.payerId);
  const auto picked = co_await deps_.pickPayer(this, taken);
  if (!self || !picked) co_return;
  co_await editContract(newContractFor(*picked, DateTime::now()), picked->custom);
}

QCoro::Task<> InsuranceContractsPage::editContract(PayerContract contract, std::optional<bool> customName) {
  QPointer<InsuranceContractsPage> self(this);
  const bool custom = customName.value_or(PayerCatalog::isCustom(contract.payerId));
  const auto edited = co_await deps_.edit(this, contract, custom);
  if (!self || !edited) co_return;
  std::exception_ptr failed;
  try {
    co_await deps_.contracts->upsert(*edited);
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

QCoro::Task<> InsuranceContractsPage::setActive(PayerContract contract, bool active) {
  QPointer<InsuranceContractsPage> self(this);
  PayerContract changed = contract;
  changed.active = active;
  changed.updatedAt = DateTime::now();
  std::exception_ptr failed;
  try {
    co_await deps_.contracts->upsert(changed);
  } catch (...) {
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) {
    showAppError(this, failed);
    render();  // the switch goes back to what is stored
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
  for (const InsuranceClaim& c : claims)
    if (window.contains(c.dateOfService.value_or(c.claimDate))) kept.append(c);
  return kept;
}

QCoro::Task<> InsuranceContractsPage::monthlyStatement(PayerContract contract) {
  if (statementFor_) co_return;
  QPointer<InsuranceContractsPage> self(this);
  const bool fa = AppDate::isFa(this);
  const auto day = co_await deps_.pickDay(this);
  if (!self || !day || statementFor_) co_return;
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
    failed = std::current_exception();
  }
  if (!self) co_return;
  if (failed) showAppNotice(this, pick(fa, u"Export failed", u"خروجی گرفتن ناموفق بود"));
  statementFor_.reset();
  render();
}

}  // namespace qiv
