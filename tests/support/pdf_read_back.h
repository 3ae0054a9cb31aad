#pragma once

// A PDF's text as pdftotext reads it back, for tests of what the app prints.

#include "support/test_time.h"

#include <QProcess>
#include <QString>
#include <QStringList>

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

// The text of the PDF at `path`, laid out as on the page, made plain.
inline QString pdfTextOfFile(const QString& path) {
  QProcess p;
  p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
  p.waitForFinished(safetyNetMs(30000));
  return plainPdfText(QString::fromUtf8(p.readAllStandardOutput()));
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
