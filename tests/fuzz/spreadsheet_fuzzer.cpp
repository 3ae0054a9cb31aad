// The spreadsheet reader under libFuzzer. The first byte picks the mode: even
// reads the rest as a picked file (text, workbook or anything else); odd puts
// the rest as the sheet part of a stored workbook, so that mutations reach the
// sheet's XML instead of breaking the zip. Nothing may crash, trip a
// sanitizer, outgrow its budgets or take long; problems are the answers.
// Each table read is then planned as an import against a small roster, under
// its guessed columns and under every field given a column: no cell may crash
// the plan or throw.
//
// CI runs it as a smoke, a fixed number of inputs (ctest -R spreadsheet_fuzz). By hand:
//   build/<preset>/tests/qiv_spreadsheet_fuzzer -runs=100000 <empty folder> tests/support/fixtures/spreadsheets

#include "core/utils/spreadsheet_reader.h"
#include "core/utils/xlsx_reader.h"
#include "domain/patients/import/import_columns.h"
#include "domain/patients/import/patient_import_plan.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <QBuffer>

namespace {

QByteArray storedWorkbook(const QByteArray& sheet) {
  const std::pair<const char*, QByteArray> parts[] = {
      {"xl/workbook.xml", R"(<workbook xmlns:r="r"><sheets><sheet r:id="rId1"/></sheets></workbook>)"},
      {"xl/_rels/workbook.xml.rels",
       R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
       R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
      {"xl/sharedStrings.xml", R"(<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>)"},
      {"xl/styles.xml",
       R"(<styleSheet><numFmts><numFmt numFmtId="164" formatCode="00000"/></numFmts>)"
       R"(<cellXfs><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="20"/><xf numFmtId="164"/></cellXfs></styleSheet>)"},
      {"xl/worksheets/sheet1.xml", sheet},
  };
  QByteArray out;
  QBuffer buffer(&out);
  QuaZip zip(&buffer);
  if (!zip.open(QuaZip::mdCreate)) return {};
  for (const auto& [name, data] : parts) {
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(name)), nullptr, 0, 0 /* stored */))
      return {};
    file.write(data);
    file.close();
  }
  zip.close();
  return out;
}

QList<qiv::Patient> fuzzRoster() {
  QList<qiv::Patient> roster;
  const char* names[][3] = {{"علی", "رضایی", "0010000003"}, {"Sara", "Ahmadi", "1234567008"}, {"Reza", "Karimi", ""}};
  for (int i = 0; i < 3; ++i) {
    qiv::Patient p;
    p.id = QStringLiteral("p-%1").arg(i);
    p.firstName = QString::fromUtf8(names[i][0]);
    p.lastName = QString::fromUtf8(names[i][1]);
    if (*names[i][2]) p.nationalId = QString::fromUtf8(names[i][2]);
    p.phoneNumber = QStringLiteral("0912111223%1").arg(i);
    p.fileNumber = QString::number(i + 1);
    p.dateOfBirth = qiv::DateTime::local(1990, 1 + i, 1);
    roster.append(p);
  }
  return roster;
}

void planTable(const qiv::SpreadsheetTable& table, bool persianFirst) {
  if (table.rows.isEmpty()) return;
  static const QList<qiv::Patient> roster = fuzzRoster();
  qiv::PatientImportPlanJob job;
  job.clinicId = QStringLiteral("clinic-fuzz");
  job.fileSha256 = QString(64, u'a');
  job.header = table.rows.front();
  // The plan is linear in its rows; a few hundred reach every reader.
  job.rows = table.rows.mid(1, 300);
  job.rowNumbers = table.lineNumbers.mid(1, 300);
  job.existing = roster;
  job.persianFirst = persianFirst;
  job.giveFileNumbers = true;
  job.today = qiv::DateTime::local(2026, 6, 15);
  job.mapping = qiv::guessColumnMapping(job.header, job.rows.mid(0, 50));
  job.noteColumns = qiv::guessNoteColumns(job.header, job.mapping);
  (void)qiv::buildPatientImportPlan(job);
  const int width = int(std::max<qsizetype>(job.header.size(), 1));
  job.mapping.clear();
  for (int f = 0; f < qiv::kPatientImportFieldCount; ++f) job.mapping.insert(qiv::patientImportFieldAt(f), f % width);
  job.dateOrder = persianFirst ? qiv::ImportDateOrder::dayFirst : qiv::ImportDateOrder::monthFirst;
  for (int i = 0; i < job.rows.size(); i += 2) job.importAnyway.insert(job.rowNumbers.value(i));
  (void)qiv::buildPatientImportPlan(job);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
  if (data[0] % 2 == 0) {
    const auto read =
        qiv::readSpreadsheet(rest, data[0] % 4 == 0 ? QStringLiteral("list.xlsx") : QStringLiteral("list.csv"), true);
    if (read.table) planTable(*read.table, data[0] % 8 < 4);
  } else {
    try {
      const auto sheet = qiv::readXlsx(storedWorkbook(rest));
      planTable({sheet.rows, sheet.rowNumbers}, true);
    } catch (const qiv::XlsxReadException&) {
    }
  }
  return 0;
}
