#pragma once

#include "domain/capture/folder_candidate.h"
#include "presentation/features/radiology/radiology_state.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace qiv {

class RadiologyPrefs;

// The answer of the folder candidate sheet: the system's folder dialog, or one folder.
struct WatchChoice {
  bool browse = false;
  std::optional<QString> path;
};

// The likely folders of the sensor's software, and "Browse for another folder…".
class FolderCandidateSheet : public QDialog {
  Q_OBJECT
 public:
  FolderCandidateSheet(const QList<FolderCandidate>& candidates, QWidget* parent = nullptr);
  static QString subtitle(const FolderCandidate& candidate, bool persian);
  const std::optional<WatchChoice>& choice() const { return choice_; }
  void choose(WatchChoice choice);
  static QCoro::Task<std::optional<WatchChoice>> ask(QWidget* context, QList<FolderCandidate> candidates);

 private:
  std::optional<WatchChoice> choice_;
};

// Switches this computer's DICOM receiver on and off and shows what to enter
// on the panoramic or CBCT machine: the AE title, the port and the addresses.
class DicomReceiverDialog : public QDialog {
  Q_OBJECT
 public:
  struct Deps {
    RadiologyPrefs* prefs = nullptr;
    std::function<QCoro::Task<bool>()> start;
    std::function<void()> stop;
    std::function<QCoro::Task<QStringList>()> addresses;
    // Members who may not add films read the details but change nothing.
    bool mayChange = true;
  };
  DicomReceiverDialog(Deps deps, QWidget* parent = nullptr);

  // Follows the receiver of the page's state.
  void follow(const RadiologyState& state);
  QCheckBox* toggle() const { return toggle_; }
  QLineEdit* aeField() const { return ae_; }
  QLineEdit* portField() const { return port_; }
  QLabel* portError() const { return portError_; }
  QLabel* boundPort() const { return bound_; }
  QLabel* addressList() const { return addresses_; }
  QLabel* readOnlyNote() const { return readOnly_; }
  QCoro::Task<> setOn(bool on);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void relabel();
  QCoro::Task<> loadAddresses();
  Deps deps_;
  QList<std::pair<QWidget*, std::pair<QString, QString>>> texts_;
  bool listening_ = false;
  std::optional<int> port_bound_;
  bool busy_ = false;
  QCheckBox* toggle_;
  QLineEdit* ae_;
  QLineEdit* port_;
  QLabel* portError_;
  QLabel* bound_;
  QLabel* addresses_;
  QLabel* readOnly_;
};

// Every image that arrived and waits to be filed, wherever it waits, each
// with what its file says of its patient and "Discard…": one discarded is
// offered on no page again and holds no exit up; its file is deleted when
// the clinic chooses it and the file is the app's own.
class WaitingImagesDialog : public QDialog {
  Q_OBJECT
 public:
  using List = std::function<QList<WaitingFilm>()>;
  // True when the file went with it.
  using Discard = std::function<bool(const WaitingFilm& film, bool removeFile)>;
  WaitingImagesDialog(List list, Discard discard, QWidget* parent = nullptr);
  // The rows' titles, in order.
  QStringList rowTitles() const;
  // Asks, then discards the row's image; for tests and the rows' buttons.
  QCoro::Task<> discardRow(int row);

 private:
  void rebuild();

  List list_;
  Discard discard_;
  QList<WaitingFilm> shown_;
  QVBoxLayout* rows_ = nullptr;
  QStringList titles_;
};

// The radiology diagnostics report as selectable text, with "Copy".
class RadiologyDiagnosticsDialog : public QDialog {
  Q_OBJECT
 public:
  RadiologyDiagnosticsDialog(QString report, QWidget* parent = nullptr);
  const QString& report() const { return report_; }
  void copy();

 private:
  QString report_;
};

}  // namespace qiv
