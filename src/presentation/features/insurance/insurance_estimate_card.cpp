/*
 * Shows how one insurance estimate splits between insurer and patient, and supplies the helpers
 * for payer labels, chips, ordering, ceiling input and contract lookup. The card creates its
 * labels once in the constructor and keeps the estimate it was last given. A new estimate or a
 * locale change leads to rebuild, which rewrites texts and visibility from that stored value, so
 * the labels themselves are never a source of data. shownTexts reads the same labels back and
 * depends on the hidden flags rebuild has set.
 */
#include "presentation/features/insurance/insurance_estimate_card.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "core/utils/number_format.h"
#include "core/utils/search_text.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/payer_catalog.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

// Persian uses one wording for any count, while English needs a separate singular. A count of 0
// still yields a sentence; rebuild hides the label in that case.
QString claimedNote(int count, bool fa) {
  if (fa)
    return faDigits(QString::number(count)) +
           QStringLiteral(
               " خدمت از این طرح پیش‌تر در مطالبهٔ بیمه از همین بیمه‌گر آمده و در این برآورد حساب نشده است.");
  if (count == 1) return QStringLiteral("1 line is already on a claim to this insurer and is not in this estimate.");
  return QString::number(count) +
         QStringLiteral(" lines are already on a claim to this insurer and are not in this estimate.");
}

}  // namespace

PolicyCalendar clinicPolicyCalendar() { return PolicyCalendar::jalali; }

// The kind is normalized first, and whatever does not come out as "basic" is labelled
// supplementary.
QString payerKindLabel(bool fa, const QString& kind) {
  return PayerKind::normalize(kind) == u"basic" ? pick(fa, u"Basic", u"پایه") : pick(fa, u"Supplementary", u"تکمیلی");
}

void insuranceAmountDecoration(AppTextFieldOptions& options, bool fa) {
  const AmountAffixes currency = ClinicConfig::instance().amountAffixes(fa);
  options.prefixText = currency.prefix;
  options.suffixText = currency.suffix;
}

// Check the flag before the value, because "no value" occurs with both flags. Blank text gives
// (false, none), unreadable or negative text gives (true, none), and an amount parsed as 0 is
// accepted as a real ceiling of zero, distinct from no ceiling.
std::pair<bool, std::optional<double>> parseCeilingInput(const QString& text) {
  if (text.trimmed().isEmpty()) return {false, std::nullopt};
  const auto amount = parseAmount(text);
  // The finite test is needed beside the sign test: NaN < 0 is false, so NaN would otherwise pass
  // as an amount.
  if (!amount || !std::isfinite(*amount) || *amount < 0) return {true, std::nullopt};
  return {false, amount};
}

// Takes the list by value and returns the sorted copy, so the caller's own list keeps its order.
QList<PatientCoverage> sortCoveragesForDisplay(QList<PatientCoverage> coverages, bool fa) {
  std::stable_sort(coverages.begin(), coverages.end(), [fa](const PatientCoverage& a, const PatientCoverage& b) {
    const bool ba = PayerKind::normalize(a.kind) == u"basic", bb = PayerKind::normalize(b.kind) == u"basic";
    // When just one of the two is basic, ba is true exactly if that one is a, which puts basic
    // ahead.
    if (ba != bb) return ba;
    const int byName = compareCollated(a.nameFor(fa), b.nameFor(fa));
    if (byName != 0) return byName < 0;
    // The id settles equal kinds and names, so the order does not shift with the order in which
    // the rows arrived.
    return a.id < b.id;
  });
  return coverages;
}

// Matches the folded name against either language of a custom payer. An active match ends the
// search at once, while the first inactive one is kept as a fallback: with an inactive A before an
// active B of the same name the result is B, and with both inactive it is A.
std::optional<PayerContract> customContractNamed(const QString& name, const QList<PayerContract>& contracts) {
  const QString key = normalizeSearchText(name.trimmed());
  // Without this a blank name would match any custom contract that lacks a name in one of the
  // languages.
  if (key.isEmpty()) return std::nullopt;
  std::optional<PayerContract> inactive;
  for (const PayerContract& c : contracts) {
    if (!PayerCatalog::isCustom(c.payerId)) continue;
    if (normalizeSearchText(c.payerNameEn.trimmed()) != key && normalizeSearchText(c.payerNameFa.trimmed()) != key)
      continue;
    if (c.active) return c;
    if (!inactive) inactive = c;
  }
  return inactive;
}

// Colours come from the parent's theme when there is a parent, otherwise from the chip's own. Text
// and colour are set once here, so a caller that changes language has to make a new chip.
StatusChip* payerKindChip(const QString& kind, bool fa, QWidget* parent) {
  auto* chip = new StatusChip(payerKindLabel(fa, kind), std::nullopt, std::nullopt, parent);
  const OrvaneColors c = OrvaneThemeX::mc(parent ? parent : chip);
  chip->setColor(PayerKind::normalize(kind) == u"basic" ? c.brandDeep : c.warnDeep);
  return chip;
}

StatusChip* contractBadge(bool contracted, bool fa, QWidget* parent) {
  auto* chip = new StatusChip(
      contracted ? pick(fa, u"Contracted", u"طرف قرارداد") : pick(fa, u"Not contracted", u"غیر طرف قرارداد"),
      std::nullopt, std::nullopt, parent);
  const OrvaneColors c = OrvaneThemeX::mc(parent ? parent : chip);
  chip->setColor(contracted ? c.brand : c.inkMuted);
  return chip;
}

InsuranceEstimateCard::InsuranceEstimateCard(QWidget* parent) : QWidget(parent) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 14, 16, 14);
  column_->setSpacing(6);
  title_ = new ThemedLabel({}, &OrvaneText::title, &OrvaneColors::ink, this);
  title_->setWordWrap(true);
  alone_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkMuted, this);
  amounts_ = new QWidget(this);
  auto* row = new QHBoxLayout(amounts_);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(24);
  // Takes the label pointers by reference, so the call fills the member fields themselves. Both
  // labels get amounts_ as parent, which shownTexts uses to tell them from the card's direct
  // children.
  const auto figure = [&](ThemedLabel*& label, ThemedLabel*& amount, QColor OrvaneColors::*color) {
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    label = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkMuted, amounts_);
    amount = new ThemedLabel({}, &OrvaneText::title, color, amounts_);
    box->addWidget(label);
    box->addWidget(amount);
    row->addLayout(box);
  };
  figure(insurerLabel_, insurerAmount_, &OrvaneColors::brandDeep);
  figure(patientLabel_, patientAmount_, &OrvaneColors::warnDeep);
  row->addStretch(1);
  ceiling_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkMuted, this);
  warning_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::warnDeep, this);
  warning_->setWordWrap(true);
  claimed_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkMuted, this);
  claimed_->setWordWrap(true);
  // The order here is the order on screen, and shownTexts lists its labels to match. The list type
  // is spelled out because label and plain widget pointers have no common type to deduce.
  for (QWidget* w : std::initializer_list<QWidget*>{title_, alone_, amounts_, ceiling_, warning_, claimed_})
    column_->addWidget(w);
  // Gives the labels their texts and visibility for the default estimate, before setEstimate is
  // first called.
  rebuild();
}

void InsuranceEstimateCard::setEstimate(PayerEstimate estimate) {
  estimate_ = std::move(estimate);
  rebuild();
}

void InsuranceEstimateCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) rebuild();
}

// Safe to repeat, since it sets texts and flags on existing labels and creates no widgets.
void InsuranceEstimateCard::rebuild() {
  const bool fa = AppDate::isFa(this);
  const ClinicConfig& money = ClinicConfig::instance();
  const PayerEstimate& e = estimate_;
  title_->setText(pick(fa, u"Insurance estimate", u"برآورد بیمه") + QStringLiteral(" — ") + e.payerName);
  alone_->setText(
      pick(fa, u"If billed to this insurer alone", u"اگر فقط از همین بیمه‌گر مطالبه شود"));
  alone_->setVisible(e.billedAlone);
  const bool hasLines = !e.estimate.lines.isEmpty();
  // Without lines the totals, the ceiling and the warning are hidden together; the title and the
  // already-claimed note do not depend on lines.
  amounts_->setVisible(hasLines);
  insurerLabel_->setText(pick(fa, u"Insurer pays", u"سهم بیمه‌گر"));
  insurerAmount_->setText(money.money(fa, e.estimate.insurerTotal.toReal()));
  patientLabel_->setText(pick(fa, u"Patient pays", u"سهم بیمار"));
  patientAmount_->setText(money.money(fa, e.estimate.patientTotal.toReal()));
  ceiling_->setVisible(hasLines && e.ceilingLeft.has_value());
  // The value may be absent, so it is read under this test. Any text left from an earlier estimate
  // stays hidden by the line above.
  if (e.ceilingLeft)
    ceiling_->setText(pick(fa, u"Ceiling remaining", u"ماندهٔ سقف تعهد") + QStringLiteral(": ") +
                      money.money(fa, e.ceilingLeft->toReal()));
  QString warning;
  // One warning at most is shown, and the referral limit wins when both flags are set.
  if (e.estimate.referralLimited)
    warning = pick(
        fa, u"Limited to the referral letter's approved amount — the excess is the patient's.",
        u"سهم بیمه‌گر به مبلغ تأییدشدهٔ معرفی‌نامه محدود شد — مازاد بر عهدهٔ بیمار است.");
  else if (e.estimate.ceilingReached)
    warning = pick(fa, u"Annual ceiling reached — the excess is the patient's.",
                   u"سقف تعهد سالانه پر شده — مازاد بر عهدهٔ بیمار است.");
  warning_->setText(warning);
  warning_->setVisible(hasLines && !warning.isEmpty());
  claimed_->setText(claimedNote(e.alreadyClaimedLines, fa));
  claimed_->setVisible(e.alreadyClaimedLines > 0);
  setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
}

QStringList InsuranceEstimateCard::shownTexts() const {
  QStringList out;
  for (const ThemedLabel* l :
       {title_, alone_, insurerLabel_, insurerAmount_, patientLabel_, patientAmount_, ceiling_, warning_, claimed_}) {
    // Hiding amounts_ does not set the hidden flag of its children, so its four labels need the
    // container checked too. isHidden is used instead of isVisible because the latter is false
    // until the card's window is on screen.
    const bool inAmounts = l->parentWidget() == amounts_;
    if (l->isHidden() || (inAmounts && amounts_->isHidden())) continue;
    out << l->text();
  }
  return out;
}

void InsuranceEstimateCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The half-pixel inset on each side keeps the antialiased edge inside the widget: a 200 by 100
  // card fills 199 by 99.
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, OrvaneThemeX::mc(this).surfaceSunken);
}

}  // namespace qiv
