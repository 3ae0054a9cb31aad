// Two desks of a clinic over the local backend, each with its own encrypted
// store, for the writers that used to send the row this desk held whole: the
// form template editor (and its list's removal), the dot-phrase macro editor,
// a document's upload link, and the removals of prescription templates and
// patient tags. Desk 1 reads the record; desk 2 renames or removes it and
// syncs; desk 1, having pulled that change or not yet, saves what its member
// did over what it read. Another desk's rename stays beside desk 1's change;
// a removed record never comes back, and desk 1 is told its change was not
// kept (refused at once where it pulled the removal, else by the server).

#include "core/errors/app_error_kind.h"
#include "data/clinical_notes/offline_dot_phrase_macro_repository.h"
#include "data/documents/offline_patient_document_repository.h"
#include "data/forms/offline_form_template_repository.h"
#include "data/local/connection.h"
#include "data/prescriptions/offline_rx_template_repository.h"
#include "data/sync/take_backs.h"
#include "support/patient_fixture.h"
#include "support/qstring_printer.h"

#include <algorithm>

namespace qiv::test {
namespace {

// Nine roads run through one loop, each pairing a change on desk 1 with a different change on desk
// 2 to the same row. A road's `opens` reads what it needs on desk 1 and hands back a deferred
// `Save`; the loop runs that save only after desk 2 has changed the row and synced. The desk class
// supplies the repositories the roads act through, and the helpers that read the outcome back from
// the local store. Each road runs once with desk 2's change pulled beforehand and once without,
// and the server row and both stores are then compared with its expected columns.
class EditorsDesk : public PatientDevice {
 public:
  EditorsDesk(const QString& storePath, BackendStandIn& standIn, const BackendStandIn::Account& member, UserRole role)
      : PatientDevice(storePath, standIn, member, role) {
    // The session holds the capability and its revision is bumped before a repository is
    // constructed over it.
    session.capabilities.insert(QStringLiteral("clinicalChartWrite"), true);
    session.bumpRevision();
    forms = std::make_unique<OfflineFormTemplateRepository>(*db, *engine, session, *permissions);
    macros = std::make_unique<OfflineDotPhraseMacroRepository>(*db, *engine, session);
    documents = std::make_unique<OfflinePatientDocumentRepository>(*db, *engine, session, *permissions);
    rxTemplates = std::make_unique<OfflineRxTemplateRepository>(*db, *engine, session);
  }
  ~EditorsDesk() override {
    // Derived members are destroyed before the base destructor runs, so leaving the stop to the
    // base would have it happen with these repositories already gone. After the stop they are
    // dropped in reverse order of construction, while the base's database and engine still exist.
    stop();
    rxTemplates.reset();
    documents.reset();
    macros.reset();
    forms.reset();
  }

  // One column of the stored row, as text ("" when the row or value is absent).
  QString stored(const QString& table, const QString& id, const QString& column) {
    // Table and column are spliced into the SQL text because a bound parameter can't stand for an
    // identifier; the id is a value and is bound. Pass only fixed names from the roads here.
    return run([table, id, column](Connection& c) {
      QString out;
      c.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE id = ?"),
              {id}, [&out](const ResultRow& r) { out = r.isNull(0) ? QString() : r.value(0).toText(); });
      // A missing row and a null value both come back as an empty string. The roads therefore
      // expect `deleted` as "0" or "1" too, which an absent row can't satisfy.
      return out;
    });
  }
  // True when at least one unseen notice names this row with the removal cause. It doesn't count
  // them, so two notices for one row would look the same as one.
  bool told(const QString& table, const QString& id) {
    const std::vector<take_backs::TakenBack> all = run([](Connection& c) { return take_backs::recent(c); });
    return std::any_of(all.begin(), all.end(), [&](const take_backs::TakenBack& t) {
      return t.table == table && t.rowId == id && t.cause == u"removed_elsewhere" && !t.seen;
    });
  }
  // Looks the template up in the list of live templates and returns a copy, so the caller's value
  // stays as it was read whatever later syncs bring. A template not in the list throws, which
  // fails the test at the read instead of letting it go on with a blank record.
  FormTemplate formTemplate(const QString& id) {
    for (const FormTemplate& t : run([](Connection& c) { return OfflineFormTemplateRepository::liveTemplates(c); }))
      if (t.id == id) return t;
    throw std::runtime_error("no such form template on this desk");
  }
  // The same lookup for macros, but through the repository's own asynchronous list, run to its end
  // here.
  DotPhraseMacro macro(const QString& id) {
    for (const DotPhraseMacro& m : runTask(macros->getAll()))
      if (m.id == id) return m;
    throw std::runtime_error("no such macro on this desk");
  }

  std::unique_ptr<OfflineFormTemplateRepository> forms;
  std::unique_ptr<OfflineDotPhraseMacroRepository> macros;
  std::unique_ptr<OfflinePatientDocumentRepository> documents;
  std::unique_ptr<OfflineRxTemplateRepository> rxTemplates;
};

using WholeRowEditorsTwoDevicesTest = SyncedDeviceFixture<EditorsDesk>;

using Save = std::function<QCoro::Task<>()>;

// What desk 1's member did from what its page read (read when the road opens it).
using Opens = std::function<Save(EditorsDesk&, const QString& id)>;

// One scenario as data: how the row is made, what desk 2 does, what desk 1 does, and what must be
// left. Adding a scenario means adding an entry, not touching the loop.
struct EditorRoad {
  const char* name;
  // Names the table both in the local stores and on the server, and also forms the start of the
  // row's id.
  const char* table;
  // Runs on desk 1; the loop then syncs both desks, so `other` and `opens` can each count on
  // finding the row.
  std::function<void(EditorsDesk&, const QString& id)> make;
  // Desk 2's change: a rename, or a removal.
  std::function<void(EditorsDesk&, const QString& id)> other;
  // True where desk 2's removal defeats desk 1's change, so that desk 1 is owed a notice. The last
  // two roads set it false although desk 2 removes the row: desk 1 removes it as well, so nothing
  // it did is lost.
  bool removal;
  // Must be called before `other` runs, since the copy it reads is the one that has to predate
  // desk 2's change.
  Opens opens;
  // Refused on desk 1 at once once it pulled the removal; else sent, and
  // refused by the server (a removal's road, told either way).
  bool refusedOncePulled;
  // What the server and both desks hold afterwards, by column (as the desks' stores read it).
  std::vector<std::pair<const char*, QString>> stands;
};

// Its texts are the starting values the roads fall back on: after a lost edit, `title_en` must
// still read "Sedation questions".
FormTemplate sedationForm(const QString& id) {
  FormTemplate t;
  t.id = id;
  // Derived from the id so that each pass gets its own code: the row "form_templates-1" gets
  // "custom_form_templates-1".
  t.code = QStringLiteral("custom_") + id;
  t.titleEn = QStringLiteral("Sedation questions");
  t.titleFa = QStringLiteral("پرسش‌های آرام‌بخشی");
  t.descriptionEn = QStringLiteral("Before the visit");
  t.descriptionFa = QStringLiteral("پیش از نوبت");
  t.createdAt = DateTime::now().truncatedToSeconds();
  return t;
}

// The form template editor's save: an edit of the template as it opened.
Opens formEdit(std::function<void(FormTemplate&)> change) {
  // The outer call reads and edits at once; the returned closure only saves. Both copies are
  // captured by value, so a sync between the two steps can't alter them, while the desk is held by
  // reference and must outlive the closure.
  return [change](EditorsDesk& d, const QString& id) -> Save {
    const FormTemplate opened = d.formTemplate(id);
    FormTemplate edited = opened;
    change(edited);
    // The repository gets the edited and the opened template together, so it can tell what the
    // member changed. In the first road they differ only in `descriptionEn`, and desk 2's new
    // `title_en` has to survive although both copies still carry the old title.
    return [&d, edited, opened]() -> QCoro::Task<> { co_await d.forms->saveTemplateEdit(edited, opened); };
  };
}

// Works as the form version does, with the macro read from the repository's list and both copies
// given to `saveEdit`.
Opens macroEdit(std::function<void(DotPhraseMacro&)> change) {
  return [change](EditorsDesk& d, const QString& id) -> Save {
    const DotPhraseMacro opened = d.macro(id);
    DotPhraseMacro edited = opened;
    change(edited);
    return [&d, edited, opened]() -> QCoro::Task<> { co_await d.macros->saveEdit(edited, opened); };
  };
}

// Builds the list afresh on each call. The test calls it once per pass, so nine roads make
// eighteen separate rows.
std::vector<EditorRoad> editorRoads() {
  const auto makeForm = [](EditorsDesk& d, const QString& id) { runTask(d.forms->saveTemplate(sedationForm(id))); };
  // Desk 2's rename starts from its own opened copy, so the row must have reached that desk first;
  // otherwise the lookup throws.
  const auto renameForm = [](EditorsDesk& d, const QString& id) {
    const FormTemplate opened = d.formTemplate(id);
    FormTemplate renamed = opened;
    renamed.titleEn = QStringLiteral("Sedation consent questions");
    runTask(d.forms->saveTemplateEdit(renamed, opened));
  };
  const auto removeForm = [](EditorsDesk& d, const QString& id) { runTask(d.forms->deleteTemplate(id)); };
  // The expansion set here is what must remain when an edit loses to a removal, and the token is
  // what desk 2 replaces in the trigger road.
  const auto makeMacro = [](EditorsDesk& d, const QString& id) {
    runTask(d.macros->save(DotPhraseMacro{.id = id,
                                          .token = QStringLiteral(".sed"),
                                          .expansion = QStringLiteral("Sedation given."),
                                          .createdAt = DateTime::now().truncatedToSeconds()}));
  };
  // The document belongs to patient p-1, whom the test saves before the first road. It starts
  // without a remote link, so an empty `remote_url` at the end shows that the late upload link was
  // not kept.
  const auto makeDocument = [](EditorsDesk& d, const QString& id) {
    runTask(d.documents->saveDocument(PatientDocument{.id = id,
                                                      .patientId = QStringLiteral("p-1"),
                                                      .title = QStringLiteral("Referral letter"),
                                                      .category = DocumentCategory::referral,
                                                      .fileName = QStringLiteral("referral.pdf"),
                                                      .localPath = std::nullopt,
                                                      .remoteUrl = std::nullopt,
                                                      .createdAt = DateTime::now().truncatedToSeconds()}));
  };
  const auto makeRx = [](EditorsDesk& d, const QString& id) {
    runTask(d.rxTemplates->saveTemplate(RxTemplate{id, QStringLiteral("After extraction"), QStringLiteral("[]"),
                                                   QStringLiteral("Rest"), DateTime::now().truncatedToSeconds()}));
  };
  // Uses the tag repository inherited from the base device; this desk class adds none of its own
  // for tags.
  const auto makeTag = [](EditorsDesk& d, const QString& id) {
    runTask(d.tags->saveTag(PatientTag{id, QStringLiteral("p-1"), QStringLiteral("Anxious"), QStringLiteral("#EF5350"),
                                       DateTime::now().truncatedToSeconds()}));
  };
  return {
      {"a form template's description edited over another desk's rename",
       "form_templates",
       makeForm,
       renameForm,
       false,
       formEdit([](FormTemplate& t) { t.descriptionEn = QStringLiteral("Before the sedation visit"); }),
       false,
       {{"title_en", QStringLiteral("Sedation consent questions")},
        {"description_en", QStringLiteral("Before the sedation visit")},
        {"deleted", QStringLiteral("0")}}},
      {"a form template edited over another desk's removal",
       "form_templates",
       makeForm,
       removeForm,
       true,
       formEdit([](FormTemplate& t) { t.titleEn = QStringLiteral("Sedation (adults)"); }),
       true,
       {{"title_en", QStringLiteral("Sedation questions")}, {"deleted", QStringLiteral("1")}}},
      {"a form template shown or hidden from the list over another desk's rename",
       "form_templates",
       makeForm,
       renameForm,
       false,
       formEdit([](FormTemplate& t) { t.active = false; }),
       false,
       {{"title_en", QStringLiteral("Sedation consent questions")},
        {"active", QStringLiteral("0")},
        {"deleted", QStringLiteral("0")}}},
      {"a form template removed from the list over another desk's rename",
       "form_templates",
       makeForm,
       renameForm,
       false,
       [](EditorsDesk& d, const QString& id) -> Save {
         // Nothing is read beforehand: the removal is given only the id. The row must end up
         // deleted and still carry desk 2's title, so the removal may not write back the older
         // title desk 1 holds.
         return [&d, id]() -> QCoro::Task<> { co_await d.forms->deleteTemplate(id); };
       },
       false,
       {{"title_en", QStringLiteral("Sedation consent questions")}, {"deleted", QStringLiteral("1")}}},
      {"a macro's text edited over another desk's new trigger",
       "dot_phrase_macros",
       makeMacro,
       [](EditorsDesk& d, const QString& id) {
         // Desk 2 changes the token alone. Desk 1 then saves a new expansion from a copy that
         // still says ".sed", and the row must end with ".sedation" and the new expansion.
         const DotPhraseMacro opened = d.macro(id);
         DotPhraseMacro renamed = opened;
         renamed.token = QStringLiteral(".sedation");
         runTask(d.macros->saveEdit(renamed, opened));
       },
       false,
       macroEdit([](DotPhraseMacro& m) { m.expansion = QStringLiteral("Oral sedation given."); }),
       false,
       {{"token", QStringLiteral(".sedation")},
        {"expansion", QStringLiteral("Oral sedation given.")},
        {"deleted", QStringLiteral("0")}}},
      {"a macro edited over another desk's removal",
       "dot_phrase_macros",
       makeMacro,
       [](EditorsDesk& d, const QString& id) { runTask(d.macros->remove(id)); },
       true,
       macroEdit([](DotPhraseMacro& m) { m.expansion = QStringLiteral("Oral sedation given."); }),
       true,
       {{"expansion", QStringLiteral("Sedation given.")}, {"deleted", QStringLiteral("1")}}},
      // The link of a file whose upload ended after another desk removed its document.
      {"a document's upload link over another desk's removal",
       "patient_documents",
       makeDocument,
       [](EditorsDesk& d, const QString& id) { runTask(d.documents->deleteDocument(id)); },
       true,
       [](EditorsDesk& d, const QString& id) -> Save {
         // Given an id and a link, with no opened copy. This road is not refused on the spot even
         // when the removal was pulled, so in both passes it goes to the server and desk 1 must be
         // told.
         return [&d, id]() -> QCoro::Task<> { co_await d.documents->saveRemoteUrl(id, QStringLiteral("docs/r.pdf")); };
       },
       false,
       {{"title", QStringLiteral("Referral letter")}, {"remote_url", QString()}, {"deleted", QStringLiteral("1")}}},
      {"a prescription template removed here and on another desk",
       "rx_templates",
       makeRx,
       [](EditorsDesk& d, const QString& id) { runTask(d.rxTemplates->deleteTemplate(id)); },
       false,
       [](EditorsDesk& d, const QString& id) -> Save {
         // Both desks want the same result, so the second removal must go through without an
         // exception or a notice.
         return [&d, id]() -> QCoro::Task<> { co_await d.rxTemplates->deleteTemplate(id); };
       },
       false,
       {{"name", QStringLiteral("After extraction")}, {"deleted", QStringLiteral("1")}}},
      {"a patient's tag removed here and on another desk",
       "patient_tags",
       makeTag,
       [](EditorsDesk& d, const QString& id) { runTask(d.tags->deleteTag(id)); },
       false,
       [](EditorsDesk& d, const QString& id) -> Save {
         // The same double removal for a tag; its label must stay as made, with only the deleted
         // mark changed.
         return [&d, id]() -> QCoro::Task<> { co_await d.tags->deleteTag(id); };
       },
       false,
       {{"label", QStringLiteral("Anxious")}, {"deleted", QStringLiteral("1")}}},
  };
}

// A server value as the desk's store reads it back.
QString editorTextOf(const Json& v) {
  // Null comes first and gives an empty string, as `stored` gives for a null column. A column the
  // server row lacks reaches this as null too.
  if (v.is_null()) return {};
  // The server keeps `deleted` and `active` as booleans while the store reads them back as "1" or
  // "0"; dumping them would give "true" or "false" and match nothing.
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("1") : QStringLiteral("0");
  // Taken as plain text, since dumping a JSON string would add quotes around it.
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QString::fromStdString(v.dump());
}

// Each road is isolated by its own row id, while the two devices and the patient are shared across
// all of them. The outboxes must therefore be empty at the end of each round, or a leftover change
// would spill into the next.
TEST_F(WholeRowEditorsTwoDevicesTest, AnotherDesksRenameStaysAndARemovedRecordNeverComesBackUntold) {
  auto b = newDevice(QStringLiteral("front-desk"), owner_);
  Patient sara;
  sara.id = QStringLiteral("p-1");
  sara.firstName = QStringLiteral("Sara");
  sara.lastName = QStringLiteral("Zand");
  sara.createdAt = DateTime::now().truncatedToSeconds();
  // Saved locally on desk 1 only; the first road's sync carries the patient out along with the
  // row.
  runTask(device_->patients->savePatient(sara, false));
  int n = 0;
  // In the first pass desk 1 already holds desk 2's change when it saves; in the second it finds
  // out only by syncing.
  for (const bool pulled : {true, false})
    for (const EditorRoad& road : editorRoads()) {
      SCOPED_TRACE(std::string(road.name) + (pulled ? ", desk 1 pulled it" : ", desk 1 not yet pulled"));
      const QString table = QString::fromLatin1(road.table);
      // The counter runs on across both passes, so no row is reused: the first road gets
      // "form_templates-1" and, in the second pass, "form_templates-10".
      const QString id = QStringLiteral("%1-%2").arg(table).arg(++n);
      road.make(*device_, id);
      // Desk 1 sends the new row before desk 2 pulls; in the other order desk 2 would have nothing
      // to rename or remove.
      device_->sync();
      b->sync();
      // Kept in a named variable because the save's coroutine reads its captures through this
      // closure, which must live until the task ends.
      const Save save = road.opens(*device_, id);
      road.other(*b, id);
      b->sync();
      // Skipping this sync is the whole difference between the passes: desk 1's store then still
      // shows the row as it was before desk 2's change.
      if (pulled) device_->sync();
      if (pulled && road.refusedOncePulled) {
        EXPECT_THROW(runTask(save()), ChangedElsewhereRefused);
        // Checked before the next sync, which could otherwise send a wrongly queued change and
        // hide it.
        EXPECT_EQ(device_->outboxCount(), 0) << "nothing queued";
      } else {
        runTask(save());
      }
      // Desk 1 sends its change, desk 2 takes in the result, and desk 1 syncs once more so that
      // both stores have settled before they are compared.
      device_->sync();
      b->sync();
      device_->sync();

      const std::optional<Json> server = standIn_->row(table, id);
      // Stops the test here, because the checks below dereference the row.
      ASSERT_TRUE(server);
      for (const auto& [column, value] : road.stands) {
        EXPECT_EQ(editorTextOf(server->value(column, Json())), value) << column << " on the server: " << server->dump();
        for (EditorsDesk* d : {device_.get(), b.get()})
          EXPECT_EQ(d->stored(table, id, QString::fromLatin1(column)), value)
              << column << (d == b.get() ? " on desk 2" : " on desk 1");
      }
      // A change a removal refused on the server is told; refused at once, the editor told it.
      const bool toldHere = road.removal && !(pulled && road.refusedOncePulled);
      // For the form edited over a removal this is false when pulled, as the exception already
      // said so, and true when not. For the document link it is true in both passes.
      EXPECT_EQ(device_->told(table, id), toldHere) << "desk 1 told its change was not kept";
      // Desk 2's change is the one that stands, so it must get no notice in any road.
      EXPECT_FALSE(b->told(table, id));
      EXPECT_EQ(device_->outboxCount(), 0);
      EXPECT_EQ(b->outboxCount(), 0);
    }
}

}  // namespace
}  // namespace qiv::test
