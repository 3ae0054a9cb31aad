// Dictation through the app's own wiring: the member's clips in the app's
// encrypted store and the speech client under the member's session, against
// the local backend's scripted "speech-to-text".

#include "core/di/service_registry.h"
#include "data/dictation/dictation_queue.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "data/dictation/speech_recorder.h"
#include "data/local/app_database.h"
#include "data/session/clinic_session.h"
#include "domain/ai/ai_availability.h"
#include "domain/patients/patient_repository.h"
#include "local_backend/backend_standin.h"
#include "presentation/features/clinical_notes/clinical_notes_page.h"
#include "presentation/features/clinical_notes/note_editor_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/shared/dictation/dictation_bar.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/dictation/scripted_recorder.h"
#include "support/dictation/tiny_wav.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/sync/virtual_timers.h"
#include "uikit/fields/text_editing_controller.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using local_backend::SpeechScriptStep;

// Sends the same stored clip twice, first by calling the speech client directly and then through
// the queue of a restarted app. The two transcriptions have different words, so the final check
// can tell which send filled the clip.
TEST(WholeAppDictation, AClipWaitsInTheMembersStoreAndIsTranscribedUnderTheirSession) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ClinicSession& session = app.registry().get<ClinicSession>();
  SpeechClipStore& store = app.registry().get<SpeechClipStore>();

  // The clip is built by hand instead of through the queue, so its owner fields must be copied
  // from the signed-in session. The id is fixed because the backend's script and the later lookups
  // are keyed by it.
  SpeechClip clip;
  clip.id = QStringLiteral("8d0f2a4e-0000-4000-8000-000000000001");
  clip.clinicId = session.clinicId;
  clip.userId = session.userId.value_or(QString());
  clip.target = QStringLiteral("note.body");
  clip.purpose = SpeechPurpose::clinical;
  clip.format = QStringLiteral("wav");
  clip.seconds = 2.5;
  clip.audio = tinyWav();
  clip.createdAt = clip.updatedAt = DateTime::local(2026, 12, 29, 7, 0, 0);
  runTask(store.save(clip));
  EXPECT_EQ(runTask(store.pending()).size(), 1);

  // The steps are used up in order: the direct call below gets "mesial caries on 16", and the send
  // after the restart gets the second text. With one step there would be no separate answer for
  // the queue's send.
  app.backend().scriptSpeech(clip.id, {SpeechScriptStep::words(QStringLiteral("mesial caries on 16")),
                                       SpeechScriptStep::words(QStringLiteral("sent again after the restart"))});
  const SpeechReply reply = runTask(app.registry().get<SpeechClient>().transcribe(clip, true));
  // This has to be an assertion that stops the test, since std::get on a reply holding another
  // alternative would throw.
  ASSERT_TRUE(std::holds_alternative<SpeechWords>(reply));
  EXPECT_EQ(std::get<SpeechWords>(reply).text, QStringLiteral("mesial caries on 16"));
  EXPECT_TRUE(app.backend().holdsSpeechAudio(session.clinicId, clip.id));

  // The clip outlives a restart of the app, whose queue sends it at the sign-in.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  // Services are fetched again from the registry after the restart; the references taken before it
  // are not used past this point.
  SpeechClipStore& again = app.registry().get<SpeechClipStore>();
  AppDatabase& db = app.registry().get<AppDatabase>();
  // Each pass lets outstanding store work finish before reading the clip. The lookup can come back
  // empty, so it is tested before its state is read.
  ASSERT_TRUE(waitUntil([&] {
    waitForStoreWorkBack(db);
    const auto c = runTask(again.get(clip.id));
    return c && c->state == SpeechClipState::ready;
  }));
  // Taking a clip hands over its words and also removes it from the store, which is why the lookup
  // at the end must find nothing.
  const auto taken = runTask(app.registry().get<DictationQueue>().take(clip.id));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->words, QStringLiteral("sent again after the restart"));
  EXPECT_FALSE(runTask(again.get(clip.id)));
}

// The queue the app starts with the member's services, on the test's clock:
// a clip recorded offline waits, and goes once the server is back.
TEST(WholeAppDictation, TheQueueSendsAClipRecordedOfflineOnceTheServerIsBack) {
  AppHarness app;
  auto timers = std::make_shared<VirtualTimers>(DateTime::local(2026, 12, 29, 7, 0, 0));
  // The overrides are set before start() so that the app builds its queue from them. The clock is
  // captured by value as a shared pointer, so the test and the queue hold the same one, while the
  // registry is captured by reference and must outlive the factory.
  app.overrides = [timers](ServiceRegistry& registry) {
    registry.registerLazySingleton<DictationQueue>([&registry, timers] {
      return std::make_unique<DictationQueue>(registry.get<SpeechClient>(), registry.get<ClinicSession>(),
                                              registry.get<SpeechClipStore>(), timers,
                                              [] { return QStringLiteral("8d0f2a4e-0000-4000-8000-0000000000aa"); });
    });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  DictationQueue& queue = app.registry().get<DictationQueue>();
  EXPECT_TRUE(queue.running());
  AppDatabase& db = app.registry().get<AppDatabase>();
  SpeechClipStore& store = app.registry().get<SpeechClipStore>();
  const auto settle = [&db] { waitForStoreWorkBack(db); };

  // The server goes down only after sign-in, because the clip needs a session to belong to.
  app.stopBackend();
  RecordedClip recorded;
  recorded.bytes = tinyWav();
  recorded.duration = std::chrono::milliseconds(3200);
  const SpeechClip clip = runTask(queue.add(QStringLiteral("note.body"), recorded, SpeechPurpose::clinical));
  // A failed send leaves the clip queued with the error "offline" instead of dropping it. Waiting
  // for that state before the server returns proves that a first attempt really failed; otherwise
  // the clip might simply succeed at its first try.
  ASSERT_TRUE(waitUntil([&] {
    settle();
    const auto c = runTask(store.get(clip.id));
    return c && c->state == SpeechClipState::queued && c->error == QStringLiteral("offline");
  }));

  ASSERT_TRUE(app.startBackend());
  app.backend().scriptSpeech(clip.id, {SpeechScriptStep::words(QStringLiteral("distal caries on 26"))});
  // Moves the shared clock from 7:00:00 to 7:00:05, which must be enough for the queue to try
  // again. The settle callback is passed along so that store work can finish as the time advances.
  timers->advance(std::chrono::seconds(5), settle);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    const auto c = runTask(store.get(clip.id));
    return c && c->state == SpeechClipState::ready;
  }));
  const auto taken = runTask(queue.take(clip.id));
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->words, QStringLiteral("distal caries on 26"));
  EXPECT_FALSE(taken->audio);
  // The server's copy of the audio goes away some time after the words are taken, so this is
  // polled rather than checked once.
  ASSERT_TRUE(waitUntil([&] { return !app.backend().holdsSpeechAudio(clip.clinicId, clip.id); }));
}

// A dentist dictates into a new clinical note with the assistant switched on:
// the microphone is scripted, the backend's transcription too; the first
// recording is made while the server is down and written in once it is back.
TEST(WholeAppDictation, DictatesIntoAClinicalNoteOfflineAndBack) {
  // Declared before the harness so that it is destroyed after it: the switches stay overridden for
  // the app's whole life.
  AiSwitchesOverride assist({}, true);
  AppHarness app;
  auto timers = std::make_shared<VirtualTimers>(DateTime::local(2026, 12, 29, 7, 0, 0));
  auto mic = std::make_shared<ScriptedRecorder::Script>();
  const QString job = QStringLiteral("8d0f2a4e-0000-4000-8000-0000000000bb");
  // The queue, the recorder and the dictation bar all get the same clock, so one advance() moves
  // recording time and resend time together. The queue's id function returns the fixed job id,
  // which lets the test script a reply for a clip it never handles directly.
  app.overrides = [timers, mic, job](ServiceRegistry& registry) {
    registry.registerLazySingleton<DictationQueue>([&registry, timers, job] {
      return std::make_unique<DictationQueue>(registry.get<SpeechClient>(), registry.get<ClinicSession>(),
                                              registry.get<SpeechClipStore>(), timers, [job] { return job; });
    });
    // Only the innermost recorder is scripted; PluginSpeechRecorder around it is the one under
    // test.
    registry.registerLazySingleton<SpeechRecorder>([timers, mic] {
      return std::make_unique<PluginSpeechRecorder>(std::make_unique<ScriptedRecorder>(mic), timers);
    });
    // The bar's dependencies hold plain pointers to the queue and recorder owned by the registry,
    // so they must not be used after those services are gone.
    registry.registerLazySingleton<DictationBarDeps>([&registry, timers] {
      return std::make_unique<DictationBarDeps>(
          DictationBarDeps{&registry.get<DictationQueue>(), &registry.get<SpeechRecorder>(), timers});
    });
  };
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ASSERT_TRUE(app.waitForSession());
  ServiceRegistry& registry = app.registry();
  AppDatabase& db = registry.get<AppDatabase>();
  const auto settle = [&db] { waitForStoreWorkBack(db); };
  QList<Patient> patients;
  // The patient list may still be empty just after sign-in, and first() below needs at least one
  // entry.
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    patients = runTask(registry.get<PatientRepository>().getAllPatients());
    return !patients.isEmpty();
  }));
  ASSERT_TRUE(app.go(QStringLiteral("/patients/") + patients.first().id + QStringLiteral("/notes")));
  ClinicalNotesPage* notes = nullptr;
  // The predicate also stores the page it finds, so the pointer is set once the wait succeeds.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (notes = app.root()->findChild<ClinicalNotesPage*>()) != nullptr; }));
  // Starting a note has to wait until the page's state allows writing.
  ASSERT_TRUE(AppHarness::waitUntil([&] { return notes->cubit().state().mayWrite(); }));
  notes->startNote();
  NoteEditorPage* editor = nullptr;
  ASSERT_TRUE(AppHarness::waitUntil([&] { return (editor = app.root()->findChild<NoteEditorPage*>()) != nullptr; }));
  DictationBar* bar = editor->dictationBar(0);
  ASSERT_TRUE(bar);
  // Both selection ends are at 4, the length of "Pain", so the caret sits after the last letter
  // and the dictated words should land there.
  editor->text(0)->setValue(QStringLiteral("Pain"), 4, 4);

  app.stopBackend();
  runTask(bar->record());
  ASSERT_TRUE(bar->recording());
  // Gives the recording four seconds of virtual length before it is finished.
  timers->advance(std::chrono::seconds(4), settle);
  runTask(bar->finish());
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settle();
    return !bar->clips().isEmpty() && bar->clips()[0].error == QStringLiteral("offline");
  }));
  // While the clip waits, the note's text must stay untouched.
  EXPECT_EQ(editor->text(0)->text(), QStringLiteral("Pain"));

  ASSERT_TRUE(app.startBackend());
  app.backend().scriptSpeech(job, {SpeechScriptStep::words(QStringLiteral("in the lower left molar"))});
  timers->advance(std::chrono::seconds(5), settle);
  // The scripted words have no leading space, so the expected text also checks that one is added:
  // "Pain" plus "in the lower left molar" becomes "Pain in the lower left molar".
  ASSERT_TRUE(AppHarness::waitUntil([&] {
    settle();
    return editor->text(0)->text() == QStringLiteral("Pain in the lower left molar");
  }));
  EXPECT_TRUE(bar->sayAgainOffered());
  const auto calls = app.backend().speechCalls();
  ASSERT_FALSE(calls.isEmpty());
  EXPECT_TRUE(calls.first().audio);
  EXPECT_EQ(jsonString(calls.first().fields, "purpose"), QStringLiteral("clinical"));
  // Writing the words into the note must also settle the clip, leaving nothing pending that could
  // be sent again.
  EXPECT_TRUE(runTask(registry.get<SpeechClipStore>().pending()).isEmpty());
}

}  // namespace
}  // namespace qiv::test
