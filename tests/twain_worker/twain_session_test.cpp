// The TWAIN session over the scripted DSM: each case scripts a source and
// checks the outcome, the diagnostic lines and that the session went back to
// state 1 with every triplet sent in its state and every block freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "png_writer.h"
#include "worker_test_rig.h"

namespace twain_worker {
namespace {

using test::FakeRig;
using test::readStoredPng;

// Runs captures, listings and the source chooser against a fake DSM whose behaviour each test
// scripts first. The helper capture hooks the request's callbacks, runs acquire_image and gathers
// the result, diagnostics, stages and triplet log into one Outcome. Most tests then decode the PNG
// or compare the log, and expectUnwound confirms that the session closed everything it opened. A
// table covers the refusals and odd answers of a source, while separate tests follow pixel values,
// native bitmaps and the source list.
struct Outcome {
  AcquireResult result;
  std::vector<std::string> info;
  std::vector<AcquireState> stages;
  std::vector<std::string> log;
};

// The request is taken by value so its two callbacks can be replaced without touching the caller's
// copy; other settings, such as should_stop, pass through. The callbacks refer to the local
// outcome, which is sound because acquire_image is called before this function returns. The log is
// read last and so includes the closing triplets.
Outcome capture(FakeRig& rig, AcquireRequest request = {}) {
  Outcome outcome;
  request.on_info = [&](const std::string& line) { outcome.info.push_back(line); };
  request.on_state = [&](AcquireState state) { outcome.stages.push_back(state); };
  outcome.result = acquire_image(rig.session(), request);
  outcome.log = rig.world.log();
  return outcome;
}

// Holds for failed captures as much as for good ones: an error path that skips a close or a free
// shows up here.
void expectUnwound(FakeRig& rig) {
  EXPECT_EQ(rig.world.state(), 1);
  // Compared with an empty list rather than tested with empty(), so a failure prints the offending
  // entries.
  EXPECT_EQ(rig.world.sequenceErrors(), std::vector<std::string>{});
  EXPECT_EQ(rig.memory.liveBlocks(), 0u);
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives log.size() when the entry is absent, so callers test for presence with "less than size".
std::size_t indexOf(const std::vector<std::string>& log, const std::string& entry) {
  return std::find(log.begin(), log.end(), entry) - log.begin();
}

TEST(TwainSession, MemoryTransferSendsEachTripletInItsStateAndUnwindsToStateOne) {
  FakeRig rig(FakeScenario{});
  Outcome o = capture(rig);
  ASSERT_EQ(o.result.error, "");
  EXPECT_EQ(o.result.width, 8u);
  EXPECT_EQ(o.result.height, 6u);
  EXPECT_EQ(o.result.bit_depth, 16);
  EXPECT_EQ(o.stages,
            (std::vector<AcquireState>{AcquireState::opening, AcquireState::waiting, AcquireState::transferring}));
  // The order follows the TWAIN states. Capabilities are negotiated while the source is open but
  // not enabled, and what was set is read back because a source may settle on another value.
  // ENDXFER must end the transfer before DISABLEDS, and the source must be closed before the DSM.
  EXPECT_EQ(o.log, (std::vector<std::string>{"load",
                                             "CONTROL/PARENT/OPENDSM",
                                             "CONTROL/IDENTITY/OPENDS",
                                             "CONTROL/CAPABILITY/SET ICAP_PIXELTYPE",
                                             "CONTROL/CAPABILITY/SET ICAP_BITDEPTH",
                                             "CONTROL/CAPABILITY/SET ICAP_XFERMECH",
                                             "CONTROL/CAPABILITY/GETCURRENT ICAP_XFERMECH",
                                             "CONTROL/CAPABILITY/SET CAP_XFERCOUNT",
                                             "CONTROL/CAPABILITY/GETCURRENT ICAP_PIXELTYPE",
                                             "CONTROL/CAPABILITY/GETCURRENT ICAP_BITDEPTH",
                                             "CONTROL/USERINTERFACE/ENABLEDS",
                                             "CONTROL/EVENT/PROCESSEVENT",
                                             "IMAGE/IMAGEINFO/GET",
                                             "CONTROL/SETUPMEMXFER/GET",
                                             "IMAGE/IMAGEMEMXFER/GET",
                                             "CONTROL/PENDINGXFERS/ENDXFER",
                                             "CONTROL/USERINTERFACE/DISABLEDS",
                                             "CONTROL/IDENTITY/CLOSEDS",
                                             "CONTROL/PARENT/CLOSEDSM",
                                             "unload"}));
  // A row is 8 samples of 2 bytes, 16 bytes, so all 6 rows take 96 bytes and fit the 65536-byte
  // buffer. That is why the log holds a single IMAGEMEMXFER. The rc=6 is TWRC_XFERDONE, the code
  // that comes with the last strip.
  EXPECT_EQ(o.info, (std::vector<std::string>{"negotiated: xfer=memory pixeltype=1 bitdepth=16 show_ui=1",
                                              "imageinfo: w=8 h=6 bpp=16 pixel=1 planar=0 compression=0",
                                              "setupmemxfer: min=1 max=1048576 preferred=65536 using=65536",
                                              "memxfer: rc=6 rows=6/6"}));
  expectUnwound(rig);

  const auto image = readStoredPng(o.result.png);
  // Fatal on purpose: the pixel loop below has nothing to read if the PNG did not decode.
  ASSERT_TRUE(image.ok);
  // The scenario kept its default image, so a default FakeImage yields the samples the source
  // sent.
  const FakeImage source;
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) ASSERT_EQ(image.at(x, y), source.sample(x, y)) << x << "," << y;
}

// One scripted source, one request, what must come of it.
struct SessionCase {
  const char* name;
  // May be null, which leaves the default scenario: a source that delivers its image.
  std::function<void(FakeScenario&)> script;
  // May be null for a default request; used for what the caller asks, such as a source name or a
  // hidden interface.
  std::function<void(AcquireRequest&)> ask;
  std::string error;                  // "" for an image
  std::vector<std::string> lines;     // diagnostic lines that must be among those sent
  std::vector<std::string> triplets;  // log entries that must have been sent, in this order
};

void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class ScriptedSource : public ::testing::TestWithParam<SessionCase> {};

// One body for the whole table. Besides the case's own expectations it requires a full unwind, so
// a new row gets that check without asking for it.
TEST_P(ScriptedSource, EndsAsScriptedAndUnwinds) {
  const SessionCase& c = GetParam();
  FakeScenario scenario;
  // A std::function made from nullptr is empty, and calling it would throw, hence the test before
  // the call.
  if (c.script) c.script(scenario);
  FakeRig rig(scenario);
  AcquireRequest request;
  if (c.ask) c.ask(request);
  Outcome o = capture(rig, request);
  EXPECT_EQ(o.result.error, c.error);
  // A PNG and an error exclude each other: with an error text the bytes must be empty, without one
  // they must be there.
  EXPECT_EQ(o.result.png.empty(), !c.error.empty());
  for (const auto& line : c.lines) EXPECT_TRUE(hasLine(o.info, line)) << "missing line: " << line;
  // Each search starts where the previous triplet was found, so other entries may lie between but
  // the order must hold. In a log of 20 entries a missing triplet gives 20, which fails the "less
  // than" check, and the searches after it then start at the end and fail too.
  std::size_t last = 0;
  for (const auto& triplet : c.triplets) {
    std::size_t at = std::find(o.log.begin() + last, o.log.end(), triplet) - o.log.begin();
    EXPECT_LT(at, o.log.size()) << triplet << " not sent (in this order)";
    last = std::min(at, o.log.size());
  }
  expectUnwound(rig);
}

// Returns a reference into the scenario, so what a script assigns through it stays. It needs at
// least one source in the list.
FakeSource& only(FakeScenario& s) { return s.sources.front(); }

// The way back once a source has been enabled. Closing it without DISABLEDS would send a triplet
// in the wrong state.
const std::vector<std::string> kUnwindFromEnabled{"CONTROL/USERINTERFACE/DISABLEDS", "CONTROL/IDENTITY/CLOSEDS",
                                                  "CONTROL/PARENT/CLOSEDSM", "unload"};

// An empty list of lines or triplets asks for nothing beyond the error and the unwind. Sizes
// follow from the default image, where a row is 8 samples of 2 bytes: a preferred buffer of 3
// bytes is raised to one row, 16. Forcing native skips the grey negotiation, so that row reports
// the source's own colour type and 8 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptedSource,
    ::testing::Values(
        SessionCase{"NoDsm", [](FakeScenario& s) { s.dsm = false; }, nullptr, "dsm_missing", {}, {}},
        SessionCase{"DsmDoesNotOpen", [](FakeScenario& s) { s.dsmOpens = false; }, nullptr, "open_failed", {},
                    {"CONTROL/PARENT/OPENDSM", "unload"}},
        SessionCase{"NameInAnotherCase", nullptr, [](AcquireRequest& r) { r.source = "fake sensor"; },
                    "source_not_found", {}, {"CONTROL/IDENTITY/GETFIRST", "CONTROL/PARENT/CLOSEDSM", "unload"}},
        SessionCase{"NamedSource", nullptr, [](AcquireRequest& r) { r.source = "Fake Sensor"; }, "", {}, {}},
        SessionCase{"SourceDoesNotOpen", [](FakeScenario& s) { only(s).opens = false; }, nullptr, "open_failed", {},
                    {"CONTROL/IDENTITY/OPENDS", "CONTROL/PARENT/CLOSEDSM", "unload"}},
        SessionCase{"NoDefaultSource", [](FakeScenario& s) { s.defaultSource = -1; }, nullptr, "open_failed", {}, {}},
        SessionCase{"MemoryRefusedGoesNative", [](FakeScenario& s) { only(s).acceptsMemory = false; }, nullptr, "",
                    {"negotiated: xfer=native pixeltype=1 bitdepth=16 show_ui=1", "nativexfer: rc=6 handle=yes"},
                    {"IMAGE/IMAGENATIVEXFER/GET"}},
        SessionCase{"GreyReadBackFromAnEnumeration",
                    [](FakeScenario& s) {
                      // The source refuses to be set to grey but already stands at grey, and
                      // answers with an enumeration instead of a single value. The session must go
                      // by the value read back, not by the refused SET, and must pick the current
                      // item out of the list. The next case, where the value read back is 2, falls
                      // to native instead.
                      only(s).acceptsGray = false;
                      only(s).pixelType = TWPT_GRAY;
                      only(s).pixelTypeAsEnumeration = true;
                    },
                    nullptr, "", {"negotiated: xfer=memory pixeltype=1 bitdepth=16 show_ui=1"}, {}},
        SessionCase{"NoGreyGoesNative", [](FakeScenario& s) { only(s).acceptsGray = false; }, nullptr, "",
                    {"negotiated: xfer=native pixeltype=2 bitdepth=16 show_ui=1"}, {}},
        SessionCase{"ForcedNative", nullptr, [](AcquireRequest& r) { r.force_native = true; }, "",
                    {"negotiated: xfer=native pixeltype=2 bitdepth=8 show_ui=1"}, {}},
        SessionCase{"HiddenInterface", nullptr, [](AcquireRequest& r) { r.show_ui = false; }, "",
                    {"negotiated: xfer=memory pixeltype=1 bitdepth=16 show_ui=0"}, {}},
        SessionCase{"EnableRefused", [](FakeScenario& s) { only(s).enableCode = TWRC_FAILURE; }, nullptr,
                    "enable_failed", {}, {"CONTROL/USERINTERFACE/ENABLEDS", "CONTROL/IDENTITY/CLOSEDS", "unload"}},
        // The source enabled itself with its interface: it is disabled before it is closed.
        SessionCase{"EnableCheckStatus", [](FakeScenario& s) { only(s).enableCode = TWRC_CHECKSTATUS; }, nullptr,
                    "enable_failed", {}, kUnwindFromEnabled},
        SessionCase{"BytesWrittenDontCareIsAFullBuffer",
                    [](FakeScenario& s) {
                      // The source reports "don't care" as the number of bytes written, so the
                      // session has to take the buffer as full. At 32 bytes a buffer holds two
                      // rows, and the 6 rows need three strips to reach rows=6/6.
                      only(s).image.bytesWrittenDontCare = true;
                      only(s).image.preferredBuffer = 16 * 2;  // one row of 8 samples, twice
                    },
                    nullptr, "", {"memxfer: rc=6 rows=6/6"}, {}},
        SessionCase{"PreferredDontCareTakesTheMaximum",
                    [](FakeScenario& s) { only(s).image.preferredBuffer = TWON_DONTCARE32; }, nullptr, "",
                    {"setupmemxfer: min=1 max=1048576 preferred=4294967295 using=1048576"}, {}},
        SessionCase{"NoSizesTakeSixteenRows",
                    [](FakeScenario& s) {
                      // With neither a preferred size nor a real maximum, the buffer is sized from
                      // the image: 16 rows of 16 bytes make 256. The 4294967295 in the line is
                      // TWON_DONTCARE32 printed as an unsigned number, and it must not be taken as
                      // a size to allocate.
                      only(s).image.preferredBuffer = 0;
                      only(s).image.maxBuffer = TWON_DONTCARE32;
                    },
                    nullptr, "", {"setupmemxfer: min=1 max=4294967295 preferred=0 using=256"}, {}},
        SessionCase{"BufferNeverBelowOneRow", [](FakeScenario& s) { only(s).image.preferredBuffer = 3; }, nullptr, "",
                    {"setupmemxfer: min=1 max=1048576 preferred=3 using=16"}, {}},
        SessionCase{"StripsOfOneRow", [](FakeScenario& s) { only(s).image.stripRows = 1; }, nullptr, "",
                    {"memxfer: rc=6 rows=6/6"}, {}},
        SessionCase{"ShortImageKeepsItsHeight", [](FakeScenario& s) { only(s).image.rowsSent = 2; }, nullptr, "",
                    {"memxfer: rc=6 rows=2/6"}, {}},
        // The strip that ends the transfer with a cancel or a failure is not copied.
        SessionCase{"TransferCancelledBySource",
                    [](FakeScenario& s) {
                      // Two strips of two rows arrive, then the third comes with TWRC_CANCEL,
                      // which is 3: hence rc=3 and rows=4/6. The rows already copied do not make
                      // an image.
                      only(s).image.endCode = TWRC_CANCEL;
                      only(s).image.stripRows = 2;
                    },
                    nullptr, "no_image", {"memxfer: rc=3 rows=4/6"},
                    {"CONTROL/PENDINGXFERS/ENDXFER", "CONTROL/USERINTERFACE/DISABLEDS"}},
        SessionCase{"TransferFailed", [](FakeScenario& s) { only(s).image.endCode = TWRC_FAILURE; }, nullptr,
                    "no_image", {"memxfer: rc=1 rows=0/6"}, kUnwindFromEnabled},
        SessionCase{"ImageInfoFails", [](FakeScenario& s) { only(s).image.infoFails = true; }, nullptr, "no_image",
                    {"imageinfo: MSG_GET failed"}, {"CONTROL/PENDINGXFERS/ENDXFER", "CONTROL/USERINTERFACE/DISABLEDS"}},
        SessionCase{"SetupFails", [](FakeScenario& s) { only(s).image.setupFails = true; }, nullptr, "no_image",
                    {"setupmemxfer: MSG_GET failed"}, kUnwindFromEnabled},
        SessionCase{"PlanarRefused", [](FakeScenario& s) { only(s).image.planar = true; }, nullptr, "no_image", {},
                    kUnwindFromEnabled},
        SessionCase{"ColourPixelsRefused", [](FakeScenario& s) { only(s).image.pixelType = 2; }, nullptr,
                    "no_image", {}, kUnwindFromEnabled},
        SessionCase{"ThreeBitSamplesRefused", [](FakeScenario& s) { only(s).image.bitsPerPixel = 3; }, nullptr,
                    "no_image", {}, kUnwindFromEnabled},
        SessionCase{"OverAGigabyteRefused",
                    [](FakeScenario& s) {
                      // 40000 x 40000 x 2 bytes is 3,200,000,000, more than a signed 32-bit count
                      // can hold, so the size has to be worked out in a wider type before it is
                      // compared with the limit.
                      only(s).image.width = 40000;
                      only(s).image.height = 40000;
                    },
                    nullptr, "image_too_large", {"imageinfo: w=40000 h=40000 bpp=16 pixel=1 planar=0 compression=0"},
                    kUnwindFromEnabled},
        SessionCase{"CloseRequestedBeforeAnImage", [](FakeScenario& s) { only(s).events = {"closedsreq"}; }, nullptr,
                    "no_image", {}, kUnwindFromEnabled},
        SessionCase{"CloseOkBeforeAnImage", [](FakeScenario& s) { only(s).events = {"noise", "closedsok"}; },
                    nullptr, "no_image", {}, kUnwindFromEnabled},
        SessionCase{"StoppedWhileWaiting", [](FakeScenario& s) { only(s).events = {}; },
                    [](AcquireRequest& r) { r.should_stop = [] { return true; }; }, "cancelled", {}, kUnwindFromEnabled},
        SessionCase{"PendingTransfersAreReset", [](FakeScenario& s) { only(s).pending = 1; }, nullptr, "", {},
                    {"CONTROL/PENDINGXFERS/ENDXFER", "CONTROL/PENDINGXFERS/RESET", "CONTROL/USERINTERFACE/DISABLEDS"}},
        SessionCase{"NativeWithoutBitmap",
                    [](FakeScenario& s) {
                      // Refusing memory steers the session to the native path. The transfer then
                      // reports success, rc=6, but hands over no bitmap, so the return code alone
                      // does not prove there is an image.
                      only(s).acceptsMemory = false;
                      only(s).native = "null";
                    },
                    nullptr, "no_image", {"nativexfer: rc=6 handle=null", "nativexfer: png_bytes=0"},
                    kUnwindFromEnabled},
        SessionCase{"NativeTransferFails",
                    [](FakeScenario& s) {
                      // Here the transfer itself fails with rc=1, TWRC_FAILURE, and the source
                      // must still be disabled and closed.
                      only(s).acceptsMemory = false;
                      only(s).native = "failure";
                    },
                    nullptr, "no_image", {"nativexfer: rc=1 handle=null"}, kUnwindFromEnabled},
        SessionCase{"NativeBitmapWithABadHeader",
                    [](FakeScenario& s) {
                      // A handle does arrive but its header cannot be used. The block must be
                      // freed all the same, which the count of live blocks in expectUnwound
                      // checks.
                      only(s).acceptsMemory = false;
                      only(s).native = "bad_header";
                    },
                    nullptr, "no_image", {"nativexfer: rc=6 handle=yes", "nativexfer: png_bytes=0"},
                    kUnwindFromEnabled},
        // 12000 x 12000 at 16 bits: 288 MB of pixels, more than the 32-bit worker may hold with their PNG.
        SessionCase{"ImageOverTheWorkersLimit",
                    [](FakeScenario& s) {
                      // The limit is 2 to the power 28, or 256 MiB. At 2 bytes a sample and
                      // without row padding, the largest square image under it is 11585 x 11585,
                      // or 268,424,450 bytes.
                      only(s).acceptsMemory = true;
                      only(s).image.width = 12000;
                      only(s).image.height = 12000;
                    },
                    nullptr, "image_too_large", {"imageinfo: 288000000 pixel bytes, over the limit of 268435456"},
                    kUnwindFromEnabled}));

// The worker runs as a 32-bit process: a capture's pixels and their PNG, each
// in one piece, must fit in what 2 GiB of address space leaves free.
TEST(TwainSession, TheImageLimitFitsAThirtyTwoBitProcess) { EXPECT_LE(2 * kMaxImageBytes, std::uint64_t(1) << 30); }

// Keeps the values of a 12-bit source as they are inside 16-bit samples: 4095 stays 4095 and is
// not stretched to 65535 or shifted to 65520.
TEST(TwainSession, TwelveBitGreyBecomesSixteenBitsWithoutRescaling) {
  FakeScenario scenario;
  scenario.sources[0].image.bitsPerPixel = 12;
  FakeRig rig(scenario);
  Outcome o = capture(rig);
  ASSERT_EQ(o.result.error, "");
  EXPECT_EQ(o.result.bit_depth, 16);
  const auto image = readStoredPng(o.result.png);
  ASSERT_TRUE(image.ok);
  std::uint32_t highest = 0;
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) {
      const std::uint32_t v = image.at(x, y);
      EXPECT_EQ(v, scenario.sources[0].image.sample(x, y));
      highest = std::max(highest, v);
    }
  // 4096 is 2 to the power 12, so a sample scaled up to the full 16-bit range would break this
  // bound.
  EXPECT_LT(highest, 4096u);
}

// A source that ends early still gives an image of the announced height. The rows it never sent
// must read as zero, not as leftover memory.
TEST(TwainSession, MissingRowsOfAShortImageStayBlack) {
  FakeScenario scenario;
  scenario.sources[0].image.bitsPerPixel = 8;
  scenario.sources[0].image.rowsSent = 2;
  FakeRig rig(scenario);
  Outcome o = capture(rig);
  ASSERT_EQ(o.result.error, "");
  const auto image = readStoredPng(o.result.png);
  ASSERT_TRUE(image.ok);
  ASSERT_EQ(image.height, 6u);
  // Row 1 is the last of the two rows sent. The mask brings the expected sample down to the 8 bits
  // this scenario transfers.
  EXPECT_EQ(image.at(3, 1), scenario.sources[0].image.sample(3, 1) & 0xFF);
  for (std::uint32_t y = 2; y < 6; ++y)
    for (std::uint32_t x = 0; x < 8; ++x) ASSERT_EQ(image.at(x, y), 0u) << x << "," << y;
}

// Samples under 8 bits are spread over 0-255; a source whose zero is white is inverted.
class NarrowSamples : public ::testing::TestWithParam<std::tuple<int, TW_UINT16>> {};

// Runs once for each pairing of sample width and pixel flavour, and rebuilds the expected grey
// from the raw sample.
TEST_P(NarrowSamples, AreUnpackedToEightBitGrey) {
  auto [bits, flavour] = GetParam();
  FakeScenario scenario;
  scenario.sources[0].image.bitsPerPixel = static_cast<std::int16_t>(bits);
  // One-bit data is announced as black and white, wider samples as grey, so the type and the depth
  // the session sees agree.
  scenario.sources[0].image.pixelType = bits == 1 ? TWPT_BW : TWPT_GRAY;
  // At 13 pixels the rows take 13, 26 or 52 bits, that is 2, 4 or 7 bytes with 3, 6 or 4 bits left
  // over. Unpacking that ran on across the row end would shift the later rows.
  scenario.sources[0].image.width = 13;  // rows that end inside a byte
  scenario.sources[0].pixelFlavor = flavour;
  FakeRig rig(scenario);
  Outcome o = capture(rig);
  ASSERT_EQ(o.result.error, "");
  EXPECT_EQ(o.result.bit_depth, 8);
  const auto image = readStoredPng(o.result.png);
  ASSERT_TRUE(image.ok);
  // The largest sample value: 1, 3 or 15 for 1, 2 or 4 bits.
  const unsigned top = (1u << bits) - 1;
  for (std::uint32_t y = 0; y < 6; ++y)
    for (std::uint32_t x = 0; x < 13; ++x) {
      // 255 divides evenly by 1, 3 and 15, so no rounding is involved. A 2-bit sample of 2 becomes
      // 2 * 255 / 3 = 170, and with the vanilla flavour 255 - 170 = 85.
      unsigned v = scenario.sources[0].image.sample(x, y) * 255 / top;
      if (flavour == TWPF_VANILLA) v = 255 - v;
      ASSERT_EQ(image.at(x, y), v) << x << "," << y;
    }
  expectUnwound(rig);
}

// Three widths by two flavours give six tests. Three bits is left out because the session refuses
// it, as the table above shows.
INSTANTIATE_TEST_SUITE_P(Widths, NarrowSamples,
                         ::testing::Combine(::testing::Values(1, 2, 4),
                                            ::testing::Values(TWPF_CHOCOLATE, TWPF_VANILLA)));

// Tries five bitmap kinds in both row orders. Grey ones must be turned into PNG without the
// encoder, colour ones must go through it exactly once.
TEST(TwainSession, NativeGreyBitmapsComeOutUprightAndColourGoesToTheEncoder) {
  for (const char* kind : {"gray8", "inverted8", "gray16", "colour8", "rgb24"}) {
    for (bool topDown : {false, true}) {
      FakeScenario scenario;
      scenario.sources[0].acceptsMemory = false;
      scenario.sources[0].native = kind;
      // A bitmap may store its rows bottom-up or top-down. Either way the PNG must begin with the
      // top row, so the expected values below do not depend on this flag.
      scenario.sources[0].nativeTopDown = topDown;
      FakeRig rig(scenario);
      Outcome o = capture(rig);
      ASSERT_EQ(o.result.error, "") << kind;
      EXPECT_EQ(o.result.width, 0u);  // a native transfer tells no size
      const bool coloured = std::string(kind) == "colour8" || std::string(kind) == "rgb24";
      EXPECT_EQ(rig.encoder.calls, coloured ? 1 : 0) << kind;
      if (!coloured) {
        const auto image = readStoredPng(o.result.png);
        ASSERT_TRUE(image.ok) << kind;
        const FakeImage& source = scenario.sources[0].image;
        // One pixel per row is compared, which is enough to tell a flipped image from an upright
        // one.
        for (int y = 0; y < source.height; ++y) {
          const bool deep = std::string(kind) == "gray16";
          std::uint32_t want = deep ? source.sample(0, y) & 0xFFFF : source.sample(0, y) & 0xFF;
          // The inverted kind must come out with its greys turned round, so a sample of 10 is
          // expected as 245.
          if (std::string(kind) == "inverted8") want = 255 - want;
          const std::uint32_t got = image.at(0, y);
          EXPECT_EQ(got, want) << kind << " top-down " << topDown << " row " << y;
        }
      }
      expectUnwound(rig);
    }
  }
}

// Covers how the version text is put together, how names in different encodings reach UTF-8, and
// that listing opens the DSM but no source.
TEST(TwainSession, ListsSourcesWithVersionAndMakerInTheDsmsOrder) {
  FakeScenario scenario;
  scenario.sources.resize(3);
  scenario.sources[0].name = "Sensor \"X\" \\ 2";
  scenario.sources[0].major = 2;
  scenario.sources[0].minor = 1;
  scenario.sources[0].versionInfo = "build 7";
  scenario.sources[0].manufacturer = "Acme";
  scenario.sources[1].name = "حسگر دندان";  // UTF-8 as it is
  scenario.sources[1].manufacturer = "";
  // Bytes C9 and E9 do not form valid UTF-8 here, so they are converted: C9 becomes C3 89 and E9
  // becomes C3 A9. The Persian name above is valid already and must not be converted a second
  // time.
  scenario.sources[2].name = "\xC9tude caf\xE9";  // not UTF-8: read in the ANSI code page
  FakeRig rig(scenario);
  const std::vector<SourceInfo> sources = enumerate_sources(rig.session());
  ASSERT_EQ(sources.size(), 3u);
  // The version is major.minor with the info text in parentheses; the next source has no info text
  // and shows plain "1.0".
  EXPECT_EQ(sources[0], (SourceInfo{"Sensor \"X\" \\ 2", "2.1 (build 7)", "Acme"}));
  EXPECT_EQ(sources[1], (SourceInfo{"حسگر دندان", "1.0", ""}));
  EXPECT_EQ(sources[2].name, "\xC3\x89tude caf\xC3\xA9");
  // Three sources take one GETFIRST and three GETNEXT, the last of which finds the end of the
  // list.
  EXPECT_EQ(rig.world.log(),
            (std::vector<std::string>{"load", "CONTROL/PARENT/OPENDSM", "CONTROL/IDENTITY/GETFIRST",
                                      "CONTROL/IDENTITY/GETNEXT", "CONTROL/IDENTITY/GETNEXT",
                                      "CONTROL/IDENTITY/GETNEXT", "CONTROL/PARENT/CLOSEDSM", "unload"}));
  expectUnwound(rig);
}

// Two bounds that protect the reader of the list: at most 64 entries, and at most 34 bytes of a
// name even when no zero byte ends it.
TEST(TwainSession, ListsAtMostSixtyFourSourcesAndNamesOfThirtyFourBytes) {
  FakeScenario scenario;
  scenario.sources.resize(70);
  scenario.sources[63].name = std::string(34, 'N');  // fills the field with no zero byte
  FakeRig rig(scenario);
  const std::vector<SourceInfo> sources = enumerate_sources(rig.session());
  ASSERT_EQ(sources.size(), 64u);
  EXPECT_EQ(sources[63].name, std::string(34, 'N'));
  // The search by name looks no further either.
  scenario.sources[66].name = "Past the limit";
  FakeRig second(scenario);
  AcquireRequest request;
  request.source = "Past the limit";
  // Index 66 is the 67th source. Listing and searching share the limit of 64, so a capture cannot
  // be asked by name for a source the list would not show.
  EXPECT_EQ(acquire_image(second.session(), request).error, "source_not_found");
  expectUnwound(second);
}

// Separates two failures: a DSM that is not there and one that loads but refuses to open. Neither
// may list a source or show the chooser.
TEST(TwainSession, ListAndChooserWithoutADsm) {
  FakeScenario scenario;
  scenario.dsm = false;
  FakeRig rig(scenario);
  EXPECT_FALSE(probe_dsm(rig.session()));
  EXPECT_TRUE(enumerate_sources(rig.session()).empty());
  // 0 says that no chooser was shown, unlike 1 and 2, which tell how a shown chooser ended.
  EXPECT_EQ(user_select_source(rig.session(), nullptr), 0);
  scenario.dsm = true;
  scenario.dsmOpens = false;
  FakeRig closed(scenario);
  // The probe only asks whether the DSM loads, so it answers true even though opening it fails.
  EXPECT_TRUE(probe_dsm(closed.session()));
  EXPECT_TRUE(enumerate_sources(closed.session()).empty());
  EXPECT_EQ(user_select_source(closed.session(), nullptr), 0);
  expectUnwound(closed);
}

TEST(TwainSession, ChooserTellsWhetherASourceWasPicked) {
  for (bool chooses : {false, true}) {
    FakeScenario scenario;
    scenario.userSelectChooses = chooses;
    FakeRig rig(scenario);
    // 2 means a source was picked, 1 that the chooser was shown and left without a pick.
    EXPECT_EQ(user_select_source(rig.session(), nullptr), chooses ? 2 : 1);
    // The log is the same in both cases: choosing opens no source, and the DSM is closed again
    // afterwards.
    EXPECT_EQ(rig.world.log(),
              (std::vector<std::string>{"load", "CONTROL/PARENT/OPENDSM", "CONTROL/IDENTITY/USERSELECT",
                                        "CONTROL/PARENT/CLOSEDSM", "unload"}));
    expectUnwound(rig);
  }
}

TEST(TwainSession, DefaultSourceThatDoesNotOpenMayBeChosen) {
  FakeScenario scenario;
  scenario.sources.resize(2);
  scenario.sources[0].opens = false;
  scenario.sources[1].name = "Second";
  scenario.defaultSource = 0;
  scenario.userSelectChooses = true;
  FakeRig rig(scenario);
  AcquireRequest request;
  // Permits the chooser when the default source fails to open. The request names no source, so the
  // default is tried first.
  request.allow_user_select = true;
  // The chooser's pick is the same broken default: open_failed after the chooser.
  Outcome o = capture(rig, request);
  EXPECT_EQ(o.result.error, "open_failed");
  // Proves the chooser was really reached; the error text alone would be the same without it.
  EXPECT_LT(indexOf(o.log, "CONTROL/IDENTITY/USERSELECT"), o.log.size());
  expectUnwound(rig);
}

}  // namespace
}  // namespace twain_worker
