#pragma once

#include "domain/entities/prescription.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <functional>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace qiv {

class DetailHeader;
class IconButton;

// Whether the photo's file is on this device (inside the app's folders).
bool rxImageHasLocalFile(const RxImage& image);
// The side of the remove control's tap square of a thumbnail.
double rxRemoveTarget(int thumbnailSize);

// A square photo: the file on this device when there is one, else the stored
// copy; a band with a cloud-off mark while it has no link yet; and an
// optional remove control at the top end corner.
class RxImageThumb : public QWidget {
  Q_OBJECT
 public:
  RxImageThumb(RxImage image, int size, std::function<void()> onTap, std::function<void()> onRemove = {},
               QWidget* parent = nullptr);
  const RxImage& image() const { return image_; }
  // The picture read from the device; null when the stored copy is shown.
  const QImage& localPicture() const { return local_; }
  bool showsLocalOnlyBand() const { return !image_.hasUrl(); }
  QWidget* removeButton() const { return remove_; }
  QWidget* remoteImage() const { return remote_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  RxImage image_;
  int size_;
  std::function<void()> onTap_;
  QImage local_;
  QWidget* remote_ = nullptr;
  QWidget* remove_ = nullptr;
};

// The photos of a prescription in one scrolling row; a tap opens the viewer
// at that photo. Nothing shows when there are none.
class RxAttachmentStrip : public QWidget {
  Q_OBJECT
 public:
  RxAttachmentStrip(QList<RxImage> images, int size, QWidget* parent = nullptr);
  QList<RxImageThumb*> thumbs() const { return thumbs_; }

 private:
  QList<RxImage> images_;
  QList<RxImageThumb*> thumbs_;
};

// The editor's tile that adds photos: a camera mark over its label.
class RxAddAttachmentTile : public QWidget {
  Q_OBJECT
 public:
  RxAddAttachmentTile(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QString label() const { return label_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString label_;
  std::function<void()> onTap_;
};

// One photo of the viewer: up to five times zoom, panned only while zoomed.
class RxZoomablePage : public QWidget {
  Q_OBJECT
 public:
  explicit RxZoomablePage(RxImage image, QWidget* parent = nullptr);
  double scale() const { return scale_; }
  bool zoomed() const { return zoomed_; }
  void setScale(double scale);

 Q_SIGNALS:
  void zoomedChanged(bool zoomed);
  // A sideways drag of the unzoomed photo: +1 for the next, -1 for the previous.
  void swiped(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void followScale();
  RxImage image_;
  QImage local_;
  QWidget* remote_ = nullptr;
  double scale_ = 1;
  QPointF pan_;
  QPointF pressAt_;
  bool zoomed_ = false;
};

// The photos full page, one at a time, titled by the caption or by
// "Attachment 3 of 5"; turning pages stops while the photo is zoomed.
class RxImageViewer : public QWidget {
  Q_OBJECT
 public:
  RxImageViewer(QList<RxImage> images, int index, QWidget* parent = nullptr);
  int index() const { return index_; }
  QString titleText() const;
  bool swipeEnabled() const { return !zoomed_; }
  RxZoomablePage* currentPage() const { return pages_.value(index_); }
  // Turns to the next or the previous photo, unless the photo is zoomed.
  bool turn(int step);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void show(int index);

  QList<RxImage> images_;
  int index_;
  bool zoomed_ = false;
  DetailHeader* header_;
  QStackedLayout* stack_;
  QList<RxZoomablePage*> pages_;
};

// Pushes the viewer over the page that shows `from`.
QCoro::Task<> openRxImageViewer(QWidget* from, QList<RxImage> images, int index);

}  // namespace qiv
