/*
 * Supplies the built-in consent wording in English and Persian and prepares stored consent texts
 * for display. bodyFor is the reference for ownSentence, which splits both of its languages and
 * the stored body with the same sentencesOf and reports the first piece that matches none of them.
 * consentTextDirection stands apart and judges a text by its characters alone.
 */
#include "presentation/features/consents/consent_templates.h"

#include <QRegularExpression>
#include <QStringView>

namespace qiv {

const QList<ConsentType>& ConsentTemplates::types() {
  static const QList<ConsentType> all{ConsentType::treatment, ConsentType::financial, ConsentType::privacy,
                                      ConsentType::general};
  return all;
}

QString ConsentTemplates::titleFor(ConsentType type, bool fa) { return consentTypeTitle(type, fa); }

QString ConsentTemplates::bodyFor(ConsentType type, bool fa) {
  switch (type) {
    case ConsentType::treatment:
      return fa ? QStringLiteral(
                      "اینجانب با انجام درمان‌های دندان‌پزشکی پیشنهادشده موافقت می‌کنم. خطرات، مزایا و "
                      "گزینه‌های جایگزین برایم توضیح داده شده و فرصت پرسش داشته‌ام.")
                : QStringLiteral(
                      "I consent to the proposed dental treatment. The risks, benefits and alternatives "
                      "have been explained to me and I have had the opportunity to ask questions.");
    case ConsentType::financial:
      return fa ? QStringLiteral(
                      "اینجانب مسئولیت پرداخت هزینه‌های درمان طبق برآورد ارائه‌شده را می‌پذیرم.")
                : QStringLiteral(
                      "I accept financial responsibility for the cost of treatment as per the estimate provided.");
    case ConsentType::privacy:
      return fa ? QStringLiteral(
                      "با ثبت و نگهداری اطلاعات سلامت و تصاویر بالینی‌ام برای اهداف درمانی موافقم.")
                : QStringLiteral(
                      "I consent to the recording and storage of my health information and clinical "
                      "images for treatment purposes.");
    // Leaves the switch for the return below, so a value outside the listed cases also gets a
    // text.
    case ConsentType::general: break;
  }
  return fa ? QStringLiteral(
                  "اینجانب رضایت خود را برای ارائه خدمات دندان‌پزشکی اعلام می‌کنم.")
            : QStringLiteral("I give my consent to receive dental care.");
}

namespace {

// A text's sentences, each with its spaces made single: cut after a full
// stop, question or exclamation mark (Latin or Arabic) and at every line end.
QStringList sentencesOf(const QString& text) {
  // The lookbehind keeps the mark with its sentence, and the space it requires leaves "1.6" whole:
  // "Crown on 1.6. Risks explained." gives two pieces.
  static const QRegularExpression cut(QStringLiteral("(?<=[.!?\\x{061F}\\x{06D4}])\\s+|\\n+"));
  QStringList out;
  for (const QString& piece : text.split(cut, Qt::SkipEmptyParts)) {
    const QString simple = piece.simplified();
    if (!simple.isEmpty()) out << simple;
  }
  return out;
}

// About one line of a list row.
constexpr qsizetype kOwnSentenceLength = 90;

}  // namespace

std::optional<QString> ConsentTemplates::ownSentence(const Consent& consent) {
  // Matching is exact, so rewording bodyFor makes the former wording in stored consents count as
  // their own.
  const QStringList builtIn = sentencesOf(bodyFor(consent.type, false)) + sentencesOf(bodyFor(consent.type, true));
  for (const QString& sentence : sentencesOf(consent.body)) {
    if (builtIn.contains(sentence)) continue;
    if (sentence.size() <= kOwnSentenceLength) return sentence;
    // Cut at a space, so no word is broken; the mark stands at the text's end in either direction.
    const qsizetype space = sentence.lastIndexOf(u' ', kOwnSentenceLength);
    // A last space at 70 cuts there; one at 40, or none (-1), would lose too much, so the cut
    // falls at 90 inside the word.
    return sentence.left(space > kOwnSentenceLength / 2 ? space : kOwnSentenceLength) + QChar(0x2026);
  }
  return std::nullopt;
}

Qt::LayoutDirection consentTextDirection(const QString& text, Qt::LayoutDirection surrounding) {
  for (const char32_t c : QStringView(text).toUcs4()) {
    // Tested before isLetter, which also accepts Arabic and Hebrew letters and would answer left
    // to right. Spaces, Latin digits and punctuation are passed over, so "16: Crown" is decided by
    // the C.
    if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
      return Qt::RightToLeft;
    if (QChar::isLetter(c)) return Qt::LeftToRight;
  }
  return surrounding;
}

}  // namespace qiv
