/*
 * Stores radiograph capture choices as single keys in Preferences, along with two JSON memories:
 * the files known per watched folder and the patients declined per file. Plain choices pass
 * straight through, and some getters supply a fallback when nothing usable is stored. Both
 * memories are written the same way: readObject parses the stored text, one entry is replaced and
 * stamped with now_(), newestFirst trims the object, and the whole text goes back under its key.
 * Their stamps are in microseconds. A file's declined entry counts only while the file still has
 * the size and modification time it was stored with.
 */
#include "data/settings/radiology_prefs.h"

#include "core/settings/preferences.h"
#include "core/utils/code_enum.h"

#include <algorithm>
#include <vector>

namespace qiv {

namespace {

const QString kTwainSource = QStringLiteral("radiograph_twain_source");
const QString kWatchEnabled = QStringLiteral("radiograph_watch_enabled");
const QString kWatchFolder = QStringLiteral("radiograph_watch_folder");
const QString kWatchType = QStringLiteral("radiograph_watch_type");
const QString kWatchKnown = QStringLiteral("radiograph_watch_known_v1");
const QString kWatchDeclined = QStringLiteral("radiograph_watch_declined_v1");
const QString kDicomEnabled = QStringLiteral("radiograph_dicom_enabled");
const QString kDicomPort = QStringLiteral("radiograph_dicom_port");
const QString kDicomAe = QStringLiteral("radiograph_dicom_ae");
const QString kPixelPitch = QStringLiteral("radiograph_sensor_pixel_pitch_um");
const QString kAutoAnalyze = QStringLiteral("radiograph_auto_analyze");
// Only read here, by isFa; this class has no setter for it.
const QString kAppLocale = QStringLiteral("app_locale");

// Lenient read for sorting and ageing: a missing member, a value that is not an object or a
// fractional number such as 1.5 counts as 0, which sorts behind any positive stamp.
qint64 intMember(const Json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto it = object.find(key);
  return it != object.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Keeps the `limit` entries with the newest "at".
Json newestFirst(const Json& object, size_t limit) {
  std::vector<std::pair<std::string, Json>> entries;
  for (auto it = object.begin(); it != object.end(); ++it) entries.emplace_back(it.key(), it.value());
  // The sort is stable, so entries with equal stamps keep the order in which the object listed
  // them. With a limit of 3 and stamps 10, 40, 20 and 30, the entry stamped 10 is left out.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return intMember(a.second, "at") > intMember(b.second, "at"); });
  Json out = Json::object();
  for (size_t i = 0; i < entries.size() && i < limit; ++i) out[entries[i].first] = entries[i].second;
  return out;
}

}  // namespace

RadiologyPrefs::RadiologyPrefs(Preferences& prefs, std::function<QString(const QString&)> nameKey, NowMicros now)
    : prefs_(prefs), nameKey_(std::move(nameKey)), now_(std::move(now)) {
  // Milliseconds times 1000 give microseconds, the unit in which rememberDeclined computes its age
  // limit.
  if (!now_) now_ = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
}

std::optional<QString> RadiologyPrefs::lastTwainSource() const { return prefs_.getString(kTwainSource); }
bool RadiologyPrefs::watchFolderEnabled() const { return prefs_.getBool(kWatchEnabled).value_or(false); }
std::optional<QString> RadiologyPrefs::lastWatchedFolder() const { return prefs_.getString(kWatchFolder); }

std::optional<RadiographType> RadiologyPrefs::lastWatchType() const {
  const auto stored = prefs_.getString(kWatchType);
  if (!stored) return std::nullopt;
  // An unknown code must not fall back to a default type.
  const RadiographType type = fromCode<RadiographType>(*stored);
  if (code(type) != *stored) return std::nullopt;
  return type;
}

bool RadiologyPrefs::dicomListenerEnabled() const { return prefs_.getBool(kDicomEnabled).value_or(false); }
int RadiologyPrefs::dicomPort() const { return int(prefs_.getInt(kDicomPort).value_or(11112)); }
QString RadiologyPrefs::dicomAeTitle() const { return prefs_.getString(kDicomAe).value_or(QStringLiteral("QIV_SCP")); }

std::optional<double> RadiologyPrefs::sensorPixelPitchMicrons() const {
  const auto v = prefs_.getDouble(kPixelPitch);
  // The setter applies the same rule, so 0 or less means "not set" on both sides.
  if (!v || *v <= 0) return std::nullopt;
  return v;
}

bool RadiologyPrefs::autoAnalyzeOnImport() const { return prefs_.getBool(kAutoAnalyze).value_or(false); }
bool RadiologyPrefs::isFa() const { return prefs_.getString(kAppLocale) == QStringLiteral("fa"); }

bool RadiologyPrefs::hasCapturePath() const {
  // A remembered scanner or folder counts even while folder watching is switched off; the DICOM
  // listener counts only while it is on.
  return prefs_.contains(kTwainSource) || prefs_.contains(kWatchFolder) || dicomListenerEnabled();
}

bool RadiologyPrefs::setLastTwainSource(const std::optional<QString>& name) {
  // Clearing removes the key instead of storing an empty text, because hasCapturePath tests
  // whether the key is present.
  return name ? prefs_.setString(kTwainSource, *name) : prefs_.remove(kTwainSource);
}
bool RadiologyPrefs::setWatchFolderEnabled(bool on) { return prefs_.setBool(kWatchEnabled, on); }
bool RadiologyPrefs::setLastWatchedFolder(const QString& path) { return prefs_.setString(kWatchFolder, path); }
bool RadiologyPrefs::setLastWatchType(RadiographType type) { return prefs_.setString(kWatchType, code(type)); }
bool RadiologyPrefs::setDicomListenerEnabled(bool on) { return prefs_.setBool(kDicomEnabled, on); }
bool RadiologyPrefs::setDicomPort(int port) { return prefs_.setInt(kDicomPort, port); }
bool RadiologyPrefs::setDicomAeTitle(const QString& title) { return prefs_.setString(kDicomAe, title); }

bool RadiologyPrefs::setSensorPixelPitchMicrons(std::optional<double> microns) {
  if (!microns || *microns <= 0) return prefs_.remove(kPixelPitch);
  return prefs_.setDouble(kPixelPitch, *microns);
}

bool RadiologyPrefs::setAutoAnalyzeOnImport(bool on) { return prefs_.setBool(kAutoAnalyze, on); }

Json RadiologyPrefs::readObject(const QString& key) const {
  return jsonObjectOrEmpty(prefs_.getString(key).value_or(QString()));
}

std::optional<Json> RadiologyPrefs::knownFilesDocument(const QString& folder) const {
  const Json all = readObject(kWatchKnown);
  const auto it = all.find(folder.toStdString());
  if (it == all.end() || !it->is_object()) return std::nullopt;
  Json doc = *it;
  // The stamp belongs to this class, not to the document, so the caller gets back what it handed
  // in.
  doc.erase("at");
  return doc;
}

bool RadiologyPrefs::rememberFilesDocument(const QString& folder, const Json& knownFilesDocument) {
  Json all = readObject(kWatchKnown);
  const std::string key = folder.toStdString();
  all.erase(key);
  // Anything but an object is remembered as an empty one, so knownFilesDocument still finds an
  // entry for the folder.
  Json entry = knownFilesDocument.is_object() ? knownFilesDocument : Json::object();
  entry["at"] = now_();
  all[key] = entry;
  // Trimming comes after the new stamp is set, so remembering a fourth folder pushes out the one
  // remembered longest ago.
  return prefs_.setString(kWatchKnown, toJsonText(newestFirst(all, kKnownFolderLimit)));
}

std::optional<KnownFolderFiles> RadiologyPrefs::knownFiles(const QString& folder) {
  const auto document = knownFilesDocument(folder);
  // No document means the folder is not remembered, which the caller can tell apart from a
  // remembered folder without files.
  if (!document) return std::nullopt;
  return KnownFolderFiles::fromJson(*document);
}

void RadiologyPrefs::rememberFiles(const QString& folder, const KnownFolderFiles& files) {
  if (!rememberFilesDocument(folder, files.toJson()))
    throw PreferencesException("the preferences refused the remembered folder files");
}

QSet<QString> RadiologyPrefs::declinedBy(const QString& path, const std::optional<FileStamp>& stamp) const {
  QSet<QString> out;
  // Without a stamp the file cannot be matched to its entry, so nobody counts as having declined
  // it.
  if (!stamp) return out;
  const Json all = readObject(kWatchDeclined);
  const auto it = all.find(nameKey_(path).toStdString());
  if (it == all.end() || !it->is_object()) return out;
  const Json& entry = *it;
  const auto s = entry.find("s");
  const auto m = entry.find("m");
  if (s == entry.end() || !s->is_number_integer() || s->get<qint64>() != stamp->size) return out;
  // The file's time is compared as milliseconds times 1000, exactly as rememberDeclined writes it;
  // both places must change together. A file rewritten under the same name no longer matches, and
  // its earlier refusals stop counting.
  if (m == entry.end() || !m->is_number_integer() || m->get<qint64>() != stamp->modified.toMSecsSinceEpoch() * 1000)
    return out;
  const auto p = entry.find("p");
  if (p == entry.end() || !p->is_array()) return out;
  for (const Json& id : *p)
    if (id.is_string()) out.insert(QString::fromStdString(id.get<std::string>()));
  return out;
}

bool RadiologyPrefs::rememberDeclined(const QString& path, const FileStamp& stamp, const QString& patientId) {
  Json all = readObject(kWatchDeclined);
  // Must run before the entry is overwritten below. It is empty when the stored entry has another
  // size or time, so refusals of an earlier version of the file are not carried over.
  QSet<QString> patients = declinedBy(path, stamp);
  const bool isNew = !patients.contains(patientId);
  Json ids = Json::array();
  // Keep the stored order, the new patient last.
  {
    const auto it = all.find(nameKey_(path).toStdString());
    // A non-empty set proves that declinedBy matched this entry and found "p" to be an array, so
    // it can be walked without further checks. The ids are copied from the array because a QSet
    // has no order.
    if (!patients.isEmpty() && it != all.end())
      for (const Json& id : (*it)["p"])
        if (id.is_string()) ids.push_back(id);
  }
  if (isNew) ids.push_back(patientId);
  const qint64 now = now_();
  all[nameKey_(path).toStdString()] =
      Json{{"s", stamp.size}, {"m", stamp.modified.toMSecsSinceEpoch() * 1000}, {"p", ids}, {"at", now}};
  // Seven days are 604800 seconds, so the limit lies 604800000000 microseconds before now.
  const qint64 oldest = now - kDeclinedMaxAgeSeconds * 1000000;
  Json fresh = Json::object();
  // Age is judged by the file's modification time "m", while the trimming below ranks by "at", the
  // time of the refusal. An entry without an integer "m" reads as 0 and is dropped.
  for (auto it = all.begin(); it != all.end(); ++it)
    if (intMember(it.value(), "m") >= oldest) fresh[it.key()] = it.value();
  return prefs_.setString(kWatchDeclined, toJsonText(newestFirst(fresh, kDeclinedLimit)));
}

}  // namespace qiv
