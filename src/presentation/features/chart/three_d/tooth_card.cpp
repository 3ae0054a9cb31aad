/*
 * Shows one tooth as a clickable picture beside its texts and reports the surface the user picks.
 * New inputs are stored whole and render() derives the picture, the texts and the spoken label
 * from them, so nothing on the card is updated piecemeal. A mouse click and a screen reader's
 * action both end in chooseSurface(), which hands the surface code to the owner's callback. The
 * accessible side finds the picture by its object name and its parent.
 */
#include "presentation/features/chart/three_d/tooth_card.h"

#include "core/utils/app_date.h"
#include "core/utils/text_helpers.h"
#include "domain/charting/dental_constants.h"
#include "domain/charting/tooth_paint_plan.h"
#include "presentation/features/chart/tooth_painter.h"
#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <array>

namespace qiv {

// The chart's own tooth drawing, in surface-click mode and never selected.
class ToothCardPicture : public QWidget {
 public:
  ToothCardPicture(ToothCard* card, QWidget* parent) : QWidget(parent), card_(card) {
    // The accessible factory recognises the picture by this name, since the class has no Q_OBJECT
    // to be cast to. Renaming it here alone would lose the spoken actions.
    setObjectName(QStringLiteral("toothCardPicture"));
    setCursor(Qt::PointingHandCursor);
  }
  void setTooth(int tooth, ToothPaintPlan plan) {
    tooth_ = tooth;
    plan_ = std::move(plan);
    // The width depends on the tooth, so the widget is resized with each one. Only the widget's
    // size is rounded; drawing and hit testing both use the unrounded box and so agree.
    setFixedSize(boxSize().toSize());
    update();
  }
  QSizeF boxSize() const {
    return {ToothGeometry::widthFor(tooth_) * ToothCard::kPictureHeight / 58.0, ToothCard::kPictureHeight};
  }
  QString surfaceAt(QPointF p) const { return ToothGeometry::surfaceAt(tooth_, p, boxSize()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    paintTooth(p, boxSize(), tooth_, plan_, {c.lineStrong, c.surface});
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // Qt sends the release to the widget that took the press even when the pointer has left it, so
    // dragging off before letting go chooses nothing.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    const QString s = surfaceAt(e->position());
    if (!s.isEmpty()) card_->chooseSurface(s);
  }

 private:
  ToothCard* card_;
  int tooth_ = 11;
  ToothPaintPlan plan_;
};

namespace {

// The order is shared: surfaceActions() lists its names in it, and doAction() turns a name's
// position back into a code, so position 2 is "O".
const std::array<const char*, 5> kCardSurfaces{"M", "D", "O", "B", "L"};

// The picture as screen readers meet it: its spoken label and one action
// per surface, named as the card says them, that chooses that surface.
class ToothCardPictureAccessible : public QAccessibleWidget {
 public:
  ToothCardPictureAccessible(QWidget* picture, ToothCard* card)
      : QAccessibleWidget(picture, QAccessible::Graphic), card_(card) {}
  QStringList actionNames() const override { return card_ ? card_->surfaceActions() : QStringList(); }
  // The names are built anew for the current mode and language. One kept from before a change may
  // no longer be found, and then nothing happens.
  void doAction(const QString& name) override {
    if (!card_) return;
    const qsizetype at = card_->surfaceActions().indexOf(name);
    if (at >= 0 && at < qsizetype(kCardSurfaces.size()))
      card_->chooseSurface(QString::fromLatin1(kCardSurfaces[std::size_t(at)]));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  // Becomes null when the card is destroyed; the interface then offers no actions.
  QPointer<ToothCard> card_;
};

// Qt may ask this about any object, so null for everything but a card's picture leaves the others
// to their usual interfaces. The picture's direct parent must be the ToothCard.
QAccessibleInterface* toothCardAccessibleFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || widget->objectName() != u"toothCardPicture") return nullptr;
  auto* card = qobject_cast<ToothCard*>(widget->parentWidget());
  return card ? new ToothCardPictureAccessible(widget, card) : nullptr;
}

}  // namespace

ToothCard::ToothCard(std::function<void(const QString&)> onSurface, QWidget* parent)
    : QWidget(parent), onSurface_(std::move(onSurface)) {
  // A static initialiser runs once however many cards are made, here before the first picture
  // exists.
  static const bool factory = [] {
    QAccessible::installFactory(toothCardAccessibleFactory);
    return true;
  }();
  (void)factory;
  setObjectName(QStringLiteral("toothCard"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  picture_ = new ToothCardPicture(this, this);
  row->addWidget(picture_, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(0);
  title_ = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::ink, this);
  title_->setObjectName(QStringLiteral("toothCardTitle"));
  name_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkSoft, this);
  name_->setWordWrap(true);
  hint_ = new ThemedLabel(QString(), &OrvaneText::small, &OrvaneColors::inkMuted, this);
  hint_->setObjectName(QStringLiteral("toothCardHint"));
  hint_->setWordWrap(true);
  column->addWidget(title_);
  column->addWidget(name_);
  column->addSpacing(4);
  column->addWidget(hint_);
  row->addLayout(column, 1);
  // Fills the card from the default inputs, tooth 11 without records, until setInputs() is called.
  render();
}

QWidget* ToothCard::picture() const { return picture_; }

void ToothCard::setInputs(ToothCardInputs inputs) {
  in_ = std::move(inputs);
  render();
}

QString ToothCard::title() const {
  const bool fa = AppDate::isFa(this);
  return pick(fa, "Tooth", u"دندان") + u' ' + DentalConstants::toothLabel(in_.tooth, in_.numbering, fa);
}

QString ToothCard::hint() const {
  const bool fa = AppDate::isFa(this);
  // Outside charting mode an armed condition is ignored, so this test comes first.
  if (!in_.quick) return pick(fa, "Click a surface to look at it", u"برای دیدن هر سطح، روی آن کلیک کنید");
  if (!in_.condition) return pick(fa, "Click a surface to chart it", u"برای ثبت، روی یک سطح کلیک کنید");
  const QString name = conditionLabel(fa, *in_.condition);
  // The condition's name falls inside the Persian sentence but ends the English one, so each
  // language is put together separately.
  return fa ? QStringLiteral("برای ثبت ") + name + QStringLiteral("، روی یک سطح کلیک کنید")
            : QStringLiteral("Click a surface to chart ") + name;
}

QStringList ToothCard::surfaceActions() const {
  const bool fa = AppDate::isFa(this);
  QStringList out;
  for (const char* code : kCardSurfaces) {
    const QString surface = surfaceLabel(fa, in_.tooth, QString::fromLatin1(code));
    if (!in_.quick) out << pick(fa, "Show ", u"نمایش ") + surface;
    else if (!in_.condition) out << pick(fa, "Chart ", u"ثبت روی ") + surface;
    else {
      const QString name = conditionLabel(fa, *in_.condition);
      out << (fa ? QStringLiteral("ثبت ") + name + QStringLiteral(" روی ") + surface
                 : QStringLiteral("Chart ") + name + QStringLiteral(" on ") + surface);
    }
  }
  return out;
}

void ToothCard::chooseSurface(const QString& surface) {
  // Calling an empty std::function would throw, so a card without a callback ignores the choice.
  if (onSurface_) onSurface_(surface);
}

// Rebuilds everything from the stored inputs and the current language, so it can be run again at
// any time.
void ToothCard::render() {
  const bool fa = AppDate::isFa(this);
  picture_->setTooth(in_.tooth, ToothPaintPlan::of(in_.tooth, in_.records));
  const QString label = DentalConstants::toothLabel(in_.tooth, in_.numbering, fa);
  picture_->setAccessibleName(toothSemanticsLabel(fa, label, in_.records, in_.tooth));
  title_->setText(title());
  name_->setText(toothName(fa, in_.tooth));
  hint_->setText(hint());
}

void ToothCard::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The labels hold finished strings, so a change of language shows only once they are built
  // again.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LanguageChange) render();
}

}  // namespace qiv
