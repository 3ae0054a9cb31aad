#pragma once

#include "domain/support/support_repository.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

namespace qiv {

class OrvaneButton;
class ThemedLabel;

// A request or a reply carries at most this many screenshots.
inline constexpr int kSupportScreenshotsMax = 3;

// Lets the member pick image files and answers at most `room` screenshots, in
// the order the dialog answered them; none when nothing was picked. Throws
// when a picked file cannot be read.
using SupportScreenshotPicker = std::function<QCoro::Task<QList<SupportScreenshot>>(int room)>;

// The extension a screenshot is kept under: the text after the name's last
// ".", in lower case ("png" when the name has none).
QString supportScreenshotExtension(const QString& path);
// The screenshots of the chosen files, at most `room` of them, read whole in
// file order. Throws AppException naming the file that cannot be read.
QList<SupportScreenshot> readSupportScreenshots(const QStringList& files, int room);

// The notice of screenshots that did not upload: nothing was stored.
QString supportUploadFailedNotice(bool fa);
// The references of the uploaded screenshots; none when the upload failed
// (logged).
QCoro::Task<std::optional<QStringList>> uploadedSupportScreenshots(SupportScreenshots* uploads,
                                                                   QList<SupportScreenshot> shots);

// The screenshots picked for a request or a reply: a thumbnail of each with
// its remove button, "Add a screenshot" while there is room, and the note
// that they go to Qiv support. The field keeps the list; `changed` tells each
// addition and removal.
class SupportScreenshotsField : public QWidget {
  Q_OBJECT
 public:
  explicit SupportScreenshotsField(SupportScreenshotPicker pick, QWidget* parent = nullptr);
  ~SupportScreenshotsField() override;

  const QList<SupportScreenshot>& shots() const { return shots_; }
  void setShots(QList<SupportScreenshot> shots);
  // Adding and removing possible (not while a send runs).
  void setFieldEnabled(bool enabled);
  OrvaneButton* addButton() const { return add_; }

 Q_SIGNALS:
  void changed(const QList<qiv::SupportScreenshot>& shots);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  void retext();
  QCoro::Task<> add();

  SupportScreenshotPicker pick_;
  QList<SupportScreenshot> shots_;
  bool enabled_ = true;
  bool picking_ = false;
  QWidget* thumbs_;
  OrvaneButton* add_;
  ThemedLabel* note_;
};

// The sent screenshots of a message, each loaded from the clinic's storage;
// a tap on one shows it whole, to pan and zoom.
class SupportScreenshotThumbs : public QWidget {
  Q_OBJECT
 public:
  explicit SupportScreenshotThumbs(QWidget* parent = nullptr);
  void setAttachments(const QStringList& references);
  const QStringList& attachments() const { return references_; }

 private:
  QStringList references_;
};

}  // namespace qiv
