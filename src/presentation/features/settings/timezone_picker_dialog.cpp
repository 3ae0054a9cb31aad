#include "presentation/features/settings/timezone_picker_dialog.h"

#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qiv {

TimezonePickerDialog::TimezonePickerDialog(const QString& current, QStringList known, const QString& device,
                                           bool persian, QWidget* parent)
    : QDialog(parent), current_(current.trimmed()), all_(std::move(known)), device_(device) {
  all_.sort();
  setObjectName(QStringLiteral("timezonePicker"));
  applyDialogLook(this);
  setWindowTitle(persian ? QStringLiteral("انتخاب منطقهٔ زمانی") : QStringLiteral("Choose a time zone"));
  resize(420, 460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(12);
  column->addWidget(new ThemedLabel(windowTitle(), &OrvaneText::title, &OrvaneColors::ink, this));
  query_ = new TextEditingController(QString(), this);
  AppTextFieldOptions o;
  o.label = persian ? QStringLiteral("نام شهر را به انگلیسی بنویسید (مثلاً Tehran)")
                    : QStringLiteral("Search cities and regions (in English, e.g. Tehran)");
  search_ = new AppTextField(query_, o, this);
  search_->setObjectName(QStringLiteral("timezone:search"));
  column->addWidget(search_);
  deviceRow_ =
      new QPushButton((persian ? QStringLiteral("این دستگاه: ") : QStringLiteral("This device: ")) + device_, this);
  deviceRow_->setObjectName(QStringLiteral("timezone:device"));
  deviceRow_->setFlat(true);
  deviceRow_->setCursor(Qt::PointingHandCursor);
  connect(deviceRow_, &QPushButton::clicked, this, [this] { choose(device_); });
  column->addWidget(deviceRow_);
  list_ = new QListWidget(this);
  list_->setFrameShape(QFrame::NoFrame);
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
  column->addWidget(list_, 1);
  noMatch_ =
      new ThemedLabel(persian ? QStringLiteral("منطقهٔ زمانی‌ای با این نام پیدا نشد")
                              : QStringLiteral("No time zone matches that"),
                      &OrvaneText::body, &OrvaneColors::inkMuted, this);
  noMatch_->setAlignment(Qt::AlignCenter);
  column->addWidget(noMatch_, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  actions->addWidget(new OrvaneButton(OrvaneButton::Variant::text,
                                      persian ? QStringLiteral("انصراف") : QStringLiteral("Cancel"),
                                      [this] { reject(); }));
  column->addLayout(actions);
  connect(query_, &TextEditingController::changed, this, &TimezonePickerDialog::refresh);
  refresh();
}

QStringList TimezonePickerDialog::matches() const {
  QString q = query_->text().trimmed().toLower();
  q.replace(QRegularExpression(QStringLiteral("\\s")), QStringLiteral("_"));
  if (q.isEmpty()) return all_;
  QStringList out;
  for (const QString& name : all_)
    if (name.toLower().contains(q)) out << name;
  return out;
}

void TimezonePickerDialog::refresh() {
  const QStringList shown = matches();
  deviceRow_->setVisible(!device_.isEmpty() && device_ != current_ && shown.contains(device_));
  list_->clear();
  const QColor brand = OrvaneThemeX::mc(this).brand;
  for (const QString& name : shown) {
    auto* item = new QListWidgetItem(name == current_ ? name + QStringLiteral("  ✓") : name, list_);
    item->setData(Qt::UserRole, name);
    item->setData(Qt::AccessibleTextRole, QStringLiteral("timezone:") + name);
    if (name == current_) item->setForeground(brand);
  }
  list_->setVisible(!shown.isEmpty());
  noMatch_->setVisible(shown.isEmpty());
}

void TimezonePickerDialog::choose(const QString& name) {
  picked_ = name;
  accept();
}

}  // namespace qiv
