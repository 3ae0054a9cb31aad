#include "uikit/components/patient_window_title.h"

#include "core/utils/text_helpers.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace qiv {

void markPagePatient(QWidget* page, const QString& name) {
  if (page) page->setProperty(kPagePatientName, name.trimmed());
}

QString pagePatientOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant name = w->property(kPagePatientName);
    if (name.isValid()) return name.toString();
  }
  return {};
}

void followPagePatient(QWidget* dialog, const QWidget* context) {
  if (!dialog || !context) return;
  const QString name = pagePatientOf(context);
  if (!name.isEmpty()) markPagePatient(dialog, name);
}

namespace {

// A title as read: without its isolates, spaces kept from breaking as spaces.
QString plainTitle(const QString& title) { return withoutBidiControls(title).replace(QChar(0x00A0), u' '); }

class DialogsNameThePatient : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::WindowTitleChange) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    // A window of its own opened over a page: the app's window and the
    // pages inside it are named by their own titles.
    if (!window || !window->isWindow() || !window->parentWidget() || window->property(kNamesItsPatient).toBool())
      return false;
    const QString title = window->windowTitle();
    const QString name = pagePatientOf(window);
    if (name.isEmpty() || plainTitle(title).contains(name)) return false;
    // A window with no title of its own (a picker's sheet, the dialog a
    // service is added in) read "Qiv" alone: it is named by the patient.
    window->setWindowTitle(title.trimmed().isEmpty() ? isolatedText(name) : titleNaming(title, name));
    return false;
  }
};

}  // namespace

void nameThePatientInDialogs(QObject* application) {
  // Found by its name: a class without a meta-object of its own is any QObject to findChild.
  static const QString kName = QStringLiteral("qivDialogsNameThePatient");
  if (!application || application->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
  auto* filter = new DialogsNameThePatient(application);
  filter->setObjectName(kName);
  application->installEventFilter(filter);
}

}  // namespace qiv
