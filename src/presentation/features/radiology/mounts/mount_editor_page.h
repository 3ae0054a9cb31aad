#pragma once

#include "presentation/features/radiology/mounts/mount_editor_cubit.h"
#include "presentation/features/radiology/mounts/mount_screens.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

class QStackedLayout;

namespace qiv {

class PatientTitle;

class AsyncIconButton;
class DetailHeader;
class ErrorView;
class IconButton;
class MountBoard;
class PdfExport;

// One mount, arranged, read and printed, on the dark viewing theme: its
// board of slots; capture into it, auto-fill, print and the overflow menu
// (rename, delete) in the bar. A member who may not change the patient's
// films sees it, opens its films and prints it. It leaves by itself once
// the mount is deleted, here or elsewhere.
class MountEditorPage : public QWidget {
  Q_OBJECT
 public:
  MountEditorPage(QString mountId, MountScreenDeps deps, std::shared_ptr<PdfExport> exporter,
                  QWidget* parent = nullptr);
  ~MountEditorPage() override;

  MountEditorCubit& cubit() const { return *cubit_; }
  MountBoard* board() const { return board_; }
  QString titleText() const;
  IconButton* captureButton() const { return capture_; }
  IconButton* autoFillButton() const { return autoFill_; }
  // None until a film baker exists.
  AsyncIconButton* printButton() const { return print_; }
  IconButton* menuButton() const { return menu_; }
  ErrorView* errorView() const { return error_; }
  // Shown while the mount or its films are being read.
  QWidget* progressView() const { return progress_; }
  bool editable() const;

  // What the page's controls run, for the events that reach them.
  QCoro::Task<> tapSlot(int index);
  QCoro::Task<> slotMenu(int index);
  QCoro::Task<> pick(int index);
  QCoro::Task<> runAutoFill();
  QCoro::Task<> exportPdf();
  QCoro::Task<> renameMount();
  QCoro::Task<> deleteMount();

 Q_SIGNALS:
  // A print ended: the saved file's path, or empty when it failed.
  void printed(const QString& path);

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void render();
  // The error panel with its Retry, which reads the mount and its films again.
  void showError();
  void leaveIfGone();
  void openFilm(const Radiograph& film);
  void capture();
  void showMenu();
  QCoro::Task<> run(QCoro::Task<> edit);

  MountScreenDeps deps_;
  std::shared_ptr<PdfExport> exporter_;
  std::unique_ptr<MountEditorCubit> cubit_;
  DetailHeader* header_ = nullptr;
  PatientTitle* patientTitle_ = nullptr;
  IconButton* capture_ = nullptr;
  IconButton* autoFill_ = nullptr;
  AsyncIconButton* print_ = nullptr;
  IconButton* menu_ = nullptr;
  QStackedLayout* stack_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* blank_ = nullptr;
  ErrorView* error_ = nullptr;
  QString errorMessage_;
  MountBoard* board_ = nullptr;
  bool leaving_ = false;
};

}  // namespace qiv
