/*
 * Holds the fixed condition list with its lookups, and converts ticked codes to and from their
 * stored JSON text. An unreadable text is reported by a flag beside an empty code list, and
 * encodeConditions turns that flag into a JSON object. parseConditions refuses an object as no
 * array, so the unknown state survives being saved and read again and does not turn into "nothing
 * ticked".
 */
#include "domain/forms/intake_constants.h"

#include "core/utils/app_logger.h"
#include "core/utils/json.h"

namespace qiv {

const QList<MedicalCondition>& IntakeConstants::conditions() {
  // Built once, on the first call, and shared by reference afterwards. Labels can be reworded
  // freely, but codes are what stored forms hold: after renaming one, byCode would no longer find
  // the old code and label would show it raw.
  static const QList<MedicalCondition> list{
      {QStringLiteral("diabetes"), QStringLiteral("Diabetes"), QStringLiteral(u"دیابت")},
      {QStringLiteral("hypertension"), QStringLiteral("High blood pressure"), QStringLiteral(u"فشار خون بالا")},
      {QStringLiteral("heart_disease"), QStringLiteral("Heart disease"), QStringLiteral(u"بیماری قلبی")},
      {QStringLiteral("asthma"), QStringLiteral("Asthma"), QStringLiteral(u"آسم")},
      {QStringLiteral("bleeding"), QStringLiteral("Bleeding disorder"), QStringLiteral(u"اختلال انعقاد خون")},
      {QStringLiteral("anticoagulants"), QStringLiteral("Blood thinners"),
       QStringLiteral(u"داروهای رقیق\u200Cکننده خون")},
      {QStringLiteral("epilepsy"), QStringLiteral("Epilepsy / seizures"), QStringLiteral(u"صرع / تشنج")},
      {QStringLiteral("thyroid"), QStringLiteral("Thyroid disorder"), QStringLiteral(u"اختلال تیروئید")},
      {QStringLiteral("kidney"), QStringLiteral("Kidney disease"), QStringLiteral(u"بیماری کلیه")},
      {QStringLiteral("liver"), QStringLiteral("Liver disease / hepatitis"), QStringLiteral(u"بیماری کبد / هپاتیت")},
      {QStringLiteral("hiv"), QStringLiteral("HIV / immune disorder"),
       QStringLiteral(u"اچ‌آی‌وی / نقص ایمنی")},
      {QStringLiteral("cancer"), QStringLiteral("Cancer / chemotherapy"), QStringLiteral(u"سرطان / شیمی\u200Cدرمانی")},
      {QStringLiteral("osteoporosis"), QStringLiteral("Osteoporosis or a bone medicine (bisphosphonates, denosumab)"),
       QStringLiteral(u"پوکی استخوان یا داروی ضدجذب استخوان (بیس\u200Cفسفونات\u200Cها، دنوزوماب)")},
      {QStringLiteral("latex_allergy"), QStringLiteral("Latex allergy"), QStringLiteral(u"حساسیت به لاتکس")},
      {QStringLiteral("anesthetic_reaction"), QStringLiteral("Reaction to anesthetic"),
       QStringLiteral(u"واکنش به بی\u200Cحسی")},
      {QStringLiteral("head_neck_radiotherapy"), QStringLiteral("Radiotherapy to the head or neck"),
       QStringLiteral(u"پرتودرمانی سر و گردن")},
      {QStringLiteral("prosthetic_valve_or_joint"),
       QStringLiteral("Artificial heart valve, past valve infection, or artificial joint"),
       QStringLiteral(u"دریچهٔ مصنوعی قلب، سابقهٔ عفونت دریچه، یا مفصل مصنوعی")},
  };
  return list;
}

std::optional<MedicalCondition> IntakeConstants::byCode(const QString& code) {
  for (const MedicalCondition& c : conditions())
    if (c.code == code) return c;
  return std::nullopt;
}

// The fallback keeps a stored code outside the list visible to the reader instead of leaving a
// blank.
QString IntakeConstants::label(const QString& code, bool fa) {
  const auto c = byCode(code);
  if (!c) return code;
  return fa ? c->labelFa : c->labelEn;
}

ParsedConditions IntakeConstants::parseConditions(const QString& text) {
  ParsedConditions out;
  // Blank text means no codes and stays readable, unlike text that fails to parse.
  if (text.trimmed().isEmpty()) return out;
  const QString tag = QStringLiteral("Intake");
  // A UTF-16 unit is at most three UTF-8 bytes: only a text near the limit is measured.
  if (text.size() > kMaxConditionsBytes / 3 && text.toUtf8().size() > kMaxConditionsBytes) {
    AppLogger::warning(tag, QStringLiteral("conditions of %1 bytes not read").arg(text.toUtf8().size()));
    out.unreadable = true;
    return out;
  }
  const std::optional<Json> parsed = tryParseJson(text);
  // The object written by encodeConditions for an unreadable list ends here too, as does a bare
  // number or string.
  if (!parsed || !parsed->is_array()) {
    out.unreadable = true;
    return out;
  }
  bool cut = false;
  for (const Json& e : *parsed) {
    // Tested before appending, so exactly 64 elements pass uncut and only a 65th sets `cut`. A cut
    // list still counts as readable.
    if (out.codes.size() == kMaxConditionCodes) {
      cut = true;
      break;
    }
    // A string is taken without its quotes; other elements become their JSON text, so 12 gives
    // "12" and null gives "null". Codes are neither checked against the list nor freed of repeats.
    QString code = e.is_string() ? e.get<QString>() : QString::fromStdString(e.dump());
    // A code of 70 UTF-16 units keeps its first 64, and the loop goes on with the next element.
    if (code.size() > kMaxConditionCodeLength) {
      code.truncate(kMaxConditionCodeLength);
      cut = true;
    }
    out.codes.append(code);
  }
  if (cut)
    AppLogger::warning(tag, QStringLiteral("conditions cut to %1 codes of at most %2 characters")
                                .arg(kMaxConditionCodes)
                                .arg(kMaxConditionCodeLength));
  return out;
}

QString IntakeConstants::encodeConditions(const QList<QString>& codes, bool unreadable) {
  // The flag wins over `codes`, which are not written in this case.
  if (unreadable) return QStringLiteral("{\"unreadable\":true}");
  // Starting from an explicit array makes an empty list come out as "[]", which reads back as
  // nothing ticked; a default Json value would be null and read back as unreadable.
  Json array = Json::array();
  for (const QString& c : codes) array.push_back(c);
  return toJsonText(array);
}

QString IntakeConstants::yesNoAnswer(const std::optional<bool>& answer, bool fa) {
  // No answer is a third state, apart from "No", and has to be ruled out before the value is read
  // below.
  if (!answer) return fa ? QStringLiteral(u"پرسیده نشده") : QStringLiteral(u"Not asked");
  if (*answer) return fa ? QStringLiteral(u"بله") : QStringLiteral(u"Yes");
  return fa ? QStringLiteral(u"خیر") : QStringLiteral(u"No");
}

QString IntakeConstants::unreadableAnswer(bool fa) {
  return fa ? QStringLiteral(u"خوانده نشد — دوباره بپرسید") : QStringLiteral(u"Couldn't be read — ask again");
}

}  // namespace qiv
