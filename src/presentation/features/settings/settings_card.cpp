#include "presentation/features/settings/settings_card.h"

#include "uikit/components/themed_label.h"
#include "uikit/theme/orvane_colors.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace qiv {

namespace {

// The icon on its square tile.
class IconTile : public QWidget {
 public:
  IconTile(AppIconKind icon, std::optional<QColor> accent, QWidget* parent)
      : QWidget(parent), icon_(icon), accent_(accent) {
    setFixedSize(40, 40);
    watchTheme(this, [this] { update(); });
  }
  void setAccent(std::optional<QColor> accent) {
    if (accent_ == accent) return;
    accent_ = accent;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const OrvaneColors c = OrvaneThemeX::mc(this);
    const QColor ink = accent_.value_or(c.brand);
    const QColor tile = accent_ ? withAlphaF(*accent_, 0.12) : c.brandTint;
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(rect(), 10, 10);
    paintAppIcon(p, icon_, QRectF(8, 8, 24, 24), ink, layoutDirection());
  }

 private:
  AppIconKind icon_;
  std::optional<QColor> accent_;
};

class WarningSign : public QWidget {
 public:
  WarningSign(int size, QWidget* parent) : QWidget(parent) {
    setFixedSize(size, size);
    watchTheme(this, [this] { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintAppIcon(p, AppIconKind::errorOutline, rect(), OrvaneThemeX::mc(this).danger);
  }
};

}  // namespace

SettingsCard::SettingsCard(AppIconKind icon, const QString& title, std::optional<QColor> accent, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 20);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  tile_ = new IconTile(icon, accent, this);
  header->addWidget(tile_);
  title_ = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::ink, this);
  title_->setWordWrap(true);
  header->addWidget(title_, 1);
  column->addLayout(header);
  body_ = new QVBoxLayout;
  body_->setSpacing(12);
  column->addLayout(body_);
  setAccessibleName(title);
  watchTheme(this, [this] { update(); });
}

QString SettingsCard::title() const { return title_->text(); }

void SettingsCard::setAccent(std::optional<QColor> accent) { static_cast<IconTile*>(tile_)->setAccent(accent); }

void SettingsCard::setTitle(const QString& title) {
  title_->setText(title);
  setAccessibleName(title);
}

void SettingsCard::setHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  update();
}

void SettingsCard::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const OrvaneColors c = OrvaneThemeX::mc(this);
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setBrush(c.surface);
  p.setPen(highlighted_ ? QPen(c.brand, 2) : QPen(c.line, 1));
  p.drawRoundedRect(box, 16, 16);
}

SettingsErrorLine::SettingsErrorLine(const QString& message, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new WarningSign(18, this), 0, Qt::AlignTop);
  text_ = new ThemedLabel(message, &OrvaneText::small, &OrvaneColors::danger, this);
  text_->setWordWrap(true);
  row->addWidget(text_, 1);
}

void SettingsErrorLine::setMessage(const QString& message) { text_->setText(message); }

QString SettingsErrorLine::message() const { return text_->text(); }

SettingsDangerZone::SettingsDangerZone(const QString& title, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("settings:dangerZone"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(16, 16, 16, 16);
  column_->setSpacing(16);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(new WarningSign(22, this));
  auto* label = new ThemedLabel(title, &OrvaneText::title, &OrvaneColors::danger, this);
  header->addWidget(label, 1);
  column_->addLayout(header);
  watchTheme(this, [this] { update(); });
}

void SettingsDangerZone::addEntry(QWidget* entry) { column_->addWidget(entry); }

void SettingsDangerZone::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(OrvaneThemeX::mc(this).danger, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace qiv
