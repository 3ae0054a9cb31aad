#pragma once

#include <QListView>
#include <QPointer>

class QScrollArea;

namespace qiv {

class RecordListModelBase;

// The view of a record list: a frameless QListView with the shared row
// delegate, one selected row, smooth scrolling, and rows that stay put: when
// a new list is published the first row in sight keeps its place on screen
// (rows added or removed above it do not push it away; a list scrolled to
// its top stays at the top and shows rows that come first), and selection
// and the current row follow their records.
class RecordListView : public QListView {
  Q_OBJECT
  Q_PROPERTY(QString currentId READ currentId WRITE setCurrentId NOTIFY currentIdChanged)
 public:
  explicit RecordListView(QWidget* parent = nullptr);

  // Takes a RecordListModelBase; another model shows without the anchoring.
  void setModel(QAbstractItemModel* model) override;
  RecordListModelBase* recordModel() const;

  // The current row's record id; empty for none.
  QString currentId() const;
  // Makes that record's row current and selected, scrolled into sight; none
  // when the id is not listed.
  void setCurrentId(const QString& id);
  // Whether one click opens a row, whatever the platform's habit (a double
  // click on most Linux desktops); Enter opens it either way.
  void setOpensOnClick(bool on) { opensOnClick_ = on; }
  bool opensOnClick() const { return opensOnClick_; }
  // A list inside a scrolling page: no scroll bar of its own, and as tall as
  // its rows, laid out again whenever the list or its width changes.
  void setFitsContent(bool on);
  bool fitsContent() const { return fits_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // A list that fits its content brings the row into sight by scrolling the
  // page it stands in.
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

 Q_SIGNALS:
  void currentIdChanged(const QString& id);
  // A row opened by click, double click or Enter (as the platform decides,
  // or by one click when the view opens on click).
  void recordActivated(const QString& id);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void updateGeometries() override;
  // The rows' spoken texts follow the screen's language.
  void changeEvent(QEvent* event) override;
  // A list that fits its content leaves the wheel to the page it stands in.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void keepAnchor();
  void restoreAnchor();
  // The scroll area of the page a fitted list stands in, if any.
  QScrollArea* enclosingArea() const;

  QPointer<RecordListModelBase> records_;
  // Kept by id: a published list may reset the model.
  QString anchorId_;
  int anchorTop_ = 0;
  QString keptCurrentId_;
  bool keptSelected_ = false;
  QString reportedId_;
  bool opensOnClick_ = false;
  bool fits_ = false;
  int fittedHeight_ = 0;
  // A mouse event is being handled: its activation is the click's.
  bool inMouseEvent_ = false;
  // Between a published list's notice and its end.
  bool publishing_ = false;
};

}  // namespace qiv
