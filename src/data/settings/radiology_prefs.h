#pragma once

#include "core/utils/json.h"
#include "data/capture/file_stamp.h"
#include "data/capture/hot_folder_memory.h"
#include "domain/entities/radiograph_type.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace qiv {

class Preferences;

// Per-device choices of radiograph capture: the scanner source, the watched
// export folder with what was already seen or declined in it, the DICOM
// listener, the sensor's pixel pitch and automatic AI analysis.
class RadiologyPrefs final : public HotFolderMemory {
 public:
  static constexpr int kKnownFolderLimit = 3;
  static constexpr int kDeclinedLimit = 200;
  static constexpr qint64 kDeclinedMaxAgeSeconds = 7 * 24 * 3600;

  using NowMicros = std::function<qint64()>;
  // `nameKey` is the hot-folder memory's key of a file path.
  RadiologyPrefs(Preferences& prefs, std::function<QString(const QString&)> nameKey, NowMicros now = {});

  std::optional<QString> lastTwainSource() const;
  bool watchFolderEnabled() const;
  std::optional<QString> lastWatchedFolder() const;
  std::optional<RadiographType> lastWatchType() const;
  bool dicomListenerEnabled() const;
  int dicomPort() const;
  QString dicomAeTitle() const;
  std::optional<double> sensorPixelPitchMicrons() const;
  bool autoAnalyzeOnImport() const;
  bool isFa() const;
  bool hasCapturePath() const;

  bool setLastTwainSource(const std::optional<QString>& name);
  bool setWatchFolderEnabled(bool on);
  bool setLastWatchedFolder(const QString& path);
  bool setLastWatchType(RadiographType type);
  bool setDicomListenerEnabled(bool on);
  bool setDicomPort(int port);
  bool setDicomAeTitle(const QString& title);
  bool setSensorPixelPitchMicrons(std::optional<double> microns);
  bool setAutoAnalyzeOnImport(bool on);

  // The hot-folder memory's document of a folder (as it wrote it), without
  // the "at" member added here; none when absent or not an object.
  std::optional<Json> knownFilesDocument(const QString& folder) const;
  bool rememberFilesDocument(const QString& folder, const Json& knownFilesDocument);

  // The watcher's memory over those documents, the three newest folders kept.
  std::optional<KnownFolderFiles> knownFiles(const QString& folder) override;
  // Throws PreferencesException when the store refused the write.
  void rememberFiles(const QString& folder, const KnownFolderFiles& files) override;

  QSet<QString> declinedBy(const QString& path, const std::optional<FileStamp>& stamp) const;
  bool rememberDeclined(const QString& path, const FileStamp& stamp, const QString& patientId);

 private:
  Json readObject(const QString& key) const;
  Preferences& prefs_;
  std::function<QString(const QString&)> nameKey_;
  NowMicros now_;
};

}  // namespace qiv
