#pragma once

#include "domain/entities/radiograph.h"
#include "domain/imaging/radiograph_repository.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QBoxLayout;
class QFrame;

namespace qiv {

class PatientTitle;

class PatientRepository;

class OrvaneButton;
class RadiographCanvas;
class RadiographRenderer;
class RadiographViewerCubit;
class RadiologyPrefs;
class ValueWatchBase;
class ZoomTransform;

// The film that best pairs with `anchor`: one of the same teeth and type
// first, then the same teeth, then the same type; within each an older film
// before a newer one, then the newest, then by id. None without another film.
std::optional<Radiograph> defaultComparePartner(const Radiograph& anchor, const QList<Radiograph>& films);

// A film store that reads through to the real one and writes nothing: every
// write ends at once, and those that say whether something changed say no.
class ViewOnlyRadiographs : public RadiographRepository {
 public:
  explicit ViewOnlyRadiographs(RadiographRepository& films) : films_(films) {}
  QCoro::Task<std::optional<Radiograph>> getRadiograph(QString id) override;
  QCoro::Task<QList<Radiograph>> getRadiographsForPatient(QString patientId) override;
  std::unique_ptr<ValueWatch<Watched<Radiograph>>> watchRadiographsForPatient(QString patientId) override;
  QCoro::Task<> saveRadiographs(QList<Radiograph> films) override;
  QCoro::Task<bool> saveNote(QString id, std::optional<QString> note) override;
  QCoro::Task<bool> saveCalibration(QString id, std::optional<double> mmPerPixel,
                                    std::optional<QString> source) override;
  QCoro::Task<bool> saveImageEdits(QString id, std::optional<QString> editsJson) override;
  QCoro::Task<bool> saveAnnotations(QString id, std::optional<QString> annotationsJson) override;
  QCoro::Task<bool> saveRemoteUrl(QString id, std::optional<QString> remoteUrl) override;
  QCoro::Task<bool> saveAiFindings(QString id, std::optional<QString> findingsJson) override;
  QCoro::Task<bool> saveCaptureDate(QString id, DateTime captureDate) override;
  QCoro::Task<bool> saveTags(QString id, std::optional<QString> toothNumbers,
                             std::optional<RadiographType> type) override;
  QCoro::Task<bool> deleteRadiograph(QString id) override;
  QCoro::Task<bool> restoreRadiograph(QString id) override;
  QCoro::Task<bool> movePatient(QString id, QString newPatientId) override;
  QCoro::Task<int> purgeDeletedFiles(FileDeleter deleteFile, DateTime olderThan) override;

 private:
  RadiographRepository& films_;
};

struct RadiographComparePageDeps {
  RadiographRenderer& renderer;
  RadiographRepository& films;
  RadiologyPrefs* prefs = nullptr;
  // Whose record the page is: its title names them; none names no one.
  PatientRepository* patients = nullptr;
};

class ComparePane;

// Two films of one patient side by side (one above the other below 600
// pixels), each zoomed and panned on its own canvas, the two views linked
// unless the user unlinks them. Opened for one film, it picks the partner
// itself. Nothing here writes to the films.
class RadiographComparePage : public QWidget {
  Q_OBJECT
 public:
  RadiographComparePage(QString patientId, std::optional<QString> a, std::optional<QString> b,
                        RadiographComparePageDeps deps, QWidget* parent = nullptr);
  ~RadiographComparePage() override;

  std::optional<QString> leftId() const { return leftId_; }
  std::optional<QString> rightId() const { return rightId_; }
  bool linked() const { return linked_; }
  // Whether the patient's films have come: until then the sides are only
  // the films the page was opened with, not yet checked or paired.
  bool listed() const { return listed_; }
  void setLinked(bool linked);
  void swapSides();
  ZoomTransform& transform(bool left) const { return left ? *left_ : *right_; }
  ComparePane* pane(bool left) const { return left ? leftPane_ : rightPane_; }
  bool sideBySide() const;
  // The films the pickers offer: neither shown one.
  QList<Radiograph> choices() const;
  void pick(bool left, const QString& id);

 Q_SIGNALS:
  void filmsShown();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void onFilms();
  void refresh();
  void retranslate();
  void mirror(ZoomTransform* from, ZoomTransform* to);
  QCoro::Task<> openPicker(bool left);

  QString patientId_;
  std::optional<QString> leftId_, rightId_;
  RadiographComparePageDeps deps_;
  std::unique_ptr<ViewOnlyRadiographs> viewOnly_;
  std::unique_ptr<ValueWatchBase> watch_;
  QList<Radiograph> films_;
  bool listed_ = false;
  bool defaultsApplied_ = false;
  bool linked_ = true;
  bool mirroring_ = false;
  ZoomTransform* left_;
  ZoomTransform* right_;
  QLabel* title_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  OrvaneButton* link_ = nullptr;
  OrvaneButton* swap_ = nullptr;
  QBoxLayout* panes_ = nullptr;
  QFrame* divider_ = nullptr;
  ComparePane* leftPane_ = nullptr;
  ComparePane* rightPane_ = nullptr;
};

// One side of the compare page: its film's header, invert toggle and picker
// button over its canvas, with a state holder of its own that writes nothing.
class ComparePane : public QWidget {
  Q_OBJECT
 public:
  ComparePane(std::optional<Radiograph> film, ZoomTransform& transform, bool hasChoices, std::function<void()> onPick,
              const RadiographComparePageDeps& deps, RadiographRepository& viewOnly, QWidget* parent = nullptr);
  ~ComparePane() override;
  const std::optional<Radiograph>& film() const { return film_; }
  RadiographViewerCubit* cubit() const { return cubit_.get(); }
  RadiographCanvas* canvas() const { return canvas_; }
  QString message() const;
  void setHasChoices(bool hasChoices);
  OrvaneButton* invertButton() const { return invert_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  std::optional<Radiograph> film_;
  std::unique_ptr<RadiographViewerCubit> cubit_;
  std::function<void()> onPick_;
  bool hasChoices_;
  QLabel* header_ = nullptr;
  QLabel* text_ = nullptr;
  OrvaneButton* invert_ = nullptr;
  OrvaneButton* choose_ = nullptr;
  QWidget* busy_ = nullptr;
  RadiographCanvas* canvas_ = nullptr;
};

}  // namespace qiv
