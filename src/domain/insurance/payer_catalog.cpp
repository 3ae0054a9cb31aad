/*
 * Holds the built-in insurers as one fixed table and answers lookups by scanning it. The lookups
 * by id and by kind go through all(), so a row added there reaches both. Claim names are resolved
 * here too, with the catalog ahead of the text stored on the claim.
 */
#include "domain/insurance/payer_catalog.h"

#include "core/utils/text_helpers.h"
#include "domain/entities/ledger_entry.h"

#include <algorithm>

namespace qiv {
namespace {

// The Persian name comes as a UTF-16 literal and the English one as UTF-8, so each needs its own
// conversion. The country is the same for each row.
PayerInfo payer(const char* id, const char* kind, const char* en, const char16_t* fa) {
  return {QString::fromLatin1(id), QString::fromLatin1(kind), QString::fromUtf8(en), QString::fromUtf16(fa),
          QStringLiteral("ir")};
}

}  // namespace

const QList<PayerInfo>& PayerCatalog::all() {
  static const QList<PayerInfo> rows{
      payer("tamin", "basic", "Social Security (Tamin Ejtemaei)", u"تأمین\u200cاجتماعی"),
      payer("salamat", "basic", "Voze Health Insurance (Salamat)", u"بیمه سلامت"),
      payer("armed_forces", "basic", "Armed Forces Insurance", u"بیمه نیروهای مسلح"),
      payer("voze_insurance", "supplementary", "Voze Insurance", u"بیمه ایران"),
      payer("asia", "supplementary", "Asia Insurance", u"بیمه آسیا"),
      payer("alborz", "supplementary", "Alborz Insurance", u"بیمه البرز"),
      payer("dana", "supplementary", "Dana Insurance", u"بیمه دانا"),
      payer("pasargad", "supplementary", "Pasargad Insurance", u"بیمه پاسارگاد"),
      payer("parsian", "supplementary", "Parsian Insurance", u"بیمه پارسیان"),
      payer("dey", "supplementary", "Dey Insurance", u"بیمه دی"),
      payer("karafarin", "supplementary", "Karafarin Insurance", u"بیمه کارآفرین"),
      payer("razi", "supplementary", "Razi Insurance", u"بیمه رازی"),
      payer("moallem", "supplementary", "Moallem Insurance", u"بیمه معلم"),
      payer("saman", "supplementary", "Saman Insurance", u"بیمه سامان"),
      payer("novin", "supplementary", "Novin Insurance", u"بیمه نوین"),
      payer("mellat", "supplementary", "Mellat Insurance", u"بیمه ملت"),
      payer("sina", "supplementary", "Sina Insurance", u"بیمه سینا"),
      payer("kowsar", "supplementary", "Kowsar Insurance", u"بیمه کوثر"),
      payer("ma", "supplementary", "Ma Insurance", u"بیمه ما"),
      payer("sos", "supplementary", "SOS (Komak Rasan Voze)", u"کمک\u200cرسان ایران (SOS)"),
  };
  return rows;
}

// An id the clinic made itself ("custom:" and more) finds no row, so callers need another source
// for its name.
std::optional<PayerInfo> PayerCatalog::byId(const QString& id) {
  for (const PayerInfo& p : all())
    if (p.id == id) return p;
  return std::nullopt;
}

QList<PayerInfo> PayerCatalog::offered(const QString& kind) {
  QList<PayerInfo> out;
  for (const PayerInfo& p : all())
    if (p.kind == kind) out.append(p);
  return out;
}

QList<PayerInfo> PayerCatalog::inReaderOrder(QList<PayerInfo> payers, bool fa) {
  // The id decides between equal names, which makes the order the same whatever order the list
  // came in. The list is a copy, so the caller's stays as it was.
  std::stable_sort(payers.begin(), payers.end(), [fa](const PayerInfo& a, const PayerInfo& b) {
    const int byName = compareCollated(fa ? a.nameFa : a.nameEn, fa ? b.nameFa : b.nameEn);
    if (byName != 0) return byName < 0;
    return a.id < b.id;
  });
  return payers;
}

// A claim with payer id "asia" shows the catalog name even if its stored name differs. An id the
// catalog lacks falls through to the stored name.
QString claimPayerName(const InsuranceClaim& claim, bool fa) {
  if (claim.payerId && !claim.payerId->isEmpty())
    if (const auto p = PayerCatalog::byId(*claim.payerId)) return fa ? p->nameFa : p->nameEn;
  return claim.payerName.value_or(QString()).trimmed();
}

}  // namespace qiv
