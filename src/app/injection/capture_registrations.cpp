#include "app/injection/setup_injection.h"
#include "core/di/service_registry.h"
#include "data/capture/dicom/dicom_scp_server.h"

namespace qiv {

void registerCapture(ServiceRegistry& registry) {
  registry.registerSingleton<DicomReceiverFactory>(
      std::make_unique<DicomReceiverFactory>([](const QString& incomingFolder, const QString& aeTitle, int port) {
        return std::make_unique<DicomScpServer>(incomingFolder, aeTitle, port);
      }));
}

}  // namespace qiv
