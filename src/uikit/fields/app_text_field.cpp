/*
 * Keeps one editor, a QLineEdit or a QPlainTextEdit, in step with a text controller and paints the
 * border and floated label around it. A keystroke goes through userEdited: digits to Latin,
 * formatters, length cut, then into the controller, back into the editor by takeFromController,
 * and last to onChanged. A change made on the controller enters at takeFromController, which does
 * not call onChanged. Text, focus, error and enabled changes end in refresh, which restyles the
 * child widgets from the options and the theme and asks for a repaint.
 */
#include "uikit/fields/app_text_field.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/money_context.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_style.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace qiv {

// The unnamed focus flag is there so that the function fits CounterBuilder and can be set as one.
std::optional<QString> localCounter(const QWidget* field, int currentLength, bool, std::optional<int> maxLength) {
  if (!maxLength) return std::nullopt;
  return MoneyContext(field).localDigits(QStringLiteral("%1/%2").arg(currentLength).arg(*maxLength));
}

// With a maximum of 40 the threshold is 32: a length of 31 gives nothing, 32 gives "32/40".
std::optional<QString> nearCapCounter(const QWidget* field, int currentLength, bool isFocused,
                                      std::optional<int> maxLength) {
  if (!maxLength || currentLength < 0.8 * *maxLength) return std::nullopt;
  return localCounter(field, currentLength, isFocused, maxLength);
}

namespace {

// Shared by the frame's row, the line under it and the painted label, so that their texts start at
// the same inset.
constexpr int kInsetH = 13;
constexpr int kInsetV = 10;
constexpr int kLabelRoom = 8;  // the floated label sits on the top border

}  // namespace

// The maxLines option decides once which editor exists: exactly one of line_ and multi_ is set,
// and the other methods branch on that. The editor, below_ and counter_ must all exist before
// takeFromController runs, since it ends in refresh, which uses them without a null check.
AppTextField::AppTextField(TextEditingController* controller, AppTextFieldOptions options, QWidget* parent)
    : QWidget(parent),
      controller_(controller ? controller : new TextEditingController({}, this)),
      options_(std::move(options)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, kLabelRoom, 0, 0);
  column->setSpacing(4);
  frame_ = new QWidget(this);
  frame_->setObjectName(QStringLiteral("frame"));
  auto* row = new QHBoxLayout(frame_);
  row->setContentsMargins(kInsetH, kInsetV, kInsetH, kInsetV);
  row->setSpacing(8);
  if (!options_.prefixIcon.isNull()) {
    prefixIcon_ = new QLabel(frame_);
    prefixIcon_->setPixmap(options_.prefixIcon.pixmap(20, 20));
    row->addWidget(prefixIcon_);
  }
  if (!options_.prefixText.isEmpty()) row->addWidget(prefixText_ = new QLabel(options_.prefixText, frame_));
  if (options_.maxLines > 1) {
    multi_ = new QPlainTextEdit(frame_);
    multi_->setFrameShape(QFrame::NoFrame);
    multi_->viewport()->setAutoFillBackground(false);
    multi_->setAutoFillBackground(false);
    multi_->setTabChangesFocus(true);
    row->addWidget(multi_, 1);
    // QPlainTextEdit reports its own setPlainText here too, so syncing_ tells a write from the
    // controller apart from typing.
    connect(multi_, &QPlainTextEdit::textChanged, this, [this] {
      if (!syncing_) userEdited();
    });
    // Wrapping can change the height without a new character, for example when the field gets
    // narrower, so the document's size is watched and not just its text.
    if (options_.minLines > 0 && options_.minLines < options_.maxLines)
      connect(multi_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
              &AppTextField::fitLines);
  } else {
    line_ = new QLineEdit(frame_);
    line_->setFrame(false);
    line_->setEchoMode(options_.obscured ? QLineEdit::Password : QLineEdit::Normal);
    line_->setAlignment(options_.textAlignment);
    if (options_.maxLength) line_->setMaxLength(*options_.maxLength);
    row->addWidget(line_, 1);
    // textEdited is not emitted for setText, so the single-line editor needs no syncing_ check.
    connect(line_, &QLineEdit::textEdited, this, [this] { userEdited(); });
    connect(line_, &QLineEdit::returnPressed, this, [this] {
      if (options_.onSubmitted) options_.onSubmitted(text());
    });
  }
  editor()->setInputMethodHints(options_.inputHints);
  if (options_.textDirection) editor()->setLayoutDirection(*options_.textDirection);
  alignText();
  // Focus changes reach the editor, not this widget, yet they alter the border, label and
  // placeholder drawn around it.
  editor()->installEventFilter(this);
  if (!options_.suffixText.isEmpty()) row->addWidget(suffixText_ = new QLabel(options_.suffixText, frame_));
  if (options_.suffixButton) row->addWidget(options_.suffixButton);
  column->addWidget(frame_);

  auto* under = new QHBoxLayout();
  under->setContentsMargins(kInsetH, 0, kInsetH, 0);
  below_ = new DirectedText({}, this);
  counter_ = new QLabel(this);
  under->addWidget(below_, 1);
  under->addWidget(counter_, 0, Qt::AlignTop);
  column->addLayout(under);

  connect(controller_, &TextEditingController::changed, this, &AppTextField::takeFromController);
  takeFromController();
  setFieldEnabled(options_.enabled);
  watchTheme(this, [this] { refresh(); });
}

QWidget* AppTextField::editor() const { return line_ ? static_cast<QWidget*>(line_) : static_cast<QWidget*>(multi_); }

QString AppTextField::editorText() const { return line_ ? line_->text() : multi_->toPlainText(); }

// Callers get Latin digits in number fields either way: the controller already holds them, and
// once it is destroyed the QPointer is null and the editor's digits are converted here.
QString AppTextField::text() const {
  if (controller_) return controller_->text();
  return showsScreenDigits() ? latinDigits(editorText()) : editorText();
}

// A number typed left to right (an amount, a share, a phone) still starts at
// the field's start: on the right in a Persian form, where the label and the
// other fields' text stand. The editor's own direction would put its leading
// side on the left. Every other text starts at the editor's reading edge.
void AppTextField::alignText() {
  if (multi_) startAtReadingEdge(multi_);
  if (!line_) return;
  if (!options_.textDirection) {
    startAtReadingEdge(line_);
    return;
  }
  const Qt::InputMethodHints numbers =
      Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhPreferNumbers | Qt::ImhDialableCharactersOnly;
  const Qt::Alignment asked = options_.textAlignment;
  const Qt::Alignment side = asked & Qt::AlignHorizontal_Mask;
  // The requested alignment stands for a field without a number hint, for one with an absolute
  // side, and for centred or justified text. Only a plain leading or trailing number field goes on
  // to the side computed below.
  if (!(options_.inputHints & numbers) || (asked & Qt::AlignAbsolute) ||
      (side != Qt::AlignLeading && side != Qt::AlignTrailing)) {
    line_->setAlignment(asked);
    startAtReadingEdge(line_);
    return;
  }
  // Right to left with leading text gives true == true, so right; with trailing text true ==
  // false, so left. Left to right swaps both results. AlignAbsolute then stops Qt from mirroring
  // the side by the editor's own direction.
  const bool startsRight = (layoutDirection() == Qt::RightToLeft) == (side == Qt::AlignLeading);
  line_->setAlignment(Qt::AlignAbsolute | (startsRight ? Qt::AlignRight : Qt::AlignLeft) |
                      (asked & Qt::AlignVertical_Mask));
}

// A text in the other script keeps its own order: a Latin address on a
// Persian screen runs left to right, its number before the street, and a
// Persian note on an English one right to left. Its start edge stays the
// screen's (OrvaneStyle). A text without letters writes in the screen's
// direction.
void AppTextField::followOwnDirection() {
  // A direction given in the options was set in the constructor and must not be overridden by the
  // text.
  if (options_.textDirection) return;
  const std::optional<Qt::LayoutDirection> own = ownTextDirection(editorText());
  QWidget* box = editor();
  // The attribute is tested as well as the direction: an editor that merely inherits the right
  // direction would flip with the screen, so it is pinned. When nothing differs, no call is made
  // and no direction event is sent.
  if (own && (box->layoutDirection() != *own || !box->testAttribute(Qt::WA_SetLayoutDirection)))
    box->setLayoutDirection(*own);
  else if (!own && box->testAttribute(Qt::WA_SetLayoutDirection)) box->unsetLayoutDirection();
}

void AppTextField::fitLines() {
  if (!multi_) return;
  int lines = options_.maxLines;
  if (options_.minLines > 0 && options_.minLines < options_.maxLines) {
    // The plain text layout measures the document in lines, wrapped ones counted.
    const int used = int(std::ceil(multi_->document()->documentLayout()->documentSize().height()));
    // With minLines 2 and maxLines 5, one used line gives 2, three give 3 and nine give 5. Past
    // the maximum the text scrolls inside the editor.
    lines = std::clamp(used, options_.minLines, options_.maxLines);
  }
  // Reads the editor's current font, so refresh sets the font before it calls this.
  const int lineHeight = QFontMetrics(multi_->font()).lineSpacing();
  multi_->setFixedHeight(lineHeight * lines + 8);
}

void AppTextField::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) alignText();
  // The controller's text is unchanged by a new locale; only its shown digits have to be written
  // again.
  if (event->type() == QEvent::LocaleChange && showsScreenDigits()) takeFromController();
}

// A fee, an amount or a phone number is shown in the screen's digits, as the
// screen's other numbers are, while the controller keeps Latin digits: what
// the field's readers parse and store stays as it was, whichever digits were
// typed. A hidden entry (a PIN) and a multi-line text are left as typed.
bool AppTextField::showsScreenDigits() const {
  // Narrower than the hints alignText treats as numbers: a field with only ImhDigitsOnly or
  // ImhPreferNumbers is aligned as a number but keeps the digits as they are.
  const Qt::InputMethodHints numbers = Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly;
  return line_ && !options_.obscured && (options_.inputHints & numbers);
}

// Used for display only. Caret and selection positions pass between the shown and the stored text
// unadjusted, so the digit conversion has to keep the length.
QString AppTextField::shownText(const QString& text) const {
  return showsScreenDigits() && AppDate::isFa(this) ? faDigits(text) : text;
}

// Without a controller there is nowhere to store the edit, so only the look is refreshed and
// onChanged is not called.
void AppTextField::userEdited() {
  if (!controller_) {
    refresh();
    return;
  }
  TextEditValue next;
  next.text = showsScreenDigits() ? latinDigits(editorText()) : editorText();
  if (line_) {
    // QLineEdit gives -1 as selectionStart when nothing is selected; the cursor position then
    // serves as both ends.
    next.selectionStart = line_->selectionStart() >= 0 ? line_->selectionStart() : line_->cursorPosition();
    next.selectionEnd = line_->selectionStart() >= 0 ? line_->selectionEnd() : line_->cursorPosition();
  } else {
    next.selectionStart = multi_->textCursor().selectionStart();
    next.selectionEnd = multi_->textCursor().selectionEnd();
  }
  // Taken before setValue, so that the formatters can compare the edit with the text it replaces.
  // They run in list order: each gets this same old value and the result of the one before.
  const TextEditValue old{controller_->text(), controller_->selectionStart(), controller_->selectionEnd()};
  for (const TextInputFormatter* f : options_.formatters) next = f->formatEditUpdate(old, next);
  // QPlainTextEdit has no maximum length of its own, so the cut is made here, after the
  // formatters, which may lengthen the text. With a maximum of 10, a paste ending at 12 leaves 10
  // characters and the caret moves from 12 to 10.
  if (multi_ && options_.maxLength && next.text.size() > *options_.maxLength) {
    next.text.truncate(*options_.maxLength);
    next.selectionStart = std::min(next.selectionStart, int(next.text.size()));
    next.selectionEnd = std::min(next.selectionEnd, int(next.text.size()));
  }
  controller_->setValue(next.text, next.selectionStart, next.selectionEnd);
  // Writes the formatted or shortened text back, so the editor shows what the controller holds
  // before onChanged runs. onChanged is called even if the formatters undid the edit.
  takeFromController();
  if (options_.onChanged) options_.onChanged(controller_->text());
}

void AppTextField::takeFromController() {
  if (!controller_) return;
  // Set around the writes below; otherwise setPlainText would re-enter userEdited through
  // textChanged.
  syncing_ = true;
  const QString& text = controller_->text();
  if (line_) {
    // setText moves the cursor to the end and clears the undo history, so it is skipped when the
    // text already matches. The caret or selection is restored in both cases.
    if (const QString shown = shownText(text); line_->text() != shown) line_->setText(shown);
    if (controller_->selectionStart() == controller_->selectionEnd())
      line_->setCursorPosition(controller_->selectionEnd());
    else
      line_->setSelection(controller_->selectionStart(), controller_->selectionEnd() - controller_->selectionStart());
  } else if (multi_->toPlainText() != text) {
    // The multi-line cursor is moved only when the text was replaced, because setPlainText resets
    // it. It goes to the selection's end; the selection itself is not rebuilt.
    multi_->setPlainText(text);
    QTextCursor c = multi_->textCursor();
    c.setPosition(controller_->selectionEnd());
    multi_->setTextCursor(c);
  }
  syncing_ = false;
  // Reads the editor's text, so it has to come after the new text is in.
  followOwnDirection();
  // A shown message follows the text from then on, so it goes as soon as the text is right.
  if (validatorError_ && options_.validator) validatorError_ = options_.validator(text);
  refresh();
}

void AppTextField::setErrorText(const std::optional<QString>& error) {
  options_.errorText = error;
  refresh();
}

void AppTextField::setLabel(const QString& label) {
  if (options_.label == label) return;
  options_.label = label;
  refresh();
  update();  // a floated label is painted on the border
}

void AppTextField::setHint(const QString& hint) {
  if (options_.hint == hint) return;
  options_.hint = hint;
  refresh();
}

void AppTextField::setHelpText(const QString& help) {
  if (options_.helpText == help) return;
  options_.helpText = help;
  refresh();
}

// The result covers the validator alone: a field without one passes, and a message given through
// setErrorText does not make it false. takeFromController repeats the check only while a validator
// message is set, so the first one waits for this call.
bool AppTextField::validate() {
  validatorError_ = options_.validator ? options_.validator(text()) : std::nullopt;
  refresh();
  return !validatorError_;
}

void AppTextField::setFieldEnabled(bool enabled) {
  options_.enabled = enabled;
  editor()->setEnabled(enabled);
  if (options_.suffixButton) options_.suffixButton->setEnabled(enabled);
  refresh();
}

// A message set from outside wins over the validator's. An empty string there counts as set, so it
// hides the validator's message; std::nullopt lets it show again.
QString AppTextField::shownError() const {
  if (options_.errorText) return *options_.errorText;
  return validatorError_.value_or(QString());
}

int AppTextField::shownErrorLines() const {
  if (shownError().isEmpty()) return 0;
  // Before the first layout the label may have no width, so 300 stands in for it.
  return below_->lineCount(below_->width() > 0 ? below_->width() : 300);
}

std::optional<QString> AppTextField::shownCounter() const {
  // QString counts UTF-16 units, so an emoji outside the basic plane counts as 2.
  const int length = int(text().size());
  const bool focused = editor()->hasFocus();
  if (options_.counterBuilder) return options_.counterBuilder(this, length, focused, options_.maxLength);
  return localCounter(this, length, focused, options_.maxLength);
}

// Both refresh and paintEvent ask this, so the label is either the editor's placeholder or painted
// on the border.
bool AppTextField::labelFloats() const {
  return !options_.label.isEmpty() && (editor()->hasFocus() || !text().isEmpty());
}

void AppTextField::refresh() {
  const auto theme = OrvaneThemeX::of(this);
  const auto& c = theme->colors();
  const auto& t = theme->text();
  QPalette p = editor()->palette();
  p.setColor(QPalette::Text, options_.enabled ? c.ink : c.inkMuted);
  p.setColor(QPalette::PlaceholderText, c.inkFaint);
  // The fill is painted by paintEvent behind the editor and would be covered by an opaque base.
  p.setColor(QPalette::Base, Qt::transparent);
  editor()->setPalette(p);
  editor()->setFont(theme->font(t.body));
  // The resting label stands where the hint would; once it floats the hint shows.
  const QString placeholder = !options_.label.isEmpty() && !labelFloats() ? options_.label : options_.hint;
  if (line_) line_->setPlaceholderText(placeholder);
  else multi_->setPlaceholderText(placeholder);
  fitLines();
  if (prefixIcon_) {
    // The icon's shape in the theme's muted ink: a colour picked once would
    // vanish on the other theme's field (a dark search icon on dark settings).
    QPixmap shape = options_.prefixIcon.pixmap(20, 20);
    QPainter tint(&shape);
    // SourceIn keeps the icon's alpha and replaces its colour. Each refresh starts from the
    // option's icon, so tints do not build up.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), c.inkMuted);
    tint.end();
    prefixIcon_->setPixmap(shape);
  }
  for (QLabel* l : {prefixText_, suffixText_}) {
    if (!l) continue;
    l->setFont(theme->font(t.body));
    QPalette lp = l->palette();
    lp.setColor(QPalette::WindowText, c.inkSoft);
    l->setPalette(lp);
  }
  const QString error = shownError();
  if (!error.isEmpty()) {
    below_->setFontAndColor(theme->font(t.small), c.dangerDeep);
    below_->setMaxLines(kMaxErrorLines);
    below_->setText(error);
  } else {
    below_->setFontAndColor(theme->font(t.small), c.inkMuted);
    // Help text may run to any number of lines, so the cap set for an error has to be lifted
    // again.
    below_->setMaxLines(std::nullopt);
    below_->setText(options_.helpText);
  }
  below_->setVisible(!below_->text().isEmpty());
  const auto counter = shownCounter();
  counter_->setVisible(counter.has_value());
  counter_->setText(counter.value_or(QString()));
  counter_->setFont(theme->font(t.small));
  QPalette cp = counter_->palette();
  cp.setColor(QPalette::WindowText, c.inkMuted);
  counter_->setPalette(cp);
  // The border and floated label belong to this widget's own painting, so restyling the children
  // is not enough.
  update();
}

bool AppTextField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) refresh();
  return QWidget::eventFilter(watched, event);
}

void AppTextField::paintEvent(QPaintEvent*) {
  const auto theme = OrvaneThemeX::of(this);
  const auto& c = theme->colors();
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  const bool focused = editor()->hasFocus();
  const bool error = !shownError().isEmpty();
  double width = 1;
  QColor border = c.lineField;
  if (error) {
    // An error outranks focus in colour; focus then only thickens its border from 1.5 to 2.
    width = focused ? 2 : 1.5;
    border = c.danger;
  } else if (focused) {
    width = 1.5;
    border = c.brand;
  }
  // A pen is centred on its path, so the rectangle shrinks by half the width: a border of 2 moves
  // in by 1 and its outer edge stays on the frame.
  const QRectF r = QRectF(frame_->geometry()).adjusted(width / 2, width / 2, -width / 2, -width / 2);
  p.setPen(QPen(border, width));
  p.setBrush(options_.enabled ? c.surface : c.surfaceSunken);
  p.drawRoundedRect(r, 12, 12);
  if (labelFloats()) {
    const QFont font = theme->font(theme->text().small);
    const QFontMetricsF fm(font);
    const double textWidth = fm.horizontalAdvance(options_.label);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double x = rtl ? r.right() - kInsetH - textWidth : r.left() + kInsetH;
    // A patch centred on the top border, 4 wider than the text on each side, covers the line
    // behind the label. With r.left() at 0.75 the text starts at 13.75 and the patch at 9.75.
    const QRectF labelRect(x - 4, r.top() - fm.height() / 2, textWidth + 8, fm.height());
    p.fillRect(labelRect, c.surface);
    p.setFont(font);
    p.setPen(error ? c.dangerDeep : (focused ? c.brand : c.inkMuted));
    p.drawText(labelRect, Qt::AlignCenter, options_.label);
  }
}

}  // namespace qiv
