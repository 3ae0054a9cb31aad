// The prescription editor over the real stores of templates and
// prescriptions: unsaved work, suggested quantities, templates and the
// previous script, saving and signing, and photos.

#include "domain/prescriptions/rx_acknowledgements.h"
#include "presentation/features/prescription/prescription_editor_page.h"
#include "presentation/features/prescription/rx_attachment_service.h"
#include "presentation/features/prescription/rx_dialogs.h"
#include "presentation/features/prescription/rx_safety_report_cards.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"
#include "support/rx_device_fixture.h"
#include "support/test_gate.h"
#include "support/ui_test_helpers.h"
#include "uikit/components/orvane_button.h"
#include "uikit/feedback/app_notice.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace qiv::test {
namespace {

class PrescriptionEditorTest : public RxStoreFixture {
 protected:
  void SetUp() override {
    RxStoreFixture::SetUp();
    applyLook(nullptr, false, false);
  }

  // An editor whose saves land in `saves` and answer `answer`.
  std::unique_ptr<PrescriptionEditorPage> editor(std::optional<Prescription> initial = std::nullopt,
                                                 RxPatientSafety picture = {}) {
    RxEditorDeps deps;
    deps.templates = device_->templates.get();
    deps.prescriptions = device_->prescriptions.get();
    deps.rules.chartWrite = [] { return true; };
    deps.rules.sign = [this] { return signs; };
    deps.rules.clinicDoctorName = [] { return QStringLiteral("Dr Clinic"); };
    deps.rules.safety = [picture](QString, bool) -> QCoro::Task<RxPatientSafety> { co_return picture; };
    deps.attachments = &attachments;
    deps.now = [] { return DateTime::utc(2025, 2, 1, 9); };
    deps.signDialog = [this](QWidget*, RxSignInput input) -> QCoro::Task<std::optional<RxSignDecision>> {
      dialogs.append(input);
      co_return RxSignDecision{input.prescriber, QStringLiteral("checked with the patient")};
    };
    auto page = std::make_unique<PrescriptionEditorPage>(
        QStringLiteral("p1"), initial, QStringLiteral("Sara Ahmadi"),
        [this](Prescription p, std::optional<Prescription>) -> QCoro::Task<RxWriteResult> {
          saves.append(p);
          co_return answer;
        },
        deps);
    page->resize(900, 800);
    page->show();
    EXPECT_TRUE(waitUntil([&] { return page->safetyLoaded() && page->quickStartLoaded(); }, std::chrono::seconds(5)));
    return page;
  }

  void type(PrescriptionEditorPage& e, int row, RxField f, const QString& text) { e.rowField(row, f)->setText(text); }

  // Answers the question now open with the answer of that name.
  static void answerQuestion(const QString& name) {
    ASSERT_TRUE(waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }, std::chrono::seconds(5)));
    QTest::mouseClick(openRxQuestion()->findChild<OrvaneButton*>(name), Qt::LeftButton);
  }

  QTemporaryDir files_;
  RxAttachmentService attachments{nullptr, [this](const QByteArray& bytes, const QString& ext) {
                                    const QString path =
                                        files_.filePath(QUuid::createUuid().toString(QUuid::Id128) + u'.' + ext);
                                    QFile f(path);
                                    f.open(QIODevice::WriteOnly);
                                    f.write(bytes);
                                    return path;
                                  }};
  bool signs = true;
  QList<Prescription> saves;
  QList<RxSignInput> dialogs;
  RxWriteResult answer;
};

Prescription editorDraft(const char* id, const char* meds, const char* status = "draft",
                         DateTime date = DateTime::utc(2025, 1, 10)) {
  Prescription p;
  p.id = QString::fromUtf8(id);
  p.patientId = QStringLiteral("p1");
  p.date = date;
  p.medicationsJson = QString::fromUtf8(meds);
  p.status = QString::fromUtf8(status);
  return p;
}

QCoro::Task<> rxEditorFlowThenMark(QCoro::Task<> flow, bool& ended) {
  co_await std::move(flow);
  ended = true;
}

// The drug picker waits for the patient's safety picture (its allergies go
// with the pick). A page that goes before the picture came ends that wait:
// nothing is picked, and the waiting flow is not left holding its frame.
TEST_F(PrescriptionEditorTest, APickWaitingForTheSafetyPictureEndsWhenThePageGoes) {
  TestGate picture;
  int picks = 0;
  RxEditorDeps deps;
  deps.rules.chartWrite = [] { return true; };
  deps.rules.clinicDoctorName = [] { return QStringLiteral("Dr Clinic"); };
  deps.rules.safety = [&picture](QString, bool) -> QCoro::Task<RxPatientSafety> {
    co_await qCoro(&picture, &TestGate::opened);
    co_return RxPatientSafety{};
  };
  deps.pickDrugs = [&picks](QWidget*, RxPatientSafety,
                            QList<Medication>) -> QCoro::Task<std::optional<QList<Medication>>> {
    ++picks;
    co_return std::nullopt;
  };
  deps.now = [] { return DateTime::utc(2025, 2, 1, 9); };
  auto page = std::make_unique<PrescriptionEditorPage>(
      QStringLiteral("p1"), std::nullopt, QStringLiteral("Sara Ahmadi"),
      [](Prescription, std::optional<Prescription>) -> QCoro::Task<RxWriteResult> { co_return RxWriteResult{}; }, deps);
  page->show();
  ASSERT_FALSE(page->safetyLoaded());
  bool ended = false;
  auto flow = rxEditorFlowThenMark(page->openPicker(), ended);
  page.reset();
  picture.open();
  EXPECT_TRUE(waitUntil([&] { return ended; })) << "the pick still waits for the picture of a page that went";
  EXPECT_EQ(picks, 0);
}

TEST_F(PrescriptionEditorTest, UnsavedWorkAndSuggestedQuantities) {
  auto e = editor();
  EXPECT_EQ(e->titleText(), QStringLiteral("New prescription"));
  EXPECT_EQ(e->doctorText()->text(), QStringLiteral("Dr Clinic"));
  e->addBlankRow();
  // A line without a name is no work yet, whatever else is typed on it.
  type(*e, 0, RxField::dose, QStringLiteral("1 tablet"));
  type(*e, 0, RxField::frequency, QStringLiteral("Three times daily"));
  EXPECT_FALSE(e->dirty());
  type(*e, 0, RxField::duration, QStringLiteral("5 days"));
  EXPECT_EQ(e->rowField(0, RxField::quantity)->text(), QStringLiteral("15"));
  type(*e, 0, RxField::name, QStringLiteral("Ibuprofen"));
  EXPECT_TRUE(e->dirty());
  // A quantity the user typed stays; cleared, suggestions fill it again.
  type(*e, 0, RxField::quantity, QStringLiteral("20"));
  type(*e, 0, RxField::duration, QStringLiteral("7 days"));
  EXPECT_EQ(e->rowField(0, RxField::quantity)->text(), QStringLiteral("20"));
  type(*e, 0, RxField::quantity, QString());
  type(*e, 0, RxField::duration, QStringLiteral("3 days"));
  EXPECT_EQ(e->rowField(0, RxField::quantity)->text(), QStringLiteral("9"));

  // An opened draft untouched is no work; the doctor alone changes nothing.
  auto opened = editor(editorDraft("d1", R"([{"name":"Amoxicillin","form":"capsule","code":"amoxicillin"}])"));
  EXPECT_EQ(opened->titleText(), QStringLiteral("Edit draft"));
  EXPECT_FALSE(opened->dirty());
  opened->doctorText()->setText(QStringLiteral("Dr Other"));
  EXPECT_FALSE(opened->dirty());
  // A line renamed loses the drug it was picked as.
  type(*opened, 0, RxField::name, QStringLiteral("Amoxil"));
  EXPECT_TRUE(opened->dirty());
  EXPECT_EQ(opened->rowLines()[0].code, QString());
  EXPECT_EQ(opened->rowLines()[0].form, QString());
  type(*opened, 0, RxField::name, QStringLiteral("Amoxicillin"));
  EXPECT_EQ(opened->rowLines()[0].code, QStringLiteral("amoxicillin"));
}

TEST_F(PrescriptionEditorTest, TemplatesAndTheLastPrescription) {
  for (int i = 0; i < 5; ++i) {
    RxTemplate t;
    t.id = QStringLiteral("t%1").arg(i);
    t.name = QStringLiteral("Template %1").arg(i);
    t.medicationsJson = QStringLiteral(R"([{"name":"Chlorhexidine"}])");
    t.notes = i == 0 ? QStringLiteral("Rinse twice") : QString();
    t.createdAt = DateTime::utc(2025, 1, 1);
    runTask(device_->templates->saveTemplate(t));
  }
  runTask(device_->prescriptions->savePrescription(
      editorDraft("older-signed", R"([{"name":"Naproxen"}])", "signed", DateTime::utc(2025, 1, 5))));
  runTask(device_->prescriptions->savePrescription(
      editorDraft("newer-draft", R"([{"name":"Paracetamol"}])", "draft", DateTime::utc(2025, 1, 20))));
  auto e = editor(
      editorDraft("editing", R"([{"name":"Ibuprofen"},{"name":"Naproxen"}])", "draft", DateTime::utc(2025, 1, 25)));
  // The signed script beats a newer draft; the draft being edited never counts.
  ASSERT_TRUE(e->lastPrescription());
  EXPECT_EQ(e->lastPrescription()->id, QStringLiteral("older-signed"));
  EXPECT_EQ(e->quickStartChips(), (QStringList{"repeat", "t0", "t1", "t2", "t3"}));

  // Two named lines: the question counts them; "Add to them" keeps both.
  e->addBlankRow();
  RxTemplate first = e->templates()[0];
  auto append = e->applyTemplate(first);
  answerQuestion(QStringLiteral("append"));
  ASSERT_TRUE(waitUntil([&] { return e->rowLines().value(2).name == u"Chlorhexidine"; }, std::chrono::seconds(5)));
  EXPECT_EQ(e->rowCount(), 3);
  EXPECT_EQ(e->notesText()->text(), QStringLiteral("Rinse twice"));
  // "Replace" drops every line; a template without notes leaves the notes.
  auto replace = e->applyTemplate(e->templates()[1]);
  ASSERT_TRUE(waitUntil([] { return openRxQuestion() && openRxQuestion()->isVisible(); }, std::chrono::seconds(5)));
  EXPECT_TRUE(openRxQuestion()->findChild<QLabel*>() != nullptr);
  answerQuestion(QStringLiteral("replace"));
  ASSERT_TRUE(waitUntil([&] { return e->rowCount() == 1; }, std::chrono::seconds(5)));
  EXPECT_EQ(e->notesText()->text(), QStringLiteral("Rinse twice"));
  auto repeat = e->repeatLast();
  answerQuestion(QStringLiteral("replace"));
  ASSERT_TRUE(waitUntil([&] { return e->rowLines().value(0).name == u"Naproxen"; }, std::chrono::seconds(5)));
}

TEST_F(PrescriptionEditorTest, SavingAndSigning) {
  // No named line: nothing is handed over.
  auto empty = editor();
  empty->addBlankRow();
  waitFor(empty->save(false));
  EXPECT_TRUE(saves.isEmpty());

  // No warning and every record read: signed without a dialog.
  auto quiet = editor();
  quiet->addMedications({Medication{.name = QStringLiteral("Paracetamol"), .dosage = QStringLiteral("500 mg")}});
  waitFor(quiet->save(true));
  ASSERT_EQ(saves.size(), 1);
  EXPECT_TRUE(dialogs.isEmpty());
  EXPECT_EQ(saves[0].status, QStringLiteral("signed"));
  EXPECT_EQ(saves[0].signedAt, DateTime::utc(2025, 2, 1, 9));
  EXPECT_EQ(saves[0].doctorName, QStringLiteral("Dr Clinic"));
  EXPECT_EQ(saves[0].patientId, QStringLiteral("p1"));

  // A warning asks; its acknowledgement is stamped into the lines.
  RxPatientSafety allergic;
  allergic.allergies = {QStringLiteral("Penicillin")};
  auto warned = editor(std::nullopt, allergic);
  warned->addMedications({Medication{.name = QStringLiteral("Amoxicillin"), .dosage = QStringLiteral("500 mg")}});
  EXPECT_FALSE(warned->reportCards()->cards().isEmpty());
  waitFor(warned->save(true));
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_FALSE(dialogs[0].prescriberEditable);
  ASSERT_EQ(saves.size(), 2);
  EXPECT_TRUE(saves[1].medicationsJson.contains(QStringLiteral("checked with the patient")));

  // A draft whose line the visit's wrap-up acknowledged, with the dentist's
  // reason: signed from its editor without asking again, the line's strength
  // changed, the reason kept; a line of another medicine added is asked.
  const char* acknowledged =
      R"([{"name":"Amoxicillin","dosage":"500 mg","ack":[{"kind":"allergy","with":"Penicillin","code":"allergy",)"
      R"("reason":"Taken before without a problem","by":"dentist-1"}]}])";
  auto carried = editor(editorDraft("from-wrapup", acknowledged), allergic);
  type(*carried, 0, RxField::dosage, QStringLiteral("250 mg"));
  waitFor(carried->save(true));
  EXPECT_EQ(dialogs.size(), 1) << "asked again";
  ASSERT_EQ(saves.size(), 3);
  QList<RxAcknowledgement> acks = readRxAcknowledgements(saves[2].medicationsJson);
  ASSERT_EQ(acks.size(), 1);
  EXPECT_EQ(acks[0].reason, QStringLiteral("Taken before without a problem"));
  EXPECT_EQ(acks[0].by, QStringLiteral("dentist-1"));
  auto more = editor(editorDraft("from-wrapup-2", acknowledged), allergic);
  more->addMedications({Medication{.name = QStringLiteral("Penicillin V"), .dosage = QStringLiteral("500 mg")}});
  waitFor(more->save(true));
  ASSERT_EQ(dialogs.size(), 2);
  ASSERT_EQ(dialogs[1].report.allergies.size(), 1) << "only the new line's";
  EXPECT_EQ(dialogs[1].report.allergies[0].drug, QStringLiteral("Penicillin V"));
  EXPECT_EQ(dialogs[1].acknowledged.size(), 1);
  // The two penicillins are also one kind twice: that, and the new line's allergy, take the signer's reason.
  acks = readRxAcknowledgements(saves.last().medicationsJson);
  ASSERT_EQ(acks.size(), 4);
  for (const RxAcknowledgement& a : acks)
    EXPECT_EQ(a.reason, a.kind == u"allergy" && a.name == u"Amoxicillin"
                            ? QStringLiteral("Taken before without a problem")
                            : QStringLiteral("checked with the patient"))
        << a.kind.toStdString() << " " << a.name.toStdString();

  // A draft deleted elsewhere: told, and the editor stays with its work.
  answer = RxWriteResult::refusedAs(RxWriteOutcome::draftGone);
  auto gone = editor(editorDraft("gone", R"([{"name":"Ibuprofen"}])"));
  gone->resize(600, 500);
  waitFor(gone->save(false));
  EXPECT_FALSE(gone->saving());
  EXPECT_EQ(saves.last().status, QStringLiteral("draft"));
  EXPECT_EQ(saves.last().id, QStringLiteral("gone"));
  ASSERT_TRUE(SnackBarHost::of(gone->window())->current());
  EXPECT_EQ(SnackBarHost::of(gone->window())->current()->request().message,
            QStringLiteral("This draft was deleted on another device."));
  EXPECT_EQ(gone->rowCount(), 1);
  // Only a member who signs is offered "Sign & save".
  signs = false;
  auto assistant = editor();
  EXPECT_FALSE(assistant->signButton()->isVisible());
  EXPECT_TRUE(assistant->draftButton()->isVisible());
}

TEST_F(PrescriptionEditorTest, PhotosAttachRemoveAndComeBack) {
  auto e = editor();
  QImage big(3200, 1200, QImage::Format_RGB32);
  big.fill(Qt::darkCyan);
  const QString picked = files_.filePath(QStringLiteral("SCRIPT.JPG"));
  ASSERT_TRUE(big.save(picked, "JPEG"));
  const QString plain = files_.filePath(QStringLiteral("noextension"));
  ASSERT_TRUE(big.save(plain, "PNG"));
  waitFor(e->attachFiles({picked, plain, picked}));
  ASSERT_EQ(e->images().size(), 3);
  EXPECT_TRUE(e->dirty());
  // Stored on this device only (no storage here), shrunk, extension read or "jpg".
  EXPECT_FALSE(e->images()[0].hasUrl());
  EXPECT_TRUE(e->images()[0].path->endsWith(QStringLiteral(".jpg")));
  EXPECT_TRUE(e->images()[1].path->endsWith(QStringLiteral(".jpg")));
  EXPECT_EQ(QImage(*e->images()[0].path).width(), 1600);
  // The file the user chose is never deleted.
  EXPECT_TRUE(QFile::exists(picked));

  const RxImage second = e->images()[1];
  e->removeImage(1);
  EXPECT_EQ(e->images().size(), 2);
  e->undoRemoveImage(1, second);
  EXPECT_EQ(e->images()[1], second);
  // Undone after the list shrank, it goes back last.
  e->removeImage(1);
  e->removeImage(0);
  e->undoRemoveImage(1, second);
  EXPECT_EQ(e->images().last(), second);

  // Photos still on their way from another device are counted and kept.
  Prescription draft = editorDraft("with-photos", R"([{"name":"Ibuprofen"}])");
  draft.imagesJson = QStringLiteral(R"([{"id":"a"},{"id":"b"},{"id":"c","url":"https://x/c.jpg"}])");
  auto opened = editor(draft);
  EXPECT_EQ(opened->images().size(), 1);
  EXPECT_EQ(opened->pendingImages().size(), 2);
  EXPECT_EQ(opened->pendingNote(),
            QStringLiteral("2 photos are still uploading from another device. They are part of this script and will "
                           "show here once they arrive."));
  waitFor(opened->save(false));
  EXPECT_EQ(decodeRxImages(saves.last().imagesJson).size(), 3);
}

TEST_F(PrescriptionEditorTest, LeavingWithWorkAsksFirst) {
  auto e = editor();
  bool mayLeave = true;
  // Nothing typed: leaves at once.
  EXPECT_TRUE(runTask(e->confirmLeaving()));
  e->addMedications({Medication{.name = QStringLiteral("Ibuprofen")}});
  auto ask = [&]() -> QCoro::Task<> { mayLeave = co_await e->confirmLeaving(); };
  auto first = ask();
  answerQuestion(QStringLiteral("keepEditing"));
  ASSERT_TRUE(waitUntil([&] { return !openRxQuestion(); }, std::chrono::seconds(5)));
  EXPECT_FALSE(mayLeave);
  auto second = ask();
  answerQuestion(QStringLiteral("discard"));
  ASSERT_TRUE(waitUntil([&] { return mayLeave; }, std::chrono::seconds(5)));
  // Discarded once, the page may close without asking again.
  EXPECT_TRUE(runTask(e->confirmLeaving()));
}

}  // namespace
}  // namespace qiv::test

#include "uikit/fields/app_text_field.h"

#include <QApplication>

namespace qiv::test {
namespace {

TEST_F(PrescriptionEditorTest, SavingTheLinesAsATemplate) {
  auto e = editor();
  // Nothing named: nothing to keep.
  waitFor(e->saveAsTemplate());
  EXPECT_TRUE(runTask(device_->templates->getTemplates()).isEmpty());
  e->addMedications({Medication{.name = QStringLiteral("Ibuprofen"), .dosage = QStringLiteral("400 mg")}});
  e->notesText()->setText(QStringLiteral("  after meals "));
  auto save = e->saveAsTemplate();
  QDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (w->objectName() == u"rxTemplateName" && w->isVisible()) dialog = qobject_cast<QDialog*>(w);
        return dialog != nullptr;
      },
      std::chrono::seconds(5)));
  dialog->findChild<AppTextField*>(QStringLiteral("rx-template-name"))->controller()->setText(QStringLiteral(" Pain "));
  QTest::mouseClick(dialog->findChild<OrvaneButton*>(QStringLiteral("save")), Qt::LeftButton);
  ASSERT_TRUE(
      waitUntil([&] { return !runTask(device_->templates->getTemplates()).isEmpty(); }, std::chrono::seconds(5)));
  const RxTemplate kept = runTask(device_->templates->getTemplates()).first();
  EXPECT_EQ(kept.name, QStringLiteral("Pain"));
  EXPECT_EQ(kept.notes, QStringLiteral("after meals"));
  EXPECT_TRUE(kept.medicationsJson.contains(QStringLiteral("Ibuprofen")));
  // The quick start offers it at once.
  ASSERT_TRUE(waitUntil([&] { return e->quickStartChips().contains(kept.id); }, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace qiv::test
