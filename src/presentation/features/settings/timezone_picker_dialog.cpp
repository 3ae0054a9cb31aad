/*
 * Lets the user search a list of time zone names and pick one. Each change of the search text runs
 * refresh, which rebuilds the list from matches and decides whether the device's row and the
 * no-match text show. A click on either kind of row ends in choose, which stores the name and
 * accepts the dialog, while Cancel leaves picked empty.
 */
#include "presentation/features/settings/timezone_picker_dialog.h"

#include "core/utils/app_date.h"
#include "uikit/components/dialog_look.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/themed_label.h"
#include "uikit/fields/app_text_field.h"
#include "uikit/fields/text_editing_controller.h"
#include "uikit/theme/orvane_theme_x.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace qiv {

TimezonePickerDialog::TimezonePickerDialog(const QString& current, QStringList known, const QString& device,
                                           bool persian, QWidget* parent)
    : QDialog(parent), current_(current.trimmed()), all_(std::move(known)), device_(device), persian_(persian) {
  // Sorted once here; matches walks the names in this order, so its results need no sorting.
  all_.sort();
  setObjectName(QStringLiteral("timezonePicker"));
  applyDialogLook(this);
  resize(420, 460);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(12);
  heading_ = new ThemedLabel(QString(), &OrvaneText::title, &OrvaneColors::ink, this);
  heading_->setObjectName(QStringLiteral("timezone:title"));
  column->addWidget(heading_);
  query_ = new TextEditingController(QString(), this);
  search_ = new AppTextField(query_, AppTextFieldOptions{}, this);
  search_->setObjectName(QStringLiteral("timezone:search"));
  column->addWidget(search_);
  deviceRow_ = new QPushButton(this);
  deviceRow_->setObjectName(QStringLiteral("timezone:device"));
  deviceRow_->setFlat(true);
  // A dialog makes its first push button its default: the controls' style
  // sheet paints a default one's label for the brand's fill (all but lost on
  // a flat row), and Enter in the search would pick this device's zone.
  deviceRow_->setAutoDefault(false);
  deviceRow_->setCursor(Qt::PointingHandCursor);
  connect(deviceRow_, &QPushButton::clicked, this, [this] { choose(device_); });
  column->addWidget(deviceRow_);
  list_ = new QListWidget(this);
  list_->setFrameShape(QFrame::NoFrame);
  connect(list_, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { choose(item->data(Qt::UserRole).toString()); });
  column->addWidget(list_, 1);
  noMatch_ = new ThemedLabel(QString(), &OrvaneText::body, &OrvaneColors::inkMuted, this);
  noMatch_->setAlignment(Qt::AlignCenter);
  // The list and this text have the same stretch and refresh shows just one of them, so the text
  // takes over the list's space.
  column->addWidget(noMatch_, 1);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = new OrvaneButton(OrvaneButton::Variant::text, QString(), [this] { reject(); });
  cancel_->setObjectName(QStringLiteral("timezone:cancel"));
  actions->addWidget(cancel_);
  column->addLayout(actions);
  connect(query_, &TextEditingController::changed, this, &TimezonePickerDialog::refresh);
  retranslate();
  // The search is still empty, so this first run lists every name.
  refresh();
}

// Events can arrive while the constructor is still running. cancel_ starts null and is the last
// widget made, so once it is set, everything retranslate touches exists.
void TimezonePickerDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Opened in the language it was given; a switch while it is open follows
  // the language it is then shown in.
  if (cancel_ && event->type() == QEvent::LocaleChange) {
    persian_ = AppDate::isFa(this);
    retranslate();
  }
}

void TimezonePickerDialog::retranslate() {
  setWindowTitle(persian_ ? QStringLiteral("انتخاب منطقهٔ زمانی") : QStringLiteral("Choose a time zone"));
  // Reads back the title set just above, so the heading and the window title stay the same.
  heading_->setText(windowTitle());
  search_->setLabel(persian_ ? QStringLiteral("نام شهر را به انگلیسی بنویسید (مثلاً Tehran)")
                             : QStringLiteral("Search cities and regions (in English, e.g. Tehran)"));
  deviceRow_->setText((persian_ ? QStringLiteral("این دستگاه: ") : QStringLiteral("This device: ")) + device_);
  noMatch_->setText(persian_ ? QStringLiteral("منطقهٔ زمانی‌ای با این نام پیدا نشد")
                             : QStringLiteral("No time zone matches that"));
  cancel_->setText(persian_ ? QStringLiteral("انصراف") : QStringLiteral("Cancel"));
}

// Zone names use underscores for spaces, so " new york " is trimmed and lowered, becomes
// "new_york" and finds "America/New_York". Trimming comes first, or the outer spaces would turn
// into underscores and spoil the match. The text may sit anywhere in the name, so a region such as
// "asia" works too.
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
  // The device's zone is offered only if it is known, differs from the current one and passes the
  // search. A zone missing from the known names therefore never shows.
  deviceRow_->setVisible(!device_.isEmpty() && device_ != current_ && shown.contains(device_));
  list_->clear();
  const QColor brand = OrvaneThemeX::mc(this).brand;
  for (const QString& name : shown) {
    auto* item = new QListWidgetItem(name == current_ ? name + QStringLiteral("  ✓") : name, list_);
    // The current zone's visible text carries a tick, so the plain name is kept apart; the click
    // handler reads it from here and never from the text.
    item->setData(Qt::UserRole, name);
    item->setData(Qt::AccessibleTextRole, QStringLiteral("timezone:") + name);
    if (name == current_) item->setForeground(brand);
  }
  list_->setVisible(!shown.isEmpty());
  noMatch_->setVisible(shown.isEmpty());
}

// The name is stored before accept, since accepting notifies whoever waits for the dialog and they
// may read picked at once.
void TimezonePickerDialog::choose(const QString& name) {
  picked_ = name;
  accept();
}

}  // namespace qiv
