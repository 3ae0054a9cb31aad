#pragma once

// What DCMTK reads in a DICOM file, for tests that check what the app
// stored with a reader other than its own.

#include "support/test_time.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>

namespace qiv::test {

// Runs a DCMTK tool to its end: its exit code, -1 when it did not end.
inline int runDcmtkTool(const QString& tool, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(tool, arguments);
  if (!process.waitForFinished(int(safetyNet(std::chrono::seconds(60)).count()))) return -1;
  if (output) *output = QString::fromLocal8Bit(process.readAll());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The data set's elements as dcmdump prints them (binary values by their
// length only), the bytes of each binary value in file order (pixel data,
// or each of its fragments) and the transfer syntax of the meta group.
struct DcmtkDump {
  int exitCode = -1;
  QStringList elements;
  QList<QByteArray> binaries;
  QString transferSyntax;
};

inline DcmtkDump dcmtkDump(const QString& file, const QString& scratch) {
  static int count = 0;
  const QString dir = QDir(scratch).filePath(QStringLiteral("dcmdump%1").arg(++count));
  QDir().mkpath(dir);
  QString text;
  DcmtkDump out;
  out.exitCode =
      runDcmtkTool(QStringLiteral("dcmdump"), {QStringLiteral("-Un"), QStringLiteral("+W"), dir, file}, &text);
  static const QRegularExpression written(QStringLiteral("=\\S+"));
  // Pixel data read without its VR (implicit syntax) is OW whatever it was sent as.
  static const QRegularExpression pixelVr(QStringLiteral("^\\(7fe0,0010\\) O[BW]"));
  static const QRegularExpression syntax(QStringLiteral("^\\(0002,0010\\) UI \\[([0-9.]+)\\]"));
  bool inSet = false;
  for (const QString& line : text.split(u'\n')) {
    if (line.startsWith(QLatin1String("# Dicom-Data-Set"))) inSet = true;
    if (const auto m = syntax.match(line); m.hasMatch()) out.transferSyntax = m.captured(1);
    if (inSet && line.trimmed().startsWith(u'(')) {
      out.elements << QString(line)
                          .replace(written, QStringLiteral("=written"))
                          .replace(pixelVr, QStringLiteral("(7fe0,0010) Ox"));
    }
  }
  QStringList raws = QDir(dir).entryList({QStringLiteral("*.raw")}, QDir::Files);
  const auto index = [](const QString& name) { return name.section(u'.', -2, -2).toInt(); };
  std::sort(raws.begin(), raws.end(), [&](const QString& a, const QString& b) { return index(a) < index(b); });
  for (const QString& raw : raws) {
    QFile f(QDir(dir).filePath(raw));
    if (f.open(QIODevice::ReadOnly)) out.binaries << f.readAll();
  }
  return out;
}

}  // namespace qiv::test
