// The backend's "speech-to-text" through the app's own transcription client
// over a member's session: the form and its audio as they arrive, the audio
// kept per job until forgotten, scripted jobs (working, words, codes,
// stored), "no_audio" for a job without audio, the model service's words,
// and "ai_off" without one.

#include "backend/functions_client.h"
#include "data/dictation/speech_client.h"
#include "domain/entities/speech_clip.h"
#include "local_backend/standin_model_service.h"
#include "support/backend/backend_fixture.h"
#include "support/dictation/tiny_wav.h"
#include "support/model/fake_model_service.h"
#include "support/qstring_printer.h"
#include "support/sync/virtual_timers.h"

#include <QCryptographicHash>
#include <QDir>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using local_backend::SpeechScriptStep;

class StandInSpeechTest : public BackendFixture {
 protected:
  BackendSpeechClient& app() {
    if (!app_) {
      member_ = &signedInClient(owner_);
      app_ = std::make_unique<BackendSpeechClient>(speechFunctionCall(member_->functions()),
                                                   std::make_shared<VirtualTimers>(DateTime::now()));
    }
    return *app_;
  }
  static SpeechClip clip(const char* job) {
    SpeechClip c;
    c.id = QString::fromUtf8(job);
    c.purpose = SpeechPurpose::clinical;
    c.language = QStringLiteral("fa");
    c.patientId = QStringLiteral("p-1");
    c.format = QStringLiteral("m4a");
    c.seconds = 4.25;
    // A clip whose bytes look like a part boundary, which the form must carry whole.
    static constexpr char kAudio[] =
        "\x00\x00\x00\x20"
        "ftypM4A \r\n--not-a-boundary\r\n";
    c.audio = QByteArray(kAudio, sizeof kAudio - 1);
    return c;
  }
  SpeechException failing(const SpeechClip& c, bool withAudio) {
    const std::exception_ptr error = failureOf(app().transcribe(c, withAudio));
    return speechErrorOf(error);
  }

  BackendClient* member_ = nullptr;
  std::unique_ptr<BackendSpeechClient> app_;
};

TEST_F(StandInSpeechTest, TakesTheFormWithItsAudioAndRefusesAsAiOffWithoutAModelService) {
  const SpeechClip c = clip("job-1");
  const SpeechException refused = failing(c, true);
  EXPECT_EQ(refused.code(), QStringLiteral("ai_off"));
  EXPECT_FALSE(refused.retryable());
  EXPECT_TRUE(refused.stored());

  const auto calls = standIn_->speechCalls();
  ASSERT_EQ(calls.size(), 1);
  EXPECT_EQ(calls[0].action, QStringLiteral("transcribe"));
  EXPECT_EQ(calls[0].job, QStringLiteral("job-1"));
  EXPECT_TRUE(calls[0].audio);
  // The bytes whole, a boundary-like line and all; the record keeps their digest, not them.
  EXPECT_EQ(calls[0].audioSha256, QCryptographicHash::hash(*c.audio, QCryptographicHash::Sha256).toHex());
  EXPECT_EQ(calls[0].audioSize, c.audio->size());
  EXPECT_TRUE(calls[0].audioBytes.isEmpty());
  EXPECT_EQ(calls[0].audioFileName, QStringLiteral("clip.m4a"));
  EXPECT_EQ(
      calls[0].fields,
      (Json{{"purpose", "clinical"}, {"language", "fa"}, {"format", "m4a"}, {"seconds", "4.25"}, {"patient", "p-1"}}));
  EXPECT_TRUE(standIn_->holdsSpeechAudio(owner_.clinicId, QStringLiteral("job-1")));
}

TEST_F(StandInSpeechTest, AnswersAScriptedJobInTurnAndKeepsItsAudioUntilForgotten) {
  standIn_->scriptSpeech(QStringLiteral("job-2"),
                         {SpeechScriptStep::working(7), SpeechScriptStep::failure(429, "rate_limited", true, true),
                          SpeechScriptStep::working(0), SpeechScriptStep::words(QStringLiteral(" two caries "))});
  const SpeechClip c = clip("job-2");
  EXPECT_EQ(std::get<SpeechWorking>(runTask(app().transcribe(c, true))).wait, 7s);
  const SpeechException limited = failing(c, false);
  EXPECT_EQ(limited.code(), QStringLiteral("rate_limited"));
  EXPECT_TRUE(limited.retryable());
  EXPECT_TRUE(limited.stored());
  EXPECT_EQ(std::get<SpeechWorking>(runTask(app().transcribe(c, false))).wait, 1s);
  EXPECT_EQ(std::get<SpeechWords>(runTask(app().transcribe(c, false))).text, QStringLiteral(" two caries "));

  QList<bool> audioCame;
  for (const auto& call : standIn_->speechCalls()) audioCame.append(call.audio);
  EXPECT_EQ(audioCame, (QList<bool>{true, false, false, false}));

  runTask(app().forget(QStringLiteral("job-2")));
  EXPECT_EQ(standIn_->speechCalls().back().action, QStringLiteral("forget"));
  EXPECT_FALSE(standIn_->holdsSpeechAudio(owner_.clinicId, QStringLiteral("job-2")));
  // Forgotten: a try without the audio is told the server has none.
  EXPECT_EQ(failing(c, false).code(), QStringLiteral("no_audio"));
}

TEST_F(StandInSpeechTest, AJobWithoutAudioIsNoAudioAndItsUploadMendsIt) {
  standIn_->scriptSpeech(QStringLiteral("job-3"), {SpeechScriptStep::words(QStringLiteral("ok"))});
  const SpeechClip c = clip("job-3");
  const SpeechException none = failing(c, false);
  EXPECT_EQ(none.code(), QStringLiteral("no_audio"));
  EXPECT_TRUE(none.retryable());
  EXPECT_EQ(std::get<SpeechWords>(runTask(app().transcribe(c, true))).text, QStringLiteral("ok"));

  standIn_->dropSpeechAudio();  // as after a restart of the server
  EXPECT_EQ(failing(c, false).code(), QStringLiteral("no_audio"));
}

TEST_F(StandInSpeechTest, RefusesEmptyAudioAndCallersWithoutASession) {
  SpeechClip empty = clip("job-4");
  empty.audio = QByteArray();
  EXPECT_EQ(failing(empty, true).code(), QStringLiteral("bad_audio"));

  BackendClient& anon = newClient();
  BackendSpeechClient anonymous(speechFunctionCall(anon.functions()), std::make_shared<VirtualTimers>(DateTime::now()));
  const SpeechException expired = speechErrorOf(failureOf(anonymous.transcribe(clip("job-5"), true)));
  EXPECT_EQ(expired.code(), QStringLiteral("session_expired"));
  EXPECT_FALSE(standIn_->holdsSpeechAudio(owner_.clinicId, QStringLiteral("job-5")));
}

// The clips a clinic sent are kept in files, at most 16 of them, 48 MiB and
// six hours, the oldest going first; another clinic's never push them out.
TEST_F(StandInSpeechTest, ClipsAreKeptInFilesWithinTheClinicsCountBytesAndAge) {
  const auto send = [&](const QString& job, qsizetype bytes) {
    SpeechClip c = clip("x");
    c.id = job;
    c.audio = tinyWav((bytes - 44) / 2);
    EXPECT_EQ(failing(c, true).code(), QStringLiteral("ai_off"));  // the audio kept, no model to ask
  };
  const auto holds = [&](const QString& job) { return standIn_->holdsSpeechAudio(owner_.clinicId, job); };
  const QDir folder(dir_.path() + QStringLiteral("/standin/speech"));
  for (int i = 0; i < 17; ++i) send(QStringLiteral("small-%1").arg(i), 1000);
  EXPECT_FALSE(holds(QStringLiteral("small-0"))) << "past the count";
  EXPECT_TRUE(holds(QStringLiteral("small-1")));
  EXPECT_TRUE(holds(QStringLiteral("small-16")));
  EXPECT_EQ(folder.entryList(QDir::Files).size(), 16);

  // Clips of 3.4 MiB: fourteen fit the bytes, the fifteenth pushes out the oldest.
  for (int i = 0; i < 15; ++i) send(QStringLiteral("big-%1").arg(i), 3400 * 1024);
  EXPECT_FALSE(holds(QStringLiteral("big-0"))) << "past the bytes";
  EXPECT_TRUE(holds(QStringLiteral("big-1")));
  EXPECT_TRUE(holds(QStringLiteral("big-14")));
  EXPECT_FALSE(holds(QStringLiteral("small-16")));

  // Another clinic's clip leaves this clinic's where they are.
  const BackendStandIn::Account cedar =
      standIn_->seedClinic(QStringLiteral("Cedar"), QStringLiteral("owner@cedar.test"), QStringLiteral("cedar-pass-1"));
  BackendSpeechClient other(speechFunctionCall(signedInClient(cedar).functions()),
                            std::make_shared<VirtualTimers>(DateTime::now()));
  EXPECT_EQ(speechErrorOf(failureOf(other.transcribe(clip("cedar-1"), true))).code(), QStringLiteral("ai_off"));
  EXPECT_TRUE(holds(QStringLiteral("big-1")));

  // Six hours on, a clinic's next call finds its old clips gone.
  standIn_->setClockOffsetSeconds(6 * 3600 + 1);
  send(QStringLiteral("late"), 1000);
  EXPECT_FALSE(holds(QStringLiteral("big-14"))) << "past the age";
  EXPECT_TRUE(holds(QStringLiteral("late")));
  EXPECT_EQ(folder.entryList(QDir::Files).size(), 1);
  standIn_->setClockOffsetSeconds(0);
}

// What a clip is comes from its bytes, not from the form's word for them
// (every clip goes up as "application/octet-stream"): a picture, a document
// or bytes of nothing are refused as "bad_audio" and never kept, while a
// recording goes to the model typed as what it is.
TEST_F(StandInSpeechTest, BytesThatAreNoSoundAreRefusedAndASoundGoesAsWhatItIs) {
  const struct {
    const char* name;
    QByteArray bytes;
  } notSound[] = {
      {"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"jpeg", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10)},
      {"heic", QByteArray("\0\0\0\x18"
                          "ftypheic\0\0\0\0mif1heic",
                          24)},
      {"pdf", QByteArray("%PDF-1.4\n%\xe2\xe3")},
      {"text", QByteArray(4000, 'a')},
  };
  for (const auto& sent : notSound) {
    SpeechClip c = clip("x");
    c.id = QStringLiteral("not-sound-") + QString::fromLatin1(sent.name);
    c.audio = sent.bytes;
    const SpeechException refused = failing(c, true);
    EXPECT_EQ(refused.code(), QStringLiteral("bad_audio")) << sent.name;
    EXPECT_FALSE(standIn_->holdsSpeechAudio(owner_.clinicId, c.id)) << sent.name;
  }

  FakeModelService model;
  ASSERT_TRUE(model.start());
  standIn_->setModelService(model.config());
  model.push(FakeModelReply::text(QStringLiteral("mesial caries")));
  SpeechClip recorded = clip("wav-1");
  recorded.format = QStringLiteral("wav");
  recorded.audio = tinyWav();
  EXPECT_EQ(std::get<SpeechWords>(runTask(app().transcribe(recorded, true))).text, QStringLiteral("mesial caries"));
  ASSERT_EQ(model.requests().size(), 1);
  EXPECT_EQ(model.requests()[0].imageTypes(), QStringList{"audio/wav"});
}

TEST_F(StandInSpeechTest, AnUnscriptedJobIsTranscribedByTheModelService) {
  FakeModelService model;
  ASSERT_TRUE(model.start());
  standIn_->setModelService(model.config());
  model.push(FakeModelReply::text(QStringLiteral("درد در دندان شش")));
  model.push(FakeModelReply::failure(503, QStringLiteral("overloaded"), QStringLiteral("UNAVAILABLE")));

  const SpeechClip c = clip("job-6");
  EXPECT_EQ(std::get<SpeechWords>(runTask(app().transcribe(c, true))).text, QStringLiteral("درد در دندان شش"));
  ASSERT_EQ(model.requests().size(), 1);
  EXPECT_EQ(model.requests()[0].imageTypes(), QStringList{"audio/mp4"});
  EXPECT_TRUE(model.requests()[0].prompt().contains(QStringLiteral("Persian")));

  // The service failing: tried again later without the audio, which the server holds.
  const SpeechException busy = failing(c, false);
  EXPECT_EQ(busy.code(), QStringLiteral("failed"));
  EXPECT_TRUE(busy.retryable());
  EXPECT_TRUE(busy.stored());
}

}  // namespace
}  // namespace qiv::test
