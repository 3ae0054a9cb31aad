#pragma once

#include "core/utils/date_time.h"
#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

namespace qiv {

class SyncEngine;

// "Windows", "macOS", "Linux", or the kernel's own name elsewhere.
QString supportPlatformName();

// What a support request tells about this app, read at one moment.
struct SupportDiagnosticsFacts {
  QString appVersion;
  QString product = QStringLiteral("voze");
  // The system the app runs on, as support reads it.
  QString platform = supportPlatformName();
  QString osVersion;
  QString languageCode;
  std::optional<DateTime> lastSyncedAt;
  int queuedCount = 0;
  int parkedCount = 0;
  int heldCount = 0;
  QString headline;
  bool live = false;
  QStringList logLines;  // oldest first
};

struct SupportDiagnosticsSources {
  // The app's version; empty when it cannot be learned.
  std::function<QCoro::Task<QString>()> appVersion;
  // None: no sync state.
  const SyncEngine* engine = nullptr;
};

// Never fails: a missing or failing source leaves its facts empty.
QCoro::Task<SupportDiagnosticsFacts> readSupportDiagnosticsFacts(SupportDiagnosticsSources sources,
                                                                 QString languageCode);
// The object sent with a request: every text scrubbed (no secrets, phone
// numbers, e-mail addresses, ids or SQL values) and cut, the last 50 log
// lines of 300 code points at most, oldest dropped until the JSON text is
// within 12,288 bytes.
Json buildSupportDiagnostics(const SupportDiagnosticsFacts& facts);

}  // namespace qiv
