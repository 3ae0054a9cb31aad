/*
 * Gathers what a support request says about the app and turns it into a JSON object of limited
 * size. The work is split in two: readSupportDiagnosticsFacts collects raw values from the system,
 * the sync engine and the log, and buildSupportDiagnostics scrubs, shortens and lays them out. The
 * facts are therefore unscrubbed and should go out only through the second step.
 */
#include "presentation/features/help/support_diagnostics.h"

#include "core/monitoring/error_scrubber.h"
#include "core/utils/app_logger.h"
#include "core/utils/sync_date.h"
#include "data/sync/sync_engine.h"
#include "presentation/features/sync_status/sync_status_model.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace qiv {
namespace {

constexpr int kLogLines = 50;
// 50 lines of 300 code points come to 15,000, more than the 12,288 bytes allowed even in plain
// ASCII, so the line limits alone don't keep the object small enough.
constexpr int kLineCodePoints = 300;
constexpr qsizetype kMaxBytes = 12288;

const char* headlineName(SyncHeadline h) {
  switch (h) {
    case SyncHeadline::syncing: return "syncing";
    case SyncHeadline::notYetSynced: return "notYetSynced";
    case SyncHeadline::upToDate: return "upToDate";
    case SyncHeadline::pendingUpload: return "pendingUpload";
    case SyncHeadline::offline: return "offline";
    case SyncHeadline::failed: return "failed";
    case SyncHeadline::authFailed: return "authFailed";
    case SyncHeadline::held: return "held";
    case SyncHeadline::parked: return "parked";
    case SyncHeadline::secureConnection: return "secureConnection";
    case SyncHeadline::stalled: return "stalled";
    case SyncHeadline::bothChanged: return "bothChanged";
    case SyncHeadline::takenBack: return "takenBack";
  }
  return "";
}

// Scrubbed, white space made one space, at most `n` code points (the last
// one an ellipsis when cut).
QString clean(const QString& text, int n) {
  // Scrubbing comes before the cut, since a number cut in half might no longer be recognised.
  // Lengths are counted in code points, so a surrogate pair is never split: with n = 20, a text of
  // 25 becomes its first 19 and the ellipsis.
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QString simple = ErrorScrubber::scrubForSupport(text).replace(spaces, QStringLiteral(" ")).trimmed();
  const QList<uint> points = simple.toUcs4();
  if (points.size() <= n) return simple;
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), n - 1) + u'…';
}

}  // namespace

QString supportPlatformName() {
  const QString kernel = QSysInfo::kernelType();
  if (kernel == u"winnt") return QStringLiteral("Windows");
  if (kernel == u"darwin") return QStringLiteral("macOS");
  if (kernel == u"linux") return QStringLiteral("Linux");
  return kernel;
}

QCoro::Task<SupportDiagnosticsFacts> readSupportDiagnosticsFacts(SupportDiagnosticsSources sources,
                                                                 QString languageCode) {
  // Both parameters are taken by value, so the coroutine has its own copies across the wait below.
  // The engine is a bare pointer and must outlive that wait.
  SupportDiagnosticsFacts facts;
  facts.languageCode = languageCode;
  if (sources.appVersion) {
    try {
      facts.appVersion = co_await sources.appVersion();
    } catch (const std::exception&) {
      facts.appVersion.clear();
    }
  }
  facts.osVersion = QSysInfo::prettyProductName();
  if (sources.engine) {
    // Read after the only wait, with no suspension in between, so the counts and the headline
    // belong to the same snapshot. The saved time stands in when the snapshot has no lastSyncedAt.
    const SyncSnapshot& s = sources.engine->snapshot();
    facts.lastSyncedAt = s.lastSyncedAt ? s.lastSyncedAt : s.lastSyncedSaved;
    facts.queuedCount = s.pending;
    facts.parkedCount = s.parked;
    facts.heldCount = s.held;
    facts.headline = QString::fromLatin1(headlineName(syncHeadlineOf(s)));
    facts.live = s.live;
  }
  facts.logLines = AppLogger::recentLines();
  co_return facts;
}

Json buildSupportDiagnostics(const SupportDiagnosticsFacts& facts) {
  Json log = Json::array();
  // With 120 lines this starts at index 70. Blank lines are skipped but still count towards the
  // 50, so fewer may be sent.
  const qsizetype from = std::max<qsizetype>(0, facts.logLines.size() - kLogLines);
  for (qsizetype i = from; i < facts.logLines.size(); ++i)
    if (!facts.logLines[i].trimmed().isEmpty()) log.push_back(clean(facts.logLines[i], kLineCodePoints));
  Json out = Json::object();
  out["v"] = 1;
  out["app_version"] = clean(facts.appVersion, 40);
  out["product"] = clean(facts.product, 20);
  out["platform"] = clean(facts.platform, 20);
  out["os"] = clean(facts.osVersion, 120);
  out["locale"] = clean(facts.languageCode, 20);
  // Each element is a pair that starts with a string, so the braces make an object and not an
  // array. A missing sync time is written as null, which keeps the key present.
  out["sync"] =
      Json{{"headline", clean(facts.headline, 40)},
           {"last_synced_at", facts.lastSyncedAt ? Json(SyncDate::toIso(*facts.lastSyncedAt)) : Json(nullptr)},
           {"queued", facts.queuedCount},
           {"parked", facts.parkedCount},
           {"held", facts.heldCount},
           {"live", facts.live}};
  // The log has to be in place before the size is measured, as the loop below dumps the whole
  // object. It counts UTF-8 bytes, where a Persian letter takes two, and removes from the front,
  // where the oldest line is.
  out["log"] = std::move(log);
  while (!out["log"].empty() && qsizetype(out.dump().size()) > kMaxBytes) out["log"].erase(out["log"].begin());
  return out;
}

}  // namespace qiv
