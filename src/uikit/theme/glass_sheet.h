#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QVariant>
#include <functional>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;
class QScrollArea;

namespace qiv {

struct GlassSheetOptions {
  bool enableDrag = true;
  bool isScrollControlled = false;
  bool useSafeArea = false;
  // A close button at the top end corner, for content that offers no way out
  // of its own.
  bool closeButton = false;
  // The window under the sheet lightly dimmed while the sheet is open.
  bool dimPage = false;
};

// Where a part of a sheet's content stays while its body scrolls.
enum class SheetPart { header, footer };

// Keeps `part` of a sheet's content (its title, its actions) in view: the
// sheet holds it above (header) or below (footer) its scrolling body, across
// the span of the column it was laid in. Called before the content is set,
// or on content already in a sheet.
void pinInSheet(QWidget* part, SheetPart where);
// A row added to `column` and pinned (a title with its chips, the actions):
// its widgets go in the row layout it hands back.
QHBoxLayout* addPinnedRow(QBoxLayout* column, SheetPart where, const QString& name);

// A modal sheet that rises from the bottom of its window: a drag handle, the
// content, top corners rounded 24. Its fill follows the theme's glass (solid
// in every theme the app builds). It closes on a downward fling faster than
// 700 px/s and, with dragging on, when dragged down past half its height.
// It is never taller than its window: content taller than that scrolls, and
// content narrower than the window (a maximum width) makes the sheet as
// narrow, in the window's middle; the parts pinned with pinInSheet stay in
// view above and below it.
class GlassSheet : public QDialog {
  Q_OBJECT
 public:
  static constexpr double kFlingVelocity = 700;  // logical pixels per second

  GlassSheet(QWidget* parent, const GlassSheetOptions& options);
  ~GlassSheet() override;
  void setContent(QWidget* content);
  QWidget* content() const { return content_; }
  // The close button; none unless the options ask for it.
  QAbstractButton* closeButton() const { return close_; }
  // Closes the sheet with a result (what the awaiting caller gets); once
  // closed, a sheet ignores further answers.
  void pop(const QVariant& result = {});
  void done(int r) override;
  // Asked on every close attempt that is not an answer (Escape, a fling or
  // drag, the close button, the window's close): false keeps the sheet open,
  // for content that asks first (unsaved values). None: every attempt closes.
  void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }
  QVariant result() const { return result_; }
  const GlassSheetOptions& options() const { return options_; }
  // Places the sheet at the bottom of its parent window: as high as its
  // content for its width, never higher than the window; window-high when
  // scroll-controlled content grows into the room (a list).
  void place();
  bool windowHigh() const;
  // Holds `part` above or below the scrolling body (see pinInSheet).
  void pin(QWidget* part, SheetPart where);
  // The scrolling body's frame; none before content is set.
  QScrollArea* bodyScroll() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void placeClose();
  void undim();

  GlassSheetOptions options_;
  std::function<bool()> closeGuard_;
  QWidget* content_ = nullptr;
  class SheetScroll* scroll_ = nullptr;
  class SheetPinnedRow* header_ = nullptr;
  class SheetPinnedRow* footer_ = nullptr;
  QAbstractButton* close_ = nullptr;
  QPointer<QWidget> dim_;  // over the window below, while open
  QVariant result_;
  bool answered_ = false;
  bool popping_ = false;
  bool dragging_ = false;
  double pressY_ = 0;
  double lastY_ = 0;
  quint64 lastTime_ = 0;
  double velocity_ = 0;
  int dragOffset_ = 0;
};

// A sheet or dialog window takes the language and writing direction of the
// screen it was opened from, and follows them while it is open: windows do
// not inherit them from their parent. A screen may itself be such a window.
void followScreen(QWidget* window, const QWidget* screen);

// Opens a glass sheet over `parent` with the content that `builder` makes and
// completes with what the content pops the sheet with (nothing when dismissed).
QCoro::Task<QVariant> showGlassModalSheet(QWidget* parent, std::function<QWidget*(GlassSheet*)> builder,
                                          GlassSheetOptions options = {});

}  // namespace qiv
