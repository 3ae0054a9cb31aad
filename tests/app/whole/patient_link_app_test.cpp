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
#include "core/utils/digits.h"
#include "data/alerts/alert_center.h"
#include "data/appointments/appointment_repository.h"
#include "data/local/app_database.h"
#include "data/session/clinic_config.h"
#include "data/sync/sync_engine.h"
#include "domain/interview/exit_code.h"
#include "domain/interview/interview_repository.h"
#include "l10n/app_localizations.h"
#include "presentation/features/alerts/alert_presenter.h"
#include "presentation/features/home/orvane/home_lists.h"
#include "presentation/features/home/orvane_home_page.h"
#include "presentation/features/home/orvane_home_view.h"
#include "presentation/features/interview/interview_start_sheet.h"
#include "presentation/features/interview_report/interview_report_cubit.h"
#include "presentation/features/interview_report/interview_report_page.h"
#include "presentation/features/navigation/alert_bell.h"
#include "presentation/features/navigation/shell_frame.h"
#include "presentation/features/shell/app_root.h"
#include "presentation/features/shell/language_toggle.h"
#include "presentation/features/today/today_page.h"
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

// The whole base health form, in words that name no danger: the reason, the
// pain and its score, a condition, the medicines, an allergy with its
// reaction, smoking, every safety question no, and a last word.
std::vector<PhoneAnswer> answersOf(bool fa) {
  return {{"complaint.main", nullptr, fa ? u"دندان پایینم درد می‌کند" : u"My lower tooth aches"},
          {"complaint.pain", "yes", nullptr},
          {"complaint.pain.scale", "9", nullptr},
          {"complaint.since", "days", nullptr},
          {"cond", "diabetes", nullptr},
          {"med.current", nullptr, fa ? u"وارفارین" : u"Warfarin"},
          {"allergy.any", nullptr, fa ? u"پنی‌سیلین، کهیر می‌زنم" : u"Penicillin, I get hives"},
          {"habit.smoking", "yes", nullptr},
          {"safety.pregnancy", "no", nullptr},
          {"safety.swelling", "no", nullptr},
          {"safety.breathing", "no", nullptr},
          {"safety.bleeding", "no", nullptr},
          {"closing.note", nullptr, fa ? u"درد خواهد داشت؟" : u"Will it hurt?"}};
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

// Answers the questions of the page shown that the list names, the yes of
// `urgent` (safety questions, a follow-up) over the list's no.
void answerPage(HeadlessBrowser& browser, bool fa, const std::vector<QString>& urgent = {}) {
  std::vector<PhoneAnswer> answers = answersOf(fa);
  for (const PhoneAnswer& a : answers) {
    const QString q = QLatin1String(a.question);
    const QString box = QStringLiteral("fieldset[data-q=\"%1\"]").arg(q);
    const bool yes = std::find(urgent.begin(), urgent.end(), q) != urgent.end();
    if (browser.evaluate(QStringLiteral("!!document.querySelector('%1:not([hidden])')").arg(box)) != Json(true))
      continue;
    if (a.option || yes)
      browser.click(box +
                    QStringLiteral(" input[value=\"%1\"]").arg(yes ? QStringLiteral("yes") : QLatin1String(a.option)));
    if (a.words) browser.type(box + QStringLiteral(" textarea"), QString::fromUtf16(a.words));
  }
  for (const QString& q : urgent) {
    if (std::any_of(answers.begin(), answers.end(),
                    [&](const PhoneAnswer& a) { return q == QLatin1String(a.question); }))
      continue;
    // A follow-up the list does not name opens under its question's yes.
    browser.click(QStringLiteral("fieldset[data-q=\"%1\"] input[value=\"yes\"]").arg(q));
  }
}

// Sends the page shown and answers the view that follows.
QString sendPage(HeadlessBrowser& browser) {
  const int shown = browser.shown();
  browser.click(QStringLiteral("#next"));
  return browser.nextView(shown);
}

// The page the browser shows now, as the patient reads it.
QString pageText(HeadlessBrowser& browser) { return browser.text(QStringLiteral("body")); }

// The phone runs the kiosk's base health form, whole, in the patient's
// language; a reload in the middle of a page keeps its answers; a reload, the
// browser's session and the code each bring the patient back where they
// stopped, a second phone still needs the code; the
// clinic's app shows every answer.
TEST(WholeAppPatientLink, APatientAnswersTheWholeFormOnTheirPhoneThroughAReloadAndTheClinicSeesEveryAnswer) {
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

    browser.call(QStringLiteral("Network.clearBrowserCookies"));
    browser.open(sent->url);
    ASSERT_EQ(browser.nextView(0), QStringLiteral("code"));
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
    ASSERT_EQ(browser.nextView(shown), QStringLiteral("page:base"));
    // The kiosk's whole form: the conditions list, smoking, the names of
    // medicines and allergies, each in the patient's language.
    for (const char* q : {"complaint.main", "cond", "med.current", "allergy.any", "habit.smoking", "safety.breathing"})
      EXPECT_EQ(browser.evaluate(QStringLiteral("!!document.querySelector('fieldset[data-q=\"%1\"]')").arg(q)),
                Json(true))
          << q;
    const QString conditions = browser.text(QStringLiteral("fieldset[data-q=\"cond\"]"));
    EXPECT_TRUE(conditions.contains(fa ? QString::fromUtf16(u"دیابت") : QStringLiteral("Diabetes")))
        << conditions.toStdString();
    expectPersianOnly(browser, fa);
    keepPicture(browser, lang + QStringLiteral("_page"));
    answerPage(browser, fa);
    // A reload in the middle of the page keeps every answer given on it.
    const QString pageState = QStringLiteral(
        "JSON.stringify([...document.querySelectorAll('#page input, #page textarea')].map(i => "
        "i.type === 'checkbox' || i.type === 'radio' ? i.checked : i.value))");
    const Json answered = browser.evaluate(pageState);
    ASSERT_NE(answered.get<std::string>().find("true"), std::string::npos) << "the page was answered";
    browser.open(sent->url);
    ASSERT_EQ(browser.nextView(0), QStringLiteral("page:base"));
    EXPECT_EQ(browser.evaluate(pageState), answered) << "the answers are back after the reload";
    ASSERT_EQ(sendPage(browser), QStringLiteral("page:closing"));

    // The page reloads: the tab's session resumes it where it stood.
    browser.open(sent->url);
    ASSERT_EQ(browser.nextView(0), QStringLiteral("page:closing"));
    // A new tab of the same browser: the session's cookie resumes it.
    browser.evaluate(QStringLiteral("sessionStorage.clear()"));
    browser.open(sent->url);
    ASSERT_EQ(browser.nextView(0), QStringLiteral("page:closing"));
    // Another phone holds neither: it is asked for the code.
    EXPECT_EQ(browser.evaluate(QStringLiteral(
                  "fetch(location.pathname + '/form', {method: 'POST', credentials: 'omit', headers: "
                  "{'Content-Type': 'application/json'}, body: JSON.stringify({action: 'current'})}).then(r => "
                  "r.status)")),
              Json(401));
    // With the code the same patient is back where they stopped.
    browser.call(QStringLiteral("Network.clearBrowserCookies"));
    browser.evaluate(QStringLiteral("sessionStorage.clear()"));
    browser.open(sent->url);
    ASSERT_EQ(browser.nextView(0), QStringLiteral("code"));
    browser.type(QStringLiteral("#code"), sent->code);
    shown = browser.shown();
    browser.click(QStringLiteral("#open"));
    ASSERT_EQ(browser.nextView(shown), QStringLiteral("page:closing"));
    expectPersianOnly(browser, fa);
    answerPage(browser, fa);
    ASSERT_EQ(sendPage(browser), QStringLiteral("thanks"));
    expectPersianOnly(browser, fa);
    keepPicture(browser, lang + QStringLiteral("_thanks"));
    const QString thanks = pageText(browser);
    EXPECT_TRUE(thanks.contains(QString::fromUtf16(fa ? u"سپاس" : u"Thank you"))) << thanks.toStdString();
    EXPECT_FALSE(thanks.contains(QString::fromUtf16(fa ? u"درد خواهد داشت" : u"Will it hurt"))) << thanks.toStdString();

    // The clinic's app takes the phone's answers with the sync, and its
    // report holds every one of them.
    InterviewRepository& interviews = app.registry().get<InterviewRepository>();
    ASSERT_TRUE(AppHarness::waitUntil([&] {
      runTask(app.registry().get<SyncEngine>().syncNow());
      const auto now = runTask(interviews.getInterview(interview->id));
      return now && now->endedAt;
    }));
    ASSERT_TRUE(app.go(QStringLiteral("/interviews/") + interview->id));
    InterviewReportPage* page = nullptr;
    const std::vector<std::pair<QString, QString>> told = {
        {QStringLiteral("complaint.main"), QString::fromUtf16(fa ? u"دندان پایینم" : u"My lower tooth")},
        {QStringLiteral("features.pain_scale"), QStringLiteral("9")},
        {QStringLiteral("cond"), QString::fromUtf16(fa ? u"دیابت" : u"Diabetes")},
        {QStringLiteral("med.current"), QString::fromUtf16(fa ? u"وارفارین" : u"Warfarin")},
        {QStringLiteral("allergy.current"), QString::fromUtf16(fa ? u"پنی‌سیلین" : u"Penicillin")},
        {QStringLiteral("habit.tobacco"), QString()},
        {QStringLiteral("free"), QString::fromUtf16(fa ? u"درد خواهد داشت" : u"Will it hurt")}};
    QStringList missing;
    AppHarness::waitUntil([&] {
      page = app.pageAs<InterviewReportPage>();
      if (!page) return false;
      missing.clear();
      for (const auto& [attr, words] : told) {
        const auto& facts = page->cubit().state().facts();
        if (std::none_of(facts.begin(), facts.end(), [&](const InterviewItem& f) {
              // The score in either script of digits.
              return (f.attr == attr || f.attr.startsWith(attr + u'.')) &&
                     (f.text.contains(words) || latinDigits(f.text).contains(words));
            }))
          missing << attr;
      }
      return missing.isEmpty();
    });
    ASSERT_TRUE(page);
    EXPECT_TRUE(missing.isEmpty()) << "the report lacks " << missing.join(u", ").toStdString();
    EXPECT_EQ(page->cubit().state().interview->urgency, UrgencyTier::none);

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
  ASSERT_EQ(browser.nextView(0), QStringLiteral("code"));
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
  EXPECT_EQ(browser.nextView(0), QStringLiteral("code"));
}

// Each safety question that tells an emergency, answered yes on the phone
// beside a reason that names no danger, in either language: the phone shows
// the first aid in the patient's language, and the clinic hears it at once,
// as it hears the kiosk: the interview urgent, the alert with the patient's
// name and what they reported, the bell counting it.
TEST(WholeAppPatientLink, AnUrgentSafetyAnswerOnThePhoneReachesTheClinicAtOnce) {
  HeadlessBrowser browser;
  QString why;
  if (!browser.start(&why)) GTEST_SKIP() << why.toStdString();
  PhoneLinkClinic clinic;
  ASSERT_TRUE(clinic.start());
  AppHarness& app = clinic.app_;
  struct Case {
    std::vector<QString> yes;
    const char* rule;
    const char16_t* firstAidEn;
    const char16_t* firstAidFa;
  };
  const Case cases[] = {
      {{QStringLiteral("safety.breathing")},
       "airway",
       u"If breathing gets harder, call 115 now.",
       u"اگر نفس کشیدن سخت‌تر شد، همین حالا با ۱۱۵ تماس بگیرید."},
      {{QStringLiteral("safety.swelling"), QStringLiteral("safety.swelling.spreading")},
       "spreading_swelling",
       u"Come in today; if the swelling spreads to the eye or neck, go to an emergency department.",
       u"امروز به مطب بیایید؛ اگر ورم به چشم یا گردن رسید، به اورژانس بروید."},
      {{QStringLiteral("safety.bleeding")},
       "bleeding",
       u"Bite firmly on a clean gauze for 20 minutes.",
       u"یک گاز تمیز روی محل بگذارید و ۲۰ دقیقه محکم گاز بگیرید."},
  };
  AlertCenter& center = app.registry().get<AlertCenter>();
  const AppLocalizations& english = lookupAppLocalizations(QLocale(QLocale::English));
  for (const bool fa : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(fa ? "fa " : "en ") + c.rule);
      const auto sent = clinic.sendLink(fa);
      ASSERT_TRUE(sent) << clinic.failure_.toStdString();
      const std::optional<Interview> interview = clinic.interviewOfLink(fa);
      ASSERT_TRUE(interview);
      browser.call(QStringLiteral("Network.clearBrowserCookies"));
      browser.open(sent->url);
      ASSERT_EQ(browser.nextView(0), QStringLiteral("code"));
      browser.type(QStringLiteral("#code"), sent->code);
      const int shown = browser.shown();
      browser.click(QStringLiteral("#open"));
      ASSERT_EQ(browser.nextView(shown), QStringLiteral("page:base"));
      answerPage(browser, fa, c.yes);
      ASSERT_EQ(sendPage(browser), QStringLiteral("emergency"));
      EXPECT_EQ(browser.text(QStringLiteral("#firstAid")), QString::fromUtf16(fa ? c.firstAidFa : c.firstAidEn));
      expectPersianOnly(browser, fa);
      if (c.rule == std::string("airway"))
        keepPicture(browser, (fa ? QStringLiteral("fa") : QStringLiteral("en")) + QStringLiteral("_emergency"));

      // No one syncs by hand: the server's change reaches the clinic by itself.
      const QString alertId =
          app.demoClinicId() + QStringLiteral(":interview_urgent:") + interview->id + QStringLiteral(":emergency");
      std::optional<Alert> alert;
      ASSERT_TRUE(AppHarness::waitUntil([&] {
        for (const Alert& a : center.view().alerts)
          if (a.id == alertId && !a.resolvedAt) alert = a;
        return alert.has_value();
      })) << "no staff alert";
      const auto held = runTask(app.registry().get<InterviewRepository>().getInterview(interview->id));
      ASSERT_TRUE(held);
      EXPECT_EQ(held->urgency, UrgencyTier::emergency);
      EXPECT_EQ(held->endReason, InterviewEndReason::urgency);
      const QString body = alertBody(english, *alert);
      EXPECT_TRUE(body.contains(QStringLiteral("Leila Phoni"))) << body.toStdString();
      EXPECT_TRUE(jsonString(alert->args, "rules").split(u',').contains(QString::fromLatin1(c.rule)))
          << jsonString(alert->args, "rules").toStdString();
      const std::optional<int> unread = app.frame()->railBell()->unread();
      EXPECT_TRUE(unread && *unread >= 1);
      // The board counts it among the urgent, and the home puts it first of
      // what needs the dentist, while it is open.
      EXPECT_TRUE(AppHarness::waitUntil([&] {
        auto* today = app.pageAs<TodayPage>();
        if (!today) return false;
        for (const TodayAlert& a : today->alerts())
          if (a.key == TodayAlertKey::urgentRequests) return a.count >= 1 && a.route == u"/alerts";
        return false;
      })) << "the board's urgent chip";
      ASSERT_TRUE(app.go(QStringLiteral("/home")));
      EXPECT_TRUE(AppHarness::waitUntil([&] {
        auto* home = app.pageAs<OrvaneHomePage>();
        OrvaneNeedsQueue* needs = home && home->view() ? home->view()->needs() : nullptr;
        return needs && !needs->rows().isEmpty() && needs->rows().front().route == u"/alerts";
      })) << "the home's needs-you-first";
      ASSERT_TRUE(app.go(QStringLiteral("/today")));
    }
}

}  // namespace
}  // namespace qiv::test
