#pragma once

#include "core/monitoring/crash_event.h"

#include <QString>
#include <functional>
#include <optional>

namespace qiv {

// The fixed facts every crash report carries about the state of the app,
// turned into tags that are safe to send. The readers are installed once at
// start; each reads the live state when called.
class CrashContext {
 public:
  using Reader = std::function<std::optional<QString>()>;
  using Readers = QList<QPair<QString, Reader>>;
  static constexpr int kMaxValueLength = 120;

  // "clinic_id", "route", "lang", "db_schema", "online", "sync_queued", "sync_parked".
  static const QStringList& keys();
  // Replaces the readers.
  static void provide(Readers readers);
  // One entry per key, in order; "unknown" for a fact without a reader, one
  // that fails, or one that gives nothing or a blank text.
  static CrashTags read();
  // The route through the route scrubber, every other fact through the full
  // scrub; cut to 120 characters.
  static QString clean(const QString& key, const QString& value);
};

// The last route on screen, by its pattern (a patient's chart is recorded as
// its route, never with the patient's id). Every new route adds a
// "navigation" breadcrumb, recorded only while crash reporting runs.
class RouteTrail {
 public:
  static void record(const QString& route);
  static std::optional<QString> last();
  // Where the breadcrumbs go; the app's crash reporter unless set.
  static void setBreadcrumbSink(std::function<void(const QString& tag, const QString& message, bool warning)> sink);
  static void resetForTesting();

  // Records `read()` at once and again after every `signal` of `notifier`.
  template <typename Sender, typename Signal, typename Read>
  static void watch(Sender* notifier, Signal signal, Read read) {
    record(read());
    QObject::connect(notifier, signal, notifier, [read] { record(read()); });
  }
};

}  // namespace qiv
