/*
 * Turns an interview's rule ids, urgency reason and problem category into short phrases in English
 * or Persian. Rule ids are looked up in one constant table. The urgency sentence is built on that
 * lookup: it collects the labels of its rules, drops repeats and adds the assistant's own words.
 * The language is read from the localizations at each call, and nothing but constants outlives a
 * call.
 */
#include "presentation/shared/records/interview_reason_texts.h"

#include "l10n/app_localizations.h"

#include <QStringList>

namespace qiv {

namespace {

// One danger and the rule ids that share its wording. The texts are pointers to string literals,
// so a row owns nothing. The id lists live as long as the static table because its braces
// initialise them directly; a row built inside a function and returned would be left with dangling
// lists.
struct TrapLabel {
  std::initializer_list<const char*> rules;
  const char16_t* english;
  const char16_t* persian;
};

// Searched from the top, and the first row that holds an id wins, so the place of a row matters as
// soon as an id stands in two of them. Ids match whole and case-sensitively: "swelling" does not
// match "post_op.swelling_late".
const TrapLabel kTrapLabels[] = {
    {{"breathing"}, u"trouble breathing", u"تنگی نفس"},
    {{"airway"}, u"trouble breathing or swallowing", u"سختی در نفس کشیدن یا قورت دادن"},
    {{"swallowing"}, u"trouble swallowing", u"سختی در قورت دادن"},
    {{"spreading_swelling", "toothache.facial_swelling_fever"},
     u"swelling that spreads or comes with fever",
     u"ورمی که پخش می‌شود یا با تب همراه است"},
    {{"bleeding_unstopped", "bleeding", "lesion.bleeding", "post_op.bleeding"},
     u"bleeding that won't stop",
     u"خونریزی‌ای که بند نمی‌آید"},
    {{"head_injury", "trauma.head"},
     u"signs of a head injury such as fainting or double vision",
     u"نشانهٔ آسیب سر مثل بیهوشی یا دوبینی"},
    {{"avulsion", "trauma.avulsion"}, u"a tooth knocked out or fallen out", u"دندانی که افتاده یا از جا درآمده"},
    {{"chest_pain"}, u"chest pain", u"درد قفسهٔ سینه"},
    {{"toothache.chest", "tmj.chest"},
     u"heart warning signs such as chest pain",
     u"نشانهٔ هشدار قلبی مثل درد قفسهٔ سینه"},
    {{"uncontrolled_pain", "toothache.uncontrolled"},
     u"pain that painkillers don't control",
     u"دردی که با مسکن آرام نمی‌شود"},
    {{"swelling"}, u"swelling", u"ورم"},
    {{"fever", "post_op.fever"}, u"fever", u"تب"},
    {{"lost_restoration", "post_op.dressing_lost"}, u"a filling or crown that came out", u"پرکردگی یا روکشی که افتاده"},
    {{"persistent_numbness", "post_op.numb"},
     u"numbness that hasn't worn off",
     u"بی‌حسی‌ای که هنوز نرفته"},
    {{"bleeding"}, u"bleeding", u"خونریزی"},
    {{"toothache.cant_open"}, u"a mouth that won't open", u"دهانی که باز نمی‌شود"},
    {{"lesion.airway", "post_op.airway"}, u"trouble breathing or swallowing", u"تنگی نفس یا سختی در قورت دادن"},
    {{"lesion.fast_swelling"},
     u"a lump or swelling growing fast",
     u"ضایعه یا ورمی که سریع بزرگ می‌شود"},
    {{"gum.facial_swelling"},
     u"facial swelling with fever or trouble swallowing",
     u"ورم صورت با تب یا سختی در قورت دادن"},
    {{"gum.necrotizing"}, u"gum ulcers with a bad smell or severe gum pain", u"زخم لثه با بوی بد یا درد شدید لثه"},
    {{"gum.abscess"}, u"pus or a boil on the gum", u"چرک یا دمل لثه"},
    {{"post_op.swelling_late"},
     u"swelling still growing days after the procedure",
     u"ورمی که روزها پس از درمان هنوز بیشتر می‌شود"},
    {{"post_op.dry_socket_window"},
     u"pain getting worse days after an extraction",
     u"دردی که روزها پس از کشیدن دندان بدتر می‌شود"},
    {{"trauma.jaw"}, u"a jaw that may be broken", u"فکی که شاید شکسته باشد"},
    {{"trauma.pink_spot"},
     u"a pink spot on or bleeding from the injured tooth",
     u"لکهٔ صورتی یا خونریزی از خود دندان آسیب‌دیده"},
    {{"trauma.loose"},
     u"an injured tooth that is loose or has moved",
     u"دندان آسیب‌دیده‌ای که لق یا جابه‌جا شده"},
    {{"tmj.arteritis_vision"}, u"headache with blurred or double vision", u"سردرد با تاری دید یا دوبینی"},
    {{"tmj.arteritis"}, u"a new headache at the temple or on chewing", u"سردرد تازه در شقیقه یا هنگام جویدن"},
};

// Both texts must end in a zero character, as literals do, because fromUtf16 is given no length
// and reads up to it.
QString inLanguage(bool fa, const char16_t* english, const char16_t* persian) {
  return QString::fromUtf16(fa ? persian : english);
}

// The assistant's words without the marks and spaces that close a sentence.
QString withoutClosingMarks(const QString& text) {
  // Holds the Persian question mark and semicolon beside the Latin marks, since the text may be in
  // either script.
  static const QString marks = QStringLiteral(".!?؟؛;:");
  // Walks back over marks and spaces in any mixture: "Face is swollen?! " loses the space, "!" and
  // "?" and becomes "Face is swollen". Marks inside the text stay. Text made only of marks ends at
  // 0 and comes back empty, which urgencyReasonText treats as no reason given.
  qsizetype end = text.size();
  while (end > 0 && (text[end - 1].isSpace() || marks.contains(text[end - 1]))) --end;
  return text.left(end).trimmed();
}

}  // namespace

// The result is never empty: an id without a row gets the general phrase, so callers can put the
// label into a sentence unchecked.
QString trapRuleLabel(const AppLocalizations& t, const QString& ruleId) {
  const bool fa = t.isPersian();
  for (const TrapLabel& label : kTrapLabels)
    for (const char* rule : label.rules)
      if (ruleId == QLatin1String(rule)) return inLanguage(fa, label.english, label.persian);
  return inLanguage(fa, u"a danger word", u"یک کلمهٔ خطر");
}

// Joins up to two pieces, the answers' part and the assistant's part. For the rules "fever" and
// "post_op.fever" and an assistant reason "Face is swollen." the English result is "The answers
// mention: fever; The assistant judged it urgent: Face is swollen".
QString urgencyReasonText(const AppLocalizations& t, const UrgencyReason& reason) {
  const bool fa = t.isPersian();
  QStringList labels;
  for (const QString& rule : reason.rules) {
    const QString label = trapRuleLabel(t, rule);
    // Repeats are judged by label, not by rule id, because several ids share a wording. The
    // outcome can differ by language: "airway" and "lesion.airway" read the same in English and
    // give one label, but their Persian texts differ and give two.
    if (!labels.contains(label)) labels.append(label);
  }
  // The closing marks go because this text ends a sentence that is itself built from pieces and
  // carries none.
  const QString why = withoutClosingMarks(reason.why);
  QStringList pieces;
  // A reason with neither rules nor the assistant still enters here and gets the general phrase,
  // so at least one piece exists and the sentence cannot come out empty.
  if (!labels.isEmpty() || !reason.assistant) {
    const QString mentioned = labels.isEmpty() ? inLanguage(fa, u"a danger word", u"یک کلمهٔ خطر")
                                               : labels.join(fa ? QStringLiteral("، ") : QStringLiteral(", "));
    pieces.append(inLanguage(fa, u"The answers mention: ", u"در جواب‌ها آمده: ") + mentioned);
  }
  if (reason.assistant)
    pieces.append(why.isEmpty() ? inLanguage(fa, u"The assistant judged it urgent", u"دستیار فوری دانست")
                                : inLanguage(fa, u"The assistant judged it urgent: ", u"دستیار فوری دانست: ") + why);
  return pieces.join(fa ? QStringLiteral("؛ ") : QStringLiteral("; "));
}

QString problemCategoryLabel(const AppLocalizations& t, std::optional<ProblemCategory> category) {
  const bool fa = t.isPersian();
  // A report without a category is worded like "other". That case leaves the switch for the shared
  // return below, which also serves a value outside the three cases.
  switch (category.value_or(ProblemCategory::other)) {
    case ProblemCategory::unclear:
      return inLanguage(fa, u"A question was hard to understand", u"یک سؤال را خوب نفهمید");
    case ProblemCategory::broken:
      return inLanguage(fa, u"Something on the screen didn't work", u"چیزی روی صفحه درست کار نکرد");
    case ProblemCategory::other: break;
  }
  return inLanguage(fa, u"Something else went wrong", u"مشکل دیگری پیش آمد");
}

}  // namespace qiv
