#pragma once

// The text matching under the prescription safety check: folding of English
// and Persian text, splitting answers into parts, "no allergy" answers,
// statements about allergies, medicine use, instructions and pregnancy, and
// the drug classes and primary drug a text names, from a fixed bilingual
// vocabulary. Pure functions of strings; the folded tables are built once.

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// Persian folding for keyword search: Arabic yeh and kaf as Persian, alef
// forms as plain alef, hamza-yeh as yeh, and white space, zero-width
// non-joiners and tatweel removed, so "آموکسی سیلین" and "آموکسی‌سیلین" meet.
QString rxFaKey(const QString& text);
// The same letters folded with runs of blanks, joiners and tatweel kept as one space.
QString rxFaPlain(const QString& text);
// A part folded for the "no allergy" test: one space between words, quotes,
// dashes and stops at the ends removed.
QString rxNoneKey(const QString& text);
// Lower case, without bracketed allergy remarks ("(allergic to sulfa)").
QString rxMedText(const QString& text);
// A drug name folded for equality: lower case, Persian folding, only letters
// and digits. Empty when it names nothing comparable.
QString normalizeRxName(const QString& text);

// The parts of an answer, split at commas, semicolons, slashes, "and", "و",
// full stops and line breaks; "n/a" stays one part, "na". Case kept.
QStringList rxSplitParts(const QString& text);
// The parts in lower case.
QStringList rxTokenizeAllergies(const QString& text);
// One part that says "none" ("NKDA", "ندارم", "no known drug allergies";
// "نامشخص" too, which isNoAllergyText does not accept alone).
bool rxIsNoAllergyPart(const QString& part);
// A blank answer, or one whose every part says "none" and none says "unknown".
bool isNoAllergyText(const QString& text);

bool rxMentionsAllergy(const QString& text);
// A part that tells only how an allergy shows ("I get hives", "کهیر می‌زنم"):
// a reaction's words and no medicine or other cause of its own. It belongs
// to the allergy before it.
bool rxIsReactionOnly(const QString& part);
bool rxMentionsMedicationUse(const QString& text);
bool rxIsInstruction(const QString& text);
// A pregnancy word that is not denied ("not pregnant", "باردار نیستم").
bool rxMentionsPregnancy(const QString& text);

// The class keys a lower-case text names, in vocabulary order then as found.
QStringList rxClassesFor(const QString& lowerText);
// The classes of any text (rxMedText first).
QStringList rxDrugClasses(const QString& text);
// The specific drug keyword a lower-case drug text names first; none for a
// class word alone ("nsaid").
std::optional<QString> rxPrimaryDrug(const QString& medText);
bool rxSameDrug(const QString& a, const QString& b);

// The words of two or more letters or digits, lower case.
QSet<QString> rxEntityWords(const QString& text);
// Whether `other` already says `text`: the same clinical thing, and every
// word of the text among its words.
bool rxSaidBy(const QString& text, const QString& other);

// Outside text (intake answers, notes, labels) is cut to this length before
// any pattern runs on it.
inline constexpr qsizetype kRxOutsideTextLimit = 4000;
inline QString rxOutsideText(const QString& text) { return text.left(kRxOutsideTextLimit); }

}  // namespace qiv
