/*
 * Shows two films of one patient beside or above each other on black, each in a pane with its own
 * viewer state over a store whose writes do nothing. The page holds the two chosen ids and the
 * watched film list; a new list, a pick or a swap changes these and then runs refresh(), which
 * rebuilds a pane when its film id differs. The page also owns one ZoomTransform per side, so a
 * side's zoom object survives its pane, and while the sides are linked a change of one is copied
 * to the other. A pane redraws itself from its holder's stateChanged, switching between spinner,
 * message and canvas.
 */
#include "presentation/features/radiology/viewer/radiograph_compare_page.h"

#include "core/utils/app_date.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "core/utils/text_helpers.h"
#include "data/session/clinic_config.h"
#include "domain/imaging/film_named_person.h"
#include "domain/imaging/tooth_list.h"
#include "presentation/features/radiology/film_gap_notice.h"
#include "presentation/features/radiology/radiograph_thumbnail.h"
#include "presentation/features/radiology/viewer/radiograph_canvas.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_cubit.h"
#include "presentation/features/radiology/viewer/radiograph_viewer_page.h"
#include "presentation/features/radiology/viewer/viewer_dialogs.h"
#include "presentation/shared/records/patient_title.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/fields/text_direction.h"
#include "uikit/layout/window_size_class.h"
#include "uikit/layout/wrap_layout.h"
#include "uikit/router/page_back.h"
#include "uikit/theme/lightbox.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <algorithm>

namespace qiv {

namespace {

// Both texts must end in a zero, as u"" literals do: fromUtf16 gets no length and reads up to it.
QString compareSay(bool fa, const char16_t* en, const char16_t* persian) {
  return fa ? QString::fromUtf16(persian) : QString::fromUtf16(en);
}

QLabel* compareLabel(QWidget* parent, int px, bool bold = false) {
  auto* label = new QLabel(parent);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  return label;
}

OrvaneButton* compareButton(const QString& text, std::function<void()> action,
                            std::optional<AppIconKind> icon = std::nullopt) {
  auto* b = new OrvaneButton(OrvaneButton::Variant::text, text, std::move(action), icon);
  b->setLabelColor(Qt::white);
  return b;
}

// A film filed over another person's name in its file says whose first,
// before the line is cut short.
QString filmLine(const Radiograph& film, bool fa) {
  const auto named = FilmNamedPerson::decode(film.namedInFile);
  return joinParts({named ? std::optional<QString>(QStringLiteral("⚠ ") + named->markText(fa)) : std::nullopt,
                    radiographTypeLabel(film.type, fa),
                    radiographTeethText(film.toothNumbers, fa, ClinicConfig::instance().toothNumbering),
                    AppDate::formatAtFor(film.captureDate, fa)},
                   fa);
}

// The result points into the given list, so it must be used before that list is replaced. An id
// the list doesn't hold gives null, just as no id does.
const Radiograph* findFilm(const QList<Radiograph>& films, const std::optional<QString>& id) {
  if (!id) return nullptr;
  for (const Radiograph& f : films)
    if (f.id == *id) return &f;
  return nullptr;
}

// A tile of the film picker: the film's picture over its type and its teeth and date.
class PickerTile : public QWidget {
 public:
  PickerTile(RadiographRenderer* renderer, const Radiograph& film, bool fa, std::function<void()> onTap,
             QWidget* parent)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setFixedWidth(160);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* picture = new RadiographThumbnail(renderer, film, FilmFit::cover, false, this);
    // The picture is 160 by 148: 160 / 0.85 is 188.2, cut to 188, less 40.
    picture->setFixedSize(160, int(160 / 0.85) - 40);
    column->addWidget(picture);
    auto* type = new QLabel(radiographTypeLabel(film.type, fa), this);
    column->addWidget(type);
    auto* more =
        new QLabel(joinParts({radiographTeethText(film.toothNumbers, fa, ClinicConfig::instance().toothNumbering),
                              AppDate::formatAtFor(film.captureDate, fa)},
                             fa),
                   this);
    more->setWordWrap(true);
    column->addWidget(more);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// Ranks every film but the anchor and returns a copy of the lowest-ranked one, or nullopt when
// there is no other film.
std::optional<Radiograph> defaultComparePartner(const Radiograph& anchor, const QList<Radiograph>& films) {
  const QList<int> teeth = parseToothList(anchor.toothNumbers);
  struct Ranked {
    int rank;
    // Points into the caller's list, which stays unchanged until the winner is copied out.
    const Radiograph* film;
  };
  std::vector<Ranked> candidates;
  for (const Radiograph& f : films) {
    if (f.id == anchor.id) continue;
    const QList<int> theirs = parseToothList(f.toothNumbers);
    // An anchor without teeth shares with none, so its candidates differ by type and date alone.
    const bool shares =
        !teeth.isEmpty() && std::any_of(theirs.begin(), theirs.end(), [&](int t) { return teeth.contains(t); });
    const bool sameType = f.type == anchor.type;
    const int tier = shares && sameType ? 0 : shares ? 1 : sameType ? 2 : 3;
    // Doubling the tier leaves the last bit for the date, so being earlier counts only within a
    // tier. A film of the same tooth and type taken later gets 2*0+1 = 1 and still beats an
    // earlier one of the same tooth but another type, 2*1+0 = 2. An equal date counts as later.
    candidates.push_back({2 * tier + (f.captureDate.isBefore(anchor.captureDate) ? 0 : 1), &f});
  }
  if (candidates.empty()) return std::nullopt;
  // Among equal ranks the latest capture date wins: for an anchor of 2023, like films of 2019 and
  // 2021 give the one of 2021. The id settles equal dates, so the choice doesn't depend on the
  // order of the list.
  std::sort(candidates.begin(), candidates.end(), [](const Ranked& a, const Ranked& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.film->captureDate != b.film->captureDate) return b.film->captureDate.isBefore(a.film->captureDate);
    return a.film->id < b.film->id;
  });
  return *candidates.front().film;
}

// ---- the store that writes nothing

QCoro::Task<std::optional<Radiograph>> ViewOnlyRadiographs::getRadiograph(QString id) {
  co_return co_await films_.getRadiograph(std::move(id));
}
// Reads go straight through to films_, which must therefore outlive this object and any read still
// running.
QCoro::Task<QList<Radiograph>> ViewOnlyRadiographs::getRadiographsForPatient(QString patientId) {
  co_return co_await films_.getRadiographsForPatient(std::move(patientId));
}
std::unique_ptr<ValueWatch<Watched<Radiograph>>> ViewOnlyRadiographs::watchRadiographsForPatient(QString patientId) {
  return films_.watchRadiographsForPatient(std::move(patientId));
}
// Nothing comes back from this one, so a caller can't tell that the films weren't stored.
QCoro::Task<> ViewOnlyRadiographs::saveRadiographs(QList<Radiograph>) { co_return; }
// This and the other writes that return bool answer false, so the holder is told that nothing was
// saved instead of being led to believe it was.
QCoro::Task<bool> ViewOnlyRadiographs::saveNote(QString, std::optional<QString>) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::saveCalibration(QString, std::optional<double>, std::optional<QString>) {
  co_return false;
}
QCoro::Task<bool> ViewOnlyRadiographs::saveImageEdits(QString, std::optional<QString>) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::saveAnnotations(QString, std::optional<QString>) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::saveRemoteUrl(QString, std::optional<QString>) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::saveAiFindings(QString, std::optional<QString>) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::saveCaptureDate(QString, DateTime) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::saveTags(QString, std::optional<QString>, std::optional<RadiographType>) {
  co_return false;
}
QCoro::Task<bool> ViewOnlyRadiographs::deleteRadiograph(QString) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::restoreRadiograph(QString) { co_return false; }
QCoro::Task<bool> ViewOnlyRadiographs::movePatient(QString, QString) { co_return false; }
// The deleter is never called, and 0 reports that no file went.
QCoro::Task<int> ViewOnlyRadiographs::purgeDeletedFiles(FileDeleter, DateTime) { co_return 0; }

// ---- a pane

ComparePane::ComparePane(std::optional<Radiograph> film, ZoomTransform& transform, bool hasChoices,
                         std::function<void()> onPick, const RadiographComparePageDeps& deps,
                         RadiographRepository& viewOnly, QWidget* parent)
    : QWidget(parent), film_(std::move(film)), onPick_(std::move(onPick)), hasChoices_(hasChoices) {
  const bool fa = AppDate::isFa(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // An empty side gets just the message and the button, with no holder, canvas or header.
  // refresh() has to test film_ before it touches any of those.
  if (!film_) {
    column->addStretch();
    text_ = compareLabel(this, 14);
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    column->addWidget(text_);
    choose_ = compareButton(compareSay(fa, u"Choose image", u"انتخاب تصویر"), [this] {
      if (onPick_) onPick_();
    });
    column->addWidget(choose_, 0, Qt::AlignCenter);
    column->addStretch();
    refresh();
    return;
  }
  auto* header = new QHBoxLayout;
  header->setContentsMargins(8, 4, 8, 4);
  header_ = compareLabel(this, 13);
  header_->setMinimumWidth(40);
  // Ignored keeps a long film line from widening the pane: the label takes the room the row
  // leaves, at least 40 pixels, and refresh() cuts the text to fit.
  header_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // cubit_ is created further down; the lambda reads it only on a click, when it is there.
  invert_ = compareButton(compareSay(fa, u"Invert", u"نگاتیو"), [this] { cubit_->toggleInvert(); });
  choose_ = compareButton(
      QString(),
      [this] {
        if (onPick_) onPick_();
      },
      AppIconKind::image);
  choose_->setToolTip(compareSay(fa, u"Choose image", u"انتخاب تصویر"));
  choose_->setAccessibleName(choose_->toolTip());
  header->addWidget(header_, 1);
  header->addWidget(invert_);
  header->addWidget(choose_);
  column->addLayout(header);

  // The holder is the viewer's own, handed the view-only store: inverting here changes what this
  // pane shows, while a save made through that store has no effect.
  RadiographViewerDeps holder{deps.renderer, viewOnly, nullptr, false, deps.prefs};
  cubit_ = std::make_unique<RadiographViewerCubit>(false, *film_, holder);
  auto* body = new QStackedWidget(this);
  busy_ = new QWidget(body);
  auto* busyBox = new QVBoxLayout(busy_);
  busyBox->addWidget(new Spinner(32, 3, QColor(Qt::white)), 0, Qt::AlignCenter);
  text_ = compareLabel(body, 14);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  // The transform belongs to the page, which may delete it before this pane while closing, so the
  // double tap checks that it still exists.
  QPointer<ZoomTransform> t(&transform);
  canvas_ = new RadiographCanvas(
      *cubit_, transform,
      [t] {
        if (t) t->reset();
      },
      body);
  canvas_->setSelectable(false);
  body->addWidget(busy_);
  body->addWidget(text_);
  body->addWidget(canvas_);
  column->addWidget(body, 1);
  // Connected before the load starts so that no state change goes unheard. The refresh() after it
  // shows the starting state, for which no signal need have come.
  connect(cubit_.get(), &RadiographViewerCubit::stateChanged, this, [this] { refresh(); });
  startDetached(cubit_->load(), RadiographViewerCubit::kTag, QStringLiteral("compare load"));
  refresh();
}

ComparePane::~ComparePane() {
  // Cut off first, so that a state change while the holder closes can't run refresh() on a pane
  // being destroyed. The canvas is a child widget, deleted only by the QWidget base after this
  // body and the members, and it keeps a plain reference to the holder; that is why the holder is
  // handed on here and not left to die as a member. An empty pane hands on null.
  if (cubit_) disconnect(cubit_.get(), nullptr, this, nullptr);
  closeViewerLater(std::move(cubit_));
}

QString ComparePane::message() const { return text_ ? text_->text() : QString(); }

void ComparePane::setHasChoices(bool hasChoices) {
  hasChoices_ = hasChoices;
  refresh();
}

void ComparePane::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange) refresh();
  QWidget::changeEvent(event);
}

// Sets every text and the visible body anew from film_, hasChoices_ and the holder's state, so it
// may be called at any time after construction and in any order with other changes.
void ComparePane::refresh() {
  const bool fa = AppDate::isFa(this);
  choose_->setText(film_ ? QString() : compareSay(fa, u"Choose image", u"انتخاب تصویر"));
  choose_->setToolTip(compareSay(fa, u"Choose image", u"انتخاب تصویر"));
  choose_->setAccessibleName(choose_->toolTip());
  if (invert_) invert_->setText(compareSay(fa, u"Invert", u"نگاتیو"));
  if (!film_) {
    text_->setText(hasChoices_ ? compareSay(fa, u"Pick an image for this side.", u"تصویری برای این سمت انتخاب کنید.")
                               : compareSay(fa, u"No other image to compare.", u"تصویر دیگری برای مقایسه نیست."));
    choose_->setVisible(hasChoices_);
    return;
  }
  const RadiographViewerState& s = cubit_->state();
  const QString line = filmLine(s.radiograph, fa);
  header_->setToolTip(line);
  // The cut depends on the label's width at this moment; the tooltip above keeps the whole line.
  header_->setText(elidedAtItsEnd(QFontMetrics(header_->font()), line, std::max(40, header_->width())));
  invert_->setVariant(s.adjustments.invert ? OrvaneButton::Variant::filled : OrvaneButton::Variant::text);
  // The label turns black on the filled button, where white is meant for the plain one on the
  // black ground.
  invert_->setLabelColor(s.adjustments.invert ? std::optional<QColor>(Qt::black) : std::optional<QColor>(Qt::white));
  choose_->setEnabled(hasChoices_);
  // The cast holds because the canvas was added straight to the stack, which made the stack its
  // parent. Putting a widget between the two would break it.
  auto* body = static_cast<QStackedWidget*>(canvas_->parentWidget());
  if (s.unavailable) {
    text_->setText(filmGapNotice(fa, s.gap, s.radiograph.source == u"dicom").sentence);
    body->setCurrentWidget(text_);
  } else if (s.frame.isNull() && s.screenFrame.isNull()) {
    // The spinner stays only while both frames are missing; whichever arrives first brings up the
    // canvas.
    body->setCurrentWidget(busy_);
  } else {
    body->setCurrentWidget(canvas_);
  }
}

// ---- the page

RadiographComparePage::RadiographComparePage(QString patientId, std::optional<QString> a, std::optional<QString> b,
                                             RadiographComparePageDeps deps, QWidget* parent)
    : QWidget(parent),
      patientId_(std::move(patientId)),
      leftId_(std::move(a)),
      rightId_(std::move(b)),
      deps_(deps),
      viewOnly_(std::make_unique<ViewOnlyRadiographs>(deps.films)) {
  setObjectName(QStringLiteral("RadiographComparePage"));
  left_ = new ZoomTransform(this);
  right_ = new ZoomTransform(this);
  // Connected both ways, so either pane can lead; mirror() stops the echo.
  connect(left_, &ZoomTransform::changed, this, [this] { mirror(left_, right_); });
  connect(right_, &ZoomTransform::changed, this, [this] { mirror(right_, left_); });

  // Black to the window's edges, the app's header above it too.
  setProperty(kOnBlack, true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  content->setAutoFillBackground(true);
  QPalette pal = content->palette();
  pal.setColor(QPalette::Window, Qt::black);
  content->setPalette(pal);
  outer->addWidget(new Lightbox(content, this));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(8, 4, 8, 4);
  title_ = compareLabel(content, 16, true);
  patientTitle_ = new PatientTitle(this, deps_.patients, patientId_, [this](const QString& t) { title_->setText(t); });
  link_ = compareButton(
      QString(), [this] { setLinked(!linked_); }, AppIconKind::link);
  swap_ = compareButton(
      QString(), [this] { swapSides(); }, AppIconKind::repeat);
  bar->addWidget(title_, 1);
  bar->addWidget(link_);
  bar->addWidget(swap_);
  column->addLayout(bar);
  panes_ = new QBoxLayout(QBoxLayout::LeftToRight);
  panes_->setSpacing(0);
  column->addLayout(panes_, 1);

  auto watch = deps_.films.watchRadiographsForPatient(patientId_);
  // Moving the unique_ptr leaves the watch itself where it is, so this typed pointer stays good
  // after watch_ takes it over.
  auto* films = watch.get();
  connect(films, &ValueWatchBase::updated, this, &RadiographComparePage::onFilms);
  watch_ = std::move(watch);
  retranslate();
  // The watch may already hold a list whose signal came before the connection, so it is read by
  // hand. Without one, refresh() still builds two empty panes.
  if (films->value()) onFilms();
  else refresh();
}

RadiographComparePage::~RadiographComparePage() = default;

bool RadiographComparePage::sideBySide() const { return windowSizeClassFor(width()) != WindowSizeClass::compact; }

void RadiographComparePage::onFilms() {
  const auto& value = static_cast<ValueWatch<Watched<Radiograph>>*>(watch_.get())->value();
  if (!value) return;
  // A failed watch leaves films_ and the panes as they are, and doesn't use up the one-time
  // defaults below.
  if (!value->error.isEmpty()) {
    AppLogger::info(RadiographViewerCubit::kTag, QStringLiteral("watching the films failed: ") + value->error);
    return;
  }
  films_ = QList<Radiograph>(value->rows.begin(), value->rows.end());
  listed_ = true;
  // Defaults are filled in once, from the first list that arrives without an error, even an empty
  // one. Later lists leave the chosen ids alone, so a film added meanwhile doesn't push out what
  // the user is comparing.
  if (!defaultsApplied_) {
    defaultsApplied_ = true;
    if (!leftId_ && !films_.isEmpty()) leftId_ = films_.first().id;
    // The same film can't stand on both sides. Opened with no left id and f1 on the right, over
    // the films f1 and f2, the left side takes f1, the right is cleared here and then gets f2 as
    // the partner.
    if (rightId_ == leftId_) rightId_.reset();
    if (!rightId_)
      if (const Radiograph* anchor = findFilm(films_, leftId_))
        if (const auto partner = defaultComparePartner(*anchor, films_)) rightId_ = partner->id;
  }
  refresh();
  Q_EMIT filmsShown();
}

// Leaves out the films of both sides, so a pick can't show one film twice.
QList<Radiograph> RadiographComparePage::choices() const {
  QList<Radiograph> out;
  for (const Radiograph& f : films_)
    if (f.id != leftId_ && f.id != rightId_) out << f;
  return out;
}

// An id missing from the list gives an empty pane, but the id is kept, so the film returns if a
// later list holds it again.
void RadiographComparePage::refresh() {
  const Radiograph* left = findFilm(films_, leftId_);
  const Radiograph* right = findFilm(films_, rightId_);
  const bool hasChoices = listed_ && !choices().isEmpty();
  const auto rebuild = [&](ComparePane*& pane, const Radiograph* film, bool isLeft) {
    const std::optional<QString> want = film ? std::optional(film->id) : std::nullopt;
    const std::optional<QString> have = pane && pane->film() ? std::optional(pane->film()->id) : std::nullopt;
    // Only ids are compared: a new list in which the same film's row has changed keeps the pane,
    // and with it the holder, its rendered frame and its invert. Two empty sides match too, as
    // nullopt equals nullopt.
    if (pane && want == have) {
      pane->setHasChoices(hasChoices);
      return;
    }
    // Deleted from the event loop, since the pane or one of its buttons may still be handling an
    // event.
    if (pane) pane->deleteLater();
    // The pane takes a copy of the film, because the pointer dies with the next list. The
    // transform goes by side, not by film.
    pane = new ComparePane(
        film ? std::optional(*film) : std::nullopt, isLeft ? *left_ : *right_, hasChoices,
        [this, isLeft] { startDetached(openPicker(isLeft), RadiographViewerCubit::kTag, QStringLiteral("pick")); },
        deps_, *viewOnly_, this);
  };
  rebuild(leftPane_, left, true);
  rebuild(rightPane_, right, false);
  // The panes stay; only their places in the row are laid out again.
  while (QLayoutItem* item = panes_->takeAt(0)) delete item;
  if (!divider_) {
    divider_ = new QFrame(this);
    divider_->setStyleSheet(QStringLiteral("background: rgba(255,255,255,0.25);"));
  }
  const bool across = sideBySide();
  panes_->setDirection(across ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  divider_->setMinimumSize(across ? QSize(2, 0) : QSize(0, 2));
  // The free direction has to be set back to QWIDGETSIZE_MAX, or the 2-pixel limit of the former
  // layout would stay on it after a turn.
  divider_->setMaximumSize(across ? QSize(2, QWIDGETSIZE_MAX) : QSize(QWIDGETSIZE_MAX, 2));
  panes_->addWidget(leftPane_, 1);
  panes_->addWidget(divider_);
  panes_->addWidget(rightPane_, 1);
}

void RadiographComparePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool across = panes_->direction() == QBoxLayout::LeftToRight;
  // Laying out again is needed only when the width crosses the compact limit. This also corrects
  // the first layout, made in the constructor before the page had its real size.
  if (across != sideBySide()) refresh();
}

void RadiographComparePage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) retranslate();
  QWidget::changeEvent(event);
}

void RadiographComparePage::retranslate() {
  const bool fa = AppDate::isFa(this);
  patientTitle_->setTitle(compareSay(fa, u"Compare", u"مقایسه"));
  link_->setToolTip(compareSay(fa, u"Sync pan & zoom", u"همزمانی جابه‌جایی و بزرگ‌نمایی"));
  link_->setAccessibleName(link_->toolTip());
  swap_->setText(compareSay(fa, u"Swap sides", u"جابه‌جایی دو طرف"));
  // Changes nothing in the link; it gives the button its look, and this is how it gets its first
  // one during construction.
  setLinked(linked_);
}

// Linking copies nothing by itself. With the left side at zoom 2 and the right at 1, both stay so
// until one moves; then the other takes over its whole transform, pan included.
void RadiographComparePage::setLinked(bool linked) {
  linked_ = linked;
  link_->setVariant(linked ? OrvaneButton::Variant::filled : OrvaneButton::Variant::text);
  link_->setLabelColor(linked ? std::optional<QColor>(Qt::black) : std::optional<QColor>(Qt::white));
  link_->setChecked(linked);
}

// With two different films both ids now differ from their panes, so refresh() builds both anew and
// each loads again. The transforms stay with their sides: the film that was on the left now shows
// under the right side's zoom.
void RadiographComparePage::swapSides() {
  std::swap(leftId_, rightId_);
  refresh();
}

void RadiographComparePage::pick(bool left, const QString& id) {
  (left ? leftId_ : rightId_) = id;
  refresh();
}

void RadiographComparePage::mirror(ZoomTransform* from, ZoomTransform* to) {
  // Setting the other transform can signal changed and come back here through the second
  // connection; mirroring_ ends that round trip at its first step.
  if (!linked_ || mirroring_) return;
  mirroring_ = true;
  to->setValue(from->value());
  mirroring_ = false;
}

QCoro::Task<> RadiographComparePage::openPicker(bool left) {
  // The page can be closed while the dialog is open, so no member may be touched after the wait
  // before self is checked.
  QPointer<RadiographComparePage> self(this);
  const bool fa = AppDate::isFa(this);
  auto* sheet = new QDialog(this);
  sheet->setWindowTitle(compareSay(fa, u"Choose image", u"انتخاب تصویر"));
  auto* column = new QVBoxLayout(sheet);
  column->addWidget(new QLabel(sheet->windowTitle(), sheet));
  const QList<Radiograph> offered = choices();
  // Shared between the tiles' lambdas and this coroutine; it stays empty when the dialog is closed
  // without a choice.
  auto chosen = std::make_shared<std::optional<QString>>();
  if (offered.isEmpty()) {
    column->addWidget(
        new QLabel(compareSay(fa, u"No other image to compare.", u"تصویر دیگری برای مقایسه نیست."), sheet));
  } else {
    auto* grid = new QWidget;
    auto* wrap = new WrapLayout(grid, 8, 8);
    QPointer<QDialog> s(sheet);
    for (const Radiograph& film : offered) {
      const QString id = film.id;
      wrap->addWidget(new PickerTile(
          &deps_.renderer, film, fa,
          [s, chosen, id] {
            *chosen = id;
            if (s) s->accept();
          },
          grid));
    }
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setWidget(grid);
    column->addWidget(scroll);
  }
  // A page of 900 by 600 gives 560 by 400; one of 400 by 360 gives 400 by 300, as two thirds would
  // be only 240.
  sheet->resize(std::min(width(), 560), std::max(300, height() * 2 / 3));
  QPointer<QDialog> guard(sheet);
  co_await runViewerDialog(sheet);
  // The dialog is the page's child and may have gone with it, hence the guard. It isn't deleted on
  // the spot because the tile that was tapped may still be inside its mouse handler.
  if (guard) guard->deleteLater();
  if (!self || !*chosen) co_return;
  // The list may have changed during the wait; an id it no longer holds leaves this side empty.
  pick(left, **chosen);
}

}  // namespace qiv
