#pragma once

#include <QString>
#include <QStringList>

namespace qiv {

// What a guesser of Persian speakers' passwords tries that a list of English
// ones misses: the keys of a word typed with the other keyboard layout on,
// Persian written in Latin letters, and a few Persian words.

// The text its keys give with the US layout on, where they were pressed on
// the standard Persian one (ISIRI 9147): "حشسسصخقی" is "password". The Arabic
// forms of yeh and kaf are the Persian letters' keys; other characters stay.
QString onUsKeys(const QString& typed);
// The text its keys give with the Persian layout on, where they were pressed
// on the US one: "'bv,hCi" is "گذرواژه". Keys that give no letter there stay.
QString onPersianKeys(const QString& typed);

// Whether Latin letters (lower case, nothing else) are a Persian word, as a
// password's rule reads it (letters only, the Persian forms of yeh and kaf),
// written as Iranians write Persian in Latin letters: short vowels written or
// not, a doubled letter, the usual spellings of each letter ("kazemi" and
// "kazemy" are "کاظمی", "gozarvajeh" and "gozarvaje" are "گذرواژه").
bool spellsInLatin(const QString& latin, const QString& persian);

// The Persian words a guesser tries first, as a password's rule reads them:
// the words for "password", and the commonest names of cities and people.
const QStringList& persianFirstGuesses();

}  // namespace qiv
