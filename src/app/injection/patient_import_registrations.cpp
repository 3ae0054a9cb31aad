// The patient import: its page, reached at "/patients/import", the dialog
// that picks its file, and saving the problem rows as a CSV file where the
// user chooses.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "core/di/service_registry.h"
#include "data/session/clinic_session.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/navigation/shell_seams.h"
#include "presentation/features/patient_import/import_csv_saver.h"
#include "presentation/features/patients/import/patient_import_page.h"
#include "uikit/files/file_dialogs.h"

#include <QStandardPaths>

namespace qiv {

void registerPatientImport(ServiceRegistry& registry) {
  registry.registerLazySingleton<ImportCsvSaver>(
      [] { return std::make_unique<ImportCsvSaver>(ImportCsvSaver::saveDialog()); });

  registry.registerLazySingleton<ImportFilePicker>([] {
    auto picker = std::make_unique<ImportFilePicker>();
    picker->pick = [](QWidget* parent) -> std::optional<QString> {
      // The user's documents, not the folder the program happens to run in.
      return AppFileDialog::openFile(parent, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                     QStringLiteral("Excel / CSV (*.xlsx *.xls *.csv *.tsv *.txt)"));
    };
    return picker;
  });

  registry.get<PageRegistry>().add(QStringLiteral("PatientImportPage"), [&registry](const PageRequest&) -> QWidget* {
    PatientImportDeps deps;
    deps.patients = &registry.get<PatientRepository>();
    deps.session = &registry.get<ClinicSession>();
    deps.saver = &registry.get<ImportCsvSaver>();
    if (registry.isRegistered<HelpGuides>()) deps.help = &registry.get<HelpGuides>();
    deps.pickFile = [&registry](QWidget* parent) { return registry.get<ImportFilePicker>().pick(parent); };
    return new PatientImportPage(std::move(deps));
  });
}

}  // namespace qiv
