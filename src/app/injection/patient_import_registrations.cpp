// The patient import's services that stand before its screens: saving the
// problem rows as a CSV file where the user chooses.

#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "presentation/features/patient_import/import_csv_saver.h"

namespace qiv {

void registerPatientImport(ServiceRegistry& registry) {
  registry.registerLazySingleton<ImportCsvSaver>(
      [] { return std::make_unique<ImportCsvSaver>(ImportCsvSaver::saveDialog()); });
}

}  // namespace qiv
