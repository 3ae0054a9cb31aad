// The perio repository's readers of rows: pulled rows as the server sends
// them, stored rows into records, and the site lists they hold. They stand in
// a file of their own so that the pull fuzz target compiles them, instrumented,
// without the rest of the repository.

#include "data/perio/offline_perio_exam_repository.h"

#include "core/utils/app_logger.h"
#include "data/local/connection.h"
#include "data/local/tables/perio_exams_table.h"
#include "data/local/tables/perio_measurements_table.h"
#include "data/sync/pulled_row_start.h"

#include <limits>

namespace qiv {
namespace {

const QString kPerioTag = QStringLiteral("Perio");

template <typename Value>
Json siteArray(const QList<Value>& values) {
  Json array = Json::array();
  for (const Value& v : values) array.push_back(v);
  return array;
}

constexpr qsizetype kMaxSiteListText = 4096;
constexpr qsizetype kMaxSites = 64;

std::optional<Json> siteListJson(const QString& text) {
  if (text.size() > kMaxSiteListText) {
    AppLogger::warning(kPerioTag, QStringLiteral("stored site list of %1 characters read as empty").arg(text.size()));
    return std::nullopt;
  }
  auto parsed = tryParseJson(text);
  if (!parsed || !parsed->is_array()) return std::nullopt;
  if (qsizetype(parsed->size()) > kMaxSites) {
    AppLogger::warning(kPerioTag, QStringLiteral("stored site list of %1 sites read as empty").arg(parsed->size()));
    return std::nullopt;
  }
  return parsed;
}

// A pulled value of a text column: the fallback when absent or null; another
// kind fails the row.
QString pulledText(const Json& row, const char* key, const QString& fallback) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return fallback;
  if (!it->is_string()) throw std::runtime_error(std::string("pulled perio row with a non-text ") + key);
  return it->get<QString>();
}

std::optional<QString> pulledOptText(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw std::runtime_error(std::string("pulled perio row with a non-text ") + key);
  return it->get<QString>();
}

bool pulledFlag(const Json& row, const char* key) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw std::runtime_error(std::string("pulled perio row with a non-boolean ") + key);
  return it->get<bool>();
}

// A whole number of an int column: a fraction is cut toward zero; no number,
// or one beyond an int, fails the row (a default would change the chart).
std::optional<qint64> pulledSmallInt(const Json& row, const char* key, const QString& id) {
  const auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  const auto value = it->is_number() ? jsonNumberAsInt(*it) : std::nullopt;
  if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
    AppLogger::warning(
        kPerioTag,
        QStringLiteral("pulled perio measurement %1 with an unreadable %2 skipped").arg(id, QString::fromLatin1(key)));
    throw std::runtime_error(std::string("pulled perio measurement with an unreadable ") + key);
  }
  return value;
}

}  // namespace

PerioExam OfflinePerioExamRepository::toExam(const PerioExamRow& row) {
  return PerioExam{row.id, row.patientId, row.dateRecorded, row.examinerId, row.createdBy};
}

PerioMeasurement OfflinePerioExamRepository::toMeasurement(const PerioMeasurementRow& row) {
  PerioMeasurement m;
  m.id = row.id;
  m.examId = row.examId;
  m.toothNumber = int(row.toothNumber);
  m.probingDepths = siteInts(row.probingDepthsJson);
  m.bleeding = siteFlags(row.bleedingSitesJson);
  m.suppuration = siteFlags(row.suppurationSitesJson);
  m.recession = siteInts(row.recessionSitesJson);
  if (row.mobility) m.mobility = int(*row.mobility);
  if (row.furcation) m.furcation = int(*row.furcation);
  return m;
}

QList<int> OfflinePerioExamRepository::siteInts(const QString& text) {
  const QList<int> fallback(6, 0);
  const auto array = siteListJson(text);
  if (!array) return fallback;
  QList<int> out;
  out.reserve(qsizetype(array->size()));
  for (const Json& element : *array) {
    if (!element.is_number()) return fallback;
    const auto value = jsonNumberAsInt(element);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
      AppLogger::warning(kPerioTag, QStringLiteral("stored site list with a number beyond the integers read as empty"));
      return fallback;
    }
    out.append(int(*value));
  }
  return out;
}

QList<bool> OfflinePerioExamRepository::siteFlags(const QString& text) {
  const auto array = siteListJson(text);
  if (!array) return QList<bool>(6, false);
  QList<bool> out;
  out.reserve(qsizetype(array->size()));
  for (const Json& element : *array) out.append(element.is_boolean() && element.get<bool>());
  return out;
}

QString OfflinePerioExamRepository::siteText(const QList<int>& values) { return toJsonText(siteArray(values)); }
QString OfflinePerioExamRepository::siteText(const QList<bool>& values) { return toJsonText(siteArray(values)); }
void OfflinePerioExamRepository::applyRemoteExam(Connection& c, const Json& row) {
  // An exam dated by this device's clock would pose as today's exam.
  const PulledRowRules rules{kPerioTag, QStringLiteral("perio exam"), {"date_recorded"}};
  const auto pulled =
      startPulledRow<PerioExamsTable>(c, row, rules, [&c](const QString& id, const std::optional<PerioExamRow>&) {
        c.deleteWhere<PerioMeasurementsTable>(QStringLiteral("exam_id = ?"), {id});
      });
  if (!pulled) return;
  PerioExamsCompanion change;
  change.id = pulled->id;
  change.patientId = pulledText(row, "patient_id", QString());
  change.dateRecorded = pulledTime(row, "date_recorded", pulled->stored, &PerioExamRow::dateRecorded);
  change.examinerId = pulledOptText(row, "examiner_id");
  // Only a row that names its author changes it: this device's own push
  // comes back without one, and an emptied author would lock an assistant
  // out of their own exam.
  if (auto author = pulledOptText(row, "created_by")) change.createdBy = *author;
  change.clinicId = pulledText(row, "clinic_id", QString());
  change.updatedAt = pulled->updatedAt;
  change.deleted = pulledFlag(row, "deleted");
  pulled->write(c, change);
}

void OfflinePerioExamRepository::applyRemoteMeasurement(Connection& c, const Json& row) {
  const PulledRowRules rules{kPerioTag, QStringLiteral("perio measurement")};
  const auto pulled = startPulledRow<PerioMeasurementsTable>(c, row, rules);
  if (!pulled) return;
  PerioMeasurementsCompanion change;
  change.id = pulled->id;
  change.examId = pulledText(row, "exam_id", QString());
  change.toothNumber = pulledSmallInt(row, "tooth_number", pulled->id).value_or(0);
  change.probingDepthsJson = pulledText(row, "probing_depths_json", QStringLiteral("[]"));
  change.bleedingSitesJson = pulledText(row, "bleeding_sites_json", QStringLiteral("[]"));
  change.suppurationSitesJson = pulledText(row, "suppuration_sites_json", QStringLiteral("[]"));
  change.recessionSitesJson = pulledText(row, "recession_sites_json", QStringLiteral("[0,0,0,0,0,0]"));
  change.mobility = pulledSmallInt(row, "mobility", pulled->id);
  change.furcation = pulledSmallInt(row, "furcation", pulled->id);
  change.clinicId = pulledText(row, "clinic_id", QString());
  change.updatedAt = pulled->updatedAt;
  change.deleted = pulledFlag(row, "deleted");
  pulled->write(c, change);
}

}  // namespace qiv
