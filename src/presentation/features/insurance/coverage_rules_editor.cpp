/*
 * Edits a list of per-service coverage rules in a sheet, with a dialog for adding or changing one
 * rule. showCoverageRulesSheet() hands the sheet a copy of the rules and answers the edited list
 * only after Save. Inside, each add, edit or delete changes that working copy and rebuilds the
 * rows. The dialog passes its raw text through checkCoverageRule(), which either yields a rule or
 * marks the bad field. Rules store the insurer's percent while the user reads and types the
 * patient's share, so otherSharePercent() stands at each crossing between the two.
 */
#include "presentation/features/insurance/coverage_rules_editor.h"

#include "core/utils/app_date.h"
#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "presentation/features/insurance/insurance_estimate_card.h"
#include "uikit/components/dialog_end.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/list_row.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/glass_sheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace qiv {
namespace {

const QString kRulesTag = QStringLiteral("CoverageRules");

// Reads a patient share from 0 to 100, both ends included. Blank text and bad text both give none,
// so a caller that must tell "follow the default" from "wrong input" has to test for blank itself,
// as checkCoverageRule() and shareHint() do.
std::optional<double> typedShare(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const auto v = parseAmount(t);
  if (!v || !std::isfinite(*v) || *v < 0 || *v > 100) return std::nullopt;
  return v;
}

QString noRulesText(bool fa) {
  return pick(
      fa, u"No rules — everything is covered at the default split.",
      u"قانونی ثبت نشده — همهٔ خدمات با تقسیم پیش‌فرض پوشش داده می‌شوند.");
}

}  // namespace

// Puts the content in a scroll area of fixed width between two equal stretches: a 1200 wide window
// gives a 680 column in the middle, a 500 wide one a 500 column. The width is taken once, from the
// value passed in. The scroll area takes ownership of the content.
QWidget* centredSheetColumn(QWidget* sheet, QWidget* content, int windowWidth) {
  // The holder reads as its sheet does, also after a language switch.
  auto* holder = new QWidget(sheet);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(holder);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  // QScrollArea::setWidget() turns on background filling for its widget, so both fills are
  // switched off after that call; done earlier, the content would paint over the sheet behind it.
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setFixedWidth(std::min(680, windowWidth));
  row->addStretch(1);
  row->addWidget(scroll);
  row->addStretch(1);
  return holder;
}

// Turns an insurer's percent into the patient's and back, since each is 100 less the other: 70
// gives 30. Out-of-range input is clamped, so 130 gives 0 and -5 gives 100. Rounding to four
// decimals drops the binary noise of the subtraction, so 100 - 33.3 comes out as 66.7.
double otherSharePercent(double value) {
  const double other = std::clamp(100.0 - value, 0.0, 100.0);
  return std::round(other * 10000.0) / 10000.0;
}

QString contractSharePercent(bool fa, double value) {
  return formatMoney(fa, value) + (fa ? QStringLiteral("٪") : QStringLiteral("%"));
}

// Expects the patient's share, not the stored insurer percent, and derives the insurer's part from
// it: 30 reads as insurer 70, patient 30. Callers holding a rule's percent must convert it first,
// or the two sides swap.
QString insuranceSplitText(bool fa, double patientShare) {
  const QString insurer = contractSharePercent(fa, otherSharePercent(patientShare));
  const QString patient = contractSharePercent(fa, patientShare);
  return fa ? QStringLiteral("بیمه‌گر ") + insurer + QStringLiteral("، بیمار ") + patient
            : QStringLiteral("Insurer ") + insurer + QStringLiteral(", patient ") + patient;
}

// With no default share known, only the bare label is returned, so no made-up numbers are shown.
QString defaultSplitText(bool fa, std::optional<double> defaultShare) {
  const QString label = pick(fa, u"Default split", u"تقسیم پیش‌فرض");
  if (!defaultShare) return label;
  return label + QStringLiteral(": ") + insuranceSplitText(fa, *defaultShare);
}

// Describes a rule by what it changes. An uncovered rule says just that, whatever percent or cap
// it holds, and a covered one with neither reads as the default split. Otherwise the split comes
// first, then the cap.
QString coverageRuleSummary(const CoverageRule& rule, std::optional<double> defaultShare, bool fa) {
  if (!rule.covered) return pick(fa, u"Not covered", u"خارج از پوشش");
  const QString byDefault = defaultSplitText(fa, defaultShare);
  if (!rule.percent && !rule.cap) return byDefault;
  const MoneyContext money(fa);
  QList<std::optional<QString>> parts;
  // The stored percent is the insurer's, so 80 is passed on as a patient share of 20. A rule with
  // only a cap still names the default split, as that split goes on applying, but the part is left
  // out when no default is known.
  if (rule.percent) parts.append(insuranceSplitText(fa, otherSharePercent(*rule.percent)));
  else if (defaultShare) parts.append(byDefault);
  if (rule.cap)
    parts.append(pick(fa, u"Tariff cap", u"سقف تعرفه") + QStringLiteral(": ") +
                 ClinicConfig::instance().money(fa, *rule.cap));
  return money.joinParts(parts);
}

// Turns the dialog's raw text into a rule. The rule is set only when both fields read well and a
// code is present; the two flags tell the dialog which field to mark. A missing code gives no rule
// and raises no flag of its own.
CoverageRuleCheck checkCoverageRule(const CoverageRuleDraft& draft) {
  CoverageRuleCheck out;
  const QString share = draft.shareText.trimmed();
  const std::optional<double> typed = typedShare(share);
  // A blank share is valid and means the rule follows the default split; only text that is present
  // but unreadable or outside 0 to 100 counts as an error.
  out.shareInvalid = !share.isEmpty() && !typed;
  const auto [capInvalid, cap] = parseCeilingInput(draft.capText);
  out.capInvalid = capInvalid;
  if (out.shareInvalid || out.capInvalid || draft.code.isEmpty()) return out;
  // The rule starts with no percent and no cap, and they are filled in only for a covered service.
  // Marking a service as not covered therefore drops any terms it had.
  CoverageRule rule{draft.code, draft.covered, std::nullopt, std::nullopt};
  // For example, a stored 66.667 opens as a patient share of 33.33. Saved untouched, it stays
  // 66.667, while converting the shown text would store 66.67. A share typed as 25 is stored as
  // 75.
  if (draft.covered) {
    // An untouched share keeps the stored percent: the field shows it to two
    // decimals only, and reading that back would round it a second time.
    if (!share.isEmpty())
      rule.percent = draft.edited && draft.edited->percent && share == draft.shareOpenedWith.trimmed()
                         ? *draft.edited->percent
                         : otherSharePercent(*typed);
    rule.cap = cap;
  }
  out.rule = rule;
  return out;
}

CoverageRuleDialog::CoverageRuleDialog(ProcedureCatalog catalog, std::optional<CoverageRule> edited,
                                       std::optional<double> defaultShare, QSet<QString> takenCodes, QWidget* parent)
    : QDialog(parent),
      catalog_(std::move(catalog)),
      edited_(std::move(edited)),
      defaultShare_(defaultShare),
      taken_(std::move(takenCodes)) {
  setObjectName(QStringLiteral("coverageRuleDialog"));
  followScreen(this, parent);
  applyDialogLook(this);
  setMinimumWidth(440);
  // When editing, the code is set from the start, so refresh() goes straight to the terms and the
  // search part stays hidden.
  if (edited_) code_ = edited_->code;
  // The field shows the patient's share, so a stored percent of 70 opens as 30. The same text is
  // kept in shareOpenedWith_, which lets checkCoverageRule() see at save time whether the user
  // changed it.
  const QString shareStart =
      edited_ && edited_->percent ? formatAmount(otherSharePercent(*edited_->percent)) : QString();
  shareOpenedWith_ = shareStart;
  searchText_ = new TextEditingController(QString(), this);
  shareText_ = new TextEditingController(shareStart, this);
  capText_ = new TextEditingController(edited_ && edited_->cap ? formatAmount(*edited_->cap) : QString(), this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 14);
  column->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("coverageRule:title"));
  column->addWidget(title_);

  // The search part and the chosen-service part share the dialog, and refresh() shows one or the
  // other depending on whether code_ is set.
  searching_ = new QWidget;
  auto* searchColumn = new QVBoxLayout(searching_);
  searchColumn->setContentsMargins(0, 0, 0, 0);
  AppTextFieldOptions so;
  so.prefixIcon = QIcon();
  so.onChanged = [this](const QString&) { refreshResults(); };
  search_ = new AppTextField(searchText_, so);
  search_->setObjectName(QStringLiteral("coverageRule:search"));
  searchColumn->addWidget(search_);
  results_ = new QVBoxLayout;
  results_->setSpacing(0);
  searchColumn->addLayout(results_);
  column->addWidget(searching_);

  chosen_ = new QWidget;
  auto* chosenColumn = new QVBoxLayout(chosen_);
  chosenColumn->setContentsMargins(0, 0, 0, 0);
  chosenColumn->setSpacing(8);
  auto* nameRow = new QHBoxLayout;
  chosenName_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink);
  chosenName_->setObjectName(QStringLiteral("coverageRule:name"));
  chosenName_->setWordWrap(true);
  nameRow->addWidget(chosenName_, 1);
  clearCode_ = new IconButton(
      AppIconKind::close,
      [this] {
        // The code is cleared before refresh() so that the search field is on view when it gets
        // the focus. The typed share, cap and check mark are left alone and carry over to the next
        // service picked.
        code_.reset();
        refresh();
        search_->editor()->setFocus();
      },
      QString());
  clearCode_->setObjectName(QStringLiteral("coverageRule:clearCode"));
  nameRow->addWidget(clearCode_);
  chosenColumn->addLayout(nameRow);
  notCovered_ = new QCheckBox;
  notCovered_->setObjectName(QStringLiteral("coverageRule:notCovered"));
  // The check mark is set before the signal is connected. Connected first, an edited uncovered
  // rule would fire refresh() here, while the share, cap and save widgets it uses do not exist
  // yet.
  notCovered_->setChecked(edited_ && !edited_->covered);
  connect(notCovered_, &QCheckBox::toggled, this, [this] { refresh(); });
  chosenColumn->addWidget(notCovered_);
  AppTextFieldOptions po;
  po.inputHints = Qt::ImhFormattedNumbersOnly;
  po.formatters = {&LatinDigitsFormatter::shared()};
  po.textDirection = Qt::LeftToRight;
  po.onChanged = [this](const QString&) {
    // The flag is cleared along with the visible error, since showErrors() works from the flag and
    // a language switch would otherwise bring the old message back.
    shareInvalid_ = false;
    share_->setErrorText(std::nullopt);
    refreshHint();
  };
  share_ = new AppTextField(shareText_, po);
  share_->setObjectName(QStringLiteral("coverageRule:share"));
  chosenColumn->addWidget(share_);
  AppTextFieldOptions co;
  co.inputHints = Qt::ImhFormattedNumbersOnly;
  co.formatters = {&LatinDigitsFormatter::shared()};
  co.textDirection = Qt::LeftToRight;
  insuranceAmountDecoration(co, AppDate::isFa(this));
  co.onChanged = [this](const QString&) {
    capInvalid_ = false;
    cap_->setErrorText(std::nullopt);
  };
  cap_ = new AppTextField(capText_, co);
  cap_->setObjectName(QStringLiteral("coverageRule:cap"));
  chosenColumn->addWidget(cap_);
  column->addWidget(chosen_);
  column->addStretch(1);

  auto* buttons = new QDialogButtonBox;
  cancel_ = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
  cancel_->setObjectName(QStringLiteral("coverageRule:cancel"));
  save_ = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
  save_->setObjectName(QStringLiteral("coverageRule:save"));
  // Save goes to submit() and not straight to accept(), so the dialog stays open when a field is
  // wrong.
  connect(buttons, &QDialogButtonBox::accepted, this, &CoverageRuleDialog::submit);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  // Comes last because it touches all the widgets made above. It fills in their texts and, through
  // refresh(), sets which parts are visible at first.
  retranslate();
}

// save_ is the last widget the constructor makes, so once it is set, everything retranslate() uses
// exists. A widget added after it would break that guard.
void CoverageRuleDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // The dialog takes its parent's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void CoverageRuleDialog::retranslate() {
  const bool fa = AppDate::isFa(this);
  setWindowTitle(edited_ ? pick(fa, u"Coverage rules", u"قوانین پوشش") : pick(fa, u"Add rule", u"افزودن قانون"));
  title_->setText(windowTitle());
  search_->setLabel(pick(fa, u"Search services…", u"جست‌وجوی خدمات…"));
  clearCode_->setTip(pick(fa, u"Cancel", u"انصراف"));
  notCovered_->setText(pick(fa, u"Not covered", u"خارج از پوشش"));
  share_->setLabel(pick(fa, u"Patient share / franchise (%)", u"فرانشیز — سهم بیمار (٪)"));
  cap_->setLabel(pick(fa, u"Tariff cap", u"سقف تعرفه"));
  // Errors are written again from the flags, so a message already on view changes language without
  // the input being checked again.
  showErrors();
  cancel_->setText(pick(fa, u"Cancel", u"انصراف"));
  save_->setText(pick(fa, u"Save", u"ذخیره"));
  // Result rows and the chosen name hold procedure names in one language, so both are rebuilt and
  // not just relabelled.
  refreshResults();
  refresh();
  if (isVisible()) adjustSize();
}

void CoverageRuleDialog::showErrors() {
  const bool fa = AppDate::isFa(this);
  share_->setErrorText(shareInvalid_ ? std::optional(pick(fa, u"Enter a valid number", u"عدد معتبر وارد کنید"))
                                     : std::nullopt);
  cap_->setErrorText(capInvalid_ ? std::optional(pick(fa, u"Enter a valid amount", u"یک مبلغ معتبر وارد کنید"))
                                 : std::nullopt);
}

QStringList CoverageRuleDialog::offeredCodes() const { return offered_; }

// An edited rule keeps its service: the call does nothing then, which matters because addOrEdit()
// later finds the rule again by that code.
void CoverageRuleDialog::choose(const QString& code) {
  if (edited_) return;
  code_ = code;
  refresh();
}

// Runs on each change of the search text and on a language switch. The old rows are dropped from
// the lists at once, while the widgets themselves are deleted later by the event loop.
void CoverageRuleDialog::refreshResults() {
  for (QWidget* w : std::as_const(resultRows_)) w->deleteLater();
  resultRows_.clear();
  offered_.clear();
  for (const DentalProcedure& p : catalog_.search(searchText_->text())) {
    // Services that already have a rule are skipped before the limit is tested, so they use up
    // none of the eight places: with 12 matches, 3 of them taken, 8 are still offered.
    if (taken_.contains(p.code)) continue;
    if (offered_.size() == 8) break;
    offered_.append(p.code);
    auto* row = new ListRow(p.name(AppDate::isFa(this)));
    row->setObjectName(QStringLiteral("coverageRule:result:") + p.code);
    if (!p.custom) row->setSubtitle(p.code);
    row->setTappable(true);
    // The code is captured by value because p does not outlive the loop.
    connect(row, &ListRow::tapped, this, [this, code = p.code] { choose(code); });
    results_->addWidget(row);
    resultRows_.append(row);
  }
}

// Previews what the typed share means: blank shows the default split, 30 shows insurer 70 and
// patient 30, and unreadable text shows nothing, leaving the error to submit().
QString CoverageRuleDialog::shareHint() const {
  const QString text = shareText_->text().trimmed();
  const bool fa = AppDate::isFa(this);
  if (text.isEmpty()) return defaultSplitText(fa, defaultShare_);
  if (const auto v = typedShare(text)) return insuranceSplitText(fa, *v);
  return {};
}

void CoverageRuleDialog::refreshHint() { share_->setHelpText(shareHint()); }

// Derives what is visible and enabled from code_ and the check box alone, so it can be called
// after any change to either. Hiding the share and cap keeps their text, which is back when the
// box is unticked.
void CoverageRuleDialog::refresh() {
  searching_->setVisible(!code_);
  chosen_->setVisible(code_.has_value());
  clearCode_->setVisible(!edited_);
  const bool covered = !notCovered_->isChecked();
  share_->setVisible(covered);
  cap_->setVisible(covered);
  if (code_) chosenName_->setText(catalog_.displayName(*code_, AppDate::isFa(this), QString()));
  save_->setEnabled(code_.has_value());
  refreshHint();
}

void CoverageRuleDialog::submit() {
  if (!code_) return;
  const CoverageRuleCheck check = checkCoverageRule(
      {edited_, *code_, !notCovered_->isChecked(), shareText_->text(), shareOpenedWith_, capText_->text()});
  // The flags are stored before the early return so that a refused save shows its errors and keeps
  // them through a language switch. answer_ is set only once a rule came out, so a dismissed
  // dialog answers none.
  shareInvalid_ = check.shareInvalid;
  capInvalid_ = check.capInvalid;
  showErrors();
  if (!check.rule) return;
  answer_ = check.rule;
  accept();
}

// Works on its own copy of the rules; nothing reaches the caller until saved() is emitted and
// rules() is read.
CoverageRulesSheet::CoverageRulesSheet(QList<CoverageRule> rules, ProcedureCatalog catalog,
                                       std::optional<double> defaultShare, QWidget* parent)
    : QWidget(parent), rules_(std::move(rules)), catalog_(std::move(catalog)), defaultShare_(defaultShare) {
  setObjectName(QStringLiteral("coverageRulesSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 8, 24, 20);
  column->setSpacing(10);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  title_->setObjectName(QStringLiteral("coverageRules:title"));
  column->addWidget(title_);
  pinInSheet(title_, SheetPart::header);
  intro_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted);
  intro_->setObjectName(QStringLiteral("coverageRules:intro"));
  intro_->setWordWrap(true);
  column->addWidget(intro_);
  none_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  none_->setObjectName(QStringLiteral("coverageRules:none"));
  none_->setWordWrap(true);
  column->addWidget(none_);
  list_ = new QVBoxLayout;
  list_->setSpacing(0);
  column->addLayout(list_);
  column->addStretch(1);
  auto* actions = addPinnedRow(column, SheetPart::footer, QStringLiteral("coverageRules:actions"));
  add_ = new OrvaneButton(
      OrvaneButton::Variant::tonal, QString(),
      [this] { startDetached(addOrEdit(std::nullopt), kRulesTag, QStringLiteral("add a rule")); }, AppIconKind::add);
  add_->setObjectName(QStringLiteral("coverageRules:add"));
  // Only announces the save. Taking the rules and closing the sheet is left to the handler in
  // showCoverageRulesSheet().
  save_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [this] { Q_EMIT saved(); });
  save_->setObjectName(QStringLiteral("coverageRules:save"));
  actions->addWidget(add_);
  actions->addStretch(1);
  actions->addWidget(save_);
  retranslate();
}

void CoverageRulesSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The sheet takes its window's language before its parts are made.
  if (save_ && (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange)) retranslate();
}

void CoverageRulesSheet::retranslate() {
  const bool fa = AppDate::isFa(this);
  title_->setText(pick(fa, u"Coverage rules", u"قوانین پوشش"));
  intro_->setText(pick(
      fa,
      u"Per-procedure terms: excluded services, a different patient share (franchise), or a tariff cap. Everything "
      u"else follows the default split.",
      u"شرایط به‌ازای هر خدمت: خدمات خارج از پوشش، فرانشیز (سهم بیمار) متفاوت، یا سقف تعرفه. بقیه از تقسیم "
      u"پیش‌فرض پیروی می‌کنند."));
  none_->setText(noRulesText(fa));
  add_->setText(pick(fa, u"Add rule", u"افزودن قانون"));
  save_->setText(pick(fa, u"Save", u"ذخیره"));
  // The rows are the working copy's, as edited so far, in the new language.
  render();
}

QList<std::pair<QString, QString>> CoverageRulesSheet::rowTexts() const { return rowTexts_; }

// Rebuilds all rows from rules_. Each row's handlers hold the index it had at this moment, so any
// change to rules_ must be followed by render(), or a tap would act on the wrong rule.
void CoverageRulesSheet::render() {
  // Deletion must be deferred: a tap on a delete button reaches this through removeAt(), and
  // deleting the row at once would destroy the button while its own handler is still running.
  for (QWidget* w : std::as_const(rows_)) w->deleteLater();
  rows_.clear();
  rowTexts_.clear();
  none_->setVisible(rules_.isEmpty());
  const bool fa = AppDate::isFa(this);
  for (int i = 0; i < rules_.size(); ++i) {
    const CoverageRule& rule = rules_[i];
    const QString title = catalog_.displayName(rule.code, fa, QString());
    const QString summary = coverageRuleSummary(rule, defaultShare_, fa);
    rowTexts_.append({title, summary});
    auto* row = new ListRow(title);
    row->setObjectName(QStringLiteral("coverageRules:row:") + rule.code);
    auto* sub =
        new ThemedLabel(summary, &OrvaneText::small, rule.covered ? &OrvaneColors::inkMuted : &OrvaneColors::danger);
    sub->setWordWrap(true);
    row->setSubtitleWidget(sub);
    auto* remove = new IconButton(
        AppIconKind::deleteOutline, [this, i] { removeAt(i); }, pick(fa, u"Delete", u"حذف"));
    remove->setObjectName(QStringLiteral("coverageRules:delete:") + rule.code);
    row->setTrailing(remove);
    row->setTappable(true);
    connect(row, &ListRow::tapped, this,
            [this, i] { startDetached(addOrEdit(i), kRulesTag, QStringLiteral("edit a rule")); });
    list_->addWidget(row);
    rows_.append(row);
  }
}

void CoverageRulesSheet::removeAt(int index) {
  if (index < 0 || index >= rules_.size()) return;
  rules_.removeAt(index);
  render();
}

// Opens the rule dialog and applies its answer to the working copy. No index, or one outside the
// list, means a new rule. The wait may outlast both the sheet and the dialog, so each is held by a
// QPointer and tested before it is used again.
QCoro::Task<> CoverageRulesSheet::addOrEdit(std::optional<int> index) {
  QPointer<CoverageRulesSheet> self(this);
  std::optional<CoverageRule> edited;
  if (index && *index >= 0 && *index < rules_.size()) edited = rules_[*index];
  else index.reset();
  // Codes that already have a rule are kept out of the search, which holds the list to one rule
  // per service. The edited rule's own code is not counted as taken.
  QSet<QString> taken;
  for (const CoverageRule& r : std::as_const(rules_))
    if (!edited || r.code != edited->code) taken.insert(r.code);
  QPointer<CoverageRuleDialog> dialog = new CoverageRuleDialog(catalog_, edited, defaultShare_, taken, window());
  dialog->open();
  if (!edited) dialog->searchField()->editor()->setFocus();
  co_await dialogEnd(dialog);
  if (!dialog) co_return;
  // The answer is copied out before the dialog is handed over for deletion, and the dialog is
  // released before the return below, so a dismissal or a closed sheet does not leave it behind.
  const std::optional<CoverageRule> answer = dialog->answer();
  dialog->deleteLater();
  if (!self || !answer) co_return;
  // The list may have changed while the dialog was open: the edited rule is found again by its code.
  if (index) {
    const auto at =
        std::find_if(rules_.begin(), rules_.end(), [&](const CoverageRule& r) { return r.code == edited->code; });
    // If the rule was removed in the meantime, the edit is dropped and not added back as a new
    // rule.
    if (at == rules_.end()) co_return;
    *at = *answer;
  } else {
    rules_.append(*answer);
  }
  render();
}

// Answers the edited list after Save and none when the sheet is dismissed. An empty list is a real
// answer: the user deleted all the rules and saved.
QCoro::Task<std::optional<QList<CoverageRule>>> showCoverageRulesSheet(QWidget* context,
                                                                       std::optional<double> defaultShare,
                                                                       QList<CoverageRule> rules,
                                                                       std::optional<ProcedureCatalog> catalog) {
  const ProcedureCatalog shown = catalog ? *catalog : ClinicConfig::instance().procedureCatalog;
  // Held by shared pointer because the save handler writes it and this coroutine reads it after
  // the sheet has closed; the handler's copy keeps it valid whichever ends first.
  auto answer = std::make_shared<std::optional<QList<CoverageRule>>>();
  GlassSheetOptions options;
  options.isScrollControlled = true;
  options.useSafeArea = true;
  co_await showGlassModalSheet(
      context,
      [context, rules, shown, defaultShare, answer](GlassSheet* sheet) -> QWidget* {
        // The sheet, not its content, takes the context's language.
        followScreen(sheet, context);
        auto* content = new CoverageRulesSheet(rules, shown, defaultShare, sheet);
        QPointer<GlassSheet> guard(sheet);
        QObject::connect(content, &CoverageRulesSheet::saved, sheet, [guard, content, answer] {
          *answer = content->rules();
          if (guard) guard->pop(true);
        });
        return centredSheetColumn(sheet, content, context->window()->width());
      },
      options);
  co_return std::optional<QList<CoverageRule>>(*answer);
}

}  // namespace qiv
