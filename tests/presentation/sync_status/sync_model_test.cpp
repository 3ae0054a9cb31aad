// The judgements every sync view shares, the words they are given in, and the
// diagnostics text for support.

#include "data/sync/sync_engine.h"
#include "l10n/app_localizations.h"
#include "presentation/features/sync_status/sync_diagnostics.h"
#include "presentation/features/sync_status/sync_status_model.h"
#include "presentation/features/sync_status/sync_status_texts.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv::test {
namespace {

using namespace std::chrono_literals;
using H = SyncHeadline;
using B = SyncBannerKind;

// The model functions take the current time as an argument, so a fixed instant makes each age and
// threshold exact. It is noon UTC held as local time, and the diagnostics tests expect it printed
// back in UTC.
const DateTime kSyncNow = DateTime::utc(2026, 3, 1, 12).toLocal();

const AppLocalizations& en() { return lookupAppLocalizations(QLocale(QLocale::English)); }
const AppLocalizations& fa() { return lookupAppLocalizations(QLocale(QLocale::Persian)); }

// The rules are tried in order, so a row proves a rank by also setting the conditions of lower
// rules. Reordering the rules breaks the rows where two conditions meet.
TEST(SyncStatusModel, TheFirstMatchingRuleGivesTheHeadline) {
  struct Case {
    SyncErrorKind error;
    int files;
    bool synced;
    int held, parked, pending;
    SyncPhase phase;
    bool stalled;
    H headline;
  };
  using E = SyncErrorKind;
  using P = SyncPhase;
  // Read each row as a winner over what else it sets: an expired session beats five parked changes
  // and being offline, offline beats three parked changes, a failure beats held and parked ones,
  // and a stall beats them too. Parked then beats held, held beats a running cycle, a running
  // cycle beats four pending changes, and waiting files beat never having synced. The stalled flag
  // counts while the phase is syncing; with an idle phase the same flag still gives upToDate.
  const std::vector<Case> cases = {
      {E::auth, 0, true, 0, 5, 0, P::offline, false, H::authFailed},
      {E::secureConnection, 0, true, 0, 0, 0, P::offline, false, H::secureConnection},
      {E::none, 0, true, 0, 3, 0, P::offline, false, H::offline},
      {E::network, 0, true, 0, 0, 0, P::idle, false, H::offline},
      {E::none, 0, true, 2, 1, 0, P::error, false, H::failed},
      {E::server, 0, true, 0, 0, 0, P::idle, false, H::failed},
      {E::unknown, 0, true, 0, 0, 0, P::idle, false, H::failed},
      {E::none, 0, true, 2, 1, 0, P::syncing, true, H::stalled},
      {E::none, 0, true, 0, 0, 0, P::idle, true, H::upToDate},
      {E::none, 0, true, 2, 1, 0, P::syncing, false, H::parked},
      {E::none, 0, true, 2, 0, 0, P::syncing, false, H::held},
      {E::none, 0, true, 0, 0, 4, P::syncing, false, H::syncing},
      {E::none, 3, false, 0, 0, 0, P::idle, false, H::pendingUpload},
      {E::none, 0, false, 0, 0, 0, P::idle, false, H::notYetSynced},
  };
  for (const Case& c : cases)
    EXPECT_EQ(syncHeadlineFor(c.error, c.files, c.synced, c.held, c.parked, c.pending, c.phase, c.stalled), c.headline)
        << int(c.headline);
  // A sync remembered from an earlier run counts as synced.
  SyncSnapshot saved;
  // lastSyncedAt stays unset here, so the saved time alone has to keep the headline from being
  // notYetSynced.
  saved.lastSyncedSaved = kSyncNow;
  EXPECT_EQ(syncHeadlineOf(saved), H::upToDate);
  for (H h : {H::failed, H::authFailed, H::held, H::parked, H::secureConnection, H::stalled})
    EXPECT_TRUE(syncHeadlineIsProblem(h));
  for (H h : {H::syncing, H::notYetSynced, H::upToDate, H::pendingUpload, H::offline})
    EXPECT_FALSE(syncHeadlineIsProblem(h));
}

TEST(SyncStatusModel, QuietStatesBannerOnlyOnceChangesWaitedThirtyMinutes) {
  SyncSnapshot s;
  s.phase = SyncPhase::error;
  s.pending = 1;
  // 29 minutes is one short of the limit: no banner yet, and syncWaitedLongAt names the moment it
  // will be due, one minute ahead. A caller can set a timer for that moment.
  s.oldestPending = kSyncNow.subtract(29min);
  EXPECT_EQ(syncBannerOf(s, kSyncNow, false), std::nullopt);
  EXPECT_EQ(syncWaitedLongAt(kSyncNow, s.oldestPending, 1), kSyncNow.add(1min));
  // The skew banner fills in while the failure itself is still too recent to have one.
  s.clockSkew = 3min;
  EXPECT_EQ(syncBannerOf(s, kSyncNow, false), B::clockSkew);
  // The limit is inclusive: at exactly 30 minutes the wait is long. From then on syncWaitedLongAt
  // gives nothing, as there is no later moment to wake for.
  s.oldestPending = kSyncNow.subtract(30min);
  EXPECT_TRUE(syncWaitedLong(kSyncNow, s.oldestPending, 1));
  EXPECT_EQ(syncWaitedLongAt(kSyncNow, s.oldestPending, 1), std::nullopt);
  EXPECT_EQ(syncBannerOf(s, kSyncNow, false), B::failed) << "any other banner replaces the clock skew one";
  // With a count of zero the old timestamp is ignored, so a leftover time cannot raise a banner by
  // itself.
  EXPECT_FALSE(syncWaitedLong(kSyncNow, s.oldestPending, 0));

  // Held and parked changes, an expired session and a failed certificate interrupt at once.
  SyncSnapshot held;
  // No pending count or oldest time is set, which shows that these banners do not depend on the
  // thirty minutes.
  held.held = 2;
  EXPECT_EQ(syncBannerOf(held, kSyncNow, false), B::held);
  held.parked = 1;
  EXPECT_EQ(syncBannerOf(held, kSyncNow, false), B::parked);
  // Both rivals are present, the offline phase and five parked changes, and the session still
  // decides headline and banner.
  SyncSnapshot auth;
  auth.errorKind = SyncErrorKind::auth;
  auth.phase = SyncPhase::offline;
  auth.parked = 5;
  EXPECT_EQ(syncHeadlineOf(auth), H::authFailed);
  EXPECT_EQ(syncBannerOf(auth, kSyncNow, false), B::authFailed);
}

// A change the clinic's record did not keep is told on every page until the
// member has read it: it outranks "Up to date", a running cycle, waiting
// changes, being offline and the clock's hint; refused changes and a session
// or certificate that stops every change come first.
TEST(SyncStatusModel, AChangeNotKeptIsToldUntilSeen) {
  struct Case {
    const char* what;
    SyncSnapshot snapshot;
    H headline;
    std::optional<B> banner;
  };
  // Builds a synced snapshot with one change not kept, then lets the row alter it. The callback
  // runs last, so the "seen" row can clear the count again. The parameter is auto because every
  // lambda passed in has its own type.
  const auto with = [](auto set) {
    SyncSnapshot s;
    s.lastSyncedAt = kSyncNow;
    s.takenBack = 1;
    set(s);
    return s;
  };
  // Apart from "seen", each row keeps takenBack at 1 and adds one rival. Headline and banner can
  // differ: with a value both desks changed, the headline asks for the choice while the banner
  // still tells of the change not kept.
  const Case cases[] = {
      {"up to date", with([](SyncSnapshot&) {}), H::takenBack, B::takenBack},
      {"seen", with([](SyncSnapshot& s) { s.takenBack = 0; }), H::upToDate, std::nullopt},
      {"syncing", with([](SyncSnapshot& s) { s.phase = SyncPhase::syncing; }), H::takenBack, B::takenBack},
      {"changes waiting", with([](SyncSnapshot& s) { s.pending = 2; }), H::takenBack, B::takenBack},
      {"offline", with([](SyncSnapshot& s) { s.phase = SyncPhase::offline; }), H::takenBack, B::takenBack},
      {"the clock off", with([](SyncSnapshot& s) { s.clockSkew = 10min; }), H::takenBack, B::takenBack},
      {"a value both desks changed", with([](SyncSnapshot& s) { s.bothChanged = 1; }), H::bothChanged, B::takenBack},
      {"held changes", with([](SyncSnapshot& s) { s.held = 1; }), H::held, B::held},
      {"the session expired", with([](SyncSnapshot& s) {
         s.errorKind = SyncErrorKind::auth;
         s.phase = SyncPhase::error;
       }),
       H::authFailed, B::authFailed},
  };
  for (const Case& c : cases) {
    // The row's name is added to any failure below, since the snapshot itself says little.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(syncHeadlineOf(c.snapshot), c.headline);
    EXPECT_EQ(syncBannerOf(c.snapshot, kSyncNow, false), c.banner);
  }
  // Two changes check the plural and, in Persian, the digits of the language. The banner wording
  // is longer than the headline and tells the member what to click for.
  SyncSnapshot two = with([](SyncSnapshot& s) { s.takenBack = 2; });
  EXPECT_EQ(syncHeadlineLabel(en(), H::takenBack, two), QStringLiteral("2 changes were not kept"));
  EXPECT_EQ(syncHeadlineLabel(fa(), H::takenBack, two), QStringLiteral(u"۲ تغییر نگه داشته نشد"));
  EXPECT_EQ(syncBannerText(en(), B::takenBack, two),
            QStringLiteral("2 changes of yours were not kept by the clinic's record — click for details"));
}

TEST(SyncStatusModel, AStallIsProgressMissingForThreeMinutes) {
  const DateTime start = kSyncNow;
  // The watch remembers the last cycle and its counts, so the observe calls below form one
  // sequence and their order matters.
  SyncStallWatch watch;
  // With both counts at zero nothing is known to have moved, so the stall clock runs from the
  // cycle's start and not from this first look 10 s later.
  EXPECT_EQ(watch.observe(start, start.add(10s), SyncPhase::syncing, 0, 0), start);
  // The limit is inclusive at 180 s, and a phase other than syncing is not stalled however old the
  // start is, as the 400 s idle case shows.
  EXPECT_FALSE(syncCycleStalled(start, start.add(179s), SyncPhase::syncing));
  EXPECT_TRUE(syncCycleStalled(start, start.add(180s), SyncPhase::syncing));
  EXPECT_FALSE(syncCycleStalled(start, start.add(400s), SyncPhase::idle));
  // Progress restarts the three minutes.
  EXPECT_EQ(watch.observe(start, start.add(170s), SyncPhase::syncing, 1, 0), start.add(170s));
  // The counts are the same as 30 s before, so the moment of the last progress stays at 170 s and
  // the wait goes on growing.
  EXPECT_EQ(watch.observe(start, start.add(200s), SyncPhase::syncing, 1, 0), start.add(170s));
  // A new cycle first seen with progress made starts its clock now, not at its start.
  EXPECT_EQ(watch.observe(start.add(300s), start.add(320s), SyncPhase::syncing, 2, 0), start.add(320s));
  // Outside a running cycle there is no progress to time, so the watch gives no moment.
  EXPECT_EQ(watch.observe(start.add(300s), start.add(330s), SyncPhase::idle, 2, 0), std::nullopt);
}

TEST(SyncStatusModel, AgesAndSpans) {
  struct AgeCase {
    Micros ago;
    SyncAge age;
  };
  // Ages are cut down, not rounded: 59 min 59 s is 59 minutes and 23 h 59 min is 23 hours. The
  // exception is at the low end, where 45 s already reads as 1 minute while 44.9 s is just now. A
  // time five minutes in the future, as a skewed clock can give, also reads as just now.
  const std::vector<AgeCase> ages = {
      {44900ms, {SyncAgeUnit::justNow, 0}},    {-5min, {SyncAgeUnit::justNow, 0}},
      {45s, {SyncAgeUnit::minutes, 1}},        {59min + 59s, {SyncAgeUnit::minutes, 59}},
      {23h + 59min, {SyncAgeUnit::hours, 23}}, {48h, {SyncAgeUnit::days, 2}},
  };
  for (const auto& c : ages) EXPECT_EQ(syncAge(kSyncNow.subtract(c.ago), kSyncNow), c.age) << c.ago.count();
  // No time at all is a unit of its own, so it cannot be mistaken for a very old sync.
  EXPECT_EQ(syncAge(std::nullopt, kSyncNow), (SyncAge{SyncAgeUnit::never, 0}));

  struct SpanCase {
    Micros d;
    SyncSpan span;
  };
  // Spans differ from ages: they are rounded to the nearest unit and lose their sign. 89 min is
  // 1.48 hours and gives 1, 90 min is 1.5 and gives 2, and 36 h is 1.5 days and gives 2. Anything
  // as short as 10 s is lifted to 1 minute, so no span here reads as zero.
  const std::vector<SpanCase> spans = {
      {-3min, {SyncSpanUnit::minutes, 3}}, {30s, {SyncSpanUnit::minutes, 1}}, {10s, {SyncSpanUnit::minutes, 1}},
      {89min, {SyncSpanUnit::hours, 1}},   {90min, {SyncSpanUnit::hours, 2}}, {36h, {SyncSpanUnit::days, 2}},
  };
  for (const auto& c : spans) EXPECT_EQ(syncSpan(c.d), c.span) << c.d.count();
}

// observe() returns the delay the caller must start, or nothing when no new timer is needed;
// settle() is what the caller runs when that delay ends. The int stands in for the value carried
// along with a headline.
TEST(SyncStatusModel, ASettledHeadlineWaitsAndARevertDropsTheWait) {
  SyncSettle<int> settle;
  // The first headline is shown at once, as nothing stands there yet to protect from flicker.
  EXPECT_EQ(settle.observe(H::syncing, 1), std::nullopt);
  EXPECT_EQ(settle.observe(H::offline, 2), SyncSettle<int>::kOfflineDelay);
  // The waiting headline is replaced, so a new delay is returned and the offline one no longer
  // applies.
  EXPECT_EQ(settle.observe(H::upToDate, 3), SyncSettle<int>::kDelay);
  EXPECT_EQ(settle.observe(H::upToDate, 4), std::nullopt) << "the running delay is not restarted";
  EXPECT_EQ(settle.shown(), H::syncing);
  // The headline already shown has come back: the wait is dropped, next() is empty, and a late
  // settle() changes nothing and says so by returning false.
  EXPECT_EQ(settle.observe(H::syncing, 5), std::nullopt);
  EXPECT_EQ(settle.next(), std::nullopt);
  EXPECT_FALSE(settle.settle());
  // Nothing is shown yet at this point. settle() then makes the waiting headline the shown one,
  // together with the value 6 that was observed with it.
  settle.observe(H::held, 6);
  EXPECT_TRUE(settle.settle());
  EXPECT_EQ(settle.shown(), H::held);
  EXPECT_EQ(settle.shownValue(), 6);
}

TEST(SyncStatusTexts, CountsAreWordedPerLanguage) {
  SyncSnapshot s;
  // With both counts set the changes are worded and the files left out; the file wording appears
  // once pending is zero.
  s.pending = 3;
  s.filesWaiting = 2;
  EXPECT_EQ(syncHeadlineLabel(en(), H::pendingUpload, s), QStringLiteral("3 changes pending"));
  s.pending = 0;
  s.filesWaiting = 1;
  EXPECT_EQ(syncHeadlineLabel(en(), H::pendingUpload, s), QStringLiteral("1 file waiting"));
  // Both counts are set at once, so each label must take the count that belongs to its own
  // headline: 1 for held, 12 for parked.
  s.held = 1;
  s.parked = 12;
  EXPECT_EQ(syncRailLabel(en(), H::held, s), QStringLiteral("1 change refused"));
  EXPECT_EQ(syncRailLabel(en(), H::parked, s), QStringLiteral("12 changes refused"));
  EXPECT_EQ(syncRailLabel(fa(), H::held, s), QStringLiteral("۱ تغییر رد شد"));
  // The live state is a detail of the rail label alone; the headline label for the same snapshot
  // stays "Up to date".
  s.live = true;
  EXPECT_EQ(syncRailLabel(en(), H::upToDate, s), QStringLiteral("Synced · live"));
  EXPECT_EQ(syncHeadlineLabel(en(), H::upToDate, s), QStringLiteral("Up to date"));
  s.live = false;
  EXPECT_EQ(syncRailLabel(en(), H::upToDate, s), QStringLiteral("Synced · refreshing"));
  EXPECT_EQ(syncAgeLabel(en(), {SyncAgeUnit::minutes, 1}), QStringLiteral("Synced 1 min ago"));
  EXPECT_EQ(syncAgeLabel(fa(), {SyncAgeUnit::hours, 3}), QStringLiteral("۳ ساعت پیش همگام شد"));
  EXPECT_EQ(syncSpanLabel(en(), 24h), QStringLiteral("1 day"));
  // The sign is dropped, as in syncSpan, so a clock behind and a clock ahead by three minutes read
  // alike.
  EXPECT_EQ(syncSpanLabel(en(), -3min), QStringLiteral("3 min"));
  SyncSnapshot none;
  // Without a total there is nothing to count against, so there is no progress text rather than "0
  // of 0".
  EXPECT_EQ(syncProgressText(en(), none), std::nullopt);
  none.tablesDone = 3;
  none.tablesTotal = 9;
  EXPECT_EQ(syncProgressText(fa(), none), QStringLiteral("۳ از ۹ جدول"));
  // The table counts are still 3 of 9, yet the upload is what gets worded once it has a total. The
  // larger number is grouped by thousands.
  none.uploadDone = 40;
  none.uploadTotal = 1200;
  EXPECT_EQ(syncProgressText(en(), none), QStringLiteral("Uploading 40 of 1,200 changes"));
  SyncSnapshot offline;
  offline.pending = 1;
  EXPECT_EQ(syncBannerText(en(), B::offline, offline),
            QStringLiteral("Offline — 1 change saved on this device, uploads when you are back online"));
  // Asking for the words of no error is not an empty text: it falls back to those of an unknown
  // one.
  EXPECT_EQ(syncErrorPlain(en(), SyncErrorKind::none), syncErrorPlain(en(), SyncErrorKind::unknown));
}

// What the member did and what stands now, in both languages: a visit no
// archive's question listed says so and what to do; an act or cause this
// build does not know reads as a plain change elsewhere.
TEST(SyncStatusTexts, AChangeNotKeptSaysWhatWasDoneAndWhatStands) {
  struct Line {
    const char* act;
    const char* cause;
    bool fa;
    const char16_t* reads;
  };
  // Acts and causes are stored codes, worded independently of each other where they can be:
  // archived and non_patient share their ending and differ in what was done to the patient. The
  // last row uses codes without words of their own, so the act reads as "You changed it" and the
  // cause as a change on another device.
  const Line lines[] = {
      {"changed", "removed_elsewhere", false,
       u"You changed it on this device, but it had been removed on another device: it stays removed."},
      {"archived", "booked_elsewhere", false,
       u"You archived the patient on this device and asked to cancel the visits listed, but this visit was booked "
       u"on another device and was not listed: it is still booked. Cancel it if it should not stand."},
      {"archived", "booked_elsewhere", true,
       u"بیمار را در این دستگاه بایگانی کردید و خواستید نوبت‌های فهرست‌شده لغو شوند، اما این نوبت در دستگاهی "
       u"دیگر گرفته شده بود و در فهرست نبود، پس هنوز برقرار است. اگر نباید بماند، لغوش کنید."},
      {"non_patient", "booked_elsewhere", false,
       u"You marked the patient a non-patient on this device and asked to cancel the visits listed, but this visit "
       u"was booked on another device and was not listed: it is still booked. Cancel it if it should not stand."},
      {"changed", "completed_elsewhere", false,
       u"You changed it on this device, but it had been completed on another device first: it stands as "
       u"completed there."},
      {"changed", "completed_elsewhere", true,
       u"آن را در این دستگاه تغییر دادید، اما پیش‌تر در دستگاهی دیگر تکمیل شده بود و همان‌گونه که آنجا تکمیل "
       u"شد مانده است."},
      {"changed", "submitted_elsewhere", false,
       u"You changed it on this device, but it had been submitted to the insurer from another device first: it "
       u"stands as it is there."},
      {"moved", "held_elsewhere", false,
       u"You changed it on this device, but it had changed on another device before your change reached the "
       u"clinic: it stands as changed there."},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(std::string(l.act) + " / " + l.cause + (l.fa ? " fa" : " en"));
    EXPECT_EQ(syncTakenBackLine(l.fa, QString::fromLatin1(l.act), QString::fromLatin1(l.cause)),
              QString::fromUtf16(l.reads));
  }
}

// What this device kept of her typing, after the line: a refused signing
// kept as a draft says it is not signed and is signed again with the
// patient; a refused note says what it said and where it waits to be filed.
TEST(SyncStatusTexts, AChangeNotKeptSaysWhatOfHerTypingWasKept) {
  struct Kept {
    const char* kept;
    const char16_t* words;
    bool fa;
    const char16_t* reads;
  };
  // The quoted words sit between U+2068 and U+2069, which isolate their direction: an English note
  // inside a Persian sentence, or the reverse, cannot reorder the text around it. The quote marks
  // follow the language. A draft gets its fixed sentence, words without a code are simply quoted,
  // and with neither the result is empty, so nothing is added after the line.
  const Kept lines[] = {
      {"draft", u"", false,
       u"It is not signed: what you typed is kept as a draft over the other device's change. Check it with the "
       u"patient and sign it again."},
      {"draft", u"", true,
       u"امضا نشده است: آنچه وارد کردید به‌صورت پیش‌نویس روی تغییر دستگاه دیگر نگه داشته شد. آن را همراه "
       u"بیمار بررسی کنید و دوباره امضا کنید."},
      {"set_aside", u"Tramadol 50 mg given.", false,
       u"Your note is kept on this device: “\u2068Tramadol 50 mg given.\u2069”. Add it to the signed visit as an "
       u"addendum from the visit's review."},
      {"set_aside", u"ترامادول ۵۰ میلی‌گرم داده شد.", true,
       u"یادداشت شما در این دستگاه نگه داشته شد: «\u2068ترامادول ۵۰ میلی‌گرم داده شد.\u2069». آن را از بازبینی "
       u"ویزیت به‌صورت افزوده به ویزیت امضاشده اضافه کنید."},
      {"", u"Caries on 36, distal.", false, u"What you wrote: “\u2068Caries on 36, distal.\u2069”."},
      {"", u"", false, u""},
  };
  for (const Kept& l : lines) {
    SCOPED_TRACE(std::string(l.kept) + (l.fa ? " fa" : " en"));
    EXPECT_EQ(syncTakenBackKept(l.fa, QString::fromLatin1(l.kept), QString::fromUtf16(l.words)),
              QString::fromUtf16(l.reads));
  }
}

// Of a completion, a signing or a removal not kept, what she typed is the
// fields the screen names: never the record's bookkeeping as the store keeps
// it (its status, removal, signature's moment, answers document, locale).
TEST(SyncStatusTexts, WhatSheTypedNamesOnlyTheFieldsOfTheScreen) {
  take_backs::TakenBack change;
  change.table = QStringLiteral("form_submissions");
  // Four of these five columns are bookkeeping and one is a field she filled in. Each entry is a
  // triple whose second part is the column and third the value.
  change.typed = {{QString(), QStringLiteral("answers_json"), Json("{\"estimate\":5000000}")},
                  {QString(), QStringLiteral("status"), Json("completed")},
                  {QString(), QStringLiteral("signed_at"), Json("2027-01-02T21:16:44.000Z")},
                  {QString(), QStringLiteral("locale"), Json("fa")},
                  {QString(), QStringLiteral("notes"), Json("asked about instalments")}};
  struct Case {
    const char* act;
    bool fa;
    const char16_t* reads;
  };
  // Status depends on the act: for a completion or removal it only follows from the act and is
  // left out, while for a plain change it is listed as something she set. The answers document,
  // the signing moment and the locale are left out in all four rows. In Persian the field's name
  // is translated but the typed value stays as it was.
  const Case cases[] = {
      {"completed", false, u"What you typed: Notes “\u2068asked about instalments\u2069”."},
      {"completed", true, u"آنچه وارد کردید: یادداشت «\u2068asked about instalments\u2069»."},
      {"removed", false, u"What you typed: Notes “\u2068asked about instalments\u2069”."},
      {"changed", false,
       u"What you typed: Status “\u2068completed\u2069”; Notes “\u2068asked about instalments\u2069”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.act) + (c.fa ? " fa" : " en"));
    // The same change is reused and just its act is replaced, so any difference in the result
    // comes from the act.
    change.act = QString::fromLatin1(c.act);
    EXPECT_EQ(syncTakenBackTyped(c.fa, change), QString::fromUtf16(c.reads));
  }
}

TEST(SyncDiagnostics, AFreshInstallGivesNineLines) {
  // Everything optional is absent: no problems, no request count, no transport. The nine lines are
  // the ones printed regardless; oldest waiting, cycle, requests, pull refused and outbox lines
  // need data to appear.
  const QString text = syncDiagnostics(SyncSnapshot{}, {}, std::nullopt, std::nullopt, kSyncNow);
  const QStringList lines = text.split(QLatin1Char('\n'));
  // An assertion rather than an expectation, because the lines below are read by index.
  ASSERT_EQ(lines.size(), 9) << text.toStdString();
  EXPECT_EQ(lines[0], QStringLiteral("Qiv sync diagnostics · 2026-03-01T12:00:00.000Z"));
  EXPECT_EQ(lines[1], QStringLiteral("phase: idle"));
  EXPECT_EQ(lines[2], QStringLiteral("live: false"));
  EXPECT_EQ(lines[3], QStringLiteral("route: primary"));
  EXPECT_EQ(lines[4], QStringLiteral("pending: 0 · held: 0 · parked: 0 · files waiting: 0"));
  EXPECT_EQ(lines[5], QStringLiteral("held cause: none"));
  EXPECT_EQ(lines[6], QStringLiteral("last synced: —"));
  EXPECT_EQ(lines[7], QStringLiteral("error: none"));
  // An unmeasured skew reads "unknown", which is not the same as a measured zero; that one prints
  // as "+0s".
  EXPECT_EQ(lines[8], QStringLiteral("clock skew: unknown"));
}

TEST(SyncDiagnostics, EveryLineInOrderWithCodesAndNeverValuesOrAddresses) {
  SyncSnapshot s;
  s.phase = SyncPhase::error;
  s.live = true;
  s.pending = 2;
  // The last argument is 5 microseconds. The line then carries six decimals, where times of whole
  // milliseconds carry three.
  s.oldestPending = DateTime::utc(2026, 3, 1, 11, 0, 0, 0, 5);
  // Only the saved time is set, which is why the line ends in "(before this session)".
  s.lastSyncedSaved = DateTime::utc(2026, 2, 28, 9);
  s.cycleStartedAt = DateTime::utc(2026, 3, 1, 11, 59);
  s.tablesDone = 3;
  s.tablesTotal = 9;
  s.errorKind = SyncErrorKind::unknown;
  // Database messages can quote a patient's data. Of this text the leading code alone may reach
  // the output, so that the diagnostics can be handed to support.
  s.lastError = QStringLiteral("23505 · duplicate key value: Key (national_id)=(0012345678) already exists");
  s.lastErrorAt = DateTime::utc(2026, 3, 1, 11, 58);
  // -2.9 s in microseconds. It is cut toward zero to "-2s", not rounded to -3.
  s.clockSkew = Micros(-2900000);
  s.pullRefused = {{QStringLiteral("lab_cases"), QStringLiteral("42501")}};
  // Problems are printed in the order given, parked before held here, and an unset time prints as
  // a dash. The counts line still says held 0 and parked 0, because those numbers come from the
  // snapshot and not from this list.
  std::vector<OutboxProblem> problems = {
      {QStringLiteral("notes"), QStringLiteral("n2"), QStringLiteral("parked"), -25, DateTime::utc(2026, 3, 1, 10), 7,
       true},
      {QStringLiteral("notes"), QStringLiteral("n1"), QStringLiteral("held"), -2, DateTime(), 6, true}};
  SyncRequestCount requests{4, 9, DateTime::utc(2026, 3, 1, 8)};
  const QStringList lines =
      syncDiagnostics(s, problems, requests, RealtimeTransport::postgresChanges, kSyncNow).split(QLatin1Char('\n'));
  // The whole list is compared, so an extra line, a missing one or a changed order fails. Support
  // reads this text by its line names, and new lines need a place here.
  const QStringList expected = {
      QStringLiteral("Qiv sync diagnostics · 2026-03-01T12:00:00.000Z"),
      QStringLiteral("phase: error"),
      QStringLiteral("live: true (postgresChanges)"),
      QStringLiteral("route: primary"),
      QStringLiteral("pending: 2 · held: 0 · parked: 0 · files waiting: 0"),
      QStringLiteral("oldest waiting: 2026-03-01T11:00:00.000005Z"),
      QStringLiteral("held cause: none"),
      QStringLiteral("last synced: 2026-02-28T09:00:00.000Z (before this session)"),
      QStringLiteral("cycle: started 2026-03-01T11:59:00.000Z · tables 3/9 · upload 0/0"),
      QStringLiteral("error: unknown · 23505 · 2026-03-01T11:58:00.000Z"),
      QStringLiteral("clock skew: -2s"),
      QStringLiteral("requests: push 4 · pull 9 · since 2026-03-01T08:00:00.000Z"),
      QStringLiteral("pull refused: lab_cases · 42501"),
      QStringLiteral("outbox: parked notes n2 · attempts -25 · 2026-03-01T10:00:00.000Z"),
      QStringLiteral("outbox: held notes n1 · attempts -2 · —"),
  };
  EXPECT_EQ(lines, expected);

  // A failure whose description is not headed by a code leaves only its kind.
  s.lastError = QStringLiteral("Connection refused by https://clinic.example.org/rest/v1");
  // Zero is a measured value and gets a plus sign, while the missing transport below leaves "live:
  // true" without its brackets.
  s.clockSkew = Micros(0);
  const QString text = syncDiagnostics(s, {}, std::nullopt, std::nullopt, kSyncNow);
  EXPECT_FALSE(text.contains(QStringLiteral("example.org")));
  // The code's place between kind and time disappears altogether. The line breaks on both sides
  // make sure nothing else stands on the line.
  EXPECT_TRUE(text.contains(QStringLiteral("\nerror: unknown · 2026-03-01T11:58:00.000Z\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nclock skew: +0s")));
  EXPECT_TRUE(text.contains(QStringLiteral("\nlive: true\n")));
}

// The rail's chip keeps its state when the rail is narrow: the detail after
// " · " goes first, then an ellipsis marks a cut; never "Synced · refres".
TEST(SyncRailLabel, ANarrowRailKeepsTheStateAndDropsItsDetail) {
  // The fitting takes its measure as a function, so the test can count characters instead of
  // depending on a font's widths. Room is then a number of characters.
  const auto byChars = [](const QString& s) { return int(s.size()); };  // one unit a character
  const struct {
    const char16_t* label;
    int room;
    const char16_t* shown;
  } cases[] = {
      {u"Synced · refreshing", 40, u"Synced · refreshing"},
      {u"Synced · refreshing", 19, u"Synced · refreshing"},
      {u"Synced · refreshing", 18, u"Synced"},
      {u"Synced · refreshing", 6, u"Synced"},
      {u"Synced · refreshing", 5, u"Sync…"},
      {u"همگام؛ به‌روزرسانی دوره‌ای", 10, u"همگام"},
      {u"3 changes waiting", 10, u"3 changes…"},
  };
  for (const auto& c : cases) {
    const QString label = QString::fromUtf16(c.label);
    EXPECT_EQ(fittedRailLabel(label, c.room, byChars), QString::fromUtf16(c.shown))
        << label.toStdString() << " in " << c.room;
  }
}

}  // namespace
}  // namespace qiv::test
