#pragma once

#include "core/utils/date_time.h"
#include "data/lifecycle/local_data_wipe.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace qiv {

class Preferences;
class SecureStorage;
class WipeStepGate;

// Work that exists only on this device, kept when the local data changes
// hands: unsent changes and never-uploaded files of the previous clinic.
// Each clinic has a folder "quarantine/<clinic>" under the support folder;
// its lines ("outbox.jsonl" and "manifest.jsonl" entries) are patient
// records, so they are kept in an encrypted store in that folder
// ("quarantine.db", keyed from secure storage), never as plain text. Moved
// files keep their place relative to the support folder.
class Quarantine {
 public:
  static inline const QString kKeyName = QStringLiteral("qiv_quarantine_key_v1");
  static inline const QString kOutboxFile = QStringLiteral("outbox.jsonl");
  static inline const QString kManifestFile = QStringLiteral("manifest.jsonl");
  static inline const QString kStoreFile = QStringLiteral("quarantine.db");

  explicit Quarantine(SecureStorage& secrets) : secrets_(secrets) {}

  // The clinic id with every character outside [A-Za-z0-9_-] made "_".
  static QString safeClinic(const QString& clinicId);
  static QString folderOf(const QString& supportFolder, const QString& clinicId);
  // "2024-05-01T08:30:00.000Z", with microseconds when they are not zero.
  static QString timeText(const DateTime& time);

  // Appends the rows to their clinic's outbox lines (the payload's clinic,
  // else `oldClinicId`); every error reaches the caller.
  QCoro::Task<> keepUnsentChanges(QString supportFolder, std::vector<OutboxRecord> rows, QString oldClinicId,
                                  DateTime wipeTime);

  struct PendingResult {
    QSet<QString> held;  // file roots that still hold files that must stay
    int moved = 0;
  };
  // Moves the pending device-only files into their clinic's quarantine.
  QCoro::Task<PendingResult> quarantinePending(QString supportFolder, Preferences& prefs, QSet<QString> referencedPaths,
                                               DateTime wipeTime, std::function<bool()> stop = {});

  // The lines of one quarantine file of a clinic, oldest first.
  QCoro::Task<QStringList> readLines(QString supportFolder, QString clinicId, QString file);

 private:
  QCoro::Task<QByteArray> storeKey();
  QCoro::Task<> append(QString clinicFolder, QString file, QStringList lines);

  SecureStorage& secrets_;
  // The key's read-or-mint that is running; later callers wait for it.
  std::shared_ptr<WipeStepGate> keyGate_;
};

}  // namespace qiv
