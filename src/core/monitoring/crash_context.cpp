/*
 * Supplies the tags that describe the app's state and remembers the last route shown. Readers
 * installed through provide are called afresh on each read, and what they return passes through
 * clean before it becomes a tag. RouteTrail scrubs a route first, then drops an immediate repeat,
 * and otherwise sends a breadcrumb to the installed sink or to the crash reporter.
 */
#include "core/monitoring/crash_context.h"

#include "core/monitoring/crash_reporter.h"
#include "core/monitoring/error_scrubber.h"

namespace qiv {

namespace {

CrashContext::Readers& readers() {
  static CrashContext::Readers held;
  return held;
}

struct Trail {
  std::optional<QString> last;
  std::function<void(const QString&, const QString&, bool)> sink;
};

Trail& trail() {
  static Trail t;
  return t;
}

}  // namespace

const QStringList& CrashContext::keys() {
  static const QStringList k{QStringLiteral("clinic_id"),  QStringLiteral("route"),  QStringLiteral("lang"),
                             QStringLiteral("db_schema"),  QStringLiteral("online"), QStringLiteral("sync_queued"),
                             QStringLiteral("sync_parked")};
  return k;
}

void CrashContext::provide(Readers given) { readers() = std::move(given); }

CrashTags CrashContext::read() {
  CrashTags tags;
  const Readers& held = readers();
  for (const QString& key : keys()) {
    QString value = QStringLiteral("unknown");
    for (const auto& [name, reader] : held) {
      // An empty std::function is passed over, so a later entry of the same name can still answer.
      // The first callable reader ends the search, even if it throws.
      if (name != key || !reader) continue;
      try {
        const std::optional<QString> text = reader();
        if (text && !text->trimmed().isEmpty()) value = clean(key, *text);
      } catch (...) {
        // A failing reader leaves its fact unknown; the report goes on.
      }
      break;
    }
    tags.append({key, value});
  }
  return tags;
}

QString CrashContext::clean(const QString& key, const QString& value) {
  const QString cleaned =
      key == QLatin1String("route") ? ErrorScrubber::scrubRoute(value) : ErrorScrubber::scrub(value);
  // Cut after scrubbing: half a secret might no longer match its pattern.
  return cleaned.size() > kMaxValueLength ? cleaned.left(kMaxValueLength) : cleaned;
}

void RouteTrail::record(const QString& route) {
  if (route.isEmpty()) return;
  const QString scrubbed = ErrorScrubber::scrubRoute(route);
  Trail& t = trail();
  // Compared after scrubbing, so two routes that differ only in a UUID count as one and leave a
  // single breadcrumb.
  if (t.last == scrubbed) return;
  t.last = scrubbed;
  if (t.sink) {
    t.sink(QStringLiteral("navigation"), scrubbed, false);
  } else {
    CrashReporter::instance().breadcrumb(QStringLiteral("navigation"), scrubbed, false);
  }
}

std::optional<QString> RouteTrail::last() { return trail().last; }

void RouteTrail::setBreadcrumbSink(std::function<void(const QString&, const QString&, bool)> sink) {
  trail().sink = std::move(sink);
}

void RouteTrail::resetForTesting() { trail() = Trail{}; }

}  // namespace qiv
