// The day sheet read back from the PDF it writes, in English and Persian:
// the visits in time order with every status, the columns' order, Persian
// digits, the empty day, and the fonts embedded.

#include "presentation/features/today/day_sheet_pdf.h"
#include "support/pdf_read_back.h"
#include "support/test_paths.h"
#include "support/test_time.h"

#include "core/utils/digits.h"
#include "domain/entities/status_codes.h"
#include "uikit/pdf/pdf_clinic_facts.h"
#include "uikit/pdf/pdf_document.h"
#include "uikit/pdf/pdf_fonts.h"

#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace qiv {
namespace {

struct SheetWord {
  double xMin = 0;
  double yMin = 0;
  QString text;
};

QString sheetRun(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  p.waitForFinished(test::safetyNetMs(30000));
  return QString::fromUtf8(p.readAllStandardOutput());
}

class DaySheetPdfTest : public ::testing::Test {
 protected:
  static TodayBoard board() {
    TodayBoard b;
    b.dayStart = DateTime::local(2026, 12, 19);
    const QStringList statuses = {"scheduled", "confirmed",   "arrived", "in_chair",
                                  "completed", "checked_out", "no_show", "cancelled"};
    // Board order is by start time; the later visit comes last.
    for (int i = 0; i < statuses.size(); ++i) {
      TodayAppointment v;
      v.id = QStringLiteral("v%1").arg(i);
      v.patientName = QStringLiteral("Patient%1").arg(i);
      v.operatoryId = QStringLiteral("Op %1").arg(i % 2 + 1);
      v.visitStatus = statuses[i];
      v.startTime = DateTime::local(2026, 12, 19, 9, 5 + i);
      if (i != 1) v.providerName = QStringLiteral("Dr%1").arg(i);
      b.appointments.append(v);
    }
    TodayAppointment late;
    late.id = QStringLiteral("late");
    late.patientName = QStringLiteral("Latecomer");
    late.operatoryId = QStringLiteral("Op 2");
    late.visitStatus = QStringLiteral("scheduled");
    late.startTime = DateTime::local(2026, 12, 19, 14, 15);
    b.appointments.append(late);
    return b;
  }
  QString write(const TodayBoard& b, bool fa, const QString& name) {
    const auto doc = DaySheetPdf::daySheetDocument(PdfFonts::regular(), b, PdfFonts::bold(), fa);
    const QString path = dir_.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc->toBytes());
    return path;
  }
  static std::vector<SheetWord> words(const QString& path) {
    const QString html = sheetRun(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">([^<]*)</word>"));
    std::vector<SheetWord> out;
    for (auto it = word.globalMatch(html); it.hasNext();) {
      const auto m = it.next();
      out.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(),
                     m.captured(3).normalized(QString::NormalizationForm_KC)});
    }
    return out;
  }
  static const SheetWord* find(const std::vector<SheetWord>& all, const QString& text) {
    for (const auto& w : all)
      if (w.text == text) return &w;
    return nullptr;
  }
  // A right-to-left line as read: the words of one baseline from the right,
  // joined without blanks (the reader gives Persian letter by letter).
  static QString rtlLine(const std::vector<SheetWord>& all, double y) {
    std::vector<SheetWord> line;
    for (const auto& w : all)
      if (std::abs(w.yMin - y) < 0.5) line.push_back(w);
    std::sort(line.begin(), line.end(), [](const SheetWord& a, const SheetWord& b) { return a.xMin > b.xMin; });
    QString out;
    for (const auto& w : line) out += w.text;
    return out;
  }
  static QString unspaced(QString text) { return text.remove(u' ').remove(QChar(0x200C)); }
  QTemporaryDir dir_;
};

TEST_F(DaySheetPdfTest, EnglishListsEveryVisitInTimeOrderWithEveryStatus) {
  const QString path = write(board(), false, QStringLiteral("en.pdf"));
  const auto all = words(path);
  for (const char* w :
       {"Day", "sheet", "Start", "Time", "Patient", "Operatory", "Provider", "Status", "09:05", "14:15", "Saturday,"})
    EXPECT_TRUE(find(all, QString::fromUtf8(w))) << w;
  const QString text = sheetRun(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")})
                           .normalized(QString::NormalizationForm_KC);
  for (const char* label :
       {"Scheduled", "Confirmed", "Arrived", "In chair", "Completed", "Checked out", "No-show", "Cancelled"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(label))) << label << "\n" << text.toStdString();
  const auto* early = find(all, QStringLiteral("09:05"));
  const auto* late = find(all, QStringLiteral("14:15"));
  ASSERT_TRUE(early && late);
  EXPECT_LT(early->yMin, late->yMin);
  // Columns from the left: time, patient, chair, provider, status.
  const auto* patient = find(all, QStringLiteral("Patient0"));
  const auto* provider = find(all, QStringLiteral("Dr0"));
  const auto* start = find(all, QStringLiteral("Start"));
  const auto* status = find(all, QStringLiteral("Status"));
  ASSERT_TRUE(patient && provider && start && status);
  EXPECT_LT(early->xMin, patient->xMin);
  EXPECT_LT(patient->xMin, provider->xMin);
  EXPECT_LT(start->xMin, status->xMin);
  // The visit without a provider has an empty cell, not a word.
  EXPECT_EQ(DaySheetPdf::rows(board(), false, [](const auto&) { return QStringLiteral("s"); })[1][3], QString());
  // The fonts travel with the file.
  const QString fonts = sheetRun(QStringLiteral("pdffonts"), {path});
  EXPECT_TRUE(fonts.contains(QStringLiteral("Vazirmatn"))) << fonts.toStdString();
  // Every face embedded: the "emb" column says yes on each font line.
  const QStringList fontLines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
  EXPECT_EQ(fontLines.size(), 2) << fonts.toStdString();
  for (const QString& line : fontLines)
    EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("Identity-H\\s+yes")))) << line.toStdString();
}

TEST_F(DaySheetPdfTest, PersianRunsRightToLeftWithPersianDigits) {
  const TodayBoard b = board();
  const QString path = write(b, true, QStringLiteral("fa.pdf"));
  const auto all = words(path);
  const auto* early = find(all, QStringLiteral("۰۹:۰۵"));
  const auto* late = find(all, QStringLiteral("۱۴:۱۵"));
  const auto* patient = find(all, QStringLiteral("Patient0"));
  const auto* provider = find(all, QStringLiteral("Dr0"));
  ASSERT_TRUE(early && late && patient && provider);
  EXPECT_LT(early->yMin, late->yMin);
  EXPECT_GT(early->xMin, patient->xMin);
  EXPECT_GT(patient->xMin, provider->xMin);
  EXPECT_FALSE(find(all, QStringLiteral("09:05")));
  // The header row read from the right: "Start Time" first, "Status" last.
  // (The reader loses a letter of some joined pairs, so the words are checked at the ends.)
  double headerY = 0;
  for (const auto& w : all)
    if (w.yMin < early->yMin - 0.5) headerY = std::max(headerY, w.yMin);
  const QString header = rtlLine(all, headerY);
  EXPECT_TRUE(header.startsWith(QStringLiteral("زمانشروع"))) << header.toStdString();
  EXPECT_TRUE(header.endsWith(QStringLiteral("وضعیت"))) << header.toStdString();
  // Each visit's row from the right: time, patient, chair, provider, then the
  // status words, a different one for each of the eight statuses.
  QStringList rows;
  double lastY = -1;
  for (const auto& w : all)
    if (w.yMin > early->yMin - 0.5 && std::abs(w.yMin - lastY) > 0.5) {
      lastY = w.yMin;
      rows.append(rtlLine(all, w.yMin));
    }
  ASSERT_EQ(rows.size(), b.appointments.size()) << rows.join(u'\n').toStdString();
  QSet<QString> statusWords;
  for (int i = 0; i < b.appointments.size(); ++i) {
    const TodayAppointment& v = b.appointments[i];
    const QString lead = DaySheetPdf::time(v.startTime, true) + v.patientName;
    ASSERT_TRUE(rows[i].startsWith(lead)) << rows[i].toStdString();
    const QString chairDigit = faDigits(v.operatoryId->mid(3));
    EXPECT_TRUE(rows[i].contains(chairDigit + QStringLiteral("Op")) ||
                rows[i].contains(QStringLiteral("Op") + chairDigit))
        << rows[i].toStdString();
    QString tail = rows[i].mid(lead.size());
    tail.remove(chairDigit + QStringLiteral("Op")).remove(QStringLiteral("Op") + chairDigit);
    if (v.providerName) {
      EXPECT_TRUE(tail.startsWith(*v.providerName)) << tail.toStdString();
      tail = tail.mid(v.providerName->size());
    }
    EXPECT_FALSE(tail.isEmpty()) << i;
    // Persian words, their half-spaces with them.
    for (const QChar c : tail)
      EXPECT_TRUE(c.script() == QChar::Script_Arabic || c == QChar(0x200C)) << tail.toStdString();
    if (i < 8) statusWords.insert(tail);
  }
  EXPECT_EQ(statusWords.size(), 8);
  // Read back in reading order, each half-space stands inside its word, where
  // a search typed with it finds it.
  const QString read = test::pdftotextOfFile(path, false);
  EXPECT_TRUE(read.contains(QChar(0x200C))) << read.toStdString();
  EXPECT_EQ(test::spacedHalfSpaces(read), QStringList());
  // The Jalali date in Persian digits: Saturday 28 Azar 1405.
  EXPECT_EQ(rtlLine(all, find(all, QStringLiteral("۱۴۰۵"))->yMin), QStringLiteral("شنبه۲۸آذر۱۴۰۵"));
  const QList<QStringList> cells = DaySheetPdf::rows(b, true, [](const auto&) { return QStringLiteral("s"); });
  EXPECT_EQ(cells[0], QStringList({"s", "Dr0", QStringLiteral("Op ۱"), "Patient0", QStringLiteral("۰۹:۰۵")}));
}

// The sheet stands under the clinic's letterhead in both languages, as its
// other papers do: the clinic's name, then its address and phone, above the
// title; and its chairs read as the clinic typed them, in the sheet's digits.
TEST_F(DaySheetPdfTest, EitherLanguageHasTheClinicsHeaderAndItsChairsInItsDigits) {
  PdfClinicFacts facts;
  facts.documentClinicName = QStringLiteral("کلینیک لوتوس");
  facts.address = QStringLiteral("خیابان زند ۱۲");
  facts.phone = QStringLiteral("021 4400 1200");
  PdfClinicFacts::setProvider([facts] { return facts; });
  struct Reset {
    ~Reset() { PdfClinicFacts::resetProvider(); }
  } reset;
  TodayBoard b = board();
  b.appointments[0].operatoryId = QStringLiteral("یونیت ۲");
  for (const bool fa : {false, true}) {
    const QString path = write(b, fa, fa ? QStringLiteral("header_fa.pdf") : QStringLiteral("header_en.pdf"));
    const QString text = test::pdfTextOfFile(path);
    const qsizetype name = text.indexOf(QStringLiteral("کلینیک لوتوس"));
    const qsizetype title = text.indexOf(fa ? QStringLiteral("برگهٔ روز") : QStringLiteral("Day sheet"));
    ASSERT_GE(name, 0) << text.toStdString();
    ASSERT_GE(title, 0) << text.toStdString();
    EXPECT_LT(name, title) << "the letterhead stands above the title";
    EXPECT_TRUE(text.contains(QStringLiteral("خیابان زند"))) << text.toStdString();
    const QList<QStringList> cells = DaySheetPdf::rows(b, fa, [](const auto&) { return QStringLiteral("s"); });
    EXPECT_TRUE(cells[0].contains(fa ? QStringLiteral("یونیت ۲") : QStringLiteral("Chair 2"))) << fa;
    EXPECT_TRUE(cells[1].contains(fa ? QStringLiteral("Op ۲") : QStringLiteral("Op 2"))) << fa;
    // A picture of the first page, to look at.
    const QString shots = test::testBuildDir() + QStringLiteral("/shots/today");
    QDir().mkpath(shots);
    sheetRun(QStringLiteral("pdftoppm"),
             {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-singlefile"), path,
              shots + (fa ? QStringLiteral("/day_sheet_fa") : QStringLiteral("/day_sheet_en"))});
  }
}

TEST_F(DaySheetPdfTest, AnEmptyDaySaysSoInEitherLanguageWithoutATable) {
  TodayBoard empty;
  empty.dayStart = DateTime::local(2026, 12, 19);
  const QString en = sheetRun(QStringLiteral("pdftotext"), {write(empty, false, "e.pdf"), QStringLiteral("-")});
  EXPECT_TRUE(en.contains(QStringLiteral("No appointments today."))) << en.toStdString();
  EXPECT_TRUE(en.contains(QStringLiteral("Day sheet")));
  EXPECT_TRUE(en.contains(QStringLiteral("Saturday, December 19, 2026"))) << en.toStdString();
  EXPECT_FALSE(en.contains(QStringLiteral("Patient")));
  const auto fa = words(write(empty, true, QStringLiteral("f.pdf")));
  ASSERT_FALSE(fa.empty());
  EXPECT_TRUE(rtlLine(fa, fa.back().yMin).startsWith(QStringLiteral("امروزنوبتیندارید")))
      << rtlLine(fa, fa.back().yMin).toStdString();
  EXPECT_FALSE(find(fa, QStringLiteral("Op")));
}

TEST_F(DaySheetPdfTest, ColumnHeadersAreACopyReversedOnlyRightToLeft) {
  const QStringList headers = {"a", "b", "c"};
  EXPECT_EQ(DaySheetPdf::columnHeaders(headers, true), QStringList({"c", "b", "a"}));
  EXPECT_EQ(DaySheetPdf::columnHeaders(headers, false), headers);
  EXPECT_EQ(headers, QStringList({"a", "b", "c"}));
  EXPECT_EQ(DaySheetPdf::time(DateTime::local(2026, 1, 1, 9, 5), false), QStringLiteral("09:05"));
  EXPECT_EQ(DaySheetPdf::time(DateTime::local(2026, 1, 1, 14, 15), true), QStringLiteral("۱۴:۱۵"));
}

}  // namespace
}  // namespace qiv
