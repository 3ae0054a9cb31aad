/*
 * Turns raw consult findings into a report a patient can read, in English or Persian. Each
 * finding's code is upper-cased, looked up in a fixed table for its plain-language wording, and
 * filed under either attention or existing. Both lists are then sorted, and their sizes feed the
 * summary sentence. The wording table and the list of codes needing attention are separate, so a
 * new condition has to be considered in both.
 */
#include "domain/consults/consult_report.h"

#include "core/utils/digits.h"

#include <algorithm>

namespace qiv {

namespace {

// Wording for one condition in one language. The pointers refer to string literals, which live as
// long as the program, so nothing here owns or frees them.
struct Explanation {
  const char16_t* title;
  const char16_t* meaning;
  const char16_t* nextStep;
};

// One entry may serve several codes that mean the same to a patient: COMPOSITE, AMALGAM and
// SEALANT share the "Existing filling" text.
struct ExplainedCodes {
  QList<const char*> codes;
  Explanation en;
  Explanation fa;
};

// What each condition is and what usually follows, for the patient.
const QList<ExplainedCodes>& explanations() {
  // Built once, on the first call, and constant afterwards. That lets explain hand out pointers
  // into it. Codes are written in upper case because the lookup compares them exactly.
  static const QList<ExplainedCodes> table{
      {{"CARIES"},
       {u"Tooth decay (cavity)", u"A cavity is an area of the tooth that has begun to break down from decay.",
        u"Treated early with a filling the tooth can usually be saved; left alone it tends to grow deeper."},
       {u"پوسیدگی دندان", u"پوسیدگی، بخشی از دندان است که بر اثر خرابی شروع به تخریب کرده است.",
        u"با ترمیم زودهنگام معمولاً می‌توان دندان را حفظ کرد؛ در صورت بی‌توجهی پوسیدگی عمیق‌تر می‌شود."}},
      {{"BONE_LOSS"},
       {u"Bone loss around the tooth",
        u"The bone that holds this tooth in place has receded, usually because of gum disease.",
        u"Gum treatment and good daily cleaning can slow or stop further loss."},
       {u"تحلیل استخوان اطراف دندان",
        u"استخوانی که این دندان را نگه می‌دارد تحلیل رفته است، معمولاً به دلیل بیماری لثه.",
        u"درمان لثه و بهداشت روزانهٔ مناسب می‌تواند روند تحلیل را کند یا متوقف کند."}},
      {{"PERIAPICAL"},
       {u"Infection at the root tip", u"A dark area at the tip of the root can indicate an infection inside the tooth.",
        u"A root canal or further evaluation is usually recommended to clear the infection."},
       {u"عفونت در نوک ریشه",
        u"ناحیهٔ تیره در نوک ریشه می‌تواند نشانهٔ عفونت داخل دندان باشد.",
        u"معمولاً عصب‌کشی یا بررسی بیشتر برای رفع عفونت توصیه می‌شود."}},
      {{"FRACTURE"},
       {u"Cracked or broken tooth", u"The tooth appears cracked or broken.",
        u"An exam will confirm how deep it is and the best way to protect the tooth."},
       {u"ترک یا شکستگی دندان", u"به نظر می‌رسد دندان ترک خورده یا شکسته است.",
        u"معاینه عمق آن و بهترین روش محافظت از دندان را مشخص می‌کند."}},
      {{"EXTRACT"},
       {u"Tooth recommended for removal", u"This tooth may not be savable and could need to be removed.",
        u"We can discuss removal and replacement options together."},
       {u"دندان نیازمند کشیدن", u"ممکن است این دندان قابل نگهداری نباشد و نیاز به کشیدن داشته باشد.",
        u"می‌توانیم گزینه‌های کشیدن و جایگزینی را با هم بررسی کنیم."}},
      {{"COMPOSITE", "AMALGAM", "SEALANT"},
       {u"Existing filling", u"This tooth already has a filling.",
        u"No action needed unless it becomes sensitive or breaks down."},
       {u"ترمیم موجود", u"این دندان از قبل ترمیم (پر) شده است.",
        u"تا زمانی که حساسیت یا خرابی پیدا نکند، اقدامی لازم نیست."}},
      {{"CROWN", "VENEER"},
       {u"Existing crown", u"This tooth has a crown — a cap that covers it.",
        u"No action needed unless it feels loose or causes discomfort."},
       {u"روکش موجود", u"این دندان روکش (پوششی که روی آن قرار می‌گیرد) دارد.",
        u"تا زمانی که لق نشود یا ناراحتی ایجاد نکند، اقدامی لازم نیست."}},
      {{"RCT"},
       {u"Previous root canal", u"This tooth has had root canal treatment.",
        u"We'll keep an eye on it; it often needs a crown to stay protected."},
       {u"عصب‌کشی قبلی", u"این دندان قبلاً عصب‌کشی شده است.",
        u"آن را تحت نظر می‌گیریم؛ معمولاً برای محافظت به روکش نیاز دارد."}},
      {{"IMPLANT"},
       {u"Dental implant", u"This is an implant that replaces a missing tooth.",
        u"No action needed; routine cleaning keeps it healthy."},
       {u"ایمپلنت دندانی",
        u"این یک ایمپلنت است که جایگزین دندان از دست‌رفته شده است.",
        u"اقدامی لازم نیست؛ بهداشت منظم آن را سالم نگه می‌دارد."}},
      {{"BRIDGE"},
       {u"Dental bridge", u"A bridge replaces a missing tooth using the neighboring teeth for support.",
        u"No action needed unless it feels loose."},
       {u"بریج (پل) دندانی",
        u"بریج با کمک دندان‌های مجاور جایگزین دندان از دست‌رفته می‌شود.",
        u"تا زمانی که لق نشود اقدامی لازم نیست."}},
      {{"MISSING"},
       {u"Missing tooth", u"This tooth is no longer present.",
        u"If you like, we can discuss options to replace it (an implant or bridge)."},
       {u"دندان از دست‌رفته", u"این دندان دیگر وجود ندارد.",
        u"در صورت تمایل می‌توانیم گزینه‌های جایگزینی (ایمپلنت یا بریج) را بررسی کنیم."}},
  };
  return table;
}

// Returns a pointer into the static table, which the caller must not free, or null for a code the
// table does not list. The first entry holding the code wins, so a code should appear in one entry
// only.
const Explanation* explain(const QString& code, bool fa) {
  for (const ExplainedCodes& e : explanations())
    for (const char* c : e.codes)
      if (code == QLatin1String(c)) return fa ? &e.fa : &e.en;
  return nullptr;
}

// Decides which list a finding goes to. A code not named here, including one the table does not
// know, is filed as existing, so a new condition that needs discussion must be added here as well
// as to the table.
bool needsAttention(const QString& code) {
  static const QList<QString> codes{QStringLiteral("CARIES"), QStringLiteral("BONE_LOSS"), QStringLiteral("PERIAPICAL"),
                                    QStringLiteral("FRACTURE"), QStringLiteral("EXTRACT")};
  return codes.contains(code);
}

}  // namespace

// Higher means more serious, and the attention list is sorted by it in descending order. A missing
// severity and an unrecognised word both give 0, which places them after "mild".
int consultSeverityRank(const std::optional<QString>& severity) {
  if (!severity) return 0;
  const QString s = severity->toLower();
  if (s == u"severe") return 3;
  if (s == u"moderate") return 2;
  if (s == u"mild") return 1;
  return 0;
}

// Four cases: nothing found, both kinds, only existing, only attention. Counts of 1 and 2 give "On
// your image we found 1 area to discuss and noted 2 existing items."
QString consultSummary(int attention, int existing, bool fa) {
  // Persian sentences show the count in Persian digits.
  const auto n = [fa](int v) { return fa ? faDigits(QString::number(v)) : QString::number(v); };
  // Singular and plural matter only to the English text; the Persian sentences use one form for
  // any count.
  const QString areas = attention == 1 ? QStringLiteral("area") : QStringLiteral("areas");
  const QString items = existing == 1 ? QStringLiteral("item") : QStringLiteral("items");
  if (attention == 0 && existing == 0)
    return fa ? QStringLiteral("در این تصویر مورد قابل‌توجهی یافت نشد.")
              : QStringLiteral("No notable findings were detected on this image.");
  if (attention > 0 && existing > 0)
    return fa ? QStringLiteral("در تصویر شما ") + n(attention) + QStringLiteral(" مورد برای بررسی و ") + n(existing) +
                    QStringLiteral(" مورد موجود مشاهده شد.")
              : QStringLiteral("On your image we found ") + n(attention) + u' ' + areas +
                    QStringLiteral(" to discuss and noted ") + n(existing) + QStringLiteral(" existing ") + items +
                    u'.';
  // The earlier returns leave exactly one count above zero, so existing is positive here and
  // attention is positive in the final return.
  if (attention == 0)
    return fa ? QStringLiteral("در تصویر شما ") + n(existing) +
                    QStringLiteral(
                        " مورد موجود مشاهده شد؛ مورد تازه‌ای برای نگرانی نیست.")
              : QStringLiteral("On your image we noted ") + n(existing) + QStringLiteral(" existing ") + items +
                    QStringLiteral("; nothing new needs attention.");
  return fa ? QStringLiteral("در تصویر شما ") + n(attention) + QStringLiteral(" مورد برای بررسی مشاهده شد.")
            : QStringLiteral("On your image we found ") + n(attention) + u' ' + areas + QStringLiteral(" to discuss.");
}

// Every input yields one line: nothing is merged or dropped, so two findings on the same tooth
// give two lines and count twice in the summary.
ConsultReport buildConsultReport(bool fa, const QList<ConsultFindingInput>& inputs) {
  ConsultReport report;
  for (const ConsultFindingInput& in : inputs) {
    ConsultLine line;
    line.tooth = in.tooth;
    // Both the wording lookup and needsAttention compare upper-case codes, so "caries" has to
    // become "CARIES" before either runs.
    line.code = in.condition.toUpper();
    line.severity = in.severity;
    if (const Explanation* e = explain(line.code, fa)) {
      line.title = QString::fromUtf16(e->title);
      line.meaning = QString::fromUtf16(e->meaning);
      line.nextStep = QString::fromUtf16(e->nextStep);
    } else {
      // Without a table entry the title falls back to the finding's own label, then to the
      // upper-cased code. The meaning and next step are not filled in.
      line.title = in.label.value_or(line.code);
    }
    (needsAttention(line.code) ? report.attention : report.existing).append(std::move(line));
  }
  // Most severe first, then by tooth. Moderate on 12, severe on 30 and mild on 11 come out as 30,
  // 12, 11. The stable sort keeps input order for lines equal in both.
  std::stable_sort(report.attention.begin(), report.attention.end(), [](const ConsultLine& a, const ConsultLine& b) {
    const int ra = consultSeverityRank(a.severity), rb = consultSeverityRank(b.severity);
    return ra != rb ? ra > rb : a.tooth < b.tooth;
  });
  // Severity plays no part here; existing work is listed by tooth, and several lines for one tooth
  // stay in input order.
  std::stable_sort(report.existing.begin(), report.existing.end(),
                   [](const ConsultLine& a, const ConsultLine& b) { return a.tooth < b.tooth; });
  // Counted only after the loop has filed each line, so the sentence agrees with the two lists.
  report.summary = consultSummary(int(report.attention.size()), int(report.existing.size()), fa);
  return report;
}

}  // namespace qiv
