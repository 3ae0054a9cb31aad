#pragma once

#include <QString>

namespace qiv {

// The one folding of every search box: lower case, Arabic letter forms as
// their Persian counterparts, diacritics and tatweel removed, and every
// space, joiner, direction mark and the punctuation of names and numbers
// ("-", "–", "—", "_", "(", ")", "·", ".", ",", "،", "&", "/", "+") removed, so
// "Ali Reza" and "alireza" fold alike. Digits are left as they are.
QString normalizeSearchText(QStringView text);

// The same letter folding with words kept apart: invisible marks removed, every
// run of white space and zero-width non-joiners one blank, trimmed.
QString foldForCommandMatch(QStringView text);
// The same; a text that is already folded comes back shared, without a copy,
// so callers may keep folded texts and fold again at no cost.
QString foldForCommandMatch(const QString& text);
// The same into `out`, reusing its storage: for folding many texts one after
// another without allocating for each.
void foldForCommandMatchInto(QStringView text, QString& out);

// Where `needle` next occurs in `haystack` at or after `from` (0 when
// negative), code unit for code unit, or -1: what QStringView::indexOf
// answers for such a start, but eight places are
// tried at once by the needle's first and last unit, so one pass over a whole
// roster's names laid end to end (megabytes) takes a fraction of a millisecond.
qsizetype findExact(QStringView haystack, QStringView needle, qsizetype from = 0);

}  // namespace qiv
