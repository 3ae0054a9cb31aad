#pragma once

#include "uikit/layout/widget_retire.h"

#include <QWidget>
#include <functional>

class QHBoxLayout;
class QVBoxLayout;

namespace qiv {

class LanguageCorner;
class LocaleCubit;
class OrvaneButton;
class ThemedLabel;

// The frame of the sign-in pages: an optional back action at the top, the
// app icon, a title and subtitle, the content at most 440 wide and a footer,
// centred and scrolling when the window is short.
class AuthFrame : public QWidget {
  Q_OBJECT
 public:
  explicit AuthFrame(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // The content and footer are added in order; the frame owns them.
  void addContent(QWidget* widget);
  void addFooter(QWidget* widget);
  void setBackAction(std::function<void()> action);
  void setBackVisible(bool visible);
  void setBackLabel(const QString& label);
  // A widget at the top end corner, across from the back action (a help button).
  void addTopEnd(QWidget* widget);
  // The language switch in the top end corner, the back action at its start.
  // Without a language holder the app's is found once the frame is shown.
  void showLanguageSwitch(LocaleCubit* locale = nullptr);
  LanguageCorner* languageCorner() const { return corner_; }
  OrvaneButton* backButton() const { return back_; }
  ThemedLabel* title() const { return title_; }
  ThemedLabel* subtitle() const { return subtitle_; }

 private:
  OrvaneButton* back_;
  ThemedLabel* title_;
  ThemedLabel* subtitle_;
  QVBoxLayout* content_;
  QVBoxLayout* footer_;
  LanguageCorner* corner_ = nullptr;
  QHBoxLayout* topRow_ = nullptr;
};

// The main action of a form spans its width.
OrvaneButton* wideButton(OrvaneButton* button);

// A row with the error icon and a message in the error colour; hidden while empty.
class AuthErrorRow : public QWidget {
  Q_OBJECT
 public:
  explicit AuthErrorRow(QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 private:
  ThemedLabel* text_;
};

}  // namespace qiv
