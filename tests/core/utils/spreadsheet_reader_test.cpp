// Reading a picked patient list: which files give a table and which give
// which plain reason, title rows, lost letters, cell cleaning, and the read
// and hash on a worker equal to inline.

#include "core/utils/spreadsheet_reader.h"

#include "core/utils/worker_run.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QBuffer>
#include <QFile>
#include <stdexcept>

namespace qiv {
namespace {

// The name is relative to the spreadsheets fixture folder and may include a subfolder, as in
// workbooks/archive.zip. A failed open only records a failure; the read then gives no bytes, so
// later checks in the same test can fail merely because the fixture is absent.
QByteArray sheetFixture(const char* name) {
  QFile file(test::testSourceDir() + QStringLiteral("/support/fixtures/spreadsheets/") + QString::fromLatin1(name));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
  return file.readAll();
}

// A workbook of exactly `size` bytes: one sheet of two rows, and a stored
// entry of padding that the reader never opens.
QByteArray workbookOfSize(qsizetype size) {
  // Builds the whole archive with the given amount of padding. Only the last entry depends on pad;
  // the sheet parts stay the same, so two builds differ in length by exactly the padding.
  const auto build = [](qsizetype pad) {
    const std::pair<const char*, QByteArray> parts[] = {
        {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml",
         R"(<worksheet><sheetData><row r="1"><c t="inlineStr"><is><t>Name</t></is></c><c t="inlineStr"><is><t>Phone</t></is></c></row>)"
         R"(<row r="2"><c t="inlineStr"><is><t>Sara</t></is></c><c><v>912</v></c></row></sheetData></worksheet>)"},
        {"docProps/padding.bin", QByteArray(pad, 'x')},
    };
    QByteArray out;
    QBuffer buffer(&out);
    QuaZip zip(&buffer);
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, data] : parts) {
      QuaZipFile file(&zip);
      // The last 0 is the compression method, meaning stored. Deflate would shrink the run of
      // equal bytes to almost nothing, and one padding byte would no longer add one byte to the
      // archive.
      EXPECT_TRUE(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)), nullptr, 0, 0));
      file.write(data);
      file.close();
    }
    // Closing writes the zip's central directory, so the buffer holds a complete archive only
    // after this.
    zip.close();
    return out;
  };
  // The build without padding measures the fixed cost of the archive, and the second build fills
  // the rest. If the bare archive took 1,000 bytes and size were 5,000, the padding would be
  // 4,000.
  const QByteArray bare = build(0);
  QByteArray out = build(size - bare.size());
  // Guards the arithmetic above. A size smaller than the bare archive asks for a negative padding,
  // which QByteArray turns into none, and this check then fails.
  EXPECT_EQ(out.size(), size);
  return out;
}

TEST(SpreadsheetReaderTest, EachFileGivesItsTableOrOneProblem) {
  const QByteArray csv = sheetFixture("patients_utf8.csv");
  // The limit is inclusive: exactly this many bytes must still give a table, while one more byte
  // must give tooLarge. The padding entry brings the file to that size without adding any rows.
  const QByteArray atLimit = workbookOfSize(kSpreadsheetMaxBytes);
  struct Case {
    const char* what;
    QByteArray bytes;
    const char* name;
    // No value means that a table is expected.
    std::optional<SpreadsheetProblem> problem;
    // Only the unclosed quote sets a line. It is the line where the quote opens, here 3, and not
    // the last line, which the open field runs on to.
    std::optional<int> line = std::nullopt;
  };
  // Several cases pass the same bytes under two names, because the outcome can depend on both. The
  // plain archive is notText as .zip but workbookUnreadable as .xlsx, and the HTML table is
  // oldExcelWorkbook as .xls but notText as .csv. For OpenDocument the content wins under either
  // name. The PNG gives its length of 16 because its zero bytes would otherwise end the literal
  // early. The run of commas stays below 20 MiB, so the byte limit alone can't be what refuses it.
  const QList<Case> cases{
      {"20 MiB", atLimit, "big.xlsx", std::nullopt},
      {"20 MiB and one byte", workbookOfSize(kSpreadsheetMaxBytes + 1), "big.xlsx", SpreadsheetProblem::tooLarge},
      {"no bytes", {}, "a.csv", SpreadsheetProblem::empty},
      {"only blanks and marks", "  \r\n\xE2\x80\x8F ,\xE2\x80\x8E\r\n\r\n", "a.csv", SpreadsheetProblem::empty},
      {"an old workbook", sheetFixture("workbooks/old_excel.xls"), "list.xlsx", SpreadsheetProblem::oldExcelWorkbook},
      {"a password-protected workbook", sheetFixture("workbooks/encrypted.xlsx"), "list.xlsx",
       SpreadsheetProblem::workbookUnreadable},
      {"a zip as .zip", sheetFixture("workbooks/archive.zip"), "list.zip", SpreadsheetProblem::notText},
      {"a zip as .xlsx", sheetFixture("workbooks/archive.zip"), "list.xlsx", SpreadsheetProblem::workbookUnreadable},
      {"a damaged workbook", sheetFixture("workbooks/hand_built_malformed.xlsx"), "list.xlsx",
       SpreadsheetProblem::workbookUnreadable},
      {"a zip bomb", sheetFixture("workbooks/bomb_lying_size.xlsx"), "list.xlsx",
       SpreadsheetProblem::workbookUnreadable},
      {"a part past its limit", sheetFixture("workbooks/budget_part_past_limit.xlsx"), "list.xlsx",
       SpreadsheetProblem::workbookTooLarge},
      {"an OpenDocument sheet", sheetFixture("libreoffice/patients_ods.xlsx"), "list.ods",
       SpreadsheetProblem::openDocument},
      {"an OpenDocument sheet named .xlsx", sheetFixture("libreoffice/patients_ods.xlsx"), "list.xlsx",
       SpreadsheetProblem::openDocument},
      {"a flat OpenDocument sheet", sheetFixture("libreoffice/patients.fods"), "list.fods",
       SpreadsheetProblem::openDocument},
      {"HTML as .xls", sheetFixture("workbooks/html_table.xls"), "list.xls", SpreadsheetProblem::oldExcelWorkbook},
      {"HTML as .csv", sheetFixture("workbooks/html_table.xls"), "list.csv", SpreadsheetProblem::notText},
      {"a PNG", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "list.csv", SpreadsheetProblem::notText},
      {"an unclosed quote", "Name,Note\nSara,ok\nAli,\"never\nends\n", "a.csv", SpreadsheetProblem::unclosedQuote, 3},
      {"19 MB of commas", "Name,Phone\n" + QByteArray(19'000'000, ','), "a.csv", SpreadsheetProblem::tooLarge},
      {"a list", csv, "patients.csv", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SpreadsheetReadResult r = readSpreadsheet(c.bytes, QString::fromLatin1(c.name), true);
    EXPECT_EQ(r.problem, c.problem);
    EXPECT_EQ(r.line, c.line);
    // A result holds either a table or a problem, never both and never neither.
    EXPECT_EQ(r.table.has_value(), !c.problem);
  }
}

// LibreOffice's workbook of a list reads as its CSV, UTF-16 and code-page exports do.
TEST(SpreadsheetReaderTest, AWorkbookAndItsTextExportsGiveOneTable) {
  // The UTF-8 file is the reference that the other two formats are compared with.
  const SpreadsheetReadResult fromCsv = readSpreadsheet(sheetFixture("patients_utf8.csv"), "patients.csv", true);
  ASSERT_TRUE(fromCsv.table);
  const SpreadsheetReadResult fromXlsx = readSpreadsheet(sheetFixture("patients.xlsx"), "patients.xlsx", true);
  // The assertion stops the test before the missing table is dereferenced, and the message names
  // the problem that was reported instead.
  ASSERT_TRUE(fromXlsx.table) << (fromXlsx.problem ? spreadsheetProblemName(*fromXlsx.problem).toStdString() : "");
  EXPECT_EQ(fromXlsx.table->rows, fromCsv.table->rows);
  const SpreadsheetReadResult fromTsv = readSpreadsheet(sheetFixture("patients_utf16.tsv"), "patients.tsv", true);
  ASSERT_TRUE(fromTsv.table);
  EXPECT_EQ(fromTsv.table->rows, fromCsv.table->rows);
  EXPECT_EQ(fromCsv.table->rows[1][3], QStringLiteral("خوش‌آمد، \"مهم\"")) << "the non-joiner stays";
  // A line break inside a quoted cell belongs to the cell and does not start a new row.
  EXPECT_EQ(fromCsv.table->rows[2][3], QStringLiteral("دو\nخط"));
}

// A title is dropped only if what follows looks like a header with its data. Kept rows carry their
// 1-based line in the file, so that a message about a row can point to the line the user sees
// there.
TEST(SpreadsheetReaderTest, TitleRowsAboveARealHeaderGoAndRowsKeepTheirNumbers) {
  struct Case {
    const char* what;
    const char* text;
    int firstLine;
  };
  // A firstLine of 1 means that nothing was dropped. That is expected when a header cell has a
  // digit, when four single-cell rows come first, and when most rows below the header have only
  // one cell. A header with no data under it still loses its title.
  const Case cases[] = {
      {"three title rows", "Lotus Dental\nPatients\n1403\n\nName,Phone\nSara,0912\nAli,0935\n", 5},
      {"a header with a digit", "Lotus Dental\nName 1,Phone\nSara,0912\n", 1},
      {"four single cells", "a\nb\nc\nd\nName,Phone\nSara,0912\n", 1},
      {"mostly single cells after the header", "Title\nName,Phone\nSara\nAli\nReza,1\n", 1},
      {"a header alone after a title", "Title\nName,Phone\n", 2},
  };
  for (const Case& c : cases) {
    const SpreadsheetReadResult r = readSpreadsheet(QByteArray(c.text), QStringLiteral("a.csv"), true);
    ASSERT_TRUE(r.table) << c.what;
    EXPECT_EQ(r.table->lineNumbers.front(), c.firstLine) << c.what;
  }
  const SpreadsheetReadResult titled = readSpreadsheet(QByteArray(cases[0].text), QStringLiteral("a.csv"), true);
  EXPECT_EQ(titled.table->lineNumbers, (QList<int>{5, 6, 7}));
  EXPECT_EQ(titled.table->rows.front(), (QStringList{"Name", "Phone"}));
}

TEST(SpreadsheetReaderTest, LettersLostToQuestionMarksInTextFilesOnly) {
  // One readable row does not save the file when the other data rows are question marks.
  EXPECT_EQ(readSpreadsheet("Name,Last\n??? ????,?????\n????,???\nSara,Ahmadi\n", "a.csv", true).problem,
            SpreadsheetProblem::lettersLost);
  EXPECT_FALSE(lettersLostToQuestionMarks({{"Sara", "?"}, {"Ali", "Reza"}})) << "one lone question mark";
  // Two question-mark cells among six are not enough. In the next check the same two face only one
  // readable name and a cell of punctuation, and that is enough.
  EXPECT_FALSE(lettersLostToQuestionMarks({{"???", "?? ?"}, {"Sara", "Ali"}, {"Reza", "Nima"}}));
  EXPECT_TRUE(lettersLostToQuestionMarks({{"???", "?? ?"}, {"Sara", "-?-"}}));
}

TEST(SpreadsheetReaderTest, CellsAreCleanedOfMarksAndControls) {
  // Marks, controls and outer blanks go, including the no-break and ideographic spaces, and an
  // inner tab becomes a space. The joiner and non-joiner stay, since they change how letters join.
  // Each kind of line break becomes a single line feed.
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("\u200F Sara\tAhmadi\r\n"), QStringLiteral("Sara Ahmadi")},
      {QStringLiteral("می\u200Cخواهم"), QStringLiteral("می\u200Cخواهم")},
      {QStringLiteral("a\rb\r\nc\nd"), QStringLiteral("a\nb\nc\nd")},
      {QStringLiteral("\uFEFF\u2066x\u2069\u202E\u061C\u200B\u0085"), QStringLiteral("x")},
      {QStringLiteral("  plain  "), QStringLiteral("plain")},
      {QStringLiteral("\u00A0\u3000z\u00A0"), QStringLiteral("z")},
      {QStringLiteral("a\u200Db"), QStringLiteral("a\u200Db")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanSpreadsheetCell(in), out);
  // A clean cell comes back as itself, not a copy: a large list would otherwise be held twice.
  const QString clean = QString::fromUtf8("Sara Ahmadi");
  // constData() does not detach, so equal pointers prove that both strings share one buffer.
  EXPECT_EQ(cleanSpreadsheetCell(clean).constData(), clean.constData());
}

TEST(SpreadsheetReaderTest, TheReadAndHashOnAWorkerEqualInlineAndKeepErrorTypes) {
  const QByteArray bytes = sheetFixture("patients.xlsx");
  // The inline result is the reference; the comparison covers the read and the hash together.
  const SpreadsheetReadAndHash inlineRead = readAndHashSpreadsheet(bytes, QStringLiteral("patients.xlsx"), true);
  EXPECT_EQ(test::runTask(readSpreadsheetOnWorker(bytes, QStringLiteral("patients.xlsx"), true)), inlineRead);
  const SpreadsheetReadAndHash empty = test::runTask(readSpreadsheetOnWorker({}, QStringLiteral("a.csv"), true));
  EXPECT_EQ(empty.read.problem, SpreadsheetProblem::empty);
  // The hash is filled in even when the read ends in a problem. This is the SHA-256 of zero bytes.
  EXPECT_EQ(empty.sha256, QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  // An error inside the worker arrives with its own type.
  EXPECT_THROW(test::runTask(runOnWorker([]() -> int { throw std::invalid_argument("bad"); })), std::invalid_argument);
  // An ordinary value passes through the same path unchanged.
  EXPECT_EQ(test::runTask(runOnWorker([] { return 7; })), 7);
}

}  // namespace
}  // namespace qiv
