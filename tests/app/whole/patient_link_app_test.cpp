// A patient answers on their own phone: the start sheet sends the link the
// local backend issues, with its one-time code, to the patient's mobile (the
// message the backend prints); the link opens in a real browser of a phone's
// size, the code opens the interview and the patient answers it to its end
// in English and in Persian; the app shows the finished interview and its
// report. Links that expired, were answered, were guessed or took too many
// wrong codes open a page that says so.

#include "core/di/service_registry.h"
#include "core/locale/locale_cubit.h"
#include "core/utils/clinic_clock.h"
#include "core/utils/detached_task.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_repository.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/shared/visits/interview_start_sheets.h"
#include "support/app/app_harness.h"
#include "support/app/patient_rows.h"
#include "support/backend/run_task.h"
#include "support/browser/headless_browser.h"
#include "support/qstring_printer.h"
#include "support/store_work_back.h"
#include "support/test_paths.h"
#include "uikit/components/orvane_button.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

namespace qiv::test {
namespace {

const QString kPatient = QStringLiteral("phone-p");

// What the patient answers, by question: an option's id, a number, or words.
struct PhoneAnswer {
  const char* question;
  const char* option;     // the value of the input to tick, or null
  const char16_t* words;  // typed into the question's text box, or null
};

std::vector<PhoneAnswer> answersOf(bool fa) {
  return {{"own.reason", "pain", nullptr},
          {"own.words", nullptr, fa ? u"دندان پایینم درد می‌کند" : u"My lower tooth aches"},
          {"pain.where", "lower", nullptr},
          {"pain.level", "9", nullptr},
          {"pain.since", "days", nullptr},
          {"pain.swelling", "no", nullptr},
          {"med.list", "yes", nullptr},
          {"med.list.which", nullptr, fa ? u"وارفارین" : u"Warfarin"},
          {"med.anticoag", "yes", nullptr},
          {"allergy.any", "no", nullptr},
          {"closing.worry", nullptr, fa ? u"درد خواهد داشت؟" : u"Will it hurt?"}};
}

// The staff device: a dentist who sends the link from the start sheet and
// reads the report once the phone's answers arrive.
class PhoneLinkClinic {
 public:
  bool start() {
    if (!app_.start()) return false;
    runTask(app_.root()->locale().setLocale(QLocale(QLocale::English, QLocale::UnitedStates)));
    if (!app_.signIn(QStringLiteral("dentist")) || !app_.waitForSession()) return false;
    if (!app_.setExitCode(QStringLiteral("246810"))) return false;
    const QString clinic = app_.demoClinicId();
    const DateTime today = ClinicClock::dayOf(DateTime::now());
    const DateTime visitAt = ClinicClock::instant(DateTime::local(today.year(), today.month(), today.day(), 12));
    app_.backend().putRow(QStringLiteral("patients"),
                          backendPatientRow(kPatient, clinic, QStringLiteral("Leila"), QStringLiteral("Phoni"),
                                            QStringLiteral("09121230007"), QDate(1988, 4, 2)));
    app_.backend().putRow(QStringLiteral("appointments"),
                          backendVisitRow(QStringLiteral("phone-v"), clinic, kPatient, visitAt,
                                          QStringLiteral("arrived"), QStringLiteral("Chair 1")));
    QObject::connect(&app_.backend(), &BackendStandIn::patientMessageRecorded,
                     [this](const QString& function, const QString& to, const QString& text) {
                       if (function == u"patient-link") messages_.append({to, text});
                     });
    runTask(app_.registry().get<SyncEngine>().syncNow());
    if (!waitForStoreWorkBack(app_.registry().get<AppDatabase>())) return false;
    app_.root()->window()->resize(1280, 800);
    return app_.go(QStringLiteral("/today"));
  }

  struct Sent {
    QString url, body, to, message, code;
  };
  // The start sheet's "Send to the patient's phone", in the patient's language.
  std::optional<Sent> sendLink(bool fa) {
    ServiceRegistry& r = app_.registry();
    const auto visits = runTask(r.get<AppointmentRepository>().getAppointmentsForPatient(kPatient));
    if (visits.isEmpty()) return failed("step 1");
    startDetached(r.get<InterviewStartSheets>().show(app_.page(), kPatient, visits.first()), QStringLiteral("test"),
                  QStringLiteral("start sheet"));
    if (!AppHarness::waitUntil([] { return openInterviewStartSheet() && openInterviewStartSheet()->isVisible(); }))
      return failed("step 2");
    InterviewStartSheet* sheet = openInterviewStartSheet();
    auto* language = qobject_cast<LanguageToggle*>(sheet->part(QStringLiteral("startSheet:language")));
    if (!language) return failed("step 3");
    if (language->persian() != fa) {
      QTest::mouseClick(language->option(fa ? QStringLiteral("fa") : QStringLiteral("en")), Qt::LeftButton);
      if (!AppHarness::waitUntil([&] { return language->persian() == fa; })) return failed("the language stayed");
    }
    const qsizetype before = messages_.size();
    // An open link interview's link is sent again; otherwise a new one starts.
    QWidget* send = sheet->part(QStringLiteral("startSheet:link"));
    if (!send) send = sheet->part(QStringLiteral("startSheet:resend"));
    if (!send) return failed("no way to send the link");
    QTest::mouseClick(send, Qt::LeftButton);
    QWidget* dialog = nullptr;
    if (!AppHarness::waitUntil([&] { return (dialog = openPatientLinkDialog()) != nullptr; })) return failed("step 5");
    Sent sent;
    sent.url = dialog->findChild<QLabel*>(QStringLiteral("patientLink:url"))->text();
    sent.body = dialog->findChild<QLabel*>(QStringLiteral("patientLink:body"))->text();
    dialog->findChild<OrvaneButton*>(QStringLiteral("patientLink:done"))->click();
    if (!AppHarness::waitUntil([] { return openPatientLinkDialog() == nullptr; })) return failed("step 6");
    if (messages_.size() != before + 1) return failed("step 7");
    sent.to = messages_.last().first;
    sent.message = messages_.last().second;
    // The code as the patient reads it, in either language's digits.
    QString latin;
    for (const QChar c : sent.message)
      latin += c >= QChar(0x06F0) && c <= QChar(0x06F9) ? QChar(u'0' + (c.unicode() - 0x06F0)) : c;
    const auto match = QRegularExpression(QStringLiteral("(?<![0-9])([0-9]{6})(?![0-9])")).match(latin);
    if (!match.hasMatch()) return failed("step 8");
    sent.code = match.captured(1);
    return sent;
  }

  std::optional<Sent> failed(const char* step) {
    failure_ = QString::fromLatin1(step);
    return std::nullopt;
  }

  std::optional<Interview> interviewOfLink(bool fa) {
    for (const Interview& i : runTask(app_.registry().get<InterviewRepository>().getForPatient(kPatient)))
      if (i.channel == InterviewChannel::link && i.inPersian() == fa && !i.endedAt) return i;
    return std::nullopt;
  }

  AppHarness app_;
  QList<QPair<QString, QString>> messages_;
  QString failure_;
};

void keepPicture(HeadlessBrowser& browser, const QString& name) {
  const QString dir = testBuildDir() + QStringLiteral("/screenshots/patient_link");
  QDir().mkpath(dir);
  QFile file(dir + u'/' + name + QStringLiteral(".png"));
  if (file.open(QIODevice::WriteOnly)) file.write(browser.screenshot());
}

// In Persian every word the patient reads is Persian, digits too (the
// clinic's own name above the page aside).
void expectPersianOnly(HeadlessBrowser& browser, bool fa) {
  if (!fa) return;
  const QString words = browser.text(QStringLiteral("#view"));
  EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z0-9]")))) << words.toStdString();
}

// Answers the pages the engine serves, then the read-back, up to the report.
void answerToTheEnd(HeadlessBrowser& browser, bool fa, const QString& lang) {
  QString view = browser.view();
  int pages = 0;
  while (view.startsWith(QStringLiteral("page:"))) {
    ASSERT_LT(++pages, 8) << "the pages never ended";
    expectPersianOnly(browser, fa);
    if (pages == 2) keepPicture(browser, lang + QStringLiteral("_page"));
    for (const PhoneAnswer& a : answersOf(fa)) {
      const QString box = QStringLiteral("fieldset[data-q=\"%1\"]").arg(QLatin1String(a.question));
      if (browser.evaluate(QStringLiteral("!!document.querySelector('%1:not([hidden])')").arg(box)) != Json(true))
        continue;
      if (a.option) browser.click(box + QStringLiteral(" input[value=\"%1\"]").arg(QLatin1String(a.option)));
      if (a.words) browser.type(box + QStringLiteral(" textarea"), QString::fromUtf16(a.words));
    }
    const int shown = browser.shown();
    browser.click(QStringLiteral("#next"));
    view = browser.nextView(shown);
  }
  ASSERT_EQ(view, QStringLiteral("readback"));
  expectPersianOnly(browser, fa);
  keepPicture(browser, lang + QStringLiteral("_readback"));
  const QString readBack = browser.text(QStringLiteral("#readback"));
  EXPECT_TRUE(readBack.contains(QString::fromUtf16(fa ? u"وارفارین" : u"Warfarin"))) << readBack.toStdString();
  const int shown = browser.shown();
  browser.click(QStringLiteral("#send"));
  ASSERT_EQ(browser.nextView(shown), QStringLiteral("report"));
  expectPersianOnly(browser, fa);
  keepPicture(browser, lang + QStringLiteral("_report"));
}

// The page the browser shows now, as the patient reads it.
QString pageText(HeadlessBrowser& browser) { return browser.text(QStringLiteral("body")); }

TEST(WholeAppPatientLink, APatientAnswersOnTheirPhoneInEitherLanguageAndTheClinicSeesTheReport) {
  HeadlessBrowser browser;
  QString why;
  if (!browser.start(&why)) GTEST_SKIP() << why.toStdString();
  PhoneLinkClinic clinic;
  ASSERT_TRUE(clinic.start());
  AppHarness& app = clinic.app_;

  for (const bool fa : {false, true}) {
    const QString lang = fa ? QStringLiteral("fa") : QStringLiteral("en");
    SCOPED_TRACE(lang.toStdString());
    const auto sent = clinic.sendLink(fa);
    ASSERT_TRUE(sent) << "no link was sent: " << clinic.failure_.toStdString();
    // The dialog says what happened: sent, with a one-time code.
    EXPECT_TRUE(sent->body.contains(QStringLiteral("one-time code"))) << sent->body.toStdString();
    EXPECT_TRUE(sent->body.contains(QStringLiteral("••••0007"))) << sent->body.toStdString();
    EXPECT_EQ(sent->to, QStringLiteral("09121230007"));
    EXPECT_TRUE(sent->message.contains(sent->url)) << sent->message.toStdString();
    const std::optional<Interview> interview = clinic.interviewOfLink(fa);
    ASSERT_TRUE(interview) << "the sheet started no link interview";

    browser.open(sent->url);
    ASSERT_EQ(browser.view(), QStringLiteral("code"));
    EXPECT_EQ(browser.evaluate(QStringLiteral("document.documentElement.dir")), Json(fa ? "rtl" : "ltr"));
    expectPersianOnly(browser, fa);
    keepPicture(browser, lang + QStringLiteral("_code"));
    // A wrong code first: the page says how many tries are left.
    const QString wrong = sent->code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
    browser.type(QStringLiteral("#code"), wrong);
    int shown = browser.shown();
    browser.click(QStringLiteral("#open"));
    ASSERT_EQ(browser.nextView(shown), QStringLiteral("code:again"));
    EXPECT_TRUE(
        browser.text(QStringLiteral("#codeMessage")).contains(fa ? QString::fromUtf16(u"۴") : QStringLiteral("4")))
        << browser.text(QStringLiteral("#codeMessage")).toStdString();
    browser.type(QStringLiteral("#code"), sent->code);
    shown = browser.shown();
    browser.click(QStringLiteral("#open"));
    ASSERT_EQ(browser.nextView(shown), QStringLiteral("page:own"));
    answerToTheEnd(browser, fa, lang);
    if (HasFatalFailure()) return;
    const QString report = pageText(browser);
    EXPECT_TRUE(report.contains(QString::fromUtf16(fa ? u"سپاس" : u"Thank you"))) << report.toStdString();

    // The clinic's app takes the phone's answers with the sync: the interview
    // ended, the engine's report and its run of answers.
    InterviewRepository& interviews = app.registry().get<InterviewRepository>();
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(app.registry().get<SyncEngine>().syncNow());
      const auto now = runTask(interviews.getInterview(interview->id));
      return now && now->endedAt && now->patientReport && now->structureState == u"done";
    }));
    ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview->id));
    InterviewReportPage* page = nullptr;
    const QString medicine = QString::fromUtf16(fa ? u"وارفارین" : u"Warfarin");
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      page = app.pageAs<InterviewReportPage>();
      if (!page) return false;
      for (const InterviewItem& fact : page->cubit().state().facts())
        if (fact.text.contains(medicine)) return true;
      return false;
    })) << "the report does not show the phone's answer";
    EXPECT_TRUE(page->cubit().state().interview->patientReport);

    // The answered link opens nothing more; a guessed one never did.
    browser.open(sent->url);
    EXPECT_EQ(browser.view(), QStringLiteral("closed"));
    EXPECT_TRUE(pageText(browser).contains(
        QString::fromUtf16(fa ? u"پاسخ داده شده‌اند" : u"have been answered")))
        << pageText(browser).toStdString();
    QString guessed = sent->url;
    guessed.chop(4);
    browser.open(guessed + QStringLiteral("abcd"));
    EXPECT_TRUE(pageText(browser).contains(QStringLiteral("This link is not valid")))
        << pageText(browser).toStdString();
    EXPECT_TRUE(pageText(browser).contains(QString::fromUtf16(u"این لینک معتبر نیست")))
        << pageText(browser).toStdString();
    ASSERT_TRUE(app.go(QStringLiteral("/today")));
  }
}

TEST(WholeAppPatientLink, AnExpiredLinkAndOneThatTookTooManyWrongCodesSaySo) {
  HeadlessBrowser browser;
  QString why;
  if (!browser.start(&why)) GTEST_SKIP() << why.toStdString();
  PhoneLinkClinic clinic;
  ASSERT_TRUE(clinic.start());

  // Five wrong codes lock the link, for good.
  const auto guessed = clinic.sendLink(false);
  ASSERT_TRUE(guessed) << clinic.failure_.toStdString();
  browser.open(guessed->url);
  ASSERT_EQ(browser.view(), QStringLiteral("code"));
  const QString wrong = guessed->code == u"000000" ? QStringLiteral("111111") : QStringLiteral("000000");
  QString view;
  for (int i = 0; i < 5; ++i) {
    browser.type(QStringLiteral("#code"), wrong);
    const int shown = browser.shown();
    browser.click(QStringLiteral("#open"));
    view = browser.nextView(shown);
  }
  EXPECT_EQ(view, QStringLiteral("closed:link_locked"));
  browser.open(guessed->url);
  EXPECT_TRUE(pageText(browser).contains(QStringLiteral("This link is locked"))) << pageText(browser).toStdString();
  // The right code no longer opens it either.
  const Json refused = browser.evaluate(
      QStringLiteral(
          "fetch(location.pathname + '/code', {method: 'POST', headers: {'Content-Type': 'application/json'}, "
          "body: JSON.stringify({code: '%1'})}).then(r => r.status)")
          .arg(guessed->code));
  EXPECT_EQ(refused, Json(410));

  // A link a day old has expired: a new one for the same interview, opened
  // on the next day by the backend's clock.
  const auto late = clinic.sendLink(false);
  ASSERT_TRUE(late) << clinic.failure_.toStdString();
  browser.open(guessed->url);
  EXPECT_TRUE(pageText(browser).contains(QStringLiteral("This link is not valid")))
      << "the new link ends the one before: " << pageText(browser).toStdString();
  clinic.app_.backend().setClockOffsetSeconds(24 * 3600 + 60);
  browser.open(late->url);
  EXPECT_TRUE(pageText(browser).contains(QStringLiteral("This link has expired"))) << pageText(browser).toStdString();
  EXPECT_FALSE(pageText(browser).contains(QString::fromUtf16(u"منقضی"))) << "in the patient's language only";
  keepPicture(browser, QStringLiteral("en_expired"));
  clinic.app_.backend().setClockOffsetSeconds(0);
  browser.open(late->url);
  EXPECT_EQ(browser.view(), QStringLiteral("code"));
}

}  // namespace
}  // namespace qiv::test
