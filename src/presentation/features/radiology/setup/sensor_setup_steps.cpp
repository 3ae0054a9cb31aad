#include "presentation/features/radiology/setup/sensor_setup_steps.h"

#include "core/utils/detached_task.h"
#include "core/utils/digits.h"
#include "core/utils/isolated_path.h"
#include "core/utils/text_helpers.h"
#include "core/utils/worker_run.h"
#include "domain/capture/radiograph_device_registry.h"
#include "presentation/features/radiology/setup/sensor_setup_cubit.h"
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

namespace qiv {

namespace {

using S = SensorSetupStep;
const QString kStepsTag = QStringLiteral("SensorSetup");
constexpr int kShownFolderCandidates = 6;

// ---- shared elements

ThemedLabel* setupText(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color, bool wrap = true) {
  auto* label = new ThemedLabel(QString(), role, color);
  label->setWordWrap(wrap);
  label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
  return label;
}

ThemedLabel* selectableText(OrvaneTextStyle OrvaneText::*role, QColor OrvaneColors::*color) {
  ThemedLabel* label = setupText(role, color);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// An icon in a theme colour, painted again when the theme changes.
QLabel* setupIcon(AppIconKind kind, int size, QColor OrvaneColors::*color) {
  auto* label = new QLabel;
  label->setFixedSize(size, size);
  watchTheme(label, [label, kind, size, color] {
    label->setPixmap(appIconPixmap(kind, size, OrvaneThemeX::mc(label).*color, label->layoutDirection()));
  });
  return label;
}

void setIconLook(QLabel* label, AppIconKind kind, int size, QColor OrvaneColors::*color) {
  label->setPixmap(appIconPixmap(kind, size, OrvaneThemeX::mc(label).*color, label->layoutDirection()));
}

// Disabled cards and lists are drawn at 55 %.
void setDimmed(QWidget* widget, bool dimmed) {
  widget->setEnabled(!dimmed);
  if (dimmed) {
    auto* effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(0.55);
    widget->setGraphicsEffect(effect);
  } else {
    widget->setGraphicsEffect(nullptr);
  }
}

bool isDimmed(const QWidget* widget) { return !widget->isEnabled(); }

void clearBox(QBoxLayout* box) {
  while (QLayoutItem* item = box->takeAt(0)) {
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
}

// Title and subtitle of a step.
struct SetupHeading {
  ThemedLabel* title;
  ThemedLabel* subtitle;
  void set(const QString& t, const QString& s) const {
    title->setText(t);
    subtitle->setText(s);
  }
};

SetupHeading addHeading(QVBoxLayout* column) {
  SetupHeading h{setupText(&OrvaneText::pageTitle, &OrvaneColors::ink),
                 setupText(&OrvaneText::body, &OrvaneColors::inkMuted)};
  h.title->setObjectName(QStringLiteral("setup-heading"));
  column->addWidget(h.title);
  column->addWidget(h.subtitle);
  column->addSpacing(12);
  return h;
}

// A full-width card with a border; tappable when given an action.
AppCard* wizardCard(QWidget* content, std::function<void()> onTap = {}) {
  return new AppCard(content, {16, 14, 16, 14}, std::move(onTap));
}

// The row that ends every middle step: Back, and an optional button at the far end.
struct SetupBackRow {
  QWidget* row;
  OrvaneButton* back;
};

SetupBackRow addBackRow(QVBoxLayout* column, SensorSetupCubit* cubit, OrvaneButton* trailing = nullptr) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 8, 0, 0);
  auto* back = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] { cubit->goBack(); },
                                AppIconKind::chevronLeft);
  back->setObjectName(QStringLiteral("setup-back"));
  line->addWidget(back);
  line->addStretch(1);
  if (trailing) line->addWidget(trailing);
  column->addWidget(row);
  return {row, back};
}

QString backLabel(bool fa) { return pick(fa, u"Back", u"بازگشت"); }

// Why a USB sensor cannot be used here, in the words of what the reader can do
// about it: on Linux no engine is made for this computer, and on Windows only
// whoever looks after its devices can reinstall.
QString engineMissingText(bool fa, bool mayManageDevices) {
#ifdef Q_OS_WIN
  if (mayManageDevices)
    return pick(fa, u"Capture engine missing — reinstall Qiv on this PC",
                u"موتور عکس‌برداری پیدا نشد — Qiv را روی این رایانه دوباره نصب کنید");
  return pick(fa, u"Capture engine missing — ask whoever looks after this PC to reinstall Qiv",
              u"موتور عکس‌برداری پیدا نشد — از کسی که این رایانه را نگه‌داری می‌کند بخواهید Qiv را دوباره نصب کند");
#else
  Q_UNUSED(mayManageDevices);
  return pick(fa,
              u"USB sensors are captured on Windows only — on this computer use a panoramic/CBCT unit or a plate "
              u"scanner's folder",
              u"سنسورهای USB فقط در ویندوز عکس می‌گیرند — در این رایانه از دستگاه پانورامیک/سی‌بی‌سی‌تی یا پوشهٔ "
              u"اسکنر فسفرپلیت استفاده کنید");
#endif
}

// The engine's path and start-up problem help whoever reinstalls it, on the
// system it is made for; to anyone else it is noise.
bool showsEngineDiagnostics(const SensorSetupCubit& cubit) {
#ifdef Q_OS_WIN
  return cubit.mayManageDevices();
#else
  Q_UNUSED(cubit);
  return false;
#endif
}

// A small spinner or a mark, beside a line of text.
struct SetupStatusLine {
  QWidget* row;
  Spinner* spinner;
  QLabel* icon;
  ThemedLabel* text;
  void show(bool busy, AppIconKind kind, QColor OrvaneColors::*color) const {
    spinner->setVisible(busy);
    icon->setVisible(!busy);
    if (!busy) setIconLook(icon, kind, 20, color);
  }
};

SetupStatusLine statusLine(QColor OrvaneColors::*textColor = &OrvaneColors::ink) {
  SetupStatusLine s;
  s.row = new QWidget;
  auto* line = new QHBoxLayout(s.row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(10);
  s.spinner = new Spinner(18);
  s.icon = new QLabel;
  s.icon->setFixedSize(20, 20);
  s.text = setupText(&OrvaneText::body, textColor);
  line->addWidget(s.spinner, 0, Qt::AlignTop);
  line->addWidget(s.icon, 0, Qt::AlignTop);
  line->addWidget(s.text, 1);
  return s;
}

// ---- the kind step

class SetupKindStep final : public SensorSetupStepView {
 public:
  explicit SetupKindStep(const SetupStepActions& a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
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
    heading_.set(pick(fa, u"What are you connecting?", u"چه دستگاهی وصل می‌کنید؟"),
                 pick(fa,
                      u"Qiv captures directly from your imaging hardware. Pick the kind of device and the wizard "
                      u"walks you through the rest.",
                      u"Qiv مستقیم از سخت‌افزار تصویربرداری شما عکس می‌گیرد. نوع دستگاه را انتخاب کنید تا راهنما "
                      u"قدم‌به‌قدم پیش ببرد."));
    usb_.title->setText(pick(fa, u"Intraoral sensor", u"سنسور داخل‌دهانی"));
    usb_.description->setText(
        pick(fa, u"A USB sensor for in-mouth X-rays (Vatech, Woodpecker, Carestream, …)",
             u"سنسور USB برای رادیوگرافی داخل دهان (Vatech، Woodpecker، Carestream و…)"));
    network_.title->setText(pick(fa, u"Panoramic / CBCT", u"پانورامیک / سی‌بی‌سی‌تی"));
    network_.description->setText(pick(fa, u"A unit that sends images over the clinic network (DICOM)",
                                       u"دستگاهی که تصاویر را از طریق شبکهٔ مطب می‌فرستد (DICOM)"));
    folder_.title->setText(pick(fa, u"Plate scanner / other", u"اسکنر فسفرپلیت / سایر"));
    folder_.description->setText(pick(fa, u"Any device whose own software saves images into a folder",
                                      u"هر دستگاهی که نرم‌افزارش تصاویر را در یک پوشه ذخیره می‌کند"));
    if (isDimmed(usb_.card) != !s.engineReady) setDimmed(usb_.card, !s.engineReady);
    engineMissing_->setVisible(!s.engineReady);
    engineMissing_->setText(engineMissingText(fa, cubit_->mayManageDevices()));
    diagnostics_->setVisible(!s.engineReady && showsEngineDiagnostics(*cubit_));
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
  body->setText(fa ? QStringLiteral("سنسورهای ") + brand +
                         QStringLiteral(" فقط با نرم‌افزار خود سازنده عکس می‌گیرند و درایور باز ندارند. عکس را "
                                        "همان‌جا بگیرید؛ Qiv تصاویر را خودکار از پوشهٔ خروجی آن وارد می‌کند.")
                   : brand + QStringLiteral(
                                 " sensors capture only through the vendor's own software — there is no open "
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
  auto* instead = new OrvaneButton(OrvaneButton::Variant::filled,
                                   pick(fa, u"Set up folder import instead",
                                        u"به‌جای آن، واردکردن از پوشه را راه‌اندازی کن"),
                                   [shown, cubit] {
                                     if (shown) shown->pop();
                                     startDetached(cubit->chooseKind(SetupConnectionKind::folderDevice), kStepsTag,
                                                   QStringLiteral("set up folder import"));
                                   });
  instead->setObjectName(QStringLiteral("setup-vendor-folder"));
  column->addWidget(instead);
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
          pill->setStyleSheet(QStringLiteral("background:%1; border-radius:11px;")
                                  .arg(OrvaneThemeX::mc(pill).brandTint.name()));
        });
        row->addWidget(pill, 0, Qt::AlignVCenter);
        pills_ << pill;
      }
      SensorSetupCubit* cubit = cubit_;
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
    heading_.set(pick(fa, u"Which brand is your sensor?", u"سنسور شما چه برندی است؟"),
                 pick(fa, u"This tailors the driver instructions to your hardware.",
                      u"راهنمای نصب درایور مطابق سخت‌افزار شما تنظیم می‌شود."));
    checking_.show(true, AppIconKind::info, &OrvaneColors::inkMuted);
    checking_.row->setVisible(s.choosingBrand);
    checking_.text->setText(pick(fa, u"Checking the drivers installed on this computer…",
                                 u"در حال بررسی درایورهای نصب‌شده روی این رایانه…"));
    if (isDimmed(list_) != s.choosingBrand) setDimmed(list_, s.choosingBrand);
    for (ThemedLabel* pill : pills_) pill->setText(viaVendorAppLabel(fa));
    notListed_->setText(pick(fa, u"Not listed / not sure", u"در فهرست نیست / مطمئن نیستم"));
    notListedHint_->setText(pick(fa, u"Works with any sensor that provides a TWAIN driver",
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

// ---- the driver step

class SetupDriverStep final : public SensorSetupStepView {
 public:
  explicit SetupDriverStep(const SetupStepActions& a) : actions_(a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    for (int i = 0; i < 3; ++i) {
      auto* row = new QHBoxLayout;
      row->setSpacing(12);
      auto* number = new ThemedLabel(QString(), &OrvaneText::bodyStrong, &OrvaneColors::onBrand);
      number->setAlignment(Qt::AlignCenter);
      number->setFixedSize(26, 26);
      watchTheme(number, [number] {
        number->setStyleSheet(QStringLiteral("background:%1; color:%2; border-radius:13px;")
                                  .arg(OrvaneThemeX::mc(number).brand.name(), OrvaneThemeX::mc(number).onBrand.name()));
      });
      numbers_[i] = number;
      steps_[i] = setupText(&OrvaneText::body, &OrvaneColors::ink);
      row->addWidget(number, 0, Qt::AlignTop);
      row->addWidget(steps_[i], 1);
      column->addLayout(row);
    }
    auto* tip = new QWidget;
    auto* tipColumn = new QVBoxLayout(tip);
    tipColumn->setContentsMargins(0, 0, 0, 0);
    tipTitle_ = setupText(&OrvaneText::bodyStrong, &OrvaneColors::brand);
    tipNote_ = setupText(&OrvaneText::small, &OrvaneColors::ink);
    tipColumn->addWidget(tipTitle_);
    tipColumn->addWidget(tipNote_);
    tipCard_ = wizardCard(tip);
    tipCard_->setObjectName(QStringLiteral("setup-tip"));
    column->addWidget(tipCard_);
    driverPage_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this] {
          if (const std::optional<QUrl> page = pageOf(actions_.cubit->state()); page && actions_.openUrl)
            actions_.openUrl(*page);
        },
        AppIconKind::globe);
    driverPage_->setObjectName(QStringLiteral("setup-driver-page"));
    column->addWidget(driverPage_, 0, Qt::AlignLeading);
    // The address with its maker beside it: it is this installation's choice,
    // so staff can see where the button leads before they run what it offers.
    driverAddress_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    driverAddress_->setObjectName(QStringLiteral("setup-driver-address"));
    column->addWidget(driverAddress_);
    askDealer_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    askDealer_->setObjectName(QStringLiteral("setup-driver-ask-dealer"));
    column->addWidget(askDealer_);
    column->addWidget(dividerLine(Qt::Horizontal));
    engine_ = statusLine();
    engine_.row->setObjectName(QStringLiteral("setup-check-engine"));
    column->addWidget(engine_.row);
    usb_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    usb_->setObjectName(QStringLiteral("setup-usb-line"));
    column->addWidget(usb_);
    driver_ = statusLine();
    driver_.row->setObjectName(QStringLiteral("setup-check-driver"));
    column->addWidget(driver_.row);
    detail_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    detail_->setObjectName(QStringLiteral("setup-source-detail"));
    detail_->setContentsMargins(30, 0, 30, 0);
    column->addWidget(detail_);
    SensorSetupCubit* cubit = a.cubit;
    continue_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] { cubit->continueToTest(); },
                                 AppIconKind::check);
    continue_->setObjectName(QStringLiteral("setup-continue"));
    column->addWidget(continue_, 0, Qt::AlignLeading);
    anyway_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] { cubit->continueToTest(); });
    anyway_->setObjectName(QStringLiteral("setup-continue-anyway"));
    column->addWidget(anyway_, 0, Qt::AlignLeading);
    rescan_ = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [cubit] { startDetached(cubit->rescan(), kStepsTag, QStringLiteral("rescan the drivers")); },
        AppIconKind::refresh);
    rescan_->setObjectName(QStringLiteral("setup-rescan"));
    back_ = addBackRow(column, cubit, rescan_);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(pick(fa, u"Install the driver", u"نصب درایور"),
                 pick(fa,
                      u"Qiv watches while you install — your sensor is ticked off below the moment it appears. "
                      u"Then press Continue.",
                      u"حین نصب، Qiv مراقب است — به‌محض پیدا شدن سنسور، در فهرست پایین تیک می‌خورد. سپس «ادامه» "
                      u"را بزنید."));
    static const char16_t* const en[] = {
        u"Plug the sensor's USB cable into this computer.",
        (u"Insert the USB stick that came with the sensor and run its installer, accepting the defaults. It also "
         u"installs this exact sensor's calibration."),
        u"Keep this window open — Qiv detects the sensor automatically."};
    static const char16_t* const far[] = {
        u"کابل USB سنسور را به این رایانه وصل کنید.",
        (u"حافظهٔ USB همراه سنسور را وارد کنید و نصب‌کننده‌اش را با تنظیمات پیش‌فرض اجرا کنید. کالیبراسیون همین "
        u"سنسور هم با آن نصب می‌شود."),
        u"این پنجره را باز نگه دارید — Qiv سنسور را خودکار شناسایی می‌کند."};
    for (int i = 0; i < 3; ++i) {
      const QString n = QString::number(i + 1);
      numbers_[i]->setText(fa ? faDigits(n) : n);
      steps_[i]->setText(pick(fa, en[i], far[i]));
    }
    const QString brand = s.profile ? isolatedText(s.profile->brand) : QString();
    const QString note = s.profile ? (fa ? s.profile->installNoteFa : s.profile->installNote) : QString();
    tipCard_->setVisible(s.profile && !note.isEmpty());
    tipTitle_->setText(fa ? QStringLiteral("نکتهٔ ") + brand : QStringLiteral("Tip for ") + brand);
    tipNote_->setText(note);
    const std::optional<QUrl> page = pageOf(s);
    driverPage_->setVisible(page.has_value());
    driverPage_->setText(fa ? QStringLiteral("بازکردن صفحهٔ درایور ") + brand
                            : QStringLiteral("Open the ") + brand + QStringLiteral(" driver page"));
    driverAddress_->setVisible(page.has_value());
    if (page) driverAddress_->setText(brand + QStringLiteral(": ") + isolatedText(page->toDisplayString()));
    askDealer_->setVisible(s.profile && !page);
    askDealer_->setText(fa ? QStringLiteral("اگر درایور ") + brand +
                                 QStringLiteral(" روی حافظهٔ USB همراه سنسور نیست، آن را از فروشندهٔ دستگاه بخواهید.")
                           : QStringLiteral("If the ") + brand +
                                 QStringLiteral(" driver is not on the sensor's USB stick, ask your dealer for it."));

    engine_.show(false, s.engineReady ? AppIconKind::checkCircle : AppIconKind::errorOutline,
                 s.engineReady ? &OrvaneColors::brand : &OrvaneColors::danger);
    engine_.text->setText(s.engineReady
                              ? pick(fa, u"Qiv capture engine", u"موتور عکس‌برداری Qiv")
                              : engineMissingText(fa, actions_.cubit->mayManageDevices()));
    if (s.usbMatch)
      usb_->setText(pick(fa, u"Sensor found on USB: ", u"سنسور روی USB پیدا شد: ") + isolatedText(s.usbMatch->label()));
    else if (s.usbSeen)
      usb_->setText(pick(fa, u"A USB device was plugged in", u"دستگاه USB وصل شد"));
    usb_->setVisible(s.usbMatch || s.usbSeen);

    driver_.show(!s.detection, AppIconKind::checkCircle, &OrvaneColors::brand);
    if (s.detection) {
      QString lead;
      switch (s.detection->confidence) {
        case DriverDetectionConfidence::brandMatch: lead = pick(fa, u"Found your sensor: ", u"سنسور شما پیدا شد: "); break;
        case DriverDetectionConfidence::newSource:
          lead = pick(fa, u"Found a new imaging device: ", u"دستگاه تصویربرداری جدیدی پیدا شد: ");
          break;
        case DriverDetectionConfidence::preExisting: lead = pick(fa, u"Already installed: ", u"از قبل نصب است: "); break;
      }
      driver_.text->setText(lead + isolatedText(s.detection->source));
    } else {
      driver_.text->setText(s.driversUnreadable
                                ? pick(fa, u"Couldn't read the drivers on this computer — trying again…",
                                       u"فهرست درایورهای این رایانه خوانده نشد؛ دوباره تلاش می‌شود…")
                                : pick(fa, u"Waiting for the driver to appear…", u"در انتظار پیدا شدن درایور…"));
    }
    const std::optional<TwainSourceDetail> detail = s.detectedDetail();
    const bool showDetail = detail && detail->label() != detail->name;
    detail_->setVisible(showDetail);
    if (showDetail) detail_->setText(isolatedText(detail->label()));
    continue_->setVisible(s.detection.has_value());
    continue_->setText(pick(fa, u"Continue", u"ادامه"));
    anyway_->setVisible(!s.detection);
    anyway_->setText(pick(fa, u"My driver is installed — continue anyway", u"درایور من نصب است — به هر حال ادامه بده"));
    rescan_->setText(pick(fa, u"Rescan", u"جست‌وجوی دوباره"));
    back_.back->setText(backLabel(fa));
  }

 private:
  std::optional<QUrl> pageOf(const SensorSetupState& s) const {
    if (!s.profile || !actions_.driverPage) return std::nullopt;
    return actions_.driverPage(s.profile->brand);
  }

  SetupStepActions actions_;
  SetupHeading heading_{};
  ThemedLabel* numbers_[3] = {};
  ThemedLabel* steps_[3] = {};
  AppCard* tipCard_ = nullptr;
  ThemedLabel* tipTitle_ = nullptr;
  ThemedLabel* tipNote_ = nullptr;
  OrvaneButton* driverPage_ = nullptr;
  ThemedLabel* driverAddress_ = nullptr;
  ThemedLabel* askDealer_ = nullptr;
  SetupStatusLine engine_{};
  ThemedLabel* usb_ = nullptr;
  SetupStatusLine driver_{};
  ThemedLabel* detail_ = nullptr;
  OrvaneButton* continue_ = nullptr;
  OrvaneButton* anyway_ = nullptr;
  OrvaneButton* rescan_ = nullptr;
  SetupBackRow back_{};
};

// ---- the test step

QString stageText(const std::optional<SensorCaptureStage>& stage, bool fa) {
  if (!stage)
    return pick(fa,
                u"Taking the test X-ray… If the sensor's own window opens, take the X-ray there — it may be behind "
                u"Qiv.",
                u"در حال گرفتن رادیوگرافی آزمایشی… اگر پنجرهٔ خودِ سنسور باز شد، رادیوگرافی را همان‌جا بگیرید — "
                u"شاید پشت Qiv باشد.");
  switch (*stage) {
    case SensorCaptureStage::opening: return pick(fa, u"Connecting to the sensor…", u"در حال اتصال به سنسور…");
    case SensorCaptureStage::waiting:
      return pick(fa, u"Sensor ready — take the X-ray now.", u"سنسور آماده است — اکنون رادیوگرافی بگیرید.");
    case SensorCaptureStage::transferring: return pick(fa, u"Receiving the image…", u"در حال دریافت تصویر…");
    case SensorCaptureStage::vendorWindow:
      return pick(fa, u"The sensor's own window is open — take the X-ray there. Cancel closes it.",
                  u"پنجرهٔ خودِ سنسور باز است — رادیوگرافی را همان‌جا بگیرید. «لغو» آن را می‌بندد.");
  }
  return {};
}

std::optional<QString> guidanceText(SetupFailureGuidance guidance, bool fa) {
  using G = SetupFailureGuidance;
  switch (guidance) {
    case G::sourceGone:
      return pick(fa,
                  u"The sensor disappeared. Check the USB cable, and close the vendor's own program if it is open — "
                  u"only one program can hold the sensor at a time.",
                  u"سنسور ناپدید شد. کابل USB را بررسی کنید و اگر برنامهٔ خود سازنده باز است ببندید — هر لحظه فقط "
                  u"یک برنامه می‌تواند سنسور را در اختیار داشته باشد.");
    case G::exposureTimeout:
      return pick(fa,
                  u"No X-ray arrived before the timer ran out. Position the tube, fire while \"Sensor ready\" "
                  u"shows, and try again.",
                  u"پیش از پایان زمان، اشعه‌ای دریافت نشد. تیوب را تنظیم کنید، هنگام نمایش «سنسور آماده است» شلیک "
                  u"کنید و دوباره امتحان کنید.");
    case G::engineMissing:
#ifndef Q_OS_WIN
      // No engine is made for this computer: no program to close would help.
      return engineMissingText(fa, false) + pick(fa, u".", u".");
#endif
      return pick(fa,
                  u"Qiv's capture engine didn't respond. Close the sensor's own program if it is open (only one "
                  u"program can use the sensor at a time), then try again.",
                  u"موتور عکس‌برداری Qiv پاسخ نداد. اگر برنامهٔ خود سنسور باز است آن را ببندید (هر لحظه فقط یک "
                  u"برنامه می‌تواند از سنسور استفاده کند) و دوباره تلاش کنید.");
    case G::engineCrashed:
      return pick(fa,
                  u"The sensor's driver crashed Qiv's capture engine while handing over the image. Try once more — "
                  u"Qiv will ask the driver for the image in its other format.",
                  u"درایور سنسور هنگام تحویل تصویر، موتور ثبت Qiv را از کار انداخت. یک بار دیگر امتحان کنید — Qiv "
                  u"این بار تصویر را با قالب دیگر درایور می‌گیرد.");
    case G::unknown:
      return pick(fa, u"The capture didn't complete. Unplug and replug the sensor, then try again.",
                  u"عکس‌برداری کامل نشد. سنسور را جدا و دوباره وصل کنید و باز امتحان کنید.");
    case G::cancelled: return std::nullopt;
  }
  return std::nullopt;
}

class SetupTestStep final : public SensorSetupStepView {
 public:
  explicit SetupTestStep(const SetupStepActions& a) : cubit_(a.cubit) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    choiceLine_ = setupText(&OrvaneText::body, &OrvaneColors::ink);
    column->addWidget(choiceLine_);
    choices_ = new QWidget;
    choiceBox_ = new QVBoxLayout(choices_);
    choiceBox_->setContentsMargins(0, 0, 0, 0);
    choiceBox_->setSpacing(8);
    column->addWidget(choices_);

    SensorSetupCubit* cubit = cubit_;
    result_ = new QWidget;
    auto* resultColumn = new QVBoxLayout(result_);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(10);
    film_ = new SetupTestFilm;
    resultColumn->addWidget(film_);
    works_ = statusLine();
    resultColumn->addWidget(works_.row);
    auto* resultButtons = new QHBoxLayout;
    use_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] {
      startDetached(cubit->confirmSensor(), kStepsTag, QStringLiteral("keep the sensor"));
    });
    use_->setObjectName(QStringLiteral("setup-use-sensor"));
    another_ = new OrvaneButton(OrvaneButton::Variant::outlined, QString(), [cubit] {
      startDetached(cubit->runTestCapture(), kStepsTag, QStringLiteral("take another test X-ray"));
    });
    another_->setObjectName(QStringLiteral("setup-take-another"));
    resultButtons->addWidget(use_);
    resultButtons->addWidget(another_);
    resultButtons->addStretch(1);
    resultColumn->addLayout(resultButtons);
    column->addWidget(result_);

    running_ = new QWidget;
    auto* runningColumn = new QVBoxLayout(running_);
    runningColumn->setContentsMargins(0, 0, 0, 0);
    stage_ = statusLine();
    stage_.row->setObjectName(QStringLiteral("setup-test-stage"));
    runningColumn->addWidget(stage_.row);
    cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] { cubit->cancelTestCapture(); });
    cancel_->setObjectName(QStringLiteral("setup-cancel-test"));
    runningColumn->addWidget(cancel_, 0, Qt::AlignLeading);
    column->addWidget(running_);

    idle_ = new QWidget;
    auto* idleColumn = new QVBoxLayout(idle_);
    idleColumn->setContentsMargins(0, 0, 0, 0);
    idleColumn->setSpacing(10);
    auto* advice = new QWidget;
    auto* adviceRow = new QHBoxLayout(advice);
    adviceRow->setContentsMargins(0, 0, 0, 0);
    adviceRow->setSpacing(10);
    adviceRow->addWidget(setupIcon(AppIconKind::errorOutline, 20, &OrvaneColors::danger), 0, Qt::AlignTop);
    auto* adviceTexts = new QVBoxLayout;
    advice_ = setupText(&OrvaneText::body, &OrvaneColors::ink);
    advice_->setObjectName(QStringLiteral("setup-test-advice"));
    adviceDiagnostics_ = selectableText(&OrvaneText::small, &OrvaneColors::inkMuted);
    adviceDiagnostics_->setObjectName(QStringLiteral("setup-advice-diagnostics"));
    adviceTexts->addWidget(advice_);
    adviceTexts->addWidget(adviceDiagnostics_);
    adviceRow->addLayout(adviceTexts, 1);
    adviceCard_ = wizardCard(advice);
    idleColumn->addWidget(adviceCard_);
    start_ = new OrvaneButton(
        OrvaneButton::Variant::filled, QString(),
        [cubit] { startDetached(cubit->runTestCapture(), kStepsTag, QStringLiteral("take the test X-ray")); },
        AppIconKind::download);
    start_->setObjectName(QStringLiteral("setup-start-test"));
    skip_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [cubit] {
      startDetached(cubit->confirmSensor(), kStepsTag, QStringLiteral("skip the test"));
    });
    skip_->setObjectName(QStringLiteral("setup-skip-test"));
    idleColumn->addWidget(start_, 0, Qt::AlignLeading);
    idleColumn->addWidget(skip_, 0, Qt::AlignLeading);
    column->addWidget(idle_);
    back_ = addBackRow(column, cubit_);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(pick(fa, u"Take a test X-ray", u"یک رادیوگرافی آزمایشی بگیرید"),
                 pick(fa, u"Fire one exposure to prove the whole pipeline. The test image is not saved to any patient.",
                      u"برای اطمینان از کل مسیر، یک نوبت اشعه بدهید. تصویر آزمایشی در پروندهٔ هیچ بیماری ذخیره "
                      u"نمی‌شود."));
    const bool busy = s.testRunning || s.testStage.has_value();
    const QStringList choices = cubit_->sourceChoices();
    const bool offer = !choices.isEmpty() && !s.testBytes;
    choiceLine_->setVisible(offer);
    choices_->setVisible(offer);
    choiceLine_->setText(pick(fa, u"Several imaging drivers are installed. Which one is your sensor?",
                              u"چند درایور تصویربرداری نصب است. کدام‌یک سنسور شماست؟"));
    const std::optional<QString> source = cubit_->testSource();
    if (offer) {
      const QString key = choices.join(u'\n') + u'\n' + source.value_or(QString()) + (busy ? u'1' : u'0') +
                          (fa ? u'f' : u'e');
      if (key != choiceKey_) {
        choiceKey_ = key;
        clearBox(choiceBox_);
        for (const QString& name : choices) {
          auto* content = new QWidget;
          auto* row = new QHBoxLayout(content);
          row->setContentsMargins(0, 0, 0, 0);
          row->setSpacing(10);
          const bool chosen = source == name;
          row->addWidget(setupIcon(chosen ? AppIconKind::checkCircle : AppIconKind::circleOutline, 20,
                                   chosen ? &OrvaneColors::brand : &OrvaneColors::inkMuted));
          ThemedLabel* label = setupText(&OrvaneText::body, &OrvaneColors::ink);
          label->setText(isolatedText(name));
          row->addWidget(label, 1);
          SensorSetupCubit* cubit = cubit_;
          AppCard* card = wizardCard(content, [cubit, name] { cubit->chooseSource(name); });
          card->setObjectName(QStringLiteral("setup-source:") + name);
          if (busy) setDimmed(card, true);
          choiceBox_->addWidget(card);
        }
      }
    }
    result_->setVisible(s.testBytes.has_value());
    film_->setRaster(s.testPreview);
    works_.show(false, AppIconKind::checkCircle, &OrvaneColors::brand);
    works_.text->setText(pick(fa, u"Your sensor works!", u"سنسور شما کار می‌کند!"));
    use_->setText(pick(fa, u"Use this sensor", u"استفاده از این سنسور"));
    another_->setText(pick(fa, u"Take another", u"یکی دیگر بگیر"));

    running_->setVisible(!s.testBytes && busy);
    stage_.show(true, AppIconKind::info, &OrvaneColors::inkMuted);
    stage_.text->setText(stageText(s.testStage, fa));
    cancel_->setVisible(s.testStage.has_value());
    cancel_->setText(pick(fa, u"Cancel", u"انصراف"));

    idle_->setVisible(!s.testBytes && !busy);
    const std::optional<QString> advice = s.testGuidance ? guidanceText(*s.testGuidance, fa) : std::nullopt;
    adviceCard_->setVisible(advice.has_value());
    if (advice) advice_->setText(*advice);
    const bool engine = s.testGuidance == SetupFailureGuidance::engineMissing;
    adviceDiagnostics_->setVisible(engine && showsEngineDiagnostics(*cubit_));
    if (adviceDiagnostics_->isVisibleTo(this)) adviceDiagnostics_->setText(isolatedText(cubit_->engineDiagnostics()));
    const bool can = cubit_->canRunTest();
    start_->setText(pick(fa, u"Start test capture", u"شروع عکس آزمایشی"));
    start_->setEnabled(can);
    skip_->setText(pick(fa, u"Skip the test for now", u"فعلاً از آزمایش بگذر"));
    skip_->setEnabled(can);
    back_.back->setText(backLabel(fa));
  }

 private:
  SensorSetupCubit* cubit_;
  SetupHeading heading_{};
  ThemedLabel* choiceLine_ = nullptr;
  QWidget* choices_ = nullptr;
  QVBoxLayout* choiceBox_ = nullptr;
  QString choiceKey_;
  QWidget* result_ = nullptr;
  SetupTestFilm* film_ = nullptr;
  SetupStatusLine works_{};
  OrvaneButton* use_ = nullptr;
  OrvaneButton* another_ = nullptr;
  QWidget* running_ = nullptr;
  SetupStatusLine stage_{};
  OrvaneButton* cancel_ = nullptr;
  QWidget* idle_ = nullptr;
  AppCard* adviceCard_ = nullptr;
  ThemedLabel* advice_ = nullptr;
  ThemedLabel* adviceDiagnostics_ = nullptr;
  OrvaneButton* start_ = nullptr;
  OrvaneButton* skip_ = nullptr;
  SetupBackRow back_{};
};

// ---- the network step

class SetupDicomStep final : public SensorSetupStepView {
 public:
  explicit SetupDicomStep(const SetupStepActions& a) : cubit_(a.cubit) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    SensorSetupCubit* cubit = cubit_;

    busy_ = new QWidget;
    auto* busyColumn = new QVBoxLayout(busy_);
    busyColumn->setContentsMargins(0, 0, 0, 0);
    auto* busyContent = new QWidget;
    auto* busyRow = new QHBoxLayout(busyContent);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->setSpacing(10);
    busyRow->addWidget(setupIcon(AppIconKind::errorOutline, 20, &OrvaneColors::danger), 0, Qt::AlignTop);
    busyText_ = setupText(&OrvaneText::body, &OrvaneColors::ink);
    busyText_->setObjectName(QStringLiteral("setup-port-busy"));
    busyRow->addWidget(busyText_, 1);
    busyColumn->addWidget(wizardCard(busyContent));
    retry_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [cubit] { startDetached(cubit->retryDicomTest(), kStepsTag, QStringLiteral("retry the DICOM test")); },
        AppIconKind::refresh);
    retry_->setObjectName(QStringLiteral("setup-dicom-retry"));
    busyColumn->addWidget(retry_, 0, Qt::AlignLeading);
    column->addWidget(busy_);

    listening_ = new QWidget;
    auto* listeningColumn = new QVBoxLayout(listening_);
    listeningColumn->setContentsMargins(0, 0, 0, 0);
    listeningColumn->setSpacing(10);
    auto* rows = new QWidget;
    rowBox_ = new QVBoxLayout(rows);
    rowBox_->setContentsMargins(0, 0, 0, 0);
    rowBox_->setSpacing(8);
    AppCard* card = wizardCard(rows);
    card->setObjectName(QStringLiteral("setup-dicom-values"));
    listeningColumn->addWidget(card);
    status_ = statusLine();
    status_.row->setObjectName(QStringLiteral("setup-dicom-status"));
    listeningColumn->addWidget(status_.row);
    note_ = setupText(&OrvaneText::small, &OrvaneColors::inkMuted);
    note_->setObjectName(QStringLiteral("setup-dicom-already-on"));
    listeningColumn->addWidget(note_);
    keep_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] {
      startDetached(cubit->confirmDicom(), kStepsTag, QStringLiteral("keep receiving"));
    });
    keep_->setObjectName(QStringLiteral("setup-keep-receiving"));
    listeningColumn->addWidget(keep_, 0, Qt::AlignLeading);
    column->addWidget(listening_);
    back_ = addBackRow(column, cubit_);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(pick(fa, u"Connect your panoramic / CBCT", u"اتصال پانورامیک / سی‌بی‌سی‌تی"),
                 pick(fa,
                      u"Enter these values in the unit's DICOM send settings, then send any image to test the "
                      u"connection.",
                      u"این مقادیر را در تنظیمات ارسال DICOM دستگاه وارد کنید و برای آزمایش، یک تصویر بفرستید."));
    busy_->setVisible(s.dicomPortBusy);
    busyText_->setText(pick(fa,
                            u"Another program on this computer is already using the DICOM port. Close it, or change "
                            u"Qiv's port from the Radiology page, then come back.",
                            u"برنامهٔ دیگری روی این رایانه از پورت DICOM استفاده می‌کند. آن را ببندید یا پورت Qiv "
                            u"را از صفحهٔ رادیولوژی تغییر دهید و برگردید."));
    retry_->setText(pick(fa, u"Retry", u"تلاش دوباره"));
    listening_->setVisible(!s.dicomPortBusy && s.dicomListening);
    // The port stays in Latin digits: it is typed into the unit as shown.
    QList<std::pair<QString, QString>> values = {
        {pick(fa, u"AE title", u"نام AE"), s.dicomAeTitle},
        {pick(fa, u"Port", u"پورت"), s.dicomPort ? QString::number(*s.dicomPort) : QString()}};
    for (const QString& address : s.localAddresses) values.append({pick(fa, u"This computer", u"این رایانه"), address});
    if (values != shownValues_) {
      shownValues_ = values;
      clearBox(rowBox_);
      for (const auto& [label, value] : values) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        ThemedLabel* l = setupText(&OrvaneText::body, &OrvaneColors::inkMuted, false);
        l->setText(label);
        ThemedLabel* v = selectableText(&OrvaneText::bodyStrong, &OrvaneColors::ink);
        v->setWordWrap(false);
        v->setText(isolatedText(value));
        v->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        v->setObjectName(QStringLiteral("setup-dicom-value"));
        line->addWidget(l);
        line->addStretch(1);
        line->addWidget(v);
        rowBox_->addWidget(row);
      }
    }
    status_.show(!s.dicomReceived, AppIconKind::checkCircle, &OrvaneColors::brand);
    status_.text->setText(s.dicomReceived
                              ? pick(fa, u"Image received — the connection works!", u"تصویر رسید — اتصال برقرار است!")
                              : pick(fa, u"Waiting for the first image…", u"در انتظار نخستین تصویر…"));
    note_->setVisible(s.dicomAlreadyActive);
    note_->setText(pick(fa,
                        u"This computer's receiver is already switched on — these are its settings. Send an image "
                        u"from the unit to check the connection.",
                        u"گیرندهٔ این رایانه از قبل روشن است — این‌ها تنظیمات آن است. برای بررسی اتصال، یک تصویر "
                        u"از دستگاه بفرستید."));
    keep_->setText(pick(fa, u"Keep receiving on this computer", u"دریافت روی این رایانه ادامه یابد"));
    back_.back->setText(backLabel(fa));
  }

 private:
  SensorSetupCubit* cubit_;
  SetupHeading heading_{};
  QWidget* busy_ = nullptr;
  ThemedLabel* busyText_ = nullptr;
  OrvaneButton* retry_ = nullptr;
  QWidget* listening_ = nullptr;
  QVBoxLayout* rowBox_ = nullptr;
  QList<std::pair<QString, QString>> shownValues_;
  SetupStatusLine status_{};
  ThemedLabel* note_ = nullptr;
  OrvaneButton* keep_ = nullptr;
  SetupBackRow back_{};
};

// ---- the folder step

class SetupFolderStep final : public SensorSetupStepView {
 public:
  explicit SetupFolderStep(const SetupStepActions& a) : actions_(a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    heading_ = addHeading(column);
    SensorSetupCubit* cubit = a.cubit;

    picking_ = new QWidget;
    auto* pickColumn = new QVBoxLayout(picking_);
    pickColumn->setContentsMargins(0, 0, 0, 0);
    pickColumn->setSpacing(8);
    scanning_ = new Spinner(28);
    pickColumn->addWidget(scanning_, 0, Qt::AlignHCenter);
    none_ = setupText(&OrvaneText::body, &OrvaneColors::inkMuted);
    none_->setObjectName(QStringLiteral("setup-no-folders"));
    pickColumn->addWidget(none_);
    auto* candidates = new QWidget;
    candidateBox_ = new QVBoxLayout(candidates);
    candidateBox_->setContentsMargins(0, 0, 0, 0);
    candidateBox_->setSpacing(8);
    pickColumn->addWidget(candidates);
    auto* buttons = new QHBoxLayout;
    browse_ = new OrvaneButton(
        OrvaneButton::Variant::outlined, QString(),
        [this] {
          if (!actions_.pickFolder) return;
          const std::optional<QString> folder = actions_.pickFolder(this);
          if (folder && !folder->isEmpty())
            startDetached(actions_.cubit->chooseFolder(*folder), kStepsTag, QStringLiteral("test a folder"));
        },
        AppIconKind::uploadFile);
    browse_->setObjectName(QStringLiteral("setup-browse"));
    rescan_ = new OrvaneButton(
        OrvaneButton::Variant::text, QString(),
        [cubit] { startDetached(cubit->scanFolders(), kStepsTag, QStringLiteral("search for folders")); },
        AppIconKind::refresh);
    rescan_->setObjectName(QStringLiteral("setup-folder-rescan"));
    buttons->addWidget(browse_);
    buttons->addWidget(rescan_);
    buttons->addStretch(1);
    pickColumn->addLayout(buttons);
    column->addWidget(picking_);

    watching_ = new QWidget;
    auto* watchColumn = new QVBoxLayout(watching_);
    watchColumn->setContentsMargins(0, 0, 0, 0);
    watchColumn->setSpacing(10);
    watch_ = statusLine();
    watch_.text->setObjectName(QStringLiteral("setup-folder-status"));
    AppCard* card = wizardCard(watch_.row);
    watchColumn->addWidget(card);
    confirm_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), [cubit] {
      startDetached(cubit->confirmFolder(), kStepsTag, QStringLiteral("watch the folder"));
    });
    confirm_->setObjectName(QStringLiteral("setup-watch-folder"));
    watchColumn->addWidget(confirm_, 0, Qt::AlignLeading);
    column->addWidget(watching_);
    back_ = addBackRow(column, cubit);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    heading_.set(pick(fa, u"Pick the export folder", u"پوشهٔ خروجی را انتخاب کنید"),
                 pick(fa,
                      u"Choose the folder where the device's software saves images. Qiv suggests likely folders "
                      u"found on this computer.",
                      u"پوشه‌ای را انتخاب کنید که نرم‌افزار دستگاه تصاویر را در آن ذخیره می‌کند. Qiv پوشه‌های "
                      u"محتمل این رایانه را پیشنهاد می‌دهد."));
    picking_->setVisible(!s.chosenFolder);
    scanning_->setVisible(s.scanningFolders);
    none_->setVisible(!s.scanningFolders && s.folderCandidates.isEmpty());
    none_->setText(pick(fa, u"No likely folders found — use Browse to pick it yourself.",
                        u"پوشهٔ محتملی پیدا نشد — با «مرور» خودتان مشخص کنید."));
    const QList<FolderCandidate> shown =
        s.scanningFolders ? QList<FolderCandidate>{} : s.folderCandidates.mid(0, kShownFolderCandidates);
    if (shown != shownCandidates_) {
      shownCandidates_ = shown;
      clearBox(candidateBox_);
      for (const FolderCandidate& candidate : shown) {
        auto* content = new QWidget;
        auto* texts = new QVBoxLayout(content);
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        if (const DeviceProfile* profile = matchDeviceForPath(candidate.path)) {
          ThemedLabel* brand = setupText(&OrvaneText::bodyStrong, &OrvaneColors::brand);
          brand->setText(isolatedText(profile->brand));
          texts->addWidget(brand);
        }
        ThemedLabel* path = setupText(&OrvaneText::body, &OrvaneColors::ink);
        path->setText(isolatedPath(candidate.path));
        path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 4);
        texts->addWidget(path);
        SensorSetupCubit* cubit = actions_.cubit;
        const QString folder = candidate.path;
        AppCard* card = wizardCard(content, [cubit, folder] {
          startDetached(cubit->chooseFolder(folder), kStepsTag, QStringLiteral("test a folder"));
        });
        card->setObjectName(QStringLiteral("setup-folder-candidate"));
        candidateBox_->addWidget(card);
      }
    }
    browse_->setText(pick(fa, u"Browse", u"مرور"));
    rescan_->setText(pick(fa, u"Rescan", u"جست‌وجوی دوباره"));

    watching_->setVisible(s.chosenFolder.has_value());
    watch_.show(!s.folderFileSeen, AppIconKind::checkCircle, &OrvaneColors::brand);
    const QString folder = isolatedPath(s.chosenFolder.value_or(QString()));
    watch_.text->setText(
        s.folderFileSeen
            ? pick(fa, u"File detected — import works!", u"فایل شناسایی شد — واردکردن کار می‌کند!")
            : fa ? QStringLiteral("در حال پایش ") + folder +
                       QStringLiteral(" — برای آزمایش، یک تصویر در آن ذخیره یا کپی کنید. تصویر آزمایشی به پروندهٔ "
                                      "هیچ بیماری اضافه نمی‌شود.")
                 : QStringLiteral("Watching ") + folder +
                       QStringLiteral(" — save or copy any image into it to test. The test image is not added to any "
                                      "patient."));
    confirm_->setText(pick(fa, u"Watch this folder", u"پایش همین پوشه"));
    back_.back->setText(backLabel(fa));
  }

 private:
  SetupStepActions actions_;
  SetupHeading heading_{};
  QWidget* picking_ = nullptr;
  Spinner* scanning_ = nullptr;
  ThemedLabel* none_ = nullptr;
  QVBoxLayout* candidateBox_ = nullptr;
  QList<FolderCandidate> shownCandidates_;
  OrvaneButton* browse_ = nullptr;
  OrvaneButton* rescan_ = nullptr;
  QWidget* watching_ = nullptr;
  SetupStatusLine watch_{};
  OrvaneButton* confirm_ = nullptr;
  SetupBackRow back_{};
};

// ---- the done step

class SetupDoneStep final : public SensorSetupStepView {
 public:
  explicit SetupDoneStep(const SetupStepActions& a) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 24, 0, 0);
    column->setSpacing(12);
    icon_ = new QLabel;
    icon_->setFixedSize(56, 56);
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    title_ = setupText(&OrvaneText::pageTitle, &OrvaneColors::ink);
    title_->setAlignment(Qt::AlignCenter);
    title_->setObjectName(QStringLiteral("setup-done-title"));
    column->addWidget(title_);
    message_ = setupText(&OrvaneText::body, &OrvaneColors::inkMuted);
    message_->setAlignment(Qt::AlignCenter);
    message_->setObjectName(QStringLiteral("setup-done-message"));
    column->addWidget(message_);
    finish_ = new OrvaneButton(OrvaneButton::Variant::filled, QString(), a.leave);
    finish_->setObjectName(QStringLiteral("setup-finish"));
    column->addWidget(finish_, 0, Qt::AlignHCenter);
    column->addStretch(1);
  }

  void render(const SensorSetupState& s, bool fa) override {
    const bool nothing = s.kind == SetupConnectionKind::usbSensor && !s.savedSource;
    setIconLook(icon_, nothing ? AppIconKind::info : AppIconKind::checkCircle, 56,
                nothing ? &OrvaneColors::inkMuted : &OrvaneColors::brand);
    title_->setText(nothing ? pick(fa, u"No sensor saved", u"سنسوری ذخیره نشد")
                            : pick(fa, u"All set!", u"همه‌چیز آماده است!"));
    QString message;
    switch (s.kind) {
      case SetupConnectionKind::usbSensor:
        if (s.savedSource) {
          const QString source = isolatedText(*s.savedSource);
          message = fa ? source + QStringLiteral(" از این پس سنسور این ایستگاه است. از صفحهٔ رادیولوژی هر بیمار با "
                                                 "یک لمس عکس بگیرید.")
                       : source + QStringLiteral(" is now this workstation's sensor. Capture from any patient's "
                                                 "Radiology page with one click.");
        } else {
          message = pick(fa,
                         u"No sensor driver showed up on this computer, so nothing was saved. Install the driver, "
                         u"then run this setup again.",
                         u"هیچ درایور سنسوری روی این رایانه پیدا نشد، پس چیزی ذخیره نشد. درایور را نصب کنید و "
                         u"دوباره این راه‌اندازی را انجام دهید.");
        }
        break;
      case SetupConnectionKind::networkUnit:
        message = pick(fa,
                       u"The receiver stays on. Open a patient's Radiology page and images sent by the unit import "
                       u"there automatically.",
                       u"گیرنده روشن می‌ماند. صفحهٔ رادیولوژی بیمار را باز کنید؛ تصاویری که دستگاه می‌فرستد "
                       u"همان‌جا خودکار وارد می‌شوند.");
        break;
      case SetupConnectionKind::folderDevice:
        message = pick(fa,
                       u"Folder watching is on. Open a patient's Radiology page — new files in the folder import "
                       u"automatically.",
                       u"پایش پوشه روشن است. صفحهٔ رادیولوژی بیمار را باز کنید — فایل‌های تازهٔ پوشه خودکار وارد "
                       u"می‌شوند.");
        break;
    }
    message_->setText(message);
    finish_->setText(pick(fa, u"Finish", u"پایان"));
  }

 private:
  QLabel* icon_ = nullptr;
  ThemedLabel* title_ = nullptr;
  ThemedLabel* message_ = nullptr;
  OrvaneButton* finish_ = nullptr;
};

}  // namespace

void keepSetupReadingOrder(QWidget* view, bool fa) {
  constexpr QChar kRtlMark(0x200F);
  for (QLabel* label : view->findChildren<QLabel*>()) {
    const QString text = label->text();
    if (text.isEmpty()) continue;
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
  views << new SetupKindStep(actions) << new SetupBrandStep(actions) << new SetupDriverStep(actions)
        << new SetupTestStep(actions) << new SetupDicomStep(actions) << new SetupFolderStep(actions)
        << new SetupDoneStep(actions);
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
  const int serial = ++loads_;
  fitted_ = QImage();
  update();
  if (raster && raster->width() > 0 && raster->height() > 0)
    startDetached(load(raster, serial, boxPixels()), kStepsTag, QStringLiteral("show the test film"));
}

QSize SetupTestFilm::boxPixels() const {
  return (QSizeF(size()) * devicePixelRatioF()).toSize() - QSize(1, 1);
}

QSize SetupTestFilm::wantedFor(const RasterPtr& raster) const {
  if (!raster) return {};
  return QSize(raster->width(), raster->height()).scaled(boxPixels(), Qt::KeepAspectRatio);
}

void SetupTestFilm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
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
  QPointer<SetupTestFilm> self(this);
  QImage fitted;
  if (!box.isEmpty()) {
    try {
      fitted = co_await runOnWorker([raster, box] { return fit(*raster, box); });
    } catch (const std::exception&) {
      fitted = QImage();
    }
  }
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
  p.save();
  p.setClipPath(clip);
  const QSizeF size = QSizeF(fitted_.size() / fitted_.devicePixelRatio()).scaled(box.size(), Qt::KeepAspectRatio);
  p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                     size.height()),
              fitted_);
  p.restore();
  outline();
}

}  // namespace qiv
