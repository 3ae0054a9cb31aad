// Dictation through the app's own wiring: the member's clips in the app's
// encrypted store and the speech client under the member's session, against
// the local backend's scripted "speech-to-text".

#include "core/di/service_registry.h"
#include "data/dictation/speech_client.h"
#include "data/dictation/speech_clip_store.h"
#include "data/session/clinic_session.h"
#include "local_backend/backend_standin.h"
#include "support/app/app_harness.h"
#include "support/backend/run_task.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using local_backend::SpeechScriptStep;

TEST(WholeAppDictation, AClipWaitsInTheMembersStoreAndIsTranscribedUnderTheirSession) {
  AppHarness app;
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(app.signIn(QStringLiteral("owner")));
  ClinicSession& session = app.registry().get<ClinicSession>();
  SpeechClipStore& store = app.registry().get<SpeechClipStore>();

  SpeechClip clip;
  clip.id = QStringLiteral("8d0f2a4e-0000-4000-8000-000000000001");
  clip.clinicId = session.clinicId;
  clip.userId = session.userId.value_or(QString());
  clip.target = QStringLiteral("note.body");
  clip.purpose = SpeechPurpose::clinical;
  clip.format = QStringLiteral("m4a");
  clip.seconds = 2.5;
  clip.audio = QByteArray("m4a bytes");
  clip.createdAt = clip.updatedAt = DateTime::local(2026, 12, 29, 7, 0, 0);
  runTask(store.save(clip));
  EXPECT_EQ(runTask(store.pending()).size(), 1);

  app.backend().scriptSpeech(clip.id, {SpeechScriptStep::words(QStringLiteral("mesial caries on 16"))});
  const SpeechReply reply = runTask(app.registry().get<SpeechClient>().transcribe(clip, true));
  ASSERT_TRUE(std::holds_alternative<SpeechWords>(reply));
  EXPECT_EQ(std::get<SpeechWords>(reply).text, QStringLiteral("mesial caries on 16"));
  EXPECT_TRUE(app.backend().holdsSpeechAudio(session.clinicId, clip.id));

  // The clip outlives a restart of the app, then goes with its removal.
  ASSERT_TRUE(app.restart());
  ASSERT_TRUE(app.waitForSession());
  SpeechClipStore& again = app.registry().get<SpeechClipStore>();
  EXPECT_EQ(runTask(again.get(clip.id)), clip);
  EXPECT_TRUE(runTask(again.remove(clip.id)));
  EXPECT_TRUE(runTask(again.pending()).isEmpty());
}

}  // namespace
}  // namespace qiv::test
