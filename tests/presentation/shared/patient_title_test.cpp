#include "presentation/shared/records/patient_title.h"
#include "support/qstring_printer.h"
#include "uikit/theme/glass_sheet.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <functional>
#include <memory>

namespace qiv {
namespace {

// A title as a person reads it: without the isolates around the name.
QString read(QString title) { return withoutBidiControls(title); }

// Every window opened over one patient's page names the patient, as the page
// does, whatever it is made of and whatever title it takes later: "Record
// payment — Qiv" said nowhere whose record the money went into. A window
// over another page, or one naming its own patient, is left as it is.
TEST(PatientTitleTest, AWindowOpenedOverAPatientsPageNamesThePatient) {
  nameThePatientInDialogs(QCoreApplication::instance());
  enum class Over { pageChild, appWindow, otherPage };
  const struct {
    const char* name;
    Over over;
    std::function<QWidget*(QWidget* parent)> make;
    const char16_t* title;
    const char16_t* shown;
  } cases[] = {
      {"a dialog inside the page", Over::pageChild, [](QWidget* p) { return new QDialog(p); }, u"Manage alerts",
       u"Manage alerts — Sara Ahmadi"},
      {"a dialog over the app's window", Over::appWindow, [](QWidget* p) { return new QDialog(p); },
       u"New ledger entry", u"New ledger entry — Sara Ahmadi"},
      {"a sheet", Over::pageChild, [](QWidget* p) { return new GlassSheet(p, {}); }, u"Choose a layout",
       u"Choose a layout — Sara Ahmadi"},
      {"a question", Over::appWindow, [](QWidget* p) { return new QMessageBox(p); }, u"Remove this finding?",
       u"Remove this finding? — Sara Ahmadi"},
      {"a Persian title", Over::pageChild, [](QWidget* p) { return new QDialog(p); }, u"مدیریت هشدارها",
       u"مدیریت هشدارها — Sara Ahmadi"},
      {"one already naming her", Over::pageChild, [](QWidget* p) { return new QDialog(p); },
       u"New consent — Sara Ahmadi", u"New consent — Sara Ahmadi"},
      {"a window with no title of its own", Over::pageChild, [](QWidget* p) { return new QDialog(p); }, u"",
       u"Sara Ahmadi"},
      {"a sheet with no title of its own", Over::pageChild, [](QWidget* p) { return new GlassSheet(p, {}); }, u"",
       u"Sara Ahmadi"},
      {"over a page of no patient", Over::otherPage, [](QWidget* p) { return new QDialog(p); }, u"Add item",
       u"Add item"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QWidget(&window);
    layout->addWidget(page);
    markPagePatient(page, c.over == Over::otherPage ? QString() : QStringLiteral("Sara Ahmadi"));
    window.show();
    QWidget* over = c.make(c.over == Over::appWindow ? &window : page);
    // Made over the app's window, it takes the patient of the page it came from.
    if (c.over == Over::appWindow) followPagePatient(over, page);
    over->setWindowTitle(QString::fromUtf16(c.title));
    over->show();
    EXPECT_EQ(read(over->windowTitle()), QString::fromUtf16(c.shown));
    // A title given again (another language) is named again, once.
    over->setWindowTitle(QString::fromUtf16(c.title));
    EXPECT_EQ(read(over->windowTitle()), QString::fromUtf16(c.shown));
    over->hide();
    delete over;
  }
  // A dialog that names its own patient (a payment taken from the palette
  // for another patient) is named by nothing else.
  QWidget page;
  markPagePatient(&page, QStringLiteral("Sara Ahmadi"));
  page.show();
  auto dialog = std::make_unique<QDialog>(&page);
  dialog->setProperty(kNamesItsPatient, true);
  dialog->setWindowTitle(QStringLiteral("Record payment — Ali Rezaei"));
  dialog->show();
  EXPECT_EQ(read(dialog->windowTitle()), QStringLiteral("Record payment — Ali Rezaei"));
}

}  // namespace
}  // namespace qiv
