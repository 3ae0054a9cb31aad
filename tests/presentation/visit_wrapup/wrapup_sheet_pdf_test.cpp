// The care sheet read back with pdftotext: its groups in their fixed order
// whatever the lines' order, a line without a kind (or of no group's) under
// "What to do" in its place, the catalog's reasons to call under "When to
// call the clinic", the heading alone without lines, a Persian sheet in Persian under an
// English interface, and the A5 page.

#include "presentation/features/visit_wrapup/elements/wrapup_sheet_pdf.h"
#include "support/pdf_read_back.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"
#include "support/test_run_folder.h"
#include "uikit/pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

QString readBack(const std::shared_ptr<PdfDocument>& doc, const QString& name) {
  QTemporaryDir dir;
  const QString path = dir.path() + u'/' + name + QStringLiteral(".pdf");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(doc->toBytes());
  file.close();
  return pdfTextOfFile(path);
}

const DateTime kVisit = DateTime::local(2025, 2, 28, 10, 0);

TEST(WrapupSheetPdf, GroupsComeInTheirOrderAndALineWithoutKindIsAnInstruction) {
  const QList<CareSheetLine> lines{{QStringLiteral("warning_sign"), QStringLiteral("Swelling that grows")},
                                   {QStringLiteral("instruction"), QStringLiteral("Do not chew for two hours")},
                                   {QStringLiteral("expectation"), QStringLiteral("Mild soreness for a day")},
                                   {QString(), QStringLiteral("Rinse gently tomorrow")},
                                   {QStringLiteral("other"), QStringLiteral("Brush from tomorrow")},
                                   {QStringLiteral("call"), QStringLiteral("Bleeding that does not stop")}};
  const QString text = readBack(wrapupSheetDocument(kVisit, false, lines, std::nullopt, QStringLiteral("Sara Ahmadi")),
                                QStringLiteral("en"));
  // The sheet names whose it is before anything else it says.
  const QStringList order{QStringLiteral("Sara Ahmadi"),
                          QStringLiteral("Patient sheet · Feb 28, 2025"),
                          QStringLiteral("What to do"),
                          QStringLiteral("• Do not chew for two hours"),
                          QStringLiteral("• Rinse gently tomorrow"),
                          QStringLiteral("• Brush from tomorrow"),
                          QStringLiteral("What to expect"),
                          QStringLiteral("• Mild soreness for a day"),
                          QStringLiteral("When to call the clinic"),
                          QStringLiteral("• Swelling that grows"),
                          QStringLiteral("• Bleeding that does not stop")};
  qsizetype at = 0;
  for (const QString& part : order) {
    const qsizetype found = text.indexOf(part, at);
    ASSERT_GE(found, 0) << part.toStdString() << " after " << at << " in\n" << text.toStdString();
    at = found + part.size();
  }

  // Only warning signs: one section; no lines: the heading alone.
  const QString warnings = readBack(
      wrapupSheetDocument(kVisit, false, {{QStringLiteral("warning_sign"), QStringLiteral("Fever")}}, std::nullopt),
      QStringLiteral("warnings"));
  EXPECT_TRUE(warnings.contains(u"When to call the clinic"));
  EXPECT_FALSE(warnings.contains(u"What to do"));
  const QString empty = readBack(wrapupSheetDocument(kVisit, false, {}, std::nullopt), QStringLiteral("empty"));
  EXPECT_TRUE(empty.contains(u"Patient sheet"));
  EXPECT_FALSE(empty.contains(u"What to"));
}

// Each kind the note files reaches the sheet under its heading, in either
// language; the catalog's "call" lines are the sheet's reasons to call.
struct SheetKindsCase {
  const char* name;
  bool fa;
  QList<CareSheetLine> lines;
  QStringList inOrder;
};

std::ostream& operator<<(std::ostream& out, const SheetKindsCase& c) { return out << c.name; }

class WrapupSheetKinds : public ::testing::TestWithParam<SheetKindsCase> {};

TEST_P(WrapupSheetKinds, EveryLineIsPrintedUnderItsKindsHeading) {
  const SheetKindsCase& c = GetParam();
  const QString name = QStringLiteral("kinds_") + QString::fromLatin1(c.name);
  QTemporaryDir dir;
  const QString path = dir.path() + u'/' + name + QStringLiteral(".pdf");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(wrapupSheetDocument(kVisit, c.fa, c.lines, std::nullopt, QStringLiteral("Sara"))->toBytes());
  file.close();
  const QString text = pdfTextOfFile(path);
  qsizetype at = 0;
  for (const QString& part : c.inOrder) {
    const qsizetype found = text.indexOf(part, at);
    ASSERT_GE(found, 0) << part.toStdString() << " after " << at << " in\n" << text.toStdString();
    at = found + part.size();
  }
  // Kept to be looked at.
  const QString shots = testBuildDir() + QStringLiteral("/shots/care_sheet");
  QDir().mkpath(shots);
  QFile::remove(shots + u'/' + name + QStringLiteral(".pdf"));
  QFile::copy(path, shots + u'/' + name + QStringLiteral(".pdf"));
}

const SheetKindsCase kSheetKinds[] = {
    {"en",
     false,
     {{"call", "Bleeding that does not stop after an hour"},
      {"instruction", "Bite on the gauze for 30 minutes"},
      {"expectation", "Some swelling for two days"}},
     {"What to do", "Bite on the gauze for 30 minutes", "What to expect", "Some swelling for two days",
      "When to call the clinic", "Bleeding that does not stop after an hour"}},
    {"fa",
     true,
     {{"call", "خونریزی که بند نیاید"}, {"instruction", "گاز را گاز بگیرید"}, {"expectation", "کمی تورم طبیعی است"}},
     {"چه کنید", "گاز را گاز بگیرید", "چه انتظاری داشته باشید", "کمی تورم طبیعی است", "کی با مطب تماس بگیرید",
      "خونریزی که بند نیاید"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrapupSheetKinds, ::testing::ValuesIn(kSheetKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WrapupSheetPdf, APersianSheetIsPersianWhateverTheInterfaceAndThePageIsA5) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  const auto doc =
      wrapupSheetDocument(kVisit, true, {{QString(), QStringLiteral("تا دو ساعت چیزی نجوید")}}, std::nullopt);
  const QString text = readBack(doc, QStringLiteral("fa"));
  // pdftotext reads some joined Persian letters back as others or not at
  // all; the words it keeps whole are checked.
  EXPECT_TRUE(text.contains(QStringLiteral("بیمار"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("اسفند ۱۴۰۳"))) << "a Jalali date in Persian digits";
  EXPECT_TRUE(text.contains(QStringLiteral("چه کنید")));
  EXPECT_TRUE(text.contains(QStringLiteral("نجوید")));
  EXPECT_FALSE(text.contains(u"What to do"));
  // A5: 419.53 × 595.28 points.
  const QByteArray bytes = doc->toBytes();
  EXPECT_TRUE(bytes.contains("/MediaBox [0 0 419") || bytes.contains("/MediaBox [0 0 420"))
      << bytes.left(2000).toStdString();
}

}  // namespace
}  // namespace qiv::test
