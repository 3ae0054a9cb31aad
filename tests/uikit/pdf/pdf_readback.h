#pragma once

#include "support/test_paths.h"
#include "support/test_time.h"

#include <gtest/gtest.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>

namespace qiv::test {

// Reads a PDF back with the tools a user has (poppler): its text in reading
// order, its page count, and a picture of its first page for a person to look at.
class PdfReadback {
 public:
  explicit PdfReadback(const QByteArray& bytes) {
    path_ = dir_.filePath(QStringLiteral("doc.pdf"));
    QFile file(path_);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
  }

  // Text of all pages (or one page), pages separated by form feeds.
  QString text(bool layout = false, int page = 0) const {
    QStringList args;
    if (layout) args << QStringLiteral("-layout");
    if (page > 0)
      args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << QStringLiteral("-enc") << QStringLiteral("UTF-8") << path_ << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args);
  }

  struct Word {
    QString text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  // Every word of a page with its box, as poppler finds them.
  QList<Word> words(int page = 1) const {
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), path_, QStringLiteral("-")});
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QList<Word> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      out.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                  m.captured(4).toDouble()});
    }
    return out;
  }

  int pageCount() const {
    const QString info = run(QStringLiteral("pdfinfo"), {path_});
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
  }

  // Renders the first page into <build>/pdf_pages/<name>.png; answers the path.
  QString renderFirstPage(const QString& name) const {
    const QString folder = qiv::test::testBuildDir() + QStringLiteral("/pdf_pages");
    QDir().mkpath(folder);
    const QString stem = folder + QLatin1Char('/') + name;
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"), path_, stem});
    return stem + QStringLiteral(".png");
  }

  const QString& path() const { return path_; }

 private:
  static QString run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(safetyNetMs(60000)) || process.exitCode() != 0) {
      ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
      return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  QTemporaryDir dir_;
  QString path_;
};

// Text with every kind of white space and direction mark removed: what is left
// to compare when only the order of the characters matters.
inline QString squeezed(QString text) {
  static const QRegularExpression invisible(
      QStringLiteral("[\\s\\x{200B}-\\x{200F}\\x{202A}-\\x{202E}\\x{2066}-\\x{2069}]"));
  return text.remove(invisible);
}

// What a reader gets back of the text, for comparing with what was written:
// presentation forms folded to their letters, white space and marks removed.
inline QString readable(const QString& text) { return squeezed(text.normalized(QString::NormalizationForm_KC)); }

}  // namespace qiv::test
