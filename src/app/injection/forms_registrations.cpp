// Forms and intake: the stores of intake forms, pending intakes, filled
// forms and the clinic's form templates, each built over the local database,
// sync and the member's rights, and woken with every session so that pulled
// rows of their tables have a handler; and a patient's intake page.

#include "app/injection/setup_injection.h"
#include "app/routing/page_registry.h"
#include "app/session/session_services.h"
#include "app/startup/region_seams.h"
#include "backend/backend_client.h"
#include "core/di/service_registry.h"
#include "core/settings/preferences.h"
#include "core/utils/app_logger.h"
#include "core/utils/detached_task.h"
#include "data/access/permissions.h"
#include "data/forms/intake_link_sender.h"
#include "data/forms/offline_form_submission_repository.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/forms/offline_intake_form_repository.h"
#include "data/forms/offline_pending_intake_repository.h"
#include "data/imaging/object_file_store.h"
#include "data/imaging/radiograph_storage.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/session/clinic_session.h"
#include "data/sync/sync_clock.h"
#include "data/sync/sync_engine.h"
#include "domain/consents/consent_repository.h"
#include "domain/patients/patient_repository.h"
#include "presentation/features/forms/form_field_inputs.h"
#include "presentation/features/forms/form_fill_page.h"
#include "presentation/features/forms/form_pdf.h"
#include "presentation/features/forms/form_picker_page.h"
#include "presentation/features/forms/form_template_editor_page.h"
#include "presentation/features/forms/form_templates_page.h"
#include "presentation/features/forms/form_view_page.h"
#include "presentation/features/forms/patient_forms_page.h"
#include "presentation/features/intake/intake_editor_page.h"
#include "presentation/features/intake/intake_form_page.h"
#include "presentation/features/intake/intake_pdf.h"
#include "presentation/features/intake/intake_view_page.h"
#include "uikit/pdf/pdf_export.h"
#include "uikit/pdf/pdf_letterhead.h"
#include "uikit/router/router.h"
#include "uikit/router/router_view.h"

namespace qiv {

// Registers the four stores first, then the helpers and pages that use them. The stores are built
// by the session wakers or by the first page that asks, whichever comes first. The session wakers
// and the page registry are used right away and must already resolve; everything else is looked up
// later, through a registry that has to outlive the pages.
void registerForms(ServiceRegistry& registry) {
  registry.registerLazySingleton<OfflineIntakeFormRepository>([&registry] {
    return std::make_unique<OfflineIntakeFormRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                         registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  // Pages and wakers ask for the interface and are led to the offline store above. The three
  // stores below are paired in the same way.
  registry.registerLazyAs<IntakeFormRepository, OfflineIntakeFormRepository>();
  registry.registerLazySingleton<OfflinePendingIntakeRepository>([&registry] {
    // The only one of the four stores built without the clinic session, and the one that takes
    // permissions by address.
    return std::make_unique<OfflinePendingIntakeRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                            &registry.get<Permissions>());
  });
  registry.registerLazyAs<PendingIntakeRepository, OfflinePendingIntakeRepository>();
  registry.registerLazySingleton<OfflineFormSubmissionRepository>([&registry] {
    return std::make_unique<OfflineFormSubmissionRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                             registry.get<ClinicSession>(),
                                                             registry.get<Permissions>());
  });
  registry.registerLazyAs<FormSubmissionRepository, OfflineFormSubmissionRepository>();
  registry.registerLazySingleton<OfflineFormTemplateRepository>([&registry] {
    return std::make_unique<OfflineFormTemplateRepository>(registry.get<AppDatabase>(), registry.get<SyncEngine>(),
                                                           registry.get<ClinicSession>(), registry.get<Permissions>());
  });
  registry.registerLazyAs<FormTemplateRepository, OfflineFormTemplateRepository>();

  SessionWakers& wakers = registry.get<SessionWakers>();
  // Woken through the interfaces, which lead to the offline stores, so the object that handles
  // pulled rows is the one the pages use. A form store added above needs its own line here, or its
  // handler waits until some page happens to open it.
  wakers.add<IntakeFormRepository>();
  wakers.add<PendingIntakeRepository>();
  wakers.add<FormSubmissionRepository>();
  wakers.add<FormTemplateRepository>();

  // The question inputs of the fill screen and the template preview.
  registry.registerLazySingleton<FormFieldInputs>([] {
    FormFieldInputContext context;
    // A function, not a copied symbol: the inputs are a singleton, and a change of the clinic's
    // currency has to reach them after they are built.
    context.currencySymbol = [] { return ClinicConfig::instance().currencySymbol; };
    // The inputs take their time from the sync clock, as do the template editor and the prefill of
    // a patient's forms.
    context.now = [] { return SyncClock::now(); };
    return std::make_unique<FormFieldInputs>(makeFormFieldInputs(std::move(context)));
  });

  // The fill page, for the patient's forms page to push and await.
  registry.registerLazySingleton<FormFillPages>([&registry] {
    auto pages = std::make_unique<FormFillPages>();
    // The singleton holds only this builder. Each request makes a new page, so two fills never
    // share a page's state, while the stores and inputs behind them are shared.
    pages->build = [&registry](FormFillRequest request) -> QWidget* {
      FormFillPageDeps deps;
      deps.fill.submissions = &registry.get<FormSubmissionRepository>();
      deps.fill.files = &registry.get<RadiographStorage>();
      // Null when no object store is registered. The local file storage above it is required, so
      // only the upload side is optional.
      deps.fill.uploads = registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
      deps.inputs = &registry.get<FormFieldInputs>();
      return new FormFillPage(std::move(request), std::move(deps));
    };
    return pages;
  });

  // The form picker, for the patient's forms page to push and await.
  registry.registerLazySingleton<FormPickerPages>([] {
    auto pages = std::make_unique<FormPickerPages>();
    // The picker needs no service: all it shows comes in with the input, so this factory does not
    // capture the registry.
    pages->build = [](FormPickerInput input) -> QWidget* { return new FormPickerPage(std::move(input)); };
    return pages;
  });

  // The template editor, which the templates page pushes.
  registry.registerLazySingleton<FormTemplateEditorPages>([&registry] {
    auto pages = std::make_unique<FormTemplateEditorPages>();
    // Takes the template by value and moves it into the page, so edits are made to the page's own
    // copy and the caller's template stays as it was.
    pages->build = [&registry](FormTemplate tpl) -> QWidget* {
      FormTemplateEditorDeps deps;
      deps.templates = &registry.get<FormTemplateRepository>();
      // Looked up at each call, so the id is that of the session's clinic at that moment and not
      // the one open when the page was built.
      deps.clinicId = [&registry] { return registry.get<ClinicSession>().clinicId; };
      deps.now = [] { return SyncClock::now(); };
      deps.inputs = &registry.get<FormFieldInputs>();
      return new FormTemplateEditorPage(std::move(tpl), std::move(deps));
    };
    return pages;
  });

  // The clinic's form templates.
  registry.get<PageRegistry>().add(QStringLiteral("FormTemplatesPage"), [&registry](const PageRequest&) -> QWidget* {
    FormTemplatesDeps deps;
    deps.templates = &registry.get<FormTemplateRepository>();
    deps.clinicId = [&registry] { return registry.get<ClinicSession>().clinicId; };
    deps.now = [] { return DateTime::now(); };
    // Fetched once for the page. The pointer stays good because the registry keeps the builder as
    // a singleton, and the callback below can copy it freely.
    FormTemplateEditorPages* editors = &registry.get<FormTemplateEditorPages>();
    deps.openEditor = [editors](QWidget* page, const FormTemplate& tpl) {
      // The router is found from the page that asks, so the editor opens over that page. A page
      // outside any router view gives null, and then nothing opens.
      Router* router = RouterView::of(page);
      if (!router) return;
      // The template is captured by copy, as the caller's reference may be gone when the router
      // calls the builder.
      startDetached(router->pushPage([editors, tpl] { return editors->build(tpl); }), QStringLiteral("FormTemplates"),
                    QStringLiteral("open the template editor"));
    };
    return new FormTemplatesPage(std::move(deps));
  });

  // A filled form read-only, for the forms page and the timeline.
  registry.registerLazySingleton<FormViewPages>([&registry] {
    auto pages = std::make_unique<FormViewPages>();
    pages->build = [&registry](const FormSubmission& submission) -> QWidget* {
      FormViewDeps deps;
      deps.patients = &registry.get<PatientRepository>();
      deps.clinicName = [] { return ClinicConfig::instance().documentClinicName(); };
      // Looked up when the page is made and then copied into the PDF callback; null means that no
      // object store is there to read files from.
      ObjectFileStore* store = registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
      // Form and names are taken by value because the task may suspend while the PDF is produced.
      // The handover is captured once per page and does not own its object, which stays with the
      // registry.
      deps.pdf = [store, handover = registeredHandover(registry)](FormSubmission s, bool fa, QString patientName,
                                                                  QString clinicName) -> QCoro::Task<QString> {
        PdfExport exporter(handover);
        FormPdfSources sources;
        sources.files = store;
        // The logo is fetched through a function while the PDF is being made, so nothing is read
        // when the page merely opens.
        sources.logo = [] { return PdfLetterhead::documentLogoBytes(); };
        co_return co_await FormPdf::generate(exporter, sources, std::move(s), fa, std::move(patientName),
                                             std::move(clinicName));
      };
      return new FormViewPage(submission, std::move(deps));
    };
    return pages;
  });

  // A patient's forms: suggested, drafts and signed, and the pages they open.
  registry.get<PageRegistry>().add(QStringLiteral("PatientFormsPage"), [&registry](const PageRequest& r) -> QWidget* {
    PatientFormsDeps deps;
    // Consents and preferences are optional and go in as null when not registered. The form
    // stores, permissions and patients are required.
    deps.consents = registry.isRegistered<ConsentRepository>() ? &registry.get<ConsentRepository>() : nullptr;
    deps.intakes = &registry.get<IntakeFormRepository>();
    deps.submissions = &registry.get<FormSubmissionRepository>();
    deps.templates = &registry.get<FormTemplateRepository>();
    deps.permissions = &registry.get<Permissions>();
    deps.prefill.patients = &registry.get<PatientRepository>();
    deps.prefill.preferences = registry.isRegistered<Preferences>() ? &registry.get<Preferences>() : nullptr;
    deps.prefill.clinicName = [] { return ClinicConfig::instance().documentClinicName(); };
    deps.prefill.now = [] { return SyncClock::now(); };
    deps.picker = &registry.get<FormPickerPages>();
    deps.fill = &registry.get<FormFillPages>();
    // Resolves the view builder at the call, so opening the patient's forms does not build it.
    // Picker and fill builders are fetched up front because the page pushes and awaits them
    // itself.
    deps.view = [&registry](const FormSubmission& s) { return registry.get<FormViewPages>().build(s); };
    return new PatientFormsPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
  });

  // A patient's intake forms, with the intake editor and view pushed over them.
  registry.get<PageRegistry>().add(QStringLiteral("IntakeFormPage"), [&registry](const PageRequest& r) -> QWidget* {
    IntakePageDeps deps;
    deps.intakes = &registry.get<IntakeFormRepository>();
    deps.pending = &registry.get<PendingIntakeRepository>();
    deps.permissions = &registry.get<Permissions>();
    // The intake link: offered while the region's patient channel is e-mail (not in this build's).
    if (registry.isRegistered<RegionConfig>()) deps.channel = registry.get<RegionConfig>().patientChannel();
    deps.patients = &registry.get<PatientRepository>();
    // Families are optional: null when that repository is not registered.
    deps.families = registry.isRegistered<FamilyRepository>() ? &registry.get<FamilyRepository>() : nullptr;
    deps.mayContactPatients = [&registry] {
      // Scope is left out on purpose here: the question is whether the member may contact patients
      // at all, not whether this patient belongs to their provider. The write check of the intake
      // view below is asked in the same way.
      return registry.get<Permissions>().can(Capability::contactPatients, {.ignoreScope = true});
    };
    deps.sendLink = [&registry](QString patientId, QString email, QString lang) {
      // The backend client is looked up only when a link is sent, so the page can open without it.
      return sendIntakeLink(commsFunctionCall(registry.get<BackendClient>().functions()), std::move(patientId),
                            std::move(email), std::move(lang));
    };
    // Works in two steps: called with a patient and an optional form, it returns the builder that
    // the router calls to make the page. Both values are copied into that builder, since the
    // references passed in end with the call. The intake page and the read-only view share it, so
    // both open the editor with the same services.
    const auto editorOf = [&registry](const QString& patientId, const std::optional<IntakeForm>& form) {
      return [&registry, patientId, form]() -> QWidget* {
        IntakeEditorDeps editor;
        editor.intakes = &registry.get<IntakeFormRepository>();
        editor.files = &registry.get<RadiographStorage>();
        return new IntakeEditorPage(patientId, form, std::move(editor));
      };
    };
    deps.openEditor = [editorOf](QWidget* page, const QString& patientId, const std::optional<IntakeForm>& form) {
      // No router means no editor, without a message. The push is detached, so the intake page
      // does not wait for the editor to close.
      if (Router* router = RouterView::of(page))
        startDetached(router->pushPage(editorOf(patientId, form)), QStringLiteral("Intake"),
                      QStringLiteral("open the intake editor"));
    };
    deps.openView = [&registry, editorOf](QWidget* page, const IntakeForm& form) {
      // Looked up before the view's dependencies are filled, so nothing is prepared when there is
      // nowhere to push the page.
      Router* router = RouterView::of(page);
      if (!router) return;
      IntakeViewDeps view;
      view.intakes = &registry.get<IntakeFormRepository>();
      view.mayWrite = [&registry] {
        return registry.get<Permissions>().can(Capability::patientRecordsWrite, {.ignoreScope = true});
      };
      // "Update in a new form": the editor takes the view's place.
      view.openEditor = [editorOf](QWidget* shown, const IntakeForm& draft) {
        // The router is taken from the shown view before that view is popped, because afterwards
        // the view no longer sits in the router.
        Router* r = RouterView::of(shown);
        if (!r) return;
        // Pop comes before push. With the stack at intake page, view, this gives intake page,
        // editor; pushing first would make the pop remove the new editor and leave the view.
        r->pop();
        // The draft is always passed along, so the editor starts from its content, and the patient
        // id comes from the draft itself.
        startDetached(r->pushPage(editorOf(draft.patientId, draft)), QStringLiteral("Intake"),
                      QStringLiteral("open the intake editor"));
      };
      // The PDF in the interface language, with the patient's name as stored.
      view.exportPdf = [&registry](IntakeForm form, bool fa) -> QCoro::Task<> {
        // Stays empty when the patient is not found or the read fails. The PDF is made in both
        // cases, just without a name.
        QString name;
        try {
          // The first and last names are joined by a space and then trimmed, so a patient with
          // only the first name "A" gives "A" and not "A " with a trailing space.
          if (const auto p = co_await registry.get<PatientRepository>().getPatientById(form.patientId))
            name = (p->firstName + u' ' + p->lastName).trimmed();
        } catch (const std::exception& e) {
          // The failure is logged and goes no further: a name that cannot be read must not cost
          // the user the document.
          AppLogger::failure(QStringLiteral("Intake"), QStringLiteral("patient name for the intake PDF not read"), e);
        }
        IntakePdfSources sources;
        sources.files = registry.isRegistered<ObjectFileStore>() ? &registry.get<ObjectFileStore>() : nullptr;
        sources.logo = [] { return PdfLetterhead::documentLogoBytes(); };
        // Built for each export over the shared handover, so the finished file goes out by the
        // same route as the other produced files.
        PdfExport exporter(registeredHandover(registry));
        co_await IntakePdf::present(exporter, sources, std::move(form), fa, name);
      };
      // Form and dependencies are copied into the builder because both are locals of this call,
      // and the router may call the builder later.
      startDetached(router->pushPage([form, view] { return new IntakeViewPage(form, view); }), QStringLiteral("Intake"),
                    QStringLiteral("open an intake form"));
    };
    return new IntakeFormPage(r.args.value(QStringLiteral("patientId")).toString(), std::move(deps));
  });
}

}  // namespace qiv
