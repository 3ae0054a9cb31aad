#pragma once

// A PDF's text as pdftotext reads it back, for tests of what the app prints.

#include "support/test_time.h"

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace qiv::test {

// Without direction marks and half-spaces (pdftotext drops the half-spaces
// and adds marks of its own), in compatibility form.
inline QString plainPdfText(const QString& text) {
  QString out;
  for (const QChar c : text.normalized(QString::NormalizationForm_KC)) {
    const char16_t u = c.unicode();
    if (u == 0x200C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
      continue;
    out += c;
  }
  return out;
}

// The words of a read-back text that hold a half-space with a space before
// it ("تعیین ‌نشده"): a search typed with the half-space does not find them.
inline QStringList spacedHalfSpaces(const QString& text) {
  static const QRegularExpression spaced(QStringLiteral("\\S*\\s+\\x{200C}\\S*"));
  QStringList out;
  for (auto m = spaced.globalMatch(text); m.hasNext();) out << m.next().captured().trimmed();
  return out;
}

// The text of the PDF at `path` as pdftotext gives it, in reading order or
// laid out as on the page.
inline QString pdftotextOfFile(const QString& path, bool layout) {
  QStringList args;
  if (layout) args << QStringLiteral("-layout");
  args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path << QStringLiteral("-");
  QProcess p;
  p.start(QStringLiteral("pdftotext"), args);
  p.waitForFinished(safetyNetMs(30000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of the PDF at `path`, laid out as on the page, made plain.
inline QString pdfTextOfFile(const QString& path) { return plainPdfText(pdftotextOfFile(path, true)); }

// The words of a text pdftotext read, in reading order, with only the
// direction marks it adds (and half-spaces) taken out: letters stay as they
// were read, so a presentation form or a lost letter shows. A run of digits
// or of punctuation is a word of its own: inside right-to-left text pdftotext
// moves the space beside such a run to its other side.
inline QStringList pdfWords(const QString& text) {
  const auto kind = [](QChar c) { return c.isLetter() || c.isMark() ? 0 : c.isDigit() ? 1 : 2; };
  QString out;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == 0x200C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
      continue;
    if (!out.isEmpty() && !out.back().isSpace() && !c.isSpace() && kind(c) != kind(out.back())) out += u' ';
    out += c;
  }
  return out.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Of `words`, those that hold a letter. Inside a right-to-left line pdftotext
// orders a run of numbers and the brackets by rules of its own (the run left to
// right, the brackets as drawn, mirrored); the words with letters read in order.
inline QStringList letterWords(const QStringList& words) {
  QStringList out;
  for (const QString& word : words)
    if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); })) out << word;
  return out;
}

// The texts of `drawn` (drawn in this order) whose words are not found one
// after another in `read`, each after the words of the texts found before it;
// empty when every text is. The drawn words lose their half-spaces only (Qt's
// PDF writer draws nothing for a half-space) and are split as pdfWords splits.
// With `lettersOnly`, only the words with letters count, on both sides.
inline QStringList textsNotReadInOrder(const QStringList& readWords, const QStringList& drawn,
                                       bool lettersOnly = false) {
  const QStringList read = lettersOnly ? letterWords(readWords) : readWords;
  QStringList missing;
  qsizetype from = 0;
  for (const QString& text : drawn) {
    const QStringList words = lettersOnly ? letterWords(pdfWords(text)) : pdfWords(text);
    qsizetype found = -1;
    for (qsizetype at = from; found < 0 && at + words.size() <= read.size(); ++at)
      if (read.mid(at, words.size()) == words) found = at;
    if (found < 0) missing << text;
    else from = found + words.size();
  }
  return missing;
}

// What stands beside `label` on its line of a report's body (after it in
// English, before it in a right-to-left document), below the title and the
// subtitle.
inline QString printedBeside(const QString& text, const QString& label) {
  const QString key = plainPdfText(label);
  int headed = 0;
  for (const QString& line : text.split(u'\n')) {
    if (line.trimmed().isEmpty()) continue;
    if (headed < 2) {
      ++headed;
      continue;
    }
    if (line.contains(key)) return QString(line).remove(key).simplified();
  }
  return QStringLiteral("<no %1>").arg(label);
}

}  // namespace qiv::test
