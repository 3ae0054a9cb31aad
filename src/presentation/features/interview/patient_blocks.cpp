/*
 * Builds the shared pieces of the patient screens, with text enlarged through patientFont.
 * PatientReadable puts a width-capped column into a scroll area, with an optional bar beneath it
 * that does not scroll; PatientMessage fills such a column with a mark, a title and a text.
 * PatientBigButton and PatientInfoLine paint themselves and pick the side of their icons from the
 * layout direction. Colours and fonts are set in watchTheme callbacks or looked up while painting.
 */
#include "presentation/features/interview/patient_blocks.h"

#include "uikit/components/spinner.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qiv {

// The role's font has to be sized in points, since QFont reports -1 for one sized in pixels. 16
// points become 18.4.
QFont patientFont(const QWidget* w, OrvaneTextStyle OrvaneText::*role) {
  QFont f = OrvaneThemeX::font(w, role);
  f.setPointSizeF(f.pointSizeF() * kPatientTextScale);
  return f;
}

namespace {

// A column at most `max` wide, centred in the width it is given.
QWidget* centred(QWidget* content, int max) {
  auto* frame = new QWidget;
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  content->setMaximumWidth(max);
  row->addWidget(content, 1);
  return frame;
}

}  // namespace

PatientReadable::PatientReadable(QWidget* bottom, QWidget* parent) : QWidget(parent) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  column_ = new QWidget;
  children_ = new QVBoxLayout(column_);
  children_->setContentsMargins(0, 0, 0, 0);
  children_->setSpacing(16);
  auto* body = new QWidget;
  auto* margins = new QVBoxLayout(body);
  margins->setContentsMargins(20, 16, 20, 24);
  margins->addWidget(centred(column_, kMaxWidth));
  // Takes the spare height, so a short column stays at the top.
  margins->addStretch();
  auto* scroll = new QScrollArea;
  scroll->setWidget(body);
  // The body follows the viewport's width, so wrapped text breaks there instead of running off
  // sideways, where no scroll bar would reach it.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(scroll, 1);
  // With no bottom widget bar_ stays null, and bottomBar() returns null.
  if (bottom) {
    bar_ = new QWidget;
    bar_->setObjectName(QStringLiteral("patient-bottom-bar"));
    auto* barRow = new QVBoxLayout(bar_);
    barRow->setContentsMargins(20, 12, 20, 12);
    barRow->addWidget(centred(bottom, kMaxWidth));
    bar_->setAutoFillBackground(true);
    watchTheme(bar_, [bar = bar_] {
      QPalette p = bar->palette();
      p.setColor(QPalette::Window, OrvaneThemeX::mc(bar).surface);
      bar->setPalette(p);
    });
    outer->addWidget(bar_);
  }
}

void PatientReadable::addChild(QWidget* child) { children_->addWidget(child); }

// ------------------------------------------------------------------ big button

PatientBigButton::PatientBigButton(const QString& label, std::function<void()> onPressed, QWidget* parent)
    : QAbstractButton(parent), spinner_(new Spinner(24, 2.5, std::nullopt, this)) {
  setText(label);
  setAccessibleName(label);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  spinner_->hide();
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!busy_ && onPressed_) onPressed_();
  });
  // Goes through setAction once the spinner exists, because refresh touches the spinner and
  // settles whether the button is enabled.
  setAction(std::move(onPressed));
}

void PatientBigButton::setAction(std::function<void()> onPressed) {
  onPressed_ = std::move(onPressed);
  refresh();
}

void PatientBigButton::setBusy(bool busy) {
  busy_ = busy;
  refresh();
}

void PatientBigButton::refresh() {
  // An empty function disables the button, and so does being busy; setBusy(false) enables it again
  // only if there is an action.
  setEnabled(!busy_ && bool(onPressed_));
  spinner_->setColor(OrvaneThemeX::mc(this).onBrand);
  spinner_->setVisible(busy_);
  update();
}

void PatientBigButton::resizeEvent(QResizeEvent*) { spinner_->move((width() - 24) / 2, (height() - 24) / 2); }

QSize PatientBigButton::sizeHint() const { return {320, kHeight}; }

QStringList PatientBigButton::shownLines() const {
  const QFont font = patientFont(this, &OrvaneText::title);
  const QFontMetricsF fm(font);
  // Side padding of 24 each and 28 for the arrow: a button 320 wide leaves 244. The floor of 40
  // keeps the line width positive on a very narrow button.
  const double room = std::max(40, width() - 2 * 24 - 28);
  QTextLayout layout(text(), font);
  layout.beginLayout();
  QStringList out;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(room);
    // The second line takes all the remaining text, not just what the layout would put there, so
    // that the ellipsis shows that something was cut.
    if (out.size() == 1) {
      out << elidedAtItsEnd(fm, text().mid(line.textStart()).simplified(), room);
      break;
    }
    out << text().mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return out;
}

void PatientBigButton::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // A busy button is disabled too but keeps the brand colour behind its spinner.
  p.setBrush(isEnabled() || busy_ ? c.brand : c.lineSoft);
  p.drawRoundedRect(QRectF(rect()), 16, 16);
  if (busy_) return;
  const QFont font = patientFont(this, &OrvaneText::title);
  p.setFont(font);
  p.setPen(isEnabled() ? c.onBrand : c.inkMuted);
  const QStringList lines = shownLines();
  const double lineHeight = QFontMetricsF(font).height();
  // Centres the lines as one block: two lines of 25 in the height of 60 start at 5.
  const double top = (height() - lineHeight * lines.size()) / 2;
  const double room = width() - 2 * 24 - 28;
  for (int i = 0; i < lines.size(); ++i)
    p.drawText(QRectF(24, top + i * lineHeight, room, lineHeight), Qt::AlignCenter, lines[i]);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  paintAppIcon(p, rtl ? AppIconKind::chevronLeft : AppIconKind::chevronRight,
               QRectF(rtl ? 16 : width() - 40, (height() - 24) / 2.0, 24, 24), p.pen().color());
}

// ------------------------------------------------------------------ info line

PatientInfoLine::PatientInfoLine(AppIconKind icon, const QString& text, std::optional<QColor> colour,
                                 std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), icon_(icon), colour_(colour), background_(background), label_(new QLabel(text)) {
  auto* row = new QHBoxLayout(this);
  // Needs the row made above, as placeText sets the margins of layout().
  placeText();
  label_->setWordWrap(true);
  row->addWidget(label_);
  watchTheme(this, [this] {
    // A warning's two colours are worked out again on a theme change; colours given by the caller
    // stay as they are.
    if (warning_) {
      const auto c = OrvaneThemeX::mc(this);
      colour_ = c.dangerDeep;
      background_ = withAlphaF(c.danger, 0.08);
    }
    label_->setFont(patientFont(this, &OrvaneText::body));
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, colour_.value_or(OrvaneThemeX::mc(this).ink));
    label_->setPalette(p);
  });
}

PatientInfoLine* PatientInfoLine::warning(AppIconKind icon, const QString& text) {
  auto* line = new PatientInfoLine(icon, text);
  // The constructor has finished by now and did not know about the flag, so the first colours are
  // set below; later ones come from its theme callback, which reads the flag.
  line->warning_ = true;
  // The theme's inks from the first paint on.
  const auto c = OrvaneThemeX::mc(line);
  line->colour_ = c.dangerDeep;
  line->background_ = withAlphaF(c.danger, 0.08);
  QPalette p = line->label_->palette();
  p.setColor(QPalette::WindowText, c.dangerDeep);
  line->label_->setPalette(p);
  return line;
}

QString PatientInfoLine::text() const { return label_->text(); }

void PatientInfoLine::placeText() {
  // Room for the icon on the start side: margins are not mirrored by the layout.
  const int icon = 14 + 24 + 12;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Inset, icon and gap make 50 on the start side against 14 on the other.
  layout()->setContentsMargins(rtl ? 14 : icon, 14, rtl ? icon : 14, 14);
}

void PatientInfoLine::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) placeText();
}

void PatientInfoLine::paintEvent(QPaintEvent*) {
  const auto c = OrvaneThemeX::mc(this);
  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(background_ ? Qt::NoPen : QPen(c.lineSoft, 1));
  p.setBrush(background_.value_or(c.surface));
  // The half-pixel inset puts the 1 wide outline on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // Aligned with the text's first line.
  const double lineTop = 14 + (label_->fontMetrics().height() - 24) / 2.0;
  paintAppIcon(p, icon_, QRectF(rtl ? width() - 14 - 24 : 14, lineTop, 24, 24), colour_.value_or(c.inkMuted));
}

// ------------------------------------------------------------------ message

PatientMessage::PatientMessage(AppIconKind icon, const QString& title, const QString& text,
                               std::optional<QColor> colour, QWidget* parent)
    : PatientReadable(nullptr, parent), title_(new QLabel(title)), text_(new QLabel(text)) {
  // The mark: a tinted circle with the icon in the accent colour.
  class Mark : public QWidget {
   public:
    Mark(AppIconKind icon, std::optional<QColor> colour) : icon_(icon), colour_(colour) { setFixedSize(112, 112); }

   protected:
    void paintEvent(QPaintEvent*) override {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      // Looked up at each paint, so a mark without its own colour follows the theme.
      const QColor accent = colour_.value_or(OrvaneThemeX::mc(this).brand);
      QColor wash = accent;
      wash.setAlphaF(0.12);
      p.setPen(Qt::NoPen);
      p.setBrush(wash);
      p.drawEllipse(rect());
      paintAppIcon(p, icon_, QRectF(28, 28, 56, 56), accent);
    }

   private:
    AppIconKind icon_;
    std::optional<QColor> colour_;
  };
  auto* markRow = new QWidget;
  auto* row = new QHBoxLayout(markRow);
  row->setContentsMargins(0, 30, 0, 24);
  row->addStretch();
  row->addWidget(new Mark(icon, colour));
  row->addStretch();
  addChild(markRow);
  title_->setAlignment(Qt::AlignCenter);
  title_->setWordWrap(true);
  addChild(title_);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setVisible(!text.isEmpty());
  addChild(text_);
  watchTheme(this, [this] {
    title_->setFont(patientFont(this, &OrvaneText::pageTitle));
    text_->setFont(patientFont(this, &OrvaneText::body));
    QPalette p = text_->palette();
    p.setColor(QPalette::WindowText, OrvaneThemeX::mc(this).inkMuted);
    text_->setPalette(p);
  });
}

}  // namespace qiv
