/*
 * Reads acknowledged prescription warnings out of medications JSON, drops those that repeat one
 * another, and words the rest in English or Persian. Reading is tolerant: the loose helpers turn
 * odd values into empty text or no number, so a malformed entry costs at most itself. Wording runs
 * through rxAcknowledgementWords, which reduces its list with distinctRxAcknowledgements and then
 * picks a phrase builder by the entry's kind. The kind and code strings are the contract between
 * stored data and these functions, and a code without its own phrase falls back to a general one.
 * Nothing is shared between calls except constant label tables.
 */
#include "domain/prescriptions/rx_acknowledgements.h"

#include "core/utils/app_date.h"
#include "core/utils/json.h"
#include "core/utils/number_format.h"
#include "core/utils/sync_date.h"
#include "core/utils/text_helpers.h"

#include <algorithm>
#include <cmath>

namespace qiv {

namespace {

// A key's value as text: missing or null gives "", a non-text value its JSON text.
QString looseText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

// Numbers stay numbers, numeric text is read, anything else is none.
std::optional<double> looseNumber(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number()) return it->get<double>();
  if (!it->is_string()) return std::nullopt;
  bool ok = false;
  const double value = QString::fromStdString(it->get<std::string>()).trimmed().toDouble(&ok);
  return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Passes the JSON value on unconverted, so which types and formats count as an instant is decided
// by SyncDate::parse alone.
std::optional<DateTime> looseInstant(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return SyncDate::parse(*it);
}

// Ignores case and order, because either drug of a pair may carry the entry: "Warfarin" with
// "ibuprofen" equals "Ibuprofen" with "warfarin" through the crossed comparison.
bool sameDrugPair(const RxAcknowledgement& a, const RxAcknowledgement& b) {
  const QString a1 = a.name.toLower(), a2 = a.with.toLower(), b1 = b.name.toLower(), b2 = b.with.toLower();
  return (a1 == b1 && a2 == b2) || (a1 == b2 && a2 == b1);
}

// Decides by kind which fields make two entries one printed line. The told date, reason, signer
// and limit are not compared for any kind, so entries differing only in those collapse into the
// earlier one.
bool saysTheSame(const RxAcknowledgement& kept, const RxAcknowledgement& a) {
  if (kept.kind != a.kind) return false;
  // This warning is worded without a drug name, so one line can stand for every medication that
  // carries it.
  if (a.kind == u"unchecked") return true;
  if (a.kind == u"interaction" || a.kind == u"duplicate") return kept.code == a.code && sameDrugPair(kept, a);
  // With an ingredient in `with`, the medication name is ignored: two ibuprofen products stamped
  // with the same code and the same value of 3600 give one line. Without an ingredient the names
  // must match too, since the name is then what the line is about.
  if (a.kind == u"dose")
    return kept.code == a.code && kept.with == a.with && kept.value == a.value &&
           (!a.with.isEmpty() || kept.name == a.name);
  // Allergy, patient and unknown kinds land here, and their texts are compared exactly, case
  // included.
  return kept.name == a.name && kept.with == a.with && kept.code == a.code;
}

QString number(double value, bool fa) { return decimalFormatFor(fa).format(value); }
// Drops the fraction instead of rounding, so 7.9 days prints as 7.
QString whole(double value, bool fa) { return decimalFormatFor(fa).format(qint64(std::trunc(value))); }

// The word "recorded" appears only when no told date exists; otherwise the suffix already names
// the patient as the source.
QString allergyWords(const QString& drug, const QString& allergy, bool crossReactive,
                     const std::optional<DateTime>& told, bool fa, const RxTextMap& wrap) {
  QString middle;
  if (crossReactive)
    middle = told ? pick(fa, " — possible cross-reaction with allergy: ", " — احتمال واکنش متقاطع با حساسیت: ")
                  : pick(fa, " — possible cross-reaction with recorded allergy: ",
                         " — احتمال واکنش متقاطع با حساسیت ثبت‌شده: ");
  else
    middle = told ? pick(fa, " despite allergy: ", " با وجود حساسیت: ")
                  : pick(fa, " despite recorded allergy: ", " با وجود حساسیت ثبت‌شده: ");
  return wrap(drug) + middle + wrap(allergy) + rxToldSuffix(told, fa);
}

}  // namespace

QList<RxAcknowledgement> readRxAcknowledgements(const QString& medicationsJson) {
  QList<RxAcknowledgement> out;
  for (const Json& medication : jsonArrayOrEmpty(medicationsJson)) {
    if (!medication.is_object()) continue;
    const auto acks = medication.find("ack");
    // A medication without an "ack" list is passed over, and the ones after it are still read.
    if (acks == medication.end() || !acks->is_array()) continue;
    // Taken once from the medication, as the entries hold no name of their own; a missing name
    // leaves it empty and the entries are still kept.
    const QString name = looseText(medication, "name").trimmed();
    for (const Json& e : *acks) {
      if (!e.is_object()) continue;
      // The initialisers are positional and must follow the field order of RxAcknowledgement;
      // several neighbours share a type, so a swap would still compile.
      RxAcknowledgement a{name,
                          looseText(e, "kind"),
                          looseText(e, "with"),
                          looseText(e, "code"),
                          looseNumber(e, "value"),
                          looseNumber(e, "limit"),
                          looseText(e, "reason"),
                          looseText(e, "by"),
                          looseInstant(e, "told")};
      // Equality covers every field here, so two entries that differ only in their reason both
      // survive reading. The looser merging is left to distinctRxAcknowledgements.
      if (a.kind.isEmpty() || out.contains(a)) continue;
      out.append(std::move(a));
    }
  }
  return out;
}

QList<RxAcknowledgement> distinctRxAcknowledgements(const QList<RxAcknowledgement>& acknowledgements) {
  QList<RxAcknowledgement> kept;
  for (const RxAcknowledgement& a : acknowledgements) {
    // Compares with the kept entries only, so the first of several equivalent ones supplies the
    // date, limit and reason that get printed.
    const bool repeated =
        std::any_of(kept.begin(), kept.end(), [&](const RxAcknowledgement& k) { return saysTheSame(k, a); });
    if (!repeated) kept.append(a);
  }
  return kept;
}

QString rxToldMark(const DateTime& told, bool fa) {
  return pick(fa, "patient said, ", "گفتهٔ بیمار، ") + AppDate::formatAtFor(told, fa);
}

// Starts with its own space and is empty without a date, so callers append it unconditionally.
QString rxToldSuffix(const std::optional<DateTime>& told, bool fa) {
  return told ? QStringLiteral(" (") + rxToldMark(*told, fa) + u')' : QString();
}

// Codes match exactly; an unrecognised one still yields a usable phrase, so a line never ends in a
// bare dash.
QString rxInteractionReasonWords(const QString& code, bool fa) {
  if (code == u"bleeding") return pick(fa, "increased bleeding risk", "افزایش خطر خونریزی");
  if (code == u"toxicity") return pick(fa, "increased drug toxicity", "افزایش سمیت دارو");
  if (code == u"myopathy") return pick(fa, "muscle injury risk", "خطر آسیب عضلانی");
  if (code == u"serotonin") return pick(fa, "serotonin syndrome risk", "خطر سندرم سروتونین");
  if (code == u"respiratory") return pick(fa, "risk of suppressed breathing", "خطر سرکوب تنفس");
  return pick(fa, "may interact", "ممکن است تداخل داشته باشد");
}

// Only "sameDrug" is told apart; every other code reads as two drugs of the same kind.
QString rxDuplicateWords(const QString& name, const QString& other, const QString& code, bool fa,
                         const RxTextMap& wrap) {
  return wrap(name) + QStringLiteral(" + ") + wrap(other) +
         (code == u"sameDrug" ? pick(fa, " — the same drug twice", " — یک دارو دو بار")
                              : pick(fa, " — two drugs of the same kind", " — دو داروی هم‌گروه"));
}

// The lookup is case-sensitive against lower-case keys. The empty result matters to rxDoseWords,
// which then names the medication instead.
QString rxIngredientLabel(const QString& ingredient, bool fa) {
  struct Label {
    const char* key;
    const char* en;
    const char* fa;
  };
  static const Label labels[] = {
      {"acetaminophen", "Acetaminophen", "استامینوفن"},
      {"ibuprofen", "Ibuprofen", "ایبوپروفن"},
      {"naproxen", "Naproxen", "ناپروکسن"},
      {"diclofenac", "Diclofenac", "دیکلوفناک"},
      {"ketorolac", "Ketorolac", "کتورولاک"},
      {"celecoxib", "Celecoxib", "سلکوکسیب"},
      {"mefenamic", "Mefenamic acid", "مفنامیک اسید"},
      {"tramadol", "Tramadol", "ترامادول"},
      {"codeine", "Codeine", "کدئین"},
  };
  for (const Label& l : labels)
    if (ingredient == QLatin1String(l.key)) return pick(fa, l.en, l.fa);
  return {};
}

// The order of the tests sets the wording, and a code whose needed numbers are missing falls
// through to the general "check the dose". The limit and value parameters are both optional
// doubles separated by other arguments, so take care not to swap them at a call.
QString rxDoseWords(const QString& code, bool fa, const QString& ingredient, std::optional<double> limit,
                    const QString& name, const RxTextMap& wrap, std::optional<double> value) {
  const QString label = rxIngredientLabel(ingredient, fa);
  const QString subject = wrap(label.isEmpty() ? name : label);
  // Value 3600 with limit 2400 and ingredient "ibuprofen" puts both figures into the sentence,
  // with the ingredient's label as subject.
  if (code == u"overDailyMax" && value && limit)
    return subject + (fa ? QStringLiteral(" — روزانه ") + number(*value, fa) +
                               QStringLiteral(" میلی‌گرم، بیش از حداکثر روزانهٔ ") +
                               number(*limit, fa) + QStringLiteral(" میلی‌گرم")
                         : QStringLiteral(" — ") + number(*value, fa) + QStringLiteral(" mg a day, above the ") +
                               number(*limit, fa) + QStringLiteral(" mg daily maximum"));
  // A limit without a value means an open-ended course. With value 10 and limit 7 the next branch
  // applies and gives "10 days, longer than the 7-day limit".
  if (code == u"overMaxDays" && limit && !value)
    return subject +
           (fa ? QStringLiteral(" — دورهٔ مصرف پایانی ندارد؛ حد آن ") + whole(*limit, fa) + QStringLiteral(" روز است")
               : QStringLiteral(" — the course has no end; the limit is ") + whole(*limit, fa) +
                     QStringLiteral(" days"));
  if (code == u"overMaxDays" && limit && value)
    return subject + QStringLiteral(" — ") + whole(*value, fa) +
           (fa ? QStringLiteral(" روز، بیش از حد ") + whole(*limit, fa) + QStringLiteral(" روز")
               : QStringLiteral(" days, longer than the ") + whole(*limit, fa) + QStringLiteral("-day limit"));
  // This and the per-kg case use the medication's name even when an ingredient is known, because
  // the remark concerns how that one line was written.
  if (code == u"doseMissing")
    return wrap(name) +
           pick(fa, " — a concentration with no amount per dose", " — غلظت نوشته شده اما مقدار هر نوبت نه");
  if (code == u"perKg")
    return wrap(name) + pick(fa, " — a per-kg dose with no amount written",
                             " — دوز بر حسب وزن، بدون مقدار نوشته‌شده");
  return subject + pick(fa, " — check the dose", " — دوز را بررسی کنید");
}

QString rxPatientFactorWords(const QString& name, const QString& code, bool fa, const RxTextMap& wrap) {
  struct Factor {
    const char* code;
    const char* en;
    const char* fa;
  };
  // Each phrase begins with its own dash and follows the wrapped name directly; a new row needs
  // both languages in the same shape.
  static const Factor factors[] = {
      {"opioidChild", " — an opioid for a child under 12", " — داروی مخدر برای کودک زیر ۱۲ سال"},
      {"tetracyclineChild", " — a tetracycline under 8 stains the teeth for good",
       " — تتراسایکلین زیر ۸ سال دندان را برای همیشه رنگی می‌کند"},
      {"tetracyclinePregnancy", " — a tetracycline in pregnancy", " — تتراسایکلین در بارداری"},
      {"nsaidPregnancy", " — an NSAID in pregnancy", " — ضدالتهاب غیراستروئیدی در بارداری"},
      {"childDose", " — a fixed strength for a child: dose by weight",
       " — قدرت ثابت برای کودک؛ دوز را بر اساس وزن تعیین کنید"},
      {"bleedingDisorderNsaid", " — an NSAID with a bleeding disorder", " — ضدالتهاب غیراستروئیدی با اختلال خونریزی"},
      {"kidneyNsaid", " — an NSAID with kidney disease", " — ضدالتهاب غیراستروئیدی با بیماری کلیه"},
      {"asthmaNsaid", " — an NSAID with asthma", " — ضدالتهاب غیراستروئیدی با آسم"},
      {"liverAcetaminophen", " — acetaminophen with liver disease: a lower maximum",
       " — استامینوفن با بیماری کبد؛ حداکثر دوز کمتر"},
      {"epilepsyTramadol", " — tramadol lowers the seizure threshold (epilepsy)",
       " — ترامادول آستانهٔ تشنج را پایین می‌آورد (صرع)"},
  };
  for (const Factor& f : factors)
    if (code == QLatin1String(f.code)) return wrap(name) + pick(fa, f.en, f.fa);
  return wrap(name) + pick(fa, " — check against this patient's record", " — با پروندهٔ این بیمار بررسی کنید");
}

QStringList rxAcknowledgementWords(const QList<RxAcknowledgement>& acknowledgements, const RxTextMap& nameOf, bool fa,
                                   const RxTextMap& wrap) {
  QStringList lines;
  QStringList reasons;
  for (const RxAcknowledgement& a : distinctRxAcknowledgements(acknowledgements)) {
    // Only medication names go through nameOf. The `with` of an interaction or duplicate is a drug
    // and is mapped as well, while an allergen is printed as stored, trimmed.
    const QString name = nameOf(a.name);
    if (a.kind == u"allergy") {
      lines.append(allergyWords(name, a.with.trimmed(), a.code == u"crossReactive", a.told, fa, wrap));
    } else if (a.kind == u"interaction") {
      lines.append(wrap(name) + QStringLiteral(" + ") + wrap(nameOf(a.with)) + QStringLiteral(" — ") +
                   rxInteractionReasonWords(a.code, fa) + rxToldSuffix(a.told, fa));
    } else if (a.kind == u"duplicate") {
      lines.append(rxDuplicateWords(name, nameOf(a.with), a.code, fa, wrap) + rxToldSuffix(a.told, fa));
    } else if (a.kind == u"dose") {
      // For this kind `with` holds the ingredient, which is why it goes in unmapped:
      // rxIngredientLabel needs the raw key.
      lines.append(rxDoseWords(a.code, fa, a.with, a.limit, name, wrap, a.value));
    } else if (a.kind == u"patient") {
      lines.append(rxPatientFactorWords(name, a.code, fa, wrap) + rxToldSuffix(a.told, fa));
    } else if (a.kind == u"unchecked") {
      lines.append(pick(fa, "Signed without an allergy check (records unavailable)",
                        "بدون بررسی حساسیت امضا شد (سوابق در دسترس نبود)"));
    } else {
      // A kind unknown to this code still prints its name and other party, skipping blank pieces
      // so that no dash is left dangling.
      QStringList parts;
      for (const QString& part : {name, a.with.trimmed()})
        if (!part.trimmed().isEmpty()) parts.append(wrap(part));
      lines.append(parts.join(QStringLiteral(" — ")));
    }
    // Reasons are gathered across entries and printed after all warnings, so one reason given for
    // three warnings appears once.
    const QString reason = a.reason.trimmed();
    if (!reason.isEmpty() && !reasons.contains(reason)) reasons.append(reason);
  }
  for (const QString& reason : reasons) lines.append(pick(fa, "Reason: ", "دلیل: ") + wrap(reason));
  return lines;
}

}  // namespace qiv
