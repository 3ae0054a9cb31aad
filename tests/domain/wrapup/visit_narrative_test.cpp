/*
 * Checks how the notes of one visit are put together into a narrative, and how far each clinical
 * row can be trusted in the light of those notes. Replaced and deleted notes are dropped first,
 * the remaining words are put in time order and joined, and a size limit applies when they go into
 * a packet. Notes withdrawn around the signature are collected separately. Who wrote a note
 * matters throughout: dr-1 stands for the signer, any other author for a colleague.
 */
#include "domain/wrapup/visit_narrative.h"

#include "domain/entities/visit_record.h"
#include "domain/wrapup/trust_tier.h"
#include "support/qstring_printer.h"

#include <gtest/gtest.h>

namespace qiv {
namespace {

// All notes fall on one morning and differ by the minute, which sets their order. The signer flag
// is derived from the author here, so the two cannot disagree in a test.
VisitNote note(const char* id, VisitNoteKind kind, const QString& body, int minute, const char* author = "dr-1") {
  VisitNote n;
  n.id = QString::fromLatin1(id);
  n.recordId = QStringLiteral("rec-1");
  n.kind = kind;
  n.body = body;
  n.writtenAt = DateTime::utc(2024, 4, 2, 9, minute);
  n.createdBy = QString::fromLatin1(author);
  n.bySigner = QByteArrayView(author) == "dr-1";
  return n;
}

QStringList noteIds(const QList<VisitNote>& notes) {
  QStringList out;
  for (const auto& n : notes) out.append(n.id);
  return out;
}

QStringList lineIds(const VisitNarrative& narrative) {
  QStringList out;
  for (const auto& l : narrative.lines()) out.append(l.id);
  return out;
}

VisitRecord narrativeRecord() {
  VisitRecord r;
  r.id = QStringLiteral("rec-1");
  // The padding shows that this text is trimmed. The record dates from before 09:00, so its own
  // words come ahead of the notes.
  r.narrative = QStringLiteral("  own words ");
  r.createdBy = QStringLiteral("dr-1");
  r.createdAt = DateTime::utc(2024, 4, 2, 8, 0);
  r.occurredAt = DateTime::utc(2024, 4, 2, 7, 0);
  return r;
}

TEST(VisitNarrativeTest, LiveNotesFollowReplacementsByLiveNotesOnly) {
  VisitNote a = note("a", VisitNoteKind::narrative, QStringLiteral("a"), 1);
  VisitNote b = note("b", VisitNoteKind::narrative, QStringLiteral("b"), 2);
  b.replaces = {QStringLiteral("a")};
  VisitNote c = note("c", VisitNoteKind::narrative, QStringLiteral("c"), 3);
  c.replaces = {QStringLiteral("b")};
  VisitNote d = note("d", VisitNoteKind::narrative, QStringLiteral("d"), 4);
  VisitNote e = note("e", VisitNoteKind::narrative, QStringLiteral("e"), 5);
  e.replaces = {QStringLiteral("d")};
  e.deleted = true;
  EXPECT_EQ(noteIds(liveNotes({a, b, c, d, e})), QStringList({"c", "d"}))
      << "a stays replaced though b is replaced too; d is named only by a deleted note";
}

TEST(VisitNarrativeTest, LinesComeFromNarrativeNotesAndTheRecordsOwnText) {
  // An answer with a key is a tapped choice, not something written, and gives no line. Free
  // answers do, while digest notes and blank notes are left out too.
  VisitNote tap = note("tap", VisitNoteKind::answer, QStringLiteral("yes"), 1);
  tap.answerKey = QStringLiteral("yes");
  const QList<VisitNote> notes = {note("m", VisitNoteKind::message, QStringLiteral("from the desk"), 3, "rx-1"),
                                  note("z", VisitNoteKind::answer, QStringLiteral(" free answer "), 2, "rx-1"),
                                  note("y", VisitNoteKind::answer, QStringLiteral("same time"), 2, "rx-1"),
                                  tap,
                                  note("dg", VisitNoteKind::digest, QStringLiteral("digest"), 4),
                                  note("blank", VisitNoteKind::narrative, QStringLiteral("  "), 5, "rx-1")};
  VisitNarrative n = visitNarrative(narrativeRecord(), notes);
  // Notes z and y share a minute, so the id decides and y goes first although it was passed in
  // second. Without such a tie-break the joined text would depend on input order.
  EXPECT_EQ(lineIds(n), QStringList({"legacy:rec-1", "y", "z", "m"}));
  EXPECT_EQ(n.text(), "own words\n\nsame time\n\nfree answer\n\nfrom the desk");
  EXPECT_EQ(n.signerText(), "own words");
  EXPECT_EQ(n.staffText(), "same time\n\nfree answer\n\nfrom the desk");

  // The author's own narrative note takes the place of the record's text; a
  // colleague's does not.
  QList<VisitNote> more = notes;
  more.append(note("other", VisitNoteKind::narrative, QStringLiteral("colleague"), 6, "rx-1"));
  EXPECT_TRUE(visitNarrative(narrativeRecord(), more).lines().first().id.startsWith(u"legacy:"));
  more.append(note("mine", VisitNoteKind::narrative, QStringLiteral("mine"), 7));
  // The colleague's note left the record's own text in place; one by the record's author removes
  // it, or the same account could appear twice.
  EXPECT_FALSE(legacyNarrative(narrativeRecord(), liveNotes(more)));
  EXPECT_FALSE(visitNarrative(narrativeRecord(), more).lines().first().id.startsWith(u"legacy:"));

  EXPECT_EQ(VisitNarrative::join({{.id = "1", .text = "a"}, {.id = "2", .text = "  "}, {.id = "3", .text = "b"}}),
            "a\n\nb");
}

TEST(VisitNarrativeTest, ThePacketKeepsTheNarrativeWholeAndTheNewestMessagesThatFit) {
  VisitRecord r = narrativeRecord();
  r.narrative.clear();
  const QString exact(12000, u'n');
  EXPECT_EQ(visitNarrative(r, {note("n", VisitNoteKind::narrative, exact, 1)}).packetText(), exact);

  // The two narratives and the blank line between them take 5500 + 2 + 5496 = 10998 of 12000. One
  // message with its separator needs 602, which brings it to 11600; a second would reach 12202.
  // Messages are therefore taken from the newest back, and the closing mark counts the two left
  // out.
  const QList<VisitNote> notes = {note("n1", VisitNoteKind::narrative, QString(5500, u'a'), 1),
                                  note("n2", VisitNoteKind::narrative, QString(5496, u'b'), 2, "rx-1"),
                                  note("m1", VisitNoteKind::message, QString(600, u'x'), 3, "rx-1"),
                                  note("m2", VisitNoteKind::message, QString(600, u'y'), 4, "rx-1"),
                                  note("m3", VisitNoteKind::message, QString(600, u'z'), 5, "rx-1")};
  const QString packet = visitNarrative(r, notes).packetText();
  EXPECT_LE(packet.size(), 12000);
  EXPECT_TRUE(packet.contains(QString(600, u'z'))) << "the newest message fits";
  EXPECT_FALSE(packet.contains(u'y'));
  EXPECT_FALSE(packet.contains(u'x'));
  EXPECT_TRUE(packet.endsWith(u"\n\n(… 2)"));
  EXPECT_TRUE(packet.startsWith(QString(5500, u'a') + QStringLiteral("\n\n") + QString(5496, u'b')));

  // Narrative alone past the limit: cut, the note cut away with it, and
  // never in the middle of a surrogate pair.
  const QString tooth = QString::fromUcs4(U"\U0001F9B7");
  // The sign takes two units, so the text has 12001. A cut at 12000 would keep half of the pair,
  // and the result stops at 11999 instead.
  const QList<VisitNote> longOnes = {note("n1", VisitNoteKind::narrative, QString(11999, u'a') + tooth, 1),
                                     note("m1", VisitNoteKind::message, QStringLiteral("m"), 2, "rx-1")};
  const QString cut = visitNarrative(r, longOnes).packetText();
  EXPECT_EQ(cut, QString(11999, u'a'));
}

TEST(VisitNarrativeTest, LinesAfterTheSignatureAreTheMembersWithdrawnNotes) {
  VisitRecord r = narrativeRecord();
  VisitNote late = note("late", VisitNoteKind::narrative, QStringLiteral("late words"), 30);
  late.deleted = true;
  late.updatedAt = DateTime::utc(2024, 4, 2, 11, 0);
  VisitNote live = late;
  // Differs from the late note only in not being deleted, so its absence from the results shows
  // that just withdrawn notes are returned.
  live.id = QStringLiteral("live");
  live.deleted = false;
  const QList<VisitNote> notes = {late, live};
  EXPECT_TRUE(linesAfterSignature(r, notes, QStringLiteral("dr-1")).isEmpty()) << "a draft";
  r.status = QStringLiteral("signed");
  EXPECT_TRUE(linesAfterSignature(r, notes, QStringLiteral("dr-1")).isEmpty()) << "no signing time";
  r.signedAt = DateTime::utc(2024, 4, 2, 10, 0);
  EXPECT_TRUE(linesAfterSignature(r, notes, std::nullopt).isEmpty());
  EXPECT_EQ(noteIds(linesAfterSignature(r, notes, QStringLiteral("dr-1"))), QStringList({"late"}));
  EXPECT_TRUE(linesAfterSignature(r, notes, QStringLiteral("rx-1")).isEmpty()) << "another member's";

  // Set aside on this desk because the signature reached the server first,
  // though this desk's clock stamped it before the signing desk's did.
  VisitNote refused = late;
  refused.id = QStringLiteral("refused");
  refused.updatedAt = DateTime::utc(2024, 4, 2, 9, 58);
  // Copied before the flag is set below, so this one was withdrawn at 09:58 without being set
  // aside. That flag is what lets the other through despite a time before the 10:00 signature.
  VisitNote earlier = refused;
  earlier.id = QStringLiteral("earlier");
  refused.setAside = true;
  refused.writtenAt = DateTime::utc(2024, 4, 2, 9, 20);
  // The result is ordered by when the notes were written, 09:20 before 09:30, not by when they
  // were withdrawn.
  EXPECT_EQ(noteIds(linesAfterSignature(r, {late, refused, earlier}, QStringLiteral("dr-1"))),
            QStringList({"refused", "late"}))
      << "a note withdrawn before the signature is not one that reached it after";
  refused.body = QStringLiteral("  ");
  EXPECT_EQ(noteIds(linesAfterSignature(r, {refused}, QStringLiteral("dr-1"))), QStringList()) << "nothing to file";
}

TEST(TrustTierTest, EachRowIsTrustedAsFarAsItsSourceAndNotesGo) {
  const auto entry = [](EntrySource source, const char* status, const char* quote = "") {
    ClinicalEntry e;
    e.source = source;
    e.status = QString::fromLatin1(status);
    e.quote = QString::fromUtf8(quote);
    return e;
  };
  ClinicalEntry deletedAi = entry(EntrySource::wrapupAi, "proposed");
  deletedAi.deleted = true;
  const QList<VisitNote> notes = {
      note("staff", VisitNoteKind::narrative, QStringLiteral("Patient reports   PAIN on biting\n at 36"), 1, "rx-1")};
  struct Case {
    const char* name;
    ClinicalEntry row;
    bool isSigned;
    TrustTier expected;
  };
  // Earlier rules win. Deletion puts a row out whatever its source, and an AI proposal stays AI
  // even in a signed visit. For the dentist's own rows a signature separates confirmed from out;
  // before it, a quote found only in a colleague's note lowers the row to staff, while a blank or
  // unmatched quote does not.
  const Case cases[] = {
      {"deleted AI row", deletedAi, false, TrustTier::out},
      {"AI proposal", entry(EntrySource::dentalAi, "proposed"), false, TrustTier::ai},
      {"AI proposal, signed", entry(EntrySource::wrapupAi, "proposed"), true, TrustTier::ai},
      {"signed, confirmed", entry(EntrySource::doctorManual, "confirmed"), true, TrustTier::doctorConfirmed},
      {"signed, unconfirmed", entry(EntrySource::doctorManual, "proposed"), true, TrustTier::out},
      {"typed by the dentist", entry(EntrySource::doctorManual, "confirmed"), false, TrustTier::doctorUnsigned},
      {"said without quote", entry(EntrySource::doctorSaid, "confirmed", "  "), false, TrustTier::doctorUnsigned},
      {"quote in a colleague's note", entry(EntrySource::doctorSaid, "confirmed", "pain on  Biting"), false,
       TrustTier::staff},
      {"quote nowhere", entry(EntrySource::doctorSaid, "confirmed", "swelling"), false, TrustTier::doctorUnsigned},
  };
  for (const Case& c : cases) EXPECT_EQ(trustOfRow(c.row, notes, c.isSigned), c.expected) << c.name;

  QList<VisitNote> both = notes;
  both.append(note("own", VisitNoteKind::narrative, QStringLiteral("pain on biting"), 2));
  EXPECT_EQ(trustOfRow(entry(EntrySource::doctorSaid, "confirmed", "pain on biting"), both, false),
            TrustTier::doctorUnsigned)
      << "the dentist's own note outweighs the colleague's";
  EXPECT_EQ(trustLabel(TrustTier::staff, false), "A colleague's note");
  EXPECT_EQ(trustLabel(TrustTier::doctorConfirmed, true), "تأییدشدهٔ دندان‌پزشک");
  // A row that is out has no label to show, so callers get an empty text.
  EXPECT_TRUE(trustLabel(TrustTier::out, true).isEmpty());
}

}  // namespace
}  // namespace qiv
