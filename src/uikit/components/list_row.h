#pragma once

#include "uikit/icons/app_icon.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QSpacerItem;
class QVBoxLayout;

namespace qiv {

class AppCard;
class DirectedText;
class InkRipple;

// Leading element, title (optionally a name laid out in its own direction)
// with an optional subtitle under it, trailing element; tappable. Every part
// can be set again at any time and updates the row in place.
class ListRow : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
  Q_PROPERTY(bool titleIsName READ titleIsName WRITE setTitleIsName NOTIFY titleIsNameChanged)
  Q_PROPERTY(int titleMaxLines READ titleMaxLines WRITE setTitleMaxLines NOTIFY titleMaxLinesChanged)
  Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY subtitleChanged)
  Q_PROPERTY(bool tappable READ tappable WRITE setTappable NOTIFY tappableChanged)
  Q_PROPERTY(QMargins inset READ inset WRITE setInset)
 public:
  explicit ListRow(QWidget* parent = nullptr);
  explicit ListRow(const QString& title, QWidget* parent = nullptr);

  QString title() const;
  void setTitle(const QString& title);
  bool titleIsName() const { return titleIsName_; }
  void setTitleIsName(bool name);
  int titleMaxLines() const { return titleMaxLines_; }
  void setTitleMaxLines(int lines);

  // A plain subtitle in the small role; empty hides it. It replaces a
  // subtitle widget, as a subtitle widget replaces it.
  QString subtitle() const;
  void setSubtitle(const QString& subtitle);
  // Any widget under the title (chips, details); the row takes it and
  // deletes the one it held. Null takes it away.
  void setSubtitleWidget(QWidget* subtitle);
  QWidget* subtitleWidget() const { return subtitle_; }

  // The widgets at the start and the end; the row takes them and deletes the
  // one it held. Null takes it away.
  void setLeading(QWidget* leading);
  void setTrailing(QWidget* trailing);
  QWidget* leading() const { return leading_; }
  QWidget* trailing() const { return trailing_; }

  // A tappable row shows the hand, the hover tint and the ripple, and emits tapped().
  bool tappable() const { return tappable_; }
  void setTappable(bool tappable);

  QMargins inset() const;
  void setInset(const QMargins& inset);

  QWidget* titleWidget() const;

 Q_SIGNALS:
  void titleChanged(const QString& title);
  void titleIsNameChanged(bool name);
  void titleMaxLinesChanged(int lines);
  void subtitleChanged(const QString& subtitle);
  void tappableChanged(bool tappable);
  // A click released inside a tappable row.
  void tapped();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void replaceSubtitle(QWidget* subtitle);
  QHBoxLayout* row_;
  QVBoxLayout* column_;
  DirectedText* title_;
  // Guarded: a caller may delete a part it handed over.
  QPointer<QWidget> leading_;
  QPointer<QWidget> subtitle_;
  QPointer<QWidget> trailing_;
  QSpacerItem* leadingGap_;
  QSpacerItem* subtitleGap_;
  QSpacerItem* trailingGap_;
  DirectedText* subtitleLabel_ = nullptr;
  InkRipple* ripple_ = nullptr;
  bool titleIsName_ = false;
  int titleMaxLines_ = 1;
  bool tappable_ = false;
  bool hovered_ = false;
};

// Optional icon, title (page-title role, or title role when compact) with an
// optional subtitle, and a text-button action at the end when both its label
// and its action are given.
class SectionHeader : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString title{};
    QString subtitle{};
    std::optional<AppIconKind> icon{};
    QString actionLabel{};
    std::function<void()> onAction{};
    bool compact = false;
  };
  explicit SectionHeader(Options options, QWidget* parent = nullptr);
  QWidget* actionButton() const { return action_; }

 private:
  QWidget* action_ = nullptr;
};

}  // namespace qiv
