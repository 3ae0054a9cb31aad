/*
 * Words a plan card for the patient in Persian or English. planCardText takes a phrase for the
 * condition and, when the card names surfaces, works out from the tooth number which lay name each
 * surface gets. The order of the card's surfaces is kept.
 */
#include "presentation/features/chart/three_d/plan_card_text.h"

#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"

namespace qiv {
namespace {

struct PlainPhrase {
  const char* code;
  const char* en;
  const char16_t* fa;
};

const PlainPhrase kPlainPhrases[] = {
    {"COMPOSITE", "A tooth-coloured filling", u"پرکردگی همرنگ دندان"},
    {"AMALGAM", "A silver filling", u"پرکردگی آمالگام (نقره‌ای)"},
    {"SEALANT", "A protective sealant", u"فیشورسیلانت محافظ"},
    {"CROWN", "A crown to cover and protect the tooth", u"روکش برای پوشاندن و محافظت از دندان"},
    {"VENEER", "A veneer on the front of the tooth", u"لمینت روی سطح جلوی دندان"},
    {"RCT", "A root canal treatment", u"عصب‌کشی"},
    {"IMPLANT", "An implant to replace the missing tooth",
     u"ایمپلنت به‌جای دندان ازدست‌رفته"},
    {"BRIDGE", "A bridge across the gap", u"بریج روی فضای خالی"},
    {"EXTRACT", "Removing this tooth", u"کشیدن این دندان"},
    {"CARIES", "Treating the decay", u"درمان پوسیدگی"},
    {"FRACTURE", "Repairing the fracture", u"ترمیم شکستگی"},
    {"PERIAPICAL", "Treating the infection at the root tip", u"درمان عفونت نوک ریشه"},
    {"BONE_LOSS", "Treating the bone loss", u"درمان تحلیل استخوان"},
};

// Falls back in steps: the plain phrase from the table, then the ordinary condition label for a
// code the constants know, and last the bare code, so the card still says something for an unknown
// one.
QString phraseOf(bool fa, const QString& code) {
  for (const PlainPhrase& p : kPlainPhrases)
    if (code == QLatin1String(p.code)) return pick(fa, p.en, p.fa);
  if (DentalConstants::conditionByCode(code)) return conditionLabel(fa, code);
  return code;
}

}  // namespace

QString plainSurfaceName(bool fa, const QString& surface, bool anterior, bool upper) {
  if (surface == u"M") return pick(fa, "front-facing side", u"سمت جلویی");
  if (surface == u"D") return pick(fa, "back-facing side", u"سمت پشتی");
  if (surface == u"O")
    return anterior ? pick(fa, "biting edge", u"لبه برنده") : pick(fa, "chewing surface", u"سطح جونده");
  if (surface == u"B") return anterior ? pick(fa, "lip side", u"سمت لب") : pick(fa, "cheek side", u"سمت گونه");
  if (surface == u"L") return upper ? pick(fa, "palate side", u"سمت کام") : pick(fa, "tongue side", u"سمت زبان");
  return surface;
}

QString planCardText(bool fa, const PlanCard& card) {
  const QString phrase = phraseOf(fa, card.condition);
  if (card.surfaces.isEmpty()) return phrase;
  // Splits a two-digit FDI number into quadrant and position, with 5 and 6 as the upper primary
  // quadrants. Tooth 11 with COMPOSITE on M and O reads "A tooth-coloured filling on the
  // front-facing side, biting edge"; on 36, O becomes "chewing surface" and L "tongue side".
  const int position = card.tooth % 10;
  const bool anterior = position >= 1 && position <= 3;
  const int quadrant = card.tooth / 10;
  const bool upper = quadrant == 1 || quadrant == 2 || quadrant == 5 || quadrant == 6;
  QStringList names;
  for (const QString& s : card.surfaces) names << plainSurfaceName(fa, s, anterior, upper);
  return fa ? phrase + QStringLiteral(" روی ") + names.join(QStringLiteral("، "))
            : phrase + QStringLiteral(" on the ") + names.join(QStringLiteral(", "));
}

}  // namespace qiv
