// The clinic's form templates through the app's own wiring: reached from the
// clinical settings, a library form edited in the editor becomes the clinic's
// copy and another hidden, both reach a second device through the local
// backend; restoring the shipped wording takes the copy away there too; a
// form of the clinic's own is written with a question and saved.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/local/connection.h"
#include "data/sync/sync_engine.h"
#include "domain/forms/form_template_resolution.h"
#include "presentation/features/forms/form_field_editor_sheet.h"
#include "presentation/features/forms/form_template_editor_page.h"
#include "presentation/features/forms/form_templates_page.h"
#include "presentation/features/settings/settings_link_card.h"
#include "presentation/features/settings/settings_page_view.h"
#include "presentation/features/settings/settings_shell.h"
#include "presentation/features/shell/app_root.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/synced_device.h"
#include "uikit/components/orvane_button.h"
#include "uikit/components/question_dialog.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

namespace qiv::test {
namespace {

using Action = FormTemplatesPage::Action;

// Another device of the clinic, reading its templates.
class TemplatesDevice : public SyncedDevice {
 public:
  TemplatesDevice(const QString& path, BackendStandIn& standIn, const BackendStandIn::Account& member)
      : SyncedDevice(path, standIn, member, UserRole::dentist) {
    templates = std::make_unique<OfflineFormTemplateRepository>(*db, *engine, session, *permissions);
  }
  ~TemplatesDevice() override {
    stop();
    templates.reset();
  }
  // The clinic's list as this device resolves it after a pull.
  QList<FormTemplate> resolved() {
    sync();
    auto watch = templates->watchOverrides();
    AppHarness::waitUntil([&] { return watch->value().has_value(); });
    return resolveTemplates(watch->value().value_or(QList<FormTemplate>()), true);
  }
  std::unique_ptr<OfflineFormTemplateRepository> templates;
};

const FormTemplate* byCode(const QList<FormTemplate>& list, const QString& code) {
  for (const FormTemplate& t : list)
    if (t.code == code) return &t;
  return nullptr;
}

void confirmQuestion(const QString& name) {
  QDialog* d = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (d = openQuestion()) && d->isVisible() && d->objectName() == name; }));
  QTest::mouseClick(d->findChild<OrvaneButton*>(QStringLiteral("confirm")), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([] { return !openQuestion(); }));
}

// The editor the templates page pushed, once it stands on top.
FormTemplateEditorPage* pushedEditor(AppHarness& app) {
  FormTemplateEditorPage* editor = nullptr;
  AppHarness::waitUntil([&] { return (editor = app.pageAs<FormTemplateEditorPage>()) != nullptr; });
  return editor;
}

TEST(WholeAppFormTemplates, AClinicEditsHidesRestoresAndWritesItsFormsAndASecondDeviceFollows) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSplashDone());
  app.root()->window()->resize(1280, 900);
  runTask(app.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
  const QString clinic = app.demoClinicId();

  // The clinical settings lead to the page.
  ASSERT_TRUE(app.go(QStringLiteral("/admin/clinic/clinical")));
  SettingsShell* shell = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    shell = app.pageAs<SettingsShell>();
    return shell && shell->pageView() && shell->pageView()->card(QStringLiteral("forms"));
  }));
  auto* link = qobject_cast<SettingsLinkCard*>(shell->pageView()->card(QStringLiteral("forms")));
  ASSERT_TRUE(link);
  // Each link card of the page says its screen once, in its heading: its button opens it.
  for (const char* key : {"forms", "interview"}) {
    auto* card = qobject_cast<SettingsLinkCard*>(shell->pageView()->card(QString::fromLatin1(key)));
    ASSERT_TRUE(card) << key;
    EXPECT_EQ(card->button()->text(), QStringLiteral("Open")) << key;
    EXPECT_NE(card->button()->text(), card->title()) << key;
    EXPECT_EQ(card->button()->accessibleName(), card->title()) << key;
  }
  ASSERT_TRUE(link->button()->isEnabled()) << "the page is built";
  app.click(link->button());
  ASSERT_TRUE(app.waitForRoute(QStringLiteral("/admin/forms")));
  auto* page = app.pageAs<FormTemplatesPage>();
  ASSERT_TRUE(page);
  ASSERT_TRUE(AppHarness::waitUntil([&] { return !page->loading(); }));
  ASSERT_EQ(page->shown().size(), 19);

  // The registration's wording changed in the editor: the clinic's copy.
  const QString registration = FormTemplate::builtInId(QStringLiteral("patient_registration"));
  page->run(registration, Action::edit);
  FormTemplateEditorPage* editor = pushedEditor(app);
  ASSERT_TRUE(editor);
  editor->titleEn()->clear();
  app.type(editor->titleEn(), QStringLiteral("New patient registration"));
  app.click(editor->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormTemplatesPage>() == page; }));
  const QString registrationCopy = clinic + QStringLiteral(":builtin:patient_registration");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->rowOf(registrationCopy) != nullptr; }));
  EXPECT_EQ(page->chipsOf(registrationCopy), QStringList({"Edited", "Suggested"}));

  // The photograph release hidden from the picker.
  const QString photo = FormTemplate::builtInId(QStringLiteral("photo_release"));
  page->run(photo, Action::toggleActive);
  const QString photoCopy = clinic + QStringLiteral(":builtin:photo_release");
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->rowOf(photoCopy) != nullptr; }));
  EXPECT_EQ(page->chipsOf(photoCopy), QStringList({"Hidden", "Edited"}));
  runTask(app.registry().get<SyncEngine>().syncNow());
  const auto served = app.backend().row(QStringLiteral("form_templates"), photoCopy);
  ASSERT_TRUE(served);
  EXPECT_EQ(served->value("active", true), false);

  // A second device finds both.
  QTemporaryDir secondHome;
  const auto member = app.backend().addMember(clinic, QStringLiteral("forms-second@clinic.test"),
                                              QStringLiteral("second-pass-1"), QStringLiteral("dentist"));
  TemplatesDevice second(QDir(secondHome.path()).filePath(QStringLiteral("second.db")), app.backend(), member);
  QList<FormTemplate> there = second.resolved();
  ASSERT_TRUE(byCode(there, QStringLiteral("patient_registration")));
  EXPECT_EQ(byCode(there, QStringLiteral("patient_registration"))->titleEn, "New patient registration");
  EXPECT_FALSE(byCode(there, QStringLiteral("photo_release"))->active);
  // Hidden there too: the picker's list leaves it out.
  EXPECT_EQ(resolveTemplates(second.run([](Connection& c) {
              return OfflineFormTemplateRepository::liveTemplates(c);
            })).size(),
            18);

  // The registration's shipped wording restored: gone from both devices.
  page->run(registrationCopy, Action::reset);
  confirmQuestion(QStringLiteral("form-template-restore"));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->rowOf(registration) != nullptr; }));
  runTask(app.registry().get<SyncEngine>().syncNow());
  there = second.resolved();
  EXPECT_EQ(byCode(there, QStringLiteral("patient_registration"))->id, registration);
  EXPECT_NE(byCode(there, QStringLiteral("patient_registration"))->titleEn, "New patient registration");

  // A form of the clinic's own, with one question.
  app.click(page->newButton());
  editor = pushedEditor(app);
  ASSERT_TRUE(editor);
  app.type(editor->titleEn(), QStringLiteral("Sports guard fitting"));
  app.click(editor->addQuestionButton());
  FormFieldEditorSheet* sheet = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (sheet = FormFieldEditorSheet::current()) && sheet->isVisible(); }));
  sheet->labelEn()->setPlainText(QStringLiteral("Which sport do you play?"));
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(AppHarness::waitUntil([] { return !FormFieldEditorSheet::current(); }));
  app.click(editor->saveButton());
  ASSERT_TRUE(AppHarness::waitUntil([&] { return app.pageAs<FormTemplatesPage>() == page; }));
  ASSERT_TRUE(AppHarness::waitUntil([&] { return page->shown().size() == 20; }));
  const FormTemplate own = page->shown().back();
  EXPECT_EQ(own.titleEn, "Sports guard fitting");
  EXPECT_TRUE(own.code.startsWith(u"custom_"));
  EXPECT_EQ(page->chipsOf(own.id), QStringList({"Your form"}));
  EXPECT_EQ(page->shownHeadings().back(), "Your forms");
  runTask(app.registry().get<SyncEngine>().syncNow());
  there = second.resolved();
  ASSERT_EQ(there.size(), 20);
  ASSERT_EQ(there.back().fields.size(), 1);
  EXPECT_EQ(there.back().fields[0].key, "which_sport_do_you_play");
}

}  // namespace
}  // namespace qiv::test
