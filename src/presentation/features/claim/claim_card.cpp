/*
 * Shows one claim as a tappable card and supplies the wording for its actions, money and received
 * payment. setView() stores a view, and refresh() derives the texts, the visibility of optional
 * lines and the chips from it; a language change runs the same refresh over the stored view. User
 * input leaves through onAction_ as a claim id and an action code, from a tap on the card or from
 * the menu built out of actions(). The card itself changes no claim, so whoever receives the code
 * carries it out and then sets a new view.
 */
#include "presentation/features/claim/claim_card.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/insurance/insurance_codes.h"
#include "domain/insurance/payer_catalog.h"
#include "presentation/features/claim/claim_cubit.h"
#include "uikit/components/app_card.h"
#include "uikit/components/icon_button.h"
#include "uikit/components/status_chip.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>

namespace qiv {
namespace {

// Wraps the text in the Unicode left-to-right isolate and its closing mark. Without them a number
// such as "12 345" inside a right-to-left line would show its groups swapped, as "345 12".
QString ltr(const QString& text) { return QChar(0x2066) + text + QChar(0x2069); }

}  // namespace

QString claimPageMoney(bool fa, double amount) { return ClinicConfig::instance().isolatedMoney(fa, amount); }

// A missing payment gives a full sentence instead of an empty text, because a claim can be marked
// paid without an amount and the reader should see that the ledger holds nothing for it.
QString claimReceivedLine(const std::optional<LedgerEntry>& payment, bool fa) {
  if (!payment)
    return pick(fa, u"Nothing from the insurer is on the patient's ledger for this claim.",
                u"برای این مطالبه پرداختی از بیمه در دفتر مالی بیمار نیست.");
  const QString amount = claimPageMoney(fa, payment->amount.toReal());
  const QString day = AppDate::formatAtFor(payment->date, fa);
  return fa ? QStringLiteral("دریافت‌شده: ") + amount + QStringLiteral("، ") + day
            : QStringLiteral("Received ") + amount + QStringLiteral(" on ") + day;
}

// Takes the codes that ClaimCard::actions() lists. A code added there needs a line here too, or
// the menu shows the raw code, which is what the last return gives.
QString claimActionLabel(const QString& code, bool fa) {
  if (code == u"edit") return pick(fa, u"Edit", u"ویرایش");
  if (code == u"details") return pick(fa, u"Details", u"جزئیات");
  if (code == u"status") return pick(fa, u"Change status", u"تغییر وضعیت");
  if (code == u"reopen") return pick(fa, u"Reopen as draft", u"بازگرداندن به پیش‌نویس");
  if (code == u"tamin")
    return pick(fa, u"Submit to Social Security (تأمین‌اجتماعی)",
                u"ارسال به تأمین‌اجتماعی");
  if (code == u"pdf") return pick(fa, u"Export PDF", u"خروجی PDF");
  if (code == u"delete") return pick(fa, u"Delete claim", u"حذف مطالبه");
  return code;
}

// The labels start empty and get their words from refresh(). onAction must hold a callable, since
// the tap and the menu both call it without a check.
ClaimCard::ClaimCard(std::function<void(const QString&, const QString&)> onAction, QWidget* parent)
    : QWidget(parent), onAction_(std::move(onAction)) {
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(4);
  title_ = new ThemedLabel({}, &OrvaneText::bodyStrong, &OrvaneColors::ink);
  summary_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkSoft);
  shares_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::brandDeep);
  received_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkSoft);
  referral_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkMuted);
  takenBack_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::danger);
  tracking_ = new ThemedLabel({}, &OrvaneText::small, &OrvaneColors::inkMuted);
  // The order of this list is the order on the card, and lines() repeats it. tracking_ stays out
  // because it goes below the chips.
  for (ThemedLabel* l : {title_, summary_, shares_, received_, referral_, takenBack_}) {
    l->setWordWrap(true);
    text->addWidget(l);
  }
  chips_ = new QHBoxLayout;
  chips_->setSpacing(6);
  text->addLayout(chips_);
  text->addWidget(tracking_);
  row->addLayout(text, 1);
  menu_ = new IconButton(
      AppIconKind::moreVert, [this] { openMenu(); }, QString());
  menu_->setObjectName(QStringLiteral("claimCard:menu"));
  row->addWidget(menu_, 0, Qt::AlignTop);
  // The lambda reads view_ when the tap comes, so a card given another claim through setView()
  // acts on the claim it shows now.
  card_ = new AppCard(body, {16, 14, 16, 14}, [this] {
    onAction_(view_.claim.id,
              ClaimStatus::isEditable(view_.claim.status) ? QStringLiteral("edit") : QStringLiteral("details"));
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(card_);
}

void ClaimCard::setView(View view) {
  view_ = std::move(view);
  refresh();
}

// Words, digits and dates are picked by language inside refresh(), so a language switch has to run
// it again.
void ClaimCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LocaleChange) refresh();
}

// The first entry follows the same test as a tap on the card, so both lead to the same action. The
// rest depends on the status, the payer and the view's mayDelete.
QStringList ClaimCard::actions() const {
  const QString status = view_.claim.status;
  QStringList out;
  out << (ClaimStatus::isEditable(status) ? QStringLiteral("edit") : QStringLiteral("details"));
  if (!ClaimStatus::movesFrom(status).isEmpty()) out << QStringLiteral("status");
  if (ClaimStatus::canReopen(status)) out << QStringLiteral("reopen");
  // Electronic filing reaches Social Security only: another insurer's claim
  // sent there would be filed with the wrong payer. A claim naming no payer
  // (an older one) keeps the offer.
  const std::optional<QString>& payer = view_.claim.payerId;
  if (!payer || payer->isEmpty() || *payer == u"tamin") out << QStringLiteral("tamin");
  out << QStringLiteral("pdf");
  // Whether deleting is offered is decided by whoever fills the view; the card does not work it
  // out from the status.
  if (view_.mayDelete) out << QStringLiteral("delete");
  return out;
}

// Builds a new menu for each opening, so its entries match the present view and language. It
// deletes itself on closing.
void ClaimCard::openMenu() {
  const bool fa = AppDate::isFa(this);
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("claimCard:actions"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QString& code : actions()) {
    QAction* a = menu->addAction(claimActionLabel(code, fa));
    a->setData(code);
    // The code is copied because the loop's reference ends with its pass; the claim id is read
    // from view_ when the entry is chosen.
    connect(a, &QAction::triggered, this, [this, code] { onAction_(view_.claim.id, code); });
  }
  // popup() returns at once, so the menu must outlive this function and cannot be a local object.
  // The point is the button's lower left corner.
  menu->popup(menu_->mapToGlobal(QPoint(0, menu_->height())));
}

void ClaimCard::refresh() {
  const bool fa = AppDate::isFa(this);
  const InsuranceClaim& c = view_.claim;
  const QString payer = claimPayerName(c, fa);
  title_->setText(payer.isEmpty() ? pick(fa, u"Insurance claim", u"مطالبهٔ بیمه") : payer);
  const int count = int(c.procedures().size());
  // English needs a singular: 1 gives "1 procedure", while 0 gives "0 procedures". The Persian
  // wording is the same for each count.
  const QString lines = fa ? faDigits(QString::number(count)) + QStringLiteral(" خدمت")
                           : (count == 1 ? QStringLiteral("1 procedure") : QString::number(count) + " procedures");
  // The day is the date of service, or the claim date when no service date is set.
  summary_->setText(joinParts(
      {AppDate::formatFor(c.dateOfService.value_or(c.claimDate), fa), lines, claimPageMoney(fa, c.totalAmount)}, fa));
  // The insurer's share decides whether this line shows at all; a missing patient share beside it
  // reads as zero.
  shares_->setVisible(c.insurerShare.has_value());
  if (c.insurerShare)
    shares_->setText(joinParts({pick(fa, u"Insurer pays", u"سهم بیمه‌گر") + QStringLiteral(": ") +
                                    claimPageMoney(fa, *c.insurerShare),
                                pick(fa, u"Patient pays", u"سهم بیمار") + QStringLiteral(": ") +
                                    claimPageMoney(fa, c.patientShare.value_or(0))},
                               fa));
  // The received line belongs to paid claims. Its text is set in other states too but stays
  // hidden, and lines() skips hidden labels.
  const bool paid = c.statusKey() == u"paid";
  received_->setVisible(paid);
  received_->setText(claimReceivedLine(view_.payment, fa));
  // Trimmed first, so a number made of spaces hides the line like a missing one.
  const QString ref = c.referralNumber.value_or(QString()).trimmed();
  referral_->setVisible(!ref.isEmpty());
  referral_->setText(pick(fa, u"Referral letter no.", u"شماره معرفی‌نامه") + QStringLiteral(": ") +
                     ltr(ref));
  const int taken = int(view_.takenBack.size());
  takenBack_->setVisible(taken > 0);
  if (fa)
    takenBack_->setText(QStringLiteral("هزینهٔ ") + faDigits(QString::number(taken)) +
                        QStringLiteral(" ردیف از این مطالبه در دفتر مالی بیمار برگشت خورده یا برداشته شده است."));
  else
    takenBack_->setText(taken == 1
                            ? QStringLiteral("1 line bills a charge that was reversed or taken off the patient's "
                                             "ledger.")
                            : QString::number(taken) + QStringLiteral(" lines bill charges that were reversed or "
                                                                      "taken off the patient's ledger."));
  // Old chips go once control returns to the event loop, but the list is cleared now so lines()
  // reads the new ones alone. The takeAt() loop below deletes layout items, not the widgets they
  // hold, so the chips need this deletion of their own.
  for (StatusChip* chip : std::as_const(chipWidgets_)) chip->deleteLater();
  chipWidgets_.clear();
  const OrvaneColors colors = OrvaneThemeX::mc(this);
  const QString status = c.statusKey();
  // A status outside the three named here takes the muted tone.
  const QColor statusTone = status == u"submitted" ? colors.warnDeep
                            : status == u"paid"    ? colors.brandDeep
                            : status == u"denied"  ? colors.danger
                                                   : colors.inkMuted;
  chipWidgets_.append(new StatusChip(ClaimCubit::statusLabel(status, fa), statusTone));
  // The filing has its own status beside the claim's. Whatever is not accepted, rejected or paid
  // reads as awaiting the payer, including the "pending" of a new filing.
  if (view_.submission) {
    const QString s = view_.submission->statusKey();
    const QString label = s == u"accepted"
                              ? pick(fa, u"Accepted by payer", u"پذیرفته‌شده توسط بیمه")
                          : s == u"rejected" ? pick(fa, u"Rejected by payer", u"ردشده توسط بیمه‌گر")
                          : s == u"paid"     ? pick(fa, u"Paid by payer", u"پرداخت‌شده از سوی بیمه")
                                             : pick(fa, u"Awaiting payer", u"در انتظار پاسخ بیمه");
    const QColor tone = s == u"accepted"   ? colors.brand
                        : s == u"rejected" ? colors.danger
                        : s == u"paid"     ? colors.brandDeep
                                           : colors.warnDeep;
    chipWidgets_.append(new StatusChip(label, tone));
  }
  while (chips_->count() > 0) delete chips_->takeAt(0);
  for (StatusChip* chip : std::as_const(chipWidgets_)) chips_->addWidget(chip);
  chips_->addStretch(1);
  // With no reference the label may keep the text of an earlier view; it is hidden then, so
  // neither the card nor lines() shows it.
  const auto ref2 = view_.submission ? view_.submission->submissionRef : std::nullopt;
  tracking_->setVisible(ref2 && !ref2->isEmpty());
  if (ref2) tracking_->setText(pick(fa, u"Tracking no.", u"شمارهٔ پیگیری") + QStringLiteral(": ") + *ref2);
  menu_->setTip(pick(fa, u"Actions", u"کارها"));
}

// Tests isHidden(), not isVisible(): the latter is false for every label until the card's window
// is shown, and the list would come out empty.
QStringList ClaimCard::lines() const {
  QStringList out;
  for (const ThemedLabel* l : {title_, summary_, shares_, received_, referral_, takenBack_})
    if (!l->isHidden()) out << l->text();
  for (const StatusChip* chip : chipWidgets_) out << chip->accessibleName();
  if (!tracking_->isHidden()) out << tracking_->text();
  return out;
}

}  // namespace qiv
