#pragma once

#include "domain/capture/sensor_capture_stage.h"

#include <QHash>
#include <QStringList>
#include <optional>

namespace qiv {

// The one list of TWAIN sources the user sees, each with the side that
// serves it, in the order the sources were added.
class CaptureSourceRoutes {
 public:
  // Adds a source not yet listed; a name already listed keeps its side.
  void add(const QString& name, CaptureHost host);
  bool contains(const QString& name) const { return hosts_.contains(name); }
  std::optional<CaptureHost> hostOf(const QString& name) const;
  const QStringList& names() const { return names_; }
  bool isEmpty() const { return names_.isEmpty(); }

  friend bool operator==(const CaptureSourceRoutes& a, const CaptureSourceRoutes& b) {
    return a.names_ == b.names_ && a.hosts_ == b.hosts_;
  }

 private:
  QStringList names_;
  QHash<QString, CaptureHost> hosts_;
};

// The in-process plug-in's sources first, then the worker's that it does not
// offer under the same name; blank names are dropped, names are kept as given.
CaptureSourceRoutes mergeCaptureSources(const QStringList& inProcNames, const QStringList& workerNames);

}  // namespace qiv
