#pragma once

#include <QList>
#include <QString>
#include <optional>

class QColor;

namespace qiv {

// The Persian or the English of a text the code spells in both languages.
inline QString pick(bool persian, const char16_t* english, const char16_t* farsi) {
  return QString::fromUtf16(persian ? farsi : english);
}
inline QString pick(bool persian, const char* english, const char16_t* farsi) {
  return persian ? QString::fromUtf16(farsi) : QString::fromUtf8(english);
}
inline QString pick(bool persian, const char* english, const char* farsi) {
  return QString::fromUtf8(persian ? farsi : english);
}
inline QString pick(bool persian, const char* english, const QString& farsi) {
  return persian ? farsi : QString::fromUtf8(english);
}
inline QString pick(bool persian, const QString& english, const QString& farsi) { return persian ? farsi : english; }

// The bidi embeddings, overrides and isolates (U+202A-U+202E, U+2066-U+2069)
// removed, then trimmed.
QString withoutBidiControls(QStringView text);

// A value of unknown direction (a name, a phone number) set inside a sentence
// of the other direction: first-strong isolate, the value, pop isolate. Empty
// text for a value that is empty without its bidi controls.
QString isolatedText(QStringView text);
// A person's name set inside a sentence: isolated as above, its spaces made
// no-break, so that a line never breaks inside it ("Sara" at one line's end,
// "Ahmadi" at the next one's start).
QString nameInSentence(QStringView name);
// A page's title that names whose record it is: "Visit wrap-up — Sara
// Ahmadi"; the title alone when the name is blank.
QString titleNaming(QStringView title, QStringView name);

// The sort key of a text: Persian letters in Persian alphabetical order after
// Latin text, Arabic letter forms as their Persian counterparts, diacritics,
// tatweel and joiners ignored, case ignored.
QString collationKey(QStringView text);
// Order of the two texts' collation keys: negative, zero or positive.
int compareCollated(QStringView a, QStringView b);

// A provider's name as shown: the trimmed name, and the trimmed title after
// "، " (a title in Arabic script) or ", " when there is a title.
QString providerDisplayName(const QString& name, const QString& title);
// Providers by display name, then by id.
int compareProvidersByName(const QString& displayNameA, const QString& idA, const QString& displayNameB,
                           const QString& idB);

// The parts that are present and not blank, each as given, joined by the
// language's list separator.
QString joinParts(const QList<std::optional<QString>>& parts, bool isFa);
// "، " in Persian, " · " in English.
QString listSeparator(bool isFa);
// The comma between the parts of one spoken sentence: "، " in Persian, ", " in English.
QString listComma(bool isFa);
// A joined list (joinParts) whose lines break only between its parts: the
// spaces inside each part are no-break spaces, so a date ("۱۱ دی ۱۴۰۵")
// or a count stays on one line.
QString partsKeptWhole(const QString& joined, bool isFa);
// A paragraph whose last line never holds one word alone: its last two
// words are joined by a no-break space.
QString withoutLoneLastWord(QString text);
// A text that a button, check box or menu action shows as data (a category,
// a name): each "&" doubled, so that it reads as written instead of marking
// the next letter as a shortcut key ("Surgery & extraction", not "Surgery _extraction").
QString shownAsWritten(QString text);

// The first JSON object in a free-text answer, closed up when the answer was
// cut off; nothing when there is none.
std::optional<QString> extractBalancedJsonObject(QStringView text);

// "#RRGGBB" (opaque) or "#AARRGGBB", with or without "#"; nothing otherwise.
std::optional<QColor> colorFromHex(const std::optional<QString>& text);
// "#" and six upper-case hex digits; alpha is not written.
QString colorToHex(const QColor& colour);

// "2 h 5 min" / "۲ ساعت و ۵ دقیقه"; negative minutes count as none.
QString durationLabel(bool isFa, int minutes);

}  // namespace qiv
