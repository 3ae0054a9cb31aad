/*
 * Offers the cubit's candidate films for one slot as clickable tiles and hands the chosen film
 * back to the caller. Each state change of the cubit rebuilds the tiles from candidatesFor(), so
 * the order and the slot notes follow edits made while the sheet is open. A click goes from the
 * tile to choose(), which pops only the film's id. showMountPlaceSheet() then looks that id up in
 * the cubit's state again, so the caller gets the film as it stands after the sheet has closed.
 */
#include "presentation/features/radiology/mounts/mount_place_sheet.h"

#include "core/utils/app_date.h"
#include "core/utils/digits.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/imaging/film_named_person.h"
#include "presentation/features/clinical_notes/detail_header.h"
#include "presentation/features/radiology/radiograph_thumbnail.h"
#include "uikit/components/themed_label.h"
#include "uikit/layout/responsive_grid.h"
#include "uikit/theme/glass_sheet.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace qiv {

namespace {

// One film offered for the slot; a click chooses it.
class PlaceTile : public QWidget {
 public:
  // The callback is called without a check, so it must not be empty.
  PlaceTile(const QString& filmId, std::function<void(QString)> onChoose)
      : filmId_(filmId), onChoose_(std::move(onChoose)) {
    setObjectName(QStringLiteral("place-") + filmId);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Acts on release, and only inside the tile, so a press dragged off the tile and let go
    // elsewhere chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onChoose_(filmId_);
  }

 private:
  QString filmId_;
  std::function<void(QString)> onChoose_;
};

}  // namespace

// Keeps a plain reference to the cubit, which must therefore outlive this widget. Without a sheet
// the tiles are still built, but choose() does nothing.
MountPlaceSheet::MountPlaceSheet(MountEditorCubit& cubit, int slotIndex, RadiographRenderer* renderer,
                                 GlassSheet* sheet, QWidget* parent)
    : QWidget(parent), cubit_(cubit), slotIndex_(slotIndex), renderer_(renderer), sheet_(sheet) {
  setObjectName(QStringLiteral("mountPlaceSheet"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 8, 16, 16);
  column->setSpacing(8);
  title_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink);
  column->addWidget(title_);
  nothing_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted);
  nothing_->setObjectName(QStringLiteral("nothingToPlace"));
  column->addWidget(nothing_);
  grid_ = new QWidget;
  gridLayout_ = new ResponsiveGridLayout(150, 6, 10, 10, grid_);
  column->addWidget(grid_);
  connect(&cubit_, &MountEditorCubit::stateChanged, this, &MountPlaceSheet::render);
  render();
}

QStringList MountPlaceSheet::tileTexts(const QString& filmId) const {
  QStringList out;
  if (QWidget* tile = tiles_.value(filmId))
    for (auto* label : tile->findChildren<ThemedLabel*>())
      if (!label->isHidden() && !label->text().isEmpty()) out << label->text();
  return out;
}

bool MountPlaceSheet::showsNothingToPlace() const { return !nothing_->isHidden(); }

// Throws away all tiles and builds them anew, so pointers got from tileOf() do not last past a
// state change. The language comes from the sheet because the first call runs in the constructor,
// before this widget has a parent.
void MountPlaceSheet::render() {
  const bool fa = AppDate::isFa(sheet_ ? static_cast<QWidget*>(sheet_) : this);
  title_->setText(pickText(fa, u"Place an image", u"جایگذاری تصویر"));
  nothing_->setText(pickText(fa, u"No images to place yet.", u"هنوز تصویری برای جایگذاری نیست."));
  const QList<PlaceCandidate> candidates = cubit_.state().candidatesFor(slotIndex_);
  // Exactly one of the message and the grid is shown.
  nothing_->setVisible(candidates.isEmpty());
  grid_->setVisible(!candidates.isEmpty());
  // Rebuilt from the ranking: the list is short and its order may change.
  for (QWidget* tile : tiles_) {
    // Taken out of the layout at once, since deleteLater() leaves the widget alive until the event
    // loop runs and the old tiles would otherwise share the grid with the new ones. The deletion
    // is deferred because a tile may be in the middle of its own mouse event.
    gridLayout_->removeWidget(tile);
    tile->deleteLater();
  }
  tiles_.clear();
  order_.clear();
  const ToothNumberingSystem numbering = ClinicConfig::instance().toothNumbering;
  for (const PlaceCandidate& c : candidates) {
    auto* tile = new PlaceTile(c.film.id, [this](QString id) { choose(id); });
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    auto* picture = new RadiographThumbnail(renderer_, c.film, FilmFit::cover);
    // Lets the click through to the tile, which is the widget that handles it.
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setFixedHeight(110);
    col->addWidget(picture);
    auto* type = new ThemedLabel(radiographTypeLabel(c.film.type, fa), &OrvaneText::bodyStrong, &OrvaneColors::ink);
    col->addWidget(type);
    const QString teeth = radiographTeethText(c.film.toothNumbers, fa, numbering);
    auto* detail = new ThemedLabel(joinParts({teeth, AppDate::formatAt(this, c.film.captureDate)}, fa),
                                   &OrvaneText::small, &OrvaneColors::inkSoft);
    col->addWidget(detail);
    // A film filed over another person's name in its file says whose before it is placed.
    if (const auto named = FilmNamedPerson::decode(c.film.namedInFile)) {
      auto* mark =
          new ThemedLabel(QStringLiteral("⚠ ") + named->markText(fa), &OrvaneText::small, &OrvaneColors::warnDeep);
      mark->setObjectName(QStringLiteral("placeNamedInFile"));
      mark->setWordWrap(true);
      col->addWidget(mark);
    }
    if (c.currentSlot) {
      QString where = fa ? c.currentSlot->labelFa : c.currentSlot->label;
      // A slot without a label in the current language is named by its position counted from one:
      // index 3 reads as 4, in Persian digits for Persian.
      if (where.isEmpty())
        where = fa ? faDigits(QString::number(c.currentSlot->index + 1)) : QString::number(c.currentSlot->index + 1);
      auto* sits = new ThemedLabel(pickText(fa, u"In slot: ", u"در جایگاه: ") + where, &OrvaneText::small,
                                   &OrvaneColors::inkMuted);
      col->addWidget(sits);
    }
    // Has to come after the last label is added, as it reaches only the children that exist now. A
    // label added below it would take the mouse events in place of the tile.
    for (auto* label : tile->findChildren<ThemedLabel*>()) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    gridLayout_->addWidget(tile);
    tiles_.insert(c.film.id, tile);
    // Kept beside tiles_ because a QHash has no order of its own.
    order_ << c.film.id;
  }
}

void MountPlaceSheet::choose(const QString& filmId) {
  if (!sheet_) return;
  // A film that has left the state since its tile was drawn pops nothing, and the sheet stays
  // open.
  for (const Radiograph& film : cubit_.state().radiographs)
    if (film.id == filmId) {
      sheet_->pop(QVariant::fromValue(film.id));
      return;
    }
}

void MountPlaceSheet::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The texts, digits and dates are fixed when a tile is built, so a change of language or style
  // needs a rebuild.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange ||
      event->type() == QEvent::StyleChange)
    render();
}

QCoro::Task<std::optional<Radiograph>> showMountPlaceSheet(QWidget* parent, MountEditorCubit& cubit, int slotIndex,
                                                           RadiographRenderer* renderer) {
  // The page that owns the cubit may go away while the sheet is awaited. The guard is read after
  // the wait in place of the reference, which could dangle by then.
  QPointer<MountEditorCubit> holder(&cubit);
  GlassSheetOptions options;
  options.isScrollControlled = true;
  const QVariant result = co_await showGlassModalSheet(
      parent,
      [parent, &cubit, slotIndex, renderer](GlassSheet* sheet) -> QWidget* {
        followScreen(sheet, parent);
        sheet->setObjectName(QStringLiteral("mountPlaceGlassSheet"));
        return new MountPlaceSheet(cubit, slotIndex, renderer, sheet);
      },
      options);
  if (!holder || !result.isValid()) co_return std::nullopt;
  // A film removed between the click and this point gives no result, the same as a dismissed
  // sheet.
  for (const Radiograph& film : holder->state().radiographs)
    if (film.id == result.toString()) co_return film;
  co_return std::nullopt;
}

}  // namespace qiv
