#pragma once

#include "domain/support/support_contact.h"

#include <QCoro/QCoroTask>
#include <QHash>

namespace qiv {

class Preferences;

// The support contact values kept on the device ("support_contact.<key>").
class SupportContactStore {
 public:
  explicit SupportContactStore(Preferences& prefs) : prefs_(prefs) {}
  SupportContact read() const;
  // Merges a remote configuration into the stored values (writing all five
  // only when something changed) and answers the merged values.
  SupportContact apply(const QHash<QString, QString>& config);
  // The same at start-up; a failure is logged, never thrown.
  static void applyRemoteConfig(Preferences& prefs, const QHash<QString, QString>& config);

 private:
  Preferences& prefs_;
};

}  // namespace qiv
