#pragma once

#include "data/sync/sync_timers.h"
#include "presentation/features/sync_status/sync_indicator.h"

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QVariantAnimation;

namespace qiv {

class OrvaneButton;
class SyncIconView;
class SyncProgressLine;
class ThemedLabel;

// The banner's fill made opaque over the page's background, so the banner is
// always solid, tinted by its kind.
QColor syncBannerFill(const QColor& fill, const QColor& background);

// The strip over the whole window when sync needs the person's attention; a
// click anywhere opens the status sheet.
class SyncBanner : public QWidget {
  Q_OBJECT
 public:
  explicit SyncBanner(QWidget* parent = nullptr);
  void present(SyncBannerKind kind, const SyncSnapshot& snapshot);
  std::optional<SyncBannerKind> kind() const { return kind_; }
  QString text() const;

 Q_SIGNALS:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  std::optional<SyncBannerKind> kind_;
  SyncSnapshot snapshot_;
  SyncIconView* icon_;
  QLabel* text_;
  SyncIconView* chevron_;
};

// The panel of a device's first download: how far it got, and a way to keep
// working while it finishes in the background.
class SyncFirstDownloadPanel : public QWidget {
  Q_OBJECT
 public:
  explicit SyncFirstDownloadPanel(QWidget* parent = nullptr);
  void present(const SyncSnapshot& snapshot);
  QString countText() const;
  OrvaneButton* backgroundButton() const { return background_; }

 Q_SIGNALS:
  void sentToBackground();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ThemedLabel* title_;
  ThemedLabel* body_;
  SyncProgressLine* bar_;
  ThemedLabel* count_;
  OrvaneButton* background_;
};

// Wraps the app's pages: a banner at the top of the window when sync needs
// attention, a thin progress line along the top edge while a sync the person
// watches runs (it flashes once when that sync ends cleanly), and the panel of
// a first download until the person sends it to the background. Nothing of it
// shows while the patient-mode kiosk is on.
class SyncProgressOverlay : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLineHeight = 3;
  static constexpr int kFlashMs = 1600;
  static constexpr int kFadeMs = 250;

  // `openSheet` opens the status sheet above the app's pages (a click on the banner).
  SyncProgressOverlay(QWidget* pages, SyncStatus* status, std::function<void()> openSheet,
                      std::shared_ptr<SyncTimers> timers = {}, QWidget* parent = nullptr);

  void setKioskActive(bool active);
  bool kioskActive() const { return kiosk_; }
  SyncIndicator& indicator() const { return *indicator_; }
  SyncBanner* banner() const { return banner_; }
  SyncProgressLine* progressLine() const { return line_; }
  SyncFirstDownloadPanel* firstDownloadPanel() const { return panel_; }
  QWidget* pages() const { return pages_; }
  // The line shows (running, or flashing a completion).
  bool lineShown() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void render(const SyncIndicatorView& view);
  void place();
  // The line fades in and out; `now` skips the fade (the kiosk).
  void showLine();
  void hideLine(bool now = false);

  SyncIndicator* indicator_;
  QWidget* pages_;
  // Holds the pages; the progress line lies over its top edge.
  QWidget* host_;
  SyncBanner* banner_;
  SyncProgressLine* line_;
  SyncFirstDownloadPanel* panel_;
  QVariantAnimation* flash_;
  QGraphicsOpacityEffect* lineOpacity_;
  QPropertyAnimation* fade_;
  std::function<void()> openSheet_;
  bool kiosk_ = false;
  int completionsSeen_ = 0;
  bool downloadDismissed_ = false;
  // The changes not kept as last rendered: a new one withdraws the Undo
  // notices showing, whose action may be the one taken back.
  int takenBackSeen_ = 0;
};

// A first sync of this device for the clinic, which the person waits for.
bool syncIsFirstDownload(const SyncSnapshot& snapshot);

}  // namespace qiv
