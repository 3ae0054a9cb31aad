#pragma once

// The user's remembered 3D chart choices: whether the chart opens in 3D, and
// the gums, numbers and x-ray switches. Perio, AI, the preset, the jaw and
// the camera are never remembered.

#include <QString>
#include <map>

namespace qiv {

class Chart3DController;
class Preferences;

class ChartViewPrefs {
 public:
  static inline const QString kChart3d = QStringLiteral("chart.3d");
  static inline const QString kGums = QStringLiteral("chart.3d.gums");
  static inline const QString kNumbers = QStringLiteral("chart.3d.numbers");
  static inline const QString kXray = QStringLiteral("chart.3d.xray");

  explicit ChartViewPrefs(Preferences& prefs) : prefs_(prefs) {}

  bool chart3d() const { return read(kChart3d, false); }
  void setChart3d(bool on) { set(kChart3d, on); }
  bool gums() const { return read(kGums, true); }
  bool numbers() const { return read(kNumbers, true); }
  bool xray() const { return read(kXray, false); }

  // The remembered switches onto the controller (each setter notifies only on a change).
  void applyTo(Chart3DController& controller) const;
  // The controller's switches into the store; runs on every notification, so
  // a value equal to the one last read or written reaches no store.
  void remember(const Chart3DController& controller);

 private:
  bool read(const QString& key, bool fallback) const;
  // Writes only a value that differs from the stored one; a refused write is logged.
  void set(const QString& key, bool value);

  Preferences& prefs_;
  // What this object last read or wrote of each key.
  mutable std::map<QString, bool> known_;
};

}  // namespace qiv
