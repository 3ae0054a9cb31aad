/*
 * Draws a row of labelled bars that shows how far a person has come in signing up, and gives the
 * same progress as one spoken line. sequenceOf picks one of two fixed lists by invited_, and
 * position() looks up step_ in it; the size, the fills, the painting and the spoken line all
 * depend on that index. Each setter ignores an unchanged value, otherwise stores it and calls
 * refresh(), which settles visibility, the accessible name, the layout and the repaint.
 */
#include "presentation/features/onboarding/sign_up_progress.h"

#include "l10n/app_localizations.h"
#include "uikit/fields/text_direction.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace qiv {

namespace {

constexpr int kBarHeight = 6;
constexpr int kGap = 6;
constexpr int kRadius = 2;
constexpr int kLabelGap = 6;
constexpr int kNoteGap = 6;

}  // namespace

SignUpProgress::SignUpProgress(SignUpStep step, bool invited, std::optional<double> fraction, const QString& note,
                               QWidget* parent)
    : QWidget(parent), step_(step), invited_(invited), fraction_(fraction), note_(note) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // The theme's font decides the height in sizeHint(), so a theme change needs the full refresh
  // and not a repaint alone.
  watchTheme(this, [this] { refresh(); });
  refresh();
}

QString SignUpProgress::labelOf(const AppLocalizations& texts, SignUpStep step) {
  switch (step) {
    case SignUpStep::invite: return texts.signUpStepInvite();
    case SignUpStep::account: return texts.signUpStepAccount();
    case SignUpStep::verify: return texts.signUpStepVerify();
    case SignUpStep::clinic: return texts.signUpStepClinic();
    case SignUpStep::setup: return texts.signUpStepSetup();
  }
  // Every listed step returns above; this serves a value outside the enum.
  return QString();
}

// Both lists are built once and live as long as the program, so the reference may be kept.
// SignUpStep::clinic is in neither list and therefore has position -1, as has the invite step for
// a person who is not invited.
const QList<SignUpStep>& SignUpProgress::sequenceOf(bool invited) {
  static const QList<SignUpStep> invite{SignUpStep::invite, SignUpStep::account, SignUpStep::verify};
  static const QList<SignUpStep> owner{SignUpStep::account, SignUpStep::verify, SignUpStep::setup};
  return invited ? invite : owner;
}

void SignUpProgress::setStep(SignUpStep step) {
  if (step_ == step) return;
  step_ = step;
  refresh();
}

void SignUpProgress::setInvited(bool invited) {
  if (invited_ == invited) return;
  invited_ = invited;
  refresh();
}

void SignUpProgress::setFraction(std::optional<double> fraction) {
  if (fraction_ == fraction) return;
  fraction_ = fraction;
  refresh();
}

void SignUpProgress::setNote(const QString& note) {
  if (note_ == note) return;
  note_ = note;
  refresh();
}

int SignUpProgress::position() const { return static_cast<int>(sequenceOf(invited_).indexOf(step_)); }

double SignUpProgress::fillOf(int index) const {
  const int i = position();
  // At position 1 of three with a fraction of 0.5, the bars get 1, 0.5 and 0.
  if (i < 0 || index > i) return 0;
  if (index < i) return 1;
  return std::clamp(fraction_.value_or(1.0), 0.0, 1.0);
}

QString SignUpProgress::spokenLabel() const {
  const int i = position();
  if (i < 0) return QString();
  const AppLocalizations& t = AppLocalizations::of(this);
  // The index counts from zero, so verify reads as step 2 of 3 for somebody not invited and as
  // step 3 of 3 for an invitee.
  QString line = t.message(
      AppLocalizations::Message::signUpStepOf, std::nullopt,
      {{"index", t.number(i + 1)}, {"count", t.number(sequenceOf(invited_).size())}, {"label", labelOf(t, step_)}});
  if (!note_.isEmpty()) line += QStringLiteral(". ") + note_;
  return line;
}

// The indicator is one node for assistive technology; its texts are painted,
// so they are not read out one by one.
void SignUpProgress::refresh() {
  const bool shown = position() >= 0;
  // An explicit hide takes the indicator out of its layout altogether; only
  // a hide of its own is undone (a parentless widget is never shown as a
  // window by this).
  if (!shown && !hiddenForStep_) {
    hiddenForStep_ = true;
    hide();
  } else if (shown && hiddenForStep_) {
    hiddenForStep_ = false;
    if (parentWidget()) show();
  }
  setAccessibleName(spokenLabel());
  // The height is fixed to sizeHint(), which changes with the note, the font and the step, so the
  // layout has to ask again.
  updateGeometry();
  update();
}

QSize SignUpProgress::sizeHint() const {
  if (position() < 0) return {0, 0};
  const QFontMetrics label(OrvaneThemeX::font(this, &OrvaneText::small));
  // With a label 15 pixels high this gives 6 + 6 + 15 = 27, and a note adds 6 + 15 for 48 in all.
  int height = kBarHeight + kLabelGap + label.height();
  if (!note_.isEmpty()) height += kNoteGap + label.height();
  return {240, height};
}

QSize SignUpProgress::minimumSizeHint() const {
  const QSize hint = sizeHint();
  // The width may shrink to nothing, because the labels are elided to their segment when painted;
  // the height may not.
  return {0, hint.height()};
}

void SignUpProgress::paintEvent(QPaintEvent*) {
  const int i = position();
  if (i < 0) return;
  const QList<SignUpStep>& steps = sequenceOf(invited_);
  const int n = static_cast<int>(steps.size());
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const AppLocalizations& t = AppLocalizations::of(this);
  QFont small = OrvaneThemeX::font(this, &OrvaneText::small);
  QFont current = small;
  current.setWeight(QFont::Bold);
  const QFontMetrics metrics(small);

  QPainter p(this);
  p.setLayoutDirection(layoutDirection());
  p.setRenderHint(QPainter::Antialiasing);
  // The gaps come off first: at a width of 300 with three steps, each segment is (300 - 12) / 3 =
  // 96 wide.
  const double segment = (width() - kGap * (n - 1)) / static_cast<double>(n);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (int k = 0; k < n; ++k) {
    // Those segments start at 0, 102 and 204; right to left the order is mirrored and the first
    // step starts at 204.
    const double x = rtl ? width() - (k + 1) * segment - k * kGap : k * (segment + kGap);
    const QRectF bar(x, 0, segment, kBarHeight);
    QPainterPath track;
    track.addRoundedRect(bar, kRadius, kRadius);
    p.fillPath(track, c.lineSoft);
    if (const double fill = fillOf(k); fill > 0) {
      QRectF filled = bar;
      filled.setWidth(segment * fill);
      // Right to left, a partly filled bar keeps its right edge and grows leftwards.
      if (rtl) filled.moveRight(bar.right());
      QPainterPath part;
      part.addRoundedRect(filled, kRadius, kRadius);
      p.fillPath(part, c.brand);
    }
    const QRectF labelRect(x, kBarHeight + kLabelGap, segment, metrics.height());
    // The font is set before the text is elided, since the elision measures p.font() and the bold
    // current label is wider.
    p.setFont(k == i ? current : small);
    p.setPen(k == i ? c.brand : k < i ? c.inkSoft : c.inkMuted);
    p.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine,
               elidedAtItsEnd(QFontMetrics(p.font()), labelOf(t, steps[k]), static_cast<int>(segment)));
  }
  if (!note_.isEmpty()) {
    const QRectF noteRect(0, kBarHeight + kLabelGap + metrics.height() + kNoteGap, width(), metrics.height());
    p.setFont(small);
    p.setPen(c.inkMuted);
    p.drawText(noteRect, Qt::AlignCenter | Qt::TextSingleLine, elidedAtItsEnd(metrics, note_, width()));
  }
}

void SignUpProgress::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) refresh();
  QWidget::changeEvent(event);
}

}  // namespace qiv
