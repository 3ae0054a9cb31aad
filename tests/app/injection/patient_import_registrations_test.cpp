// The patient import as the composition root registers it: its page and file
// dialog, and the problem-row saver, which writes the bytes whole where it is
// told and nothing when the choice is cancelled.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "core/errors/app_exception.h"
#include "core/utils/import_rows_csv.h"
#include "presentation/features/patient_import/import_csv_saver.h"
#include "presentation/features/patients/import/patient_import_page.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace qiv::test {
namespace {

TEST(PatientImportRegistrationsTest, TheSaverWritesWhereItIsToldAndNothingOnCancel) {
  ServiceRegistry registry;
  registry.registerSingleton<PageRegistry>(std::make_unique<PageRegistry>());
  registerPatientImport(registry);
  EXPECT_TRUE(registry.get<PageRegistry>().has(QStringLiteral("PatientImportPage")));
  EXPECT_TRUE(registry.isRegistered<ImportFilePicker>());
  ASSERT_TRUE(registry.isRegistered<ImportCsvSaver>());
  const ImportCsvSaver& saver = registry.get<ImportCsvSaver>();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray bytes = importCsvBytes(
      importRowsCsv({QStringLiteral("نام")}, {{{QStringLiteral("=1+1")}, QStringLiteral("No phone")}}, false));
  QString suggested;
  const auto saved = runTask(saver.save(importProblemRowsFileName(QStringLiteral("بیماران.xlsx")), bytes,
                                        [&](const QString& name) -> std::optional<QString> {
                                          suggested = name;
                                          return dir.filePath(name);
                                        }));
  EXPECT_EQ(suggested, QStringLiteral("بیماران-rows.csv"));
  ASSERT_TRUE(saved);
  QFile file(*saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), bytes);
  EXPECT_EQ(runTask(saver.save(QStringLiteral("x-rows.csv"), bytes, [](const QString&) { return std::nullopt; })),
            std::nullopt);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("بیماران-rows.csv")});
  // A folder that cannot be written to is an error, not a silent nothing.
  EXPECT_THROW(runTask(saver.save(QStringLiteral("x.csv"), bytes,
                                  [&](const QString&) {
                                    return std::optional<QString>(dir.filePath(QStringLiteral("missing/x.csv")));
                                  })),
               AppException);
}

}  // namespace
}  // namespace qiv::test
