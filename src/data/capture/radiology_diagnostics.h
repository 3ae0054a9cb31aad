#pragma once

#include "core/utils/date_time.h"
#include "domain/capture/folder_candidate.h"
#include "domain/entities/capture_device.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace qiv {

// What the radiology workspace knows of its capture roads when staff ask
// for the diagnostics report.
struct RadiologyDiagnostics {
  // The computer's system and the running version, as the app knows them.
  std::optional<QString> platform;
  std::optional<QString> appVersion;
  QString engineDiagnostics;
  QStringList captureLog;  // the recent capture lines, at most the last 60
  QStringList logLines;    // the log's whole buffer, oldest first
  bool nativeBridgeAvailable = false;
  QStringList sources;
  std::optional<QString> activeSource;
  std::optional<QString> rememberedFolder;
  bool autoResume = false;
  std::optional<QString> watchingPath;
  QList<FolderCandidate> folderCandidates;
  QList<UsbDevice> usbDevices;
  bool dicomListening = false;
  std::optional<int> dicomPort;
  QString aeTitle = QStringLiteral("QIV_SCP");
  std::optional<QString> dicomFolder;
  QStringList lanAddresses;
};

// The plain-text report for support, every line ended by a line feed. Log
// lines leave the device without their addresses' query strings.
QString formatRadiologyDiagnostics(const RadiologyDiagnostics& diagnostics, const DateTime& now);

// The last start-up in the log lines, from its "App starting" line on: each
// start-up or lifecycle line as "+<seconds>s <text>", timed from the first.
QStringList startupTimeline(const QStringList& lines);

}  // namespace qiv
