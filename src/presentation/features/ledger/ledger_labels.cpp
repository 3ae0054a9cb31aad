#include "presentation/features/ledger/ledger_labels.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/ledger/ledger_kind.h"
#include "domain/plans/completion_charge.h"

namespace qiv {

namespace {}  // namespace

QString ledgerRowKindLabel(const LedgerEntry& entry, bool fa) {
  const LedgerKind kind = ledgerKindOf(entry);
  if (kind == LedgerKind::payment && isRequestPaymentEntryId(entry.id))
    return pick(fa, u"Payment request", u"درخواست پرداخت");
  return ledgerKindLabel(kind, fa);
}

QString ledgerLineText(const LedgerEntry& entry, bool fa) {
  return displayLedgerDescription(entry, ClinicConfig::instance().procedureCatalog, fa, [fa](int tooth) {
    const QString digits = QString::number(tooth);
    return fa ? faDigits(digits) : digits;
  });
}

QString ledgerEntryTitle(const LedgerEntry& entry, bool fa) {
  const QString description = ledgerLineText(entry, fa);
  return description.isEmpty() ? ledgerRowKindLabel(entry, fa) : description;
}

QString ledgerEntryDisplayTitle(const LedgerEntry& entry, bool fa) { return ledgerEntryTitle(entry, fa); }

bool ledgerEntryRaises(const LedgerEntry& entry) { return ledgerDelta(entry) > Money() || entry.type == u"Charge"; }

std::optional<QString> ledgerBlockedReason(const LedgerEntry& entry, const LedgerCorrection& correction,
                                           const QString& reference, const std::optional<DateTime>& reversedOn,
                                           bool fa) {
  if (!correction.block) return std::nullopt;
  // A Latin reference keeps its order inside a Persian sentence.
  const QString ref = fa ? QChar(0x2066) + reference + QChar(0x2069) : reference;
  switch (*correction.block) {
    case LedgerCorrectionBlock::planCharge:
      return pick(
          fa,
          u"This charge comes from a completed treatment. To take it off, an owner or a manager undoes the "
          u"completion on the treatment plan.",
          u"این هزینه از یک درمانِ انجام‌شده آمده است. برای برداشتن آن، مالک یا مدیر انجامِ "
          u"درمان را در طرح درمان واگرد می‌کند.");
    case LedgerCorrectionBlock::claimPayment:
      return pick(
          fa, u"This is the insurer's payment on a claim. It changes with the claim's status.",
          u"این پرداختِ بیمه برای یک مطالبه است و با وضعیت مطالبه تغییر می‌کند.");
    case LedgerCorrectionBlock::paymentRequest:
      if (entry.id.startsWith(u"rev-"))
        return fa ? QStringLiteral(
                        "این ردیف پرداختی را برمی‌گرداند که از درخواست پرداخت ") +
                        ref +
                        QStringLiteral(
                            " ثبت شده بود. با خود درخواست، در صفحهٔ آن، تغییر می‌کند.")
                  : QStringLiteral("This takes back a payment recorded from payment request ") + ref +
                        QStringLiteral(". It changes with the request, on its page.");
      return fa ? QStringLiteral("این پرداخت از درخواست پرداخت ") + ref +
                      QStringLiteral(
                          " ثبت شده است. آن را همان‌جا با «واگرد دریافت» برگردانید تا "
                          "درخواست هم با آن تغییر کند.")
                : QStringLiteral("This payment was recorded from payment request ") + ref +
                      QStringLiteral(". Take it back there with Undo received, so the request changes with it.");
    case LedgerCorrectionBlock::alreadyReversed: {
      const QString date = reversedOn ? AppDate::formatAtFor(*reversedOn, fa) : QString();
      return fa ? QStringLiteral("این تراکنش در ") + date + QStringLiteral(" برگشت خورد.")
                : QStringLiteral("This entry was reversed on ") + date + u'.';
    }
    case LedgerCorrectionBlock::reversalNeedsAdmin:
      return pick(
          fa, u"Only an owner or a manager can take a reversing entry off the ledger.",
          u"فقط مالک یا مدیر می‌تواند تراکنش برگشتی را از دفتر حذف کند.");
  }
  return std::nullopt;
}

}  // namespace qiv
