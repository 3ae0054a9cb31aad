/*
 * Shows the wizard's first two steps, the kind of device and the brand, assembles the views of all
 * steps, and paints the test image. Constructors build the widgets once and render() sets their
 * texts from the state, while taps on the cards go to the cubit through startDetached().
 * keepSetupReadingOrder() adjusts finished labels, so it has to follow whatever sets their texts.
 * The film widget works apart from this: it scales a raster through runOnWorker(), and a serial
 * number lets a late result be dropped when another raster has come in.
 */
#include "presentation/features/radiology/setup/sensor_setup_steps.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/isolated_path.h"
#include "core/utils/text_helpers.h"
#include "core/utils/worker_run.h"
#include "domain/capture/radiograph_device_registry.h"
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"
#include "presentation/features/radiology/setup/sensor_setup_step_parts.h"
#include "uikit/components/app_card.h"
#include "uikit/components/divider_line.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/spinner.h"
#include "uikit/components/themed_label.h"
#include "uikit/icons/app_icon.h"
#include "uikit/theme/glass_sheet.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qiv::setup_steps {

namespace {

// ---- the kind step

class SetupKindStep final : public SensorSetupStepView {
 public:
  explicit SetupKindStep(const SetupStepActions& a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    // Runs only inside this constructor, so it can capture by reference. The tap handler inside
    // lives as long as the card and therefore copies the cubit pointer and the kind.
    const auto card = [&](SetupConnectionKind kind, AppIconKind icon, const char* key, Kind& out) {
      auto* content = new QWidget;
      auto* row = new QHBoxLayout(content);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(14);
      row->addWidget(setupIcon(icon, 28, &OrvaneColors::brand), 0, Qt::AlignVCenter);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      out.title = setupText(&OrvaneText::title, &OrvaneColors::ink);
      out.description = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
      texts->addWidget(out.title);
      texts->addWidget(out.description);
      row->addLayout(texts, 1);
      row->addWidget(setupIcon(AppIconKind::chevronRight, 20, &OrvaneColors::inkMuted), 0, Qt::AlignVCenter);
      SensorSetupCubit* cubit = a.cubit;
      out.card = wizardCard(content, [cubit, kind] {
        startDetached(cubit->chooseKind(kind), kStepsTag, QStringLiteral("choose the kind of device"));
      });
      out.card->setObjectName(QString::fromLatin1(key));
      column->addWidget(out.card);
    };
    // Each call appends to the column at once, so the order of these statements is the order on
    // screen. The engine messages come between the first two cards and so sit right under the USB
    // card they explain.
    card(SetupConnectionKind::usbSensor, AppIconKind::download, "setup-kind-usbSensor", usb_);
    engineMissing_ = setupText(&OrvaneText::body, &OrvaneColors::dangerDeep);
    engineMissing_->setObjectName(QStringLiteral("setup-engine-missing"));
    column->addWidget(engineMissing_);
    diagnostics_ = selectableText(&OrvaneText::small, &OrvaneColors::inkMuted);
    diagnostics_->setObjectName(QStringLiteral("setup-engine-diagnostics"));
    column->addWidget(diagnostics_);
    card(SetupConnectionKind::networkUnit, AppIconKind::globe, "setup-kind-networkUnit", network_);
    card(SetupConnectionKind::folderDevice, AppIconKind::uploadFile, "setup-kind-folderDevice", folder_);
    column->addStretch(1);
    cubit_ = a.cubit;
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(
        pick(fa, u"What are you connecting?", u"چه دستگاهی وصل می‌کنید؟"),
        pick(
            fa,
            u"Qiv captures directly from your imaging hardware. Pick the kind of device and the wizard "
            u"walks you through the rest.",
            u"قیو مستقیم از سخت‌افزار تصویربرداری شما عکس می‌گیرد. نوع دستگاه را انتخاب کنید تا راهنما "
            u"قدم‌به‌قدم پیش ببرد."));
    usb_.title->setText(pick(fa, u"Intraoral sensor", u"سنسور داخل‌دهانی"));
    usb_.description->setText(pick(fa, u"A USB sensor for in-mouth X-rays (Vatech, Woodpecker, Carestream, …)",
                                   u"سنسور USB برای رادیوگرافی داخل دهان (Vatech، Woodpecker، Carestream و…)"));
    network_.title->setText(pick(fa, u"Panoramic / CBCT", u"پانورامیک / سی‌بی‌سی‌تی"));
    network_.description->setText(
        pick(fa, u"A unit that sends images over the clinic network (DICOM)",
             u"دستگاهی که تصاویر را از طریق شبکهٔ مطب می‌فرستد (DICOM)"));
    folder_.title->setText(pick(fa, u"Plate scanner / other", u"اسکنر فسفرپلیت / سایر"));
    folder_.description->setText(pick(
        fa, u"Any device whose own software saves images into a folder",
        u"هر دستگاهی که نرم‌افزارش تصاویر را در یک پوشه ذخیره می‌کند"));
    // setDimmed() creates a new effect on each dimming call, so it runs only on a change. The card
    // starts enabled: a first render() with engineReady false dims it, and later ones leave it
    // until the flag turns.
    if (isDimmed(usb_.card) != !s.engineReady) setDimmed(usb_.card, !s.engineReady);
    engineMissing_->setVisible(!s.engineReady);
    engineMissing_->setText(engineMissingText(fa, cubit_->mayManageDevices()));
    diagnostics_->setVisible(!s.engineReady && showsEngineDiagnostics(*cubit_));
    // isVisibleTo() asks whether the label would show if this view did. isVisible() would be false
    // before the wizard is on screen, and the text would stay empty. The cubit is asked for
    // diagnostics only when they are to be shown.
    if (diagnostics_->isVisibleTo(this)) diagnostics_->setText(isolatedText(cubit_->engineDiagnostics()));
  }

 private:
  struct Kind {
    AppCard* card = nullptr;
    ThemedLabel* title = nullptr;
    ThemedLabel* description = nullptr;
  };
  SensorSetupCubit* cubit_ = nullptr;
  SetupHeading heading_{};
  Kind usb_, network_, folder_;
  ThemedLabel* engineMissing_ = nullptr;
  ThemedLabel* diagnostics_ = nullptr;
};

// ---- the brand step

void showVendorAppSheet(QWidget* from, const DeviceProfile& profile, SensorSetupCubit* cubit, bool fa) {
  // Explains a brand that captures only through its vendor's program and offers the folder route
  // instead. The sheet is built anew on each call, so its language is fixed when it opens.
  auto* sheet = new GlassSheet(from->window(), GlassSheetOptions{});
  sheet->setObjectName(QStringLiteral("setup-vendor-sheet"));
  sheet->setLayoutDirection(fa ? Qt::RightToLeft : Qt::LeftToRight);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(12);
  ThemedLabel* title = setupText(&OrvaneText::title, &OrvaneColors::ink);
  title->setText(isolatedText(profile.brand));
  column->addWidget(title);
  ThemedLabel* body = setupText(&OrvaneText::body, &OrvaneColors::ink);
  const QString brand = isolatedText(profile.brand);
  body->setText(
      fa ? QStringLiteral("سنسورهای ") + brand +
               QStringLiteral(
                   " فقط با نرم‌افزار خود سازنده عکس می‌گیرند و درایور باز ندارند. عکس را "
                   "همان‌جا بگیرید؛ قیو تصاویر را خودکار از پوشهٔ خروجی آن وارد می‌کند.")
         : brand + QStringLiteral(" sensors capture only through the vendor's own software — there is no open "
                                  "driver. Keep taking X-rays there; Qiv imports every image automatically from "
                                  "its export folder."));
  column->addWidget(body);
  const QString note = fa ? profile.installNoteFa : profile.installNote;
  if (!note.isEmpty()) {
    ThemedLabel* noteLabel = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    noteLabel->setText(note);
    column->addWidget(noteLabel);
  }
  QPointer<GlassSheet> shown(sheet);
  auto* instead =
      new OrvaneButton(OrvaneButton::Variant::filled,
                       pick(fa, u"Set up folder import instead",
                            u"به‌جای آن، واردکردن از پوشه را راه‌اندازی کن"),
                       [shown, cubit] {
                         // The sheet deletes itself on close, so the QPointer is null if it is
                         // already gone. The kind is chosen in either case, since that call does
                         // not need the sheet.
                         if (shown) shown->pop();
                         startDetached(cubit->chooseKind(SetupConnectionKind::folderDevice), kStepsTag,
                                       QStringLiteral("set up folder import"));
                       });
  instead->setObjectName(QStringLiteral("setup-vendor-folder"));
  column->addWidget(instead);
  // Looks at the labels that exist under content now, so it has to come after the last text is
  // set.
  keepSetupReadingOrder(content, fa);
  sheet->setContent(content);
  sheet->open();
}

class SetupBrandStep final : public SensorSetupStepView {
 public:
  explicit SetupBrandStep(const SetupStepActions& a) : cubit_(a.cubit) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    checking_ = statusLine(&OrvaneColors::inkMuted);
    checking_.row->setObjectName(QStringLiteral("setup-checking-drivers"));
    column->addWidget(checking_.row);
    list_ = new QWidget;
    auto* cards = new QVBoxLayout(list_);
    cards->setContentsMargins(0, 0, 0, 0);
    cards->setSpacing(8);
    for (const DeviceProfile& profile : cubit_->brands()) {
      auto* content = new QWidget;
      auto* row = new QHBoxLayout(content);
      row->setContentsMargins(0, 0, 0, 0);
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      ThemedLabel* brand = setupText(&OrvaneText::title, &OrvaneColors::ink);
      brand->setText(isolatedText(profile.brand));
      ThemedLabel* model = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
      model->setText(isolatedText(profile.model));
      texts->addWidget(brand);
      texts->addWidget(model);
      row->addLayout(texts, 1);
      if (profile.vendorAppOnly) {
        auto* pill = new ThemedLabel(QString(), &OrvaneText::chip, &OrvaneColors::brandOnTint);
        pill->setObjectName(QStringLiteral("setup-vendor-pill"));
        pill->setContentsMargins(10, 3, 10, 3);
        watchTheme(pill, [pill] {
          pill->setStyleSheet(
              QStringLiteral("background:%1; border-radius:11px;").arg(OrvaneThemeX::mc(pill).brandTint.name()));
        });
        row->addWidget(pill, 0, Qt::AlignVCenter);
        pills_ << pill;
      }
      SensorSetupCubit* cubit = cubit_;
      // profile is copied, because the loop variable is gone when the card is tapped. The
      // direction is read at the tap, so the sheet follows the view as it is then. A vendor-only
      // brand never reaches chooseBrand() from here.
      AppCard* card = wizardCard(content, [this, cubit, profile] {
        if (profile.vendorAppOnly) {
          showVendorAppSheet(this, profile, cubit, layoutDirection() == Qt::RightToLeft);
          return;
        }
        startDetached(cubit->chooseBrand(profile), kStepsTag, QStringLiteral("choose a brand"));
      });
      card->setObjectName(QStringLiteral("setup-brand:") + profile.brand);
      cards->addWidget(card);
    }
    auto* content = new QWidget;
    auto* texts = new QVBoxLayout(content);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    notListed_ = setupText(&OrvaneText::title, &OrvaneColors::ink);
    notListedHint_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    texts->addWidget(notListed_);
    texts->addWidget(notListedHint_);
    SensorSetupCubit* cubit = cubit_;
    AppCard* other = wizardCard(content, [cubit] {
      startDetached(cubit->chooseBrand(std::nullopt), kStepsTag, QStringLiteral("choose no brand"));
    });
    other->setObjectName(QStringLiteral("setup-brand-notListed"));
    cards->addWidget(other);
    column->addWidget(list_);
    back_ = addBackRow(column, cubit_);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(
        pick(fa, u"Which brand is your sensor?", u"سنسور شما چه برندی است؟"),
        pick(fa, u"This tailors the driver instructions to your hardware.",
             u"راهنمای نصب درایور مطابق سخت‌افزار شما تنظیم می‌شود."));
    // The row serves as a spinner only: busy is always true, so the icon and colour passed here
    // are never painted, and the whole row is shown or hidden instead.
    checking_.show(true, AppIconKind::info, &OrvaneColors::inkMuted);
    checking_.row->setVisible(s.choosingBrand);
    checking_.text->setText(
        pick(fa, u"Checking the drivers installed on this computer…",
             u"در حال بررسی درایورهای نصب‌شده روی این رایانه…"));
    // Disabling the list blocks a second choice while the first is being checked. The Back row
    // lies outside list_ and stays usable.
    if (isDimmed(list_) != s.choosingBrand) setDimmed(list_, s.choosingBrand);
    for (ThemedLabel* pill : pills_) pill->setText(viaVendorAppLabel(fa));
    notListed_->setText(pick(fa, u"Not listed / not sure", u"در فهرست نیست / مطمئن نیستم"));
    notListedHint_->setText(
        pick(fa, u"Works with any sensor that provides a TWAIN driver",
             u"با هر سنسوری که درایور TWAIN داشته باشد کار می‌کند"));
    back_.back->setText(backLabel(fa));
  }

 private:
  SensorSetupCubit* cubit_;
  SetupHeading heading_{};
  SetupStatusLine checking_{};
  QWidget* list_ = nullptr;
  QList<ThemedLabel*> pills_;
  ThemedLabel* notListed_ = nullptr;
  ThemedLabel* notListedHint_ = nullptr;
  SetupBackRow back_{};
};

}  // namespace

}  // namespace qiv::setup_steps

namespace qiv {

using setup_steps::kStepsTag;

void keepSetupReadingOrder(QWidget* view, bool fa) {
  // U+200F is an invisible character with strong right-to-left direction. At the front of a text
  // that starts with Latin letters, such as a brand name, it makes the text count as
  // right-to-left.
  constexpr QChar kRtlMark(0x200F);
  for (QLabel* label : view->findChildren<QLabel*>()) {
    const QString text = label->text();
    // front() must not be called on an empty string, so this test comes before it. Labels that
    // carry a pixmap have no text and are passed over as well.
    if (text.isEmpty()) continue;
    // The mark itself records that a label was treated: a repeated call adds no second one, and a
    // call with fa false takes off exactly that one character.
    const bool marked = text.front() == kRtlMark;
    if (!fa) {
      if (marked) label->setText(text.mid(1));
      continue;
    }
    if (!marked && !text.isRightToLeft()) label->setText(kRtlMark + text);
  }
}

QList<SensorSetupStepView*> makeSetupStepViews(const SetupStepActions& actions) {
  QList<SensorSetupStepView*> views;
  // The views follow the declaration order of SensorSetupStep, so a step's numeric value is its
  // index here: configureNetwork is 4 and the DICOM view is the fifth entry. A new step has to go
  // in at the same place in both.
  views << new setup_steps::SetupKindStep(actions) << new setup_steps::SetupBrandStep(actions)
        << setup_steps::makeSetupDriverStep(actions) << setup_steps::makeSetupTestStep(actions)
        << setup_steps::makeSetupDicomStep(actions) << setup_steps::makeSetupFolderStep(actions)
        << setup_steps::makeSetupDoneStep(actions);
  return views;
}

SetupTestFilm::SetupTestFilm(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("setup-test-film"));
  setFixedHeight(260);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SetupTestFilm::setRaster(const RasterPtr& raster) {
  if (raster == raster_) return;
  raster_ = raster;
  // raster_ and the serial are updated before load() starts, because load() compares both when it
  // resumes. A null raster also raises the serial, so a load still running cannot bring the old
  // film back.
  const int serial = ++loads_;
  fitted_ = QImage();
  update();
  if (raster && raster->width() > 0 && raster->height() > 0)
    startDetached(load(raster, serial, boxPixels()), kStepsTag, QStringLiteral("show the test film"));
}

// The target size in device pixels, less one each way. At a ratio of 1 this is the box that
// paintEvent() insets by half a pixel on each side: 400 by 260 gives 399 by 259.
QSize SetupTestFilm::boxPixels() const { return (QSizeF(size()) * devicePixelRatioF()).toSize() - QSize(1, 1); }

QSize SetupTestFilm::wantedFor(const RasterPtr& raster) const {
  if (!raster) return {};
  // Uses the same aspect rule as fit(), so the two sizes can be compared. A raster of 1000 by 500
  // in a box of 399 by 259 is limited by the width and gives 399 by 199.
  return QSize(raster->width(), raster->height()).scaled(boxPixels(), Qt::KeepAspectRatio);
}

void SetupTestFilm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A new scaling is needed only if the fitted size would differ. A tall film limited by the fixed
  // height keeps its size when the widget merely gets wider.
  if (!raster_ || fitted_.isNull() || fitted_.size() == wantedFor(raster_)) return;
  startDetached(load(raster_, loads_, boxPixels()), kStepsTag, QStringLiteral("fit the test film"));
}

QImage SetupTestFilm::fit(const RgbaRaster& raster, QSize box) {
  // A view of the raster's pixels, which the caller keeps alive meanwhile.
  const QImage view(raster.rgba().data(), raster.width(), raster.height(), qsizetype(raster.width()) * 4,
                    QImage::Format_RGBA8888);
  return view.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QCoro::Task<> SetupTestFilm::load(RasterPtr raster, int serial, QSize box) {
  // The widget can be destroyed while this coroutine waits. raster, serial and box are passed by
  // value and so survive the wait, while members may be touched only after self has been checked.
  QPointer<SetupTestFilm> self(this);
  QImage fitted;
  // An empty box or a failed scaling leaves fitted null, and paintEvent() then draws the
  // placeholder icon.
  if (!box.isEmpty()) {
    try {
      fitted = co_await runOnWorker([raster, box] { return fit(*raster, box); });
    } catch (const std::exception&) {
      fitted = QImage();
    }
  }
  // self is tested first, since the comparisons after it read members. A result for an earlier
  // raster is dropped here.
  if (!self || serial != loads_ || raster != raster_) co_return;
  fitted_ = std::move(fitted);
  fitted_.setDevicePixelRatio(devicePixelRatioF());
  update();
}

void SetupTestFilm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QPainterPath clip;
  clip.addRoundedRect(box, 12, 12);
  p.fillPath(clip, c.surfaceSunken);
  // The sunken fill is the page's own colour in the dark looks: the theme's
  // strongest line marks the box, over the film's edges too.
  const auto outline = [&] {
    p.setPen(QPen(c.lineStrong, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
  };
  if (fitted_.isNull()) {
    const QRectF mark(box.center().x() - 20, box.center().y() - 20, 40, 40);
    paintAppIcon(p, AppIconKind::image, mark, c.inkMuted);
    outline();
    return;
  }
  // The clip rounds the film's corners and has to be lifted before outline(), because the line
  // runs along the clip's edge and would lose its outer half.
  p.save();
  p.setClipPath(clip);
  // Scaled once more to the box, so a film fitted for an earlier size still fits it until a new
  // one arrives.
  const QSizeF size = QSizeF(fitted_.size() / fitted_.devicePixelRatio()).scaled(box.size(), Qt::KeepAspectRatio);
  p.drawImage(
      QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()),
      fitted_);
  p.restore();
  outline();
}

}  // namespace qiv
