/*
 * Plays a TWAIN source manager and its scanners in process, following a scenario read from JSON,
 * and keeps a record of what its caller did. The library handed out by load() forwards its calls
 * to FakeDsmWorld::call, which logs the triplet, checks it against the current TWAIN state, from 1
 * (not loaded) to 7 (transferring), and moves that state on. Calls out of order fail and are noted
 * as sequence errors. Driver events leave through a host and count only once they come back by
 * PROCESSEVENT. One lock guards the state, the logs and the open source.
 */
#include "fake_dsm.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace twain_worker {

namespace {

// Builds the text used in the log and the error list, such as "CONTROL/PARENT/OPENDSM". An
// argument or message not listed here appears with its number, so it can still be told apart.
std::string tripletName(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg) {
  auto group = [&]() -> std::string { return dg == DG_CONTROL ? "CONTROL" : dg == DG_IMAGE ? "IMAGE" : "DG?"; };
  auto argument = [&]() -> std::string {
    switch (dat) {
      case DAT_CAPABILITY: return "CAPABILITY";
      case DAT_EVENT: return "EVENT";
      case DAT_IDENTITY: return "IDENTITY";
      case DAT_PARENT: return "PARENT";
      case DAT_PENDINGXFERS: return "PENDINGXFERS";
      case DAT_SETUPMEMXFER: return "SETUPMEMXFER";
      case DAT_USERINTERFACE: return "USERINTERFACE";
      case DAT_IMAGEINFO: return "IMAGEINFO";
      case DAT_IMAGEMEMXFER: return "IMAGEMEMXFER";
      case DAT_IMAGENATIVEXFER: return "IMAGENATIVEXFER";
      default: return "DAT" + std::to_string(dat);
    }
  };
  auto message = [&]() -> std::string {
    switch (msg) {
      case MSG_GET: return "GET";
      case MSG_GETCURRENT: return "GETCURRENT";
      case MSG_GETFIRST: return "GETFIRST";
      case MSG_GETNEXT: return "GETNEXT";
      case MSG_SET: return "SET";
      case MSG_RESET: return "RESET";
      case MSG_OPENDSM: return "OPENDSM";
      case MSG_CLOSEDSM: return "CLOSEDSM";
      case MSG_OPENDS: return "OPENDS";
      case MSG_CLOSEDS: return "CLOSEDS";
      case MSG_USERSELECT: return "USERSELECT";
      case MSG_DISABLEDS: return "DISABLEDS";
      case MSG_ENABLEDS: return "ENABLEDS";
      case MSG_PROCESSEVENT: return "PROCESSEVENT";
      case MSG_ENDXFER: return "ENDXFER";
      default: return "MSG" + std::to_string(msg);
    }
  };
  return group() + "/" + argument() + "/" + message();
}

std::string capName(TW_UINT16 cap) {
  switch (cap) {
    case CAP_XFERCOUNT: return "CAP_XFERCOUNT";
    case ICAP_PIXELTYPE: return "ICAP_PIXELTYPE";
    case ICAP_XFERMECH: return "ICAP_XFERMECH";
    case ICAP_PIXELFLAVOR: return "ICAP_PIXELFLAVOR";
    case ICAP_BITDEPTH: return "ICAP_BITDEPTH";
    default: return "CAP" + std::to_string(cap);
  }
}

void putStr(TW_STR32& to, const std::string& text) {
  // Clearing first leaves zeroes after a short text; a long one is cut to the field's size.
  std::memset(to, 0, sizeof to);
  std::memcpy(to, text.data(), text.size() < sizeof to ? text.size() : sizeof to);
}

void fillIdentity(TW_IDENTITY& identity, const FakeSource& source, std::size_t index) {
  std::memset(&identity, 0, sizeof identity);
  // Ids start at 1 because call() reads an Id of 0 as no source. MSG_OPENDS subtracts the 1 again:
  // the third source has index 2 and Id 3.
  identity.Id = static_cast<TW_UINT32>(index + 1);
  identity.Version.MajorNum = source.major;
  identity.Version.MinorNum = source.minor;
  putStr(identity.Version.Info, source.versionInfo);
  identity.ProtocolMajor = 2;
  identity.ProtocolMinor = 4;
  identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
  putStr(identity.Manufacturer, source.manufacturer);
  putStr(identity.ProductFamily, "Fake");
  putStr(identity.ProductName, source.name);
}

// Ties the loaded state to the object's lifetime: destroying it reports the unload. It holds a
// plain reference, so the world has to outlive it.
class FakeLibrary final : public DsmLibrary {
 public:
  explicit FakeLibrary(FakeDsmWorld& world) : world_(world) {}
  ~FakeLibrary() override { world_.unloaded(); }
  TW_UINT16 entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data) override {
    return world_.call(origin, dest, dg, dat, msg, data);
  }

 private:
  FakeDsmWorld& world_;
};

// Writes the low byte first whatever the machine's own order, as a bitmap header needs: 0x1234
// becomes 34 12.
void putU16(std::uint8_t* at, std::uint16_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32le(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// An empty or unknown word gives the fallback, so a key absent from the JSON keeps the default
// code.
TW_UINT16 codeOf(const std::string& text, TW_UINT16 fallback) {
  if (text == "success") return TWRC_SUCCESS;
  if (text == "failure") return TWRC_FAILURE;
  if (text == "checkstatus") return TWRC_CHECKSTATUS;
  if (text == "cancel") return TWRC_CANCEL;
  if (text == "xferdone") return TWRC_XFERDONE;
  return fallback;
}

}  // namespace

// Brings the process down as a faulting driver would, with an access violation on Windows and
// SIGSEGV elsewhere. The abort covers a handler that lets execution go on.
void fakeFault() {
#ifdef _WIN32
  RaiseException(0xC0000005ul, 0, 0, nullptr);
#else
  std::raise(SIGSEGV);
#endif
  std::abort();
}

// The value depends on the position alone, so a reader of the image can work out the expected
// pixel for itself. With 8 bits, pixel (1, 0) is (7919 + 1) & 255 = 240, and pixel (0, 0) is 1.
std::uint32_t FakeImage::sample(std::uint32_t x, std::uint32_t y) const {
  // Shifting a 32-bit value by 32 is undefined, hence the separate case.
  const std::uint32_t mask = bitsPerPixel >= 32 ? 0xFFFFFFFFu : (1u << bitsPerPixel) - 1;
  return (x * 7919u + y * 104729u + 1u) & mask;
}

// Below 8 bits pixels are packed and the row is rounded up to whole bytes: 10 pixels of 1 bit take
// (10 + 7) / 8 = 2. Above 8 bits a pixel takes two bytes, so 10 pixels of 12 bits take 20. The
// width is widened first so that the product cannot overflow 32 bits.
std::uint64_t FakeImage::rowBytes() const {
  if (bitsPerPixel < 8) return (std::uint64_t(width) * bitsPerPixel + 7) / 8;
  return std::uint64_t(width) * (bitsPerPixel > 8 ? 2 : 1);
}

// The variable holds either the JSON itself, known by its opening brace, or the path of a file
// with it. Unset or empty gives the default scenario; a file that cannot be opened throws.
FakeScenario FakeScenario::fromEnvironment() {
  const char* value = std::getenv("QIV_TWAIN_FAKE_SCENARIO");
  if (value == nullptr || *value == 0) return FakeScenario{};
  if (*value == '{') return fromJson(value);
  std::ifstream file(value, std::ios::binary);
  if (!file) throw std::runtime_error(std::string("cannot read ") + value);
  std::ostringstream text;
  text << file.rdbuf();
  return fromJson(text.str());
}

// Each lookup falls back to the value the struct already has, so a scenario names just what
// differs from the defaults. Malformed JSON, or a value of the wrong type, throws.
FakeScenario FakeScenario::fromJson(const std::string& text) {
  using Json = nlohmann::json;
  const Json j = Json::parse(text);
  FakeScenario s;
  s.dsm = j.value("dsm", s.dsm);
  s.dsmOpens = j.value("dsmOpens", s.dsmOpens);
  s.defaultSource = j.value("defaultSource", s.defaultSource);
  s.userSelectChooses = j.value("userSelectChooses", s.userSelectChooses);
  s.readyDelayMs = j.value("readyDelayMs", s.readyDelayMs);
  s.writeReady = j.value("writeReady", s.writeReady);
  s.linesBeforeReady = j.value("linesBeforeReady", s.linesBeforeReady);
  s.replyDelayMs = j.value("replyDelayMs", s.replyDelayMs);
  if (j.contains("sources")) {
    // A given list replaces the default sources instead of adding to them, so an empty array means
    // no sources at all.
    s.sources.clear();
    for (const Json& o : j.at("sources")) {
      FakeSource f;
      f.name = o.value("name", f.name);
      f.manufacturer = o.value("manufacturer", f.manufacturer);
      f.versionInfo = o.value("versionInfo", f.versionInfo);
      f.major = o.value("major", f.major);
      f.minor = o.value("minor", f.minor);
      f.opens = o.value("opens", f.opens);
      f.acceptsGray = o.value("acceptsGray", f.acceptsGray);
      f.acceptsMemory = o.value("acceptsMemory", f.acceptsMemory);
      f.pixelFlavor = o.value("pixelFlavor", f.pixelFlavor);
      f.enableCode = codeOf(o.value("enable", std::string()), f.enableCode);
      f.window = o.value("window", f.window);
      f.closeOnWmClose = o.value("closeOnWmClose", f.closeOnWmClose);
      f.events = o.value("events", f.events);
      f.pending = o.value("pending", f.pending);
      f.native = o.value("native", f.native);
      f.nativeTopDown = o.value("nativeTopDown", f.nativeTopDown);
      f.onEnable = o.value("onEnable", f.onEnable);
      f.printOnEnable = o.value("printOnEnable", f.printOnEnable);
      f.onTransfer = o.value("onTransfer", f.onTransfer);
      if (o.contains("image")) {
        const Json& i = o.at("image");
        FakeImage& m = f.image;
        m.width = i.value("width", m.width);
        m.height = i.value("height", m.height);
        m.bitsPerPixel = i.value("bitsPerPixel", m.bitsPerPixel);
        m.pixelType = i.value("pixelType", m.pixelType);
        m.planar = i.value("planar", m.planar);
        m.infoFails = i.value("infoFails", m.infoFails);
        m.setupFails = i.value("setupFails", m.setupFails);
        m.minBuffer = i.value("minBuffer", m.minBuffer);
        m.maxBuffer = i.value("maxBuffer", m.maxBuffer);
        m.preferredBuffer = i.value("preferredBuffer", m.preferredBuffer);
        m.stripRows = i.value("stripRows", m.stripRows);
        m.rowsSent = i.value("rowsSent", m.rowsSent);
        m.bytesWrittenDontCare = i.value("bytesWrittenDontCare", m.bytesWrittenDontCare);
        m.bytesPerRow = i.value("bytesPerRow", m.bytesPerRow);
        m.endCode = codeOf(i.value("end", std::string()), m.endCode);
      }
      s.sources.push_back(std::move(f));
    }
  }
  return s;
}

namespace {

// The in-process queue: a fake message holds a mark and the source's message.
class QueueHost final : public FakeDriverHost {
 public:
  explicit QueueHost(CondvarMessages& messages) : messages_(messages) {}
  // Layout shared with eventOf(): the mark in the first four bytes, the TWAIN message in the next
  // two. memcpy is used because the buffer is raw bytes.
  void postEvent(TW_UINT16 twMessage) override {
    ThreadMessage message;
    const std::uint32_t mark = FakeDsmWorld::kMessageMark;
    std::memcpy(message.native, &mark, 4);
    std::memcpy(message.native + 4, &twMessage, 2);
    messages_.post(message);
  }
  // An empty message gives 0 in eventOf(), so PROCESSEVENT answers that it is not the driver's.
  void postNoise() override { messages_.post(ThreadMessage{}); }
  TW_UINT16 eventOf(const void* threadMessage) override {
    std::uint32_t mark = 0;
    std::memcpy(&mark, threadMessage, 4);
    if (mark != FakeDsmWorld::kMessageMark) return 0;
    TW_UINT16 twMessage = 0;
    std::memcpy(&twMessage, static_cast<const std::uint8_t*>(threadMessage) + 4, 2);
    return twMessage;
  }

 private:
  CondvarMessages& messages_;
};

}  // namespace

FakeDsmWorld::FakeDsmWorld(FakeScenario scenario, GlobalMem& memory, CondvarMessages& messages)
    : scenario_(std::move(scenario)),
      memory_(memory),
      ownHost_(std::make_unique<QueueHost>(messages)),
      host_(*ownHost_) {}

// Here the host belongs to the caller and must outlive the world.
FakeDsmWorld::FakeDsmWorld(FakeScenario scenario, GlobalMem& memory, FakeDriverHost& host)
    : scenario_(std::move(scenario)), memory_(memory), host_(host) {}

FakeDsmWorld::~FakeDsmWorld() = default;

// Null stands for a machine without a source manager. Loading in the wrong state is noted as an
// error but still goes ahead.
std::unique_ptr<DsmLibrary> FakeDsmWorld::load() {
  if (!scenario_.dsm) return nullptr;
  std::lock_guard guard(lock_);
  if (state_ != 1) errors_.push_back("load in state " + std::to_string(state_));
  state_ = 2;
  log_.push_back("load");
  return std::make_unique<FakeLibrary>(*this);
}

// Called from the library's destructor. It resets to state 1 from wherever the caller stopped,
// hiding a window that is still up, so that a later load() starts afresh.
void FakeDsmWorld::unloaded() {
  std::lock_guard guard(lock_);
  if (state_ != 2) errors_.push_back("unload in state " + std::to_string(state_));
  state_ = 1;
  open_ = nullptr;
  if (showingUi_) host_.hideWindow();
  showingUi_ = false;
  log_.push_back("unload");
}

int FakeDsmWorld::state() {
  std::lock_guard guard(lock_);
  return state_;
}
// Hands out a copy made under the lock, so the caller can read it while other threads go on
// calling.
std::vector<std::string> FakeDsmWorld::log() {
  std::lock_guard guard(lock_);
  return log_;
}
std::vector<std::string> FakeDsmWorld::sequenceErrors() {
  std::lock_guard guard(lock_);
  return errors_;
}
int FakeDsmWorld::windowsRaised() {
  std::lock_guard guard(lock_);
  return raised_;
}
void FakeDsmWorld::clearLog() {
  std::lock_guard guard(lock_);
  log_.clear();
}

// The caller must hold lock_, as errors_ and state_ are used without taking it. Failures that the
// scenario asks for return TWRC_FAILURE directly instead, which keeps them out of the sequence
// errors.
TW_UINT16 FakeDsmWorld::refuse(const std::string& triplet) {
  errors_.push_back(triplet + " in state " + std::to_string(state_));
  return TWRC_FAILURE;
}

// Takes no lock of its own: windowClosed() and call() use it with lock_ already held.
void FakeDsmWorld::postEvent(TW_UINT16 twMessage) { host_.postEvent(twMessage); }

TW_HANDLE FakeDsmWorld::findDriverWindow() {
  std::lock_guard guard(lock_);
  // The address of window_ serves as the handle, which postClose() compares against. There is one
  // only while a source that has a window is enabled and showing its interface.
  const bool shown = open_ && state_ >= 5 && showingUi_ && open_->window;
  return shown ? &window_ : nullptr;
}

void FakeDsmWorld::postClose(TW_HANDLE window) {
  if (window == &window_) windowClosed();
}

// Closing the window does not disable the source. At most it makes the source ask for that with
// CLOSEDSREQ, and the state stays as it is until DISABLEDS arrives.
void FakeDsmWorld::windowClosed() {
  std::lock_guard guard(lock_);
  log_.push_back("WM_CLOSE");
  if (open_ && state_ >= 5 && open_->closeOnWmClose) postEvent(MSG_CLOSEDSREQ);
}

WindowRect FakeDsmWorld::bringToFront(TW_HANDLE) {
  std::lock_guard guard(lock_);
  // Counts the request even with no source open; the rectangle returned is then a default one.
  ++raised_;
  return open_ ? open_->rect : WindowRect{};
}

TW_UINT16 FakeDsmWorld::call(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                             TW_MEMREF data) {
  const std::string triplet = tripletName(dg, dat, msg);
  // What a source does when it is enabled may be to hang, exit or fault:
  // outside the lock, which the worker's other threads take.
  if (dat == DAT_USERINTERFACE && msg == MSG_ENABLEDS) {
    // Copied under the lock and acted on after it is released. This comes ahead of the log and the
    // state check, so an enable that hangs or crashes leaves no log entry.
    std::string action, print;
    {
      std::lock_guard guard(lock_);
      if (open_) action = open_->onEnable, print = open_->printOnEnable;
    }
    if (!print.empty()) {
      std::fputs(print.c_str(), stdout);
      // Flushed here because the hang, exit or crash that may follow would not write out buffered
      // text.
      std::fflush(stdout);
    }
    if (action == "hang")
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    // Leaves at once, without running destructors or exit handlers.
    if (action == "exit") std::_Exit(3);
    if (action == "crash") fakeFault();
  }
  if (dat == DAT_IMAGEMEMXFER || dat == DAT_IMAGENATIVEXFER) {
    bool crash;
    {
      std::lock_guard guard(lock_);
      crash = open_ && open_->onTransfer == "crash";
    }
    if (crash) fakeFault();
  }

  std::lock_guard guard(lock_);
  std::string entry = triplet;
  // The capability's name goes into the log entry alone, as in "CONTROL/CAPABILITY/SET
  // ICAP_PIXELTYPE"; error texts keep the bare triplet.
  if (dat == DAT_CAPABILITY && data) entry.append(" ").append(capName(static_cast<TW_CAPABILITY*>(data)->Cap));
  // Logged before the checks, so a refused call appears both here and among the errors.
  log_.push_back(entry);
  if (origin == nullptr || data == nullptr) return refuse(triplet + " without origin or data");
  // A null dest addresses the source manager itself, any other the open source.
  const bool toSource = dest != nullptr;
  if (toSource && (open_ == nullptr || dest->Id == 0)) return refuse(triplet + " to no open source");

  if (dg == DG_CONTROL && dat == DAT_PARENT) {
    if (msg == MSG_OPENDSM) {
      if (state_ != 2) return refuse(triplet);
      // A scripted refusal: the state stays 2 and no sequence error is recorded.
      if (!scenario_.dsmOpens) return TWRC_FAILURE;
      origin->Id = 1000;
      state_ = 3;
      return TWRC_SUCCESS;
    }
    if (msg == MSG_CLOSEDSM) {
      if (state_ != 3) return refuse(triplet);
      state_ = 2;
      return TWRC_SUCCESS;
    }
  }
  if (dg == DG_CONTROL && dat == DAT_IDENTITY) {
    auto* identity = static_cast<TW_IDENTITY*>(data);
    if (state_ < 3) return refuse(triplet);
    switch (msg) {
      // Restarts the listing, then falls through to deliver the first entry. With two sources the
      // third call returns ENDOFLIST; with none the first one does.
      case MSG_GETFIRST: listed_ = 0; [[fallthrough]];
      case MSG_GETNEXT:
        if (listed_ >= scenario_.sources.size()) return TWRC_ENDOFLIST;
        fillIdentity(*identity, scenario_.sources[listed_], listed_);
        ++listed_;
        return TWRC_SUCCESS;
      case MSG_USERSELECT:
        if (state_ != 3) return refuse(triplet);
        // A default index outside the list, such as -1, means there is nothing to choose and reads
        // as the user cancelling.
        if (!scenario_.userSelectChooses || scenario_.defaultSource < 0 ||
            scenario_.defaultSource >= int(scenario_.sources.size()))
          return TWRC_CANCEL;
        fillIdentity(*identity, scenario_.sources[scenario_.defaultSource], scenario_.defaultSource);
        return TWRC_SUCCESS;
      case MSG_OPENDS: {
        if (state_ != 3) return refuse(triplet);
        std::size_t index = 0;
        // An empty product name asks for the default source. Otherwise the Id decides and the name
        // is not compared: Id 2 opens index 1.
        if (identity->ProductName[0] == 0) {
          if (scenario_.defaultSource < 0 || scenario_.defaultSource >= int(scenario_.sources.size()))
            return TWRC_FAILURE;
          index = static_cast<std::size_t>(scenario_.defaultSource);
        } else {
          if (identity->Id == 0 || identity->Id > scenario_.sources.size()) return TWRC_FAILURE;
          index = identity->Id - 1;
        }
        FakeSource& source = scenario_.sources[index];
        if (!source.opens) return TWRC_FAILURE;
        // Writes the full identity back, so a caller that asked for the default learns which
        // source it got and the Id to address it by.
        fillIdentity(*identity, source, index);
        // Points into scenario_.sources, so that list must not grow or shrink while a source is
        // open.
        open_ = &source;
        rowsDelivered_ = 0;
        state_ = 4;
        return TWRC_SUCCESS;
      }
      case MSG_CLOSEDS:
        // Valid from state 4 alone: an enabled source has to be disabled before it is closed.
        if (state_ != 4) return refuse(triplet);
        open_ = nullptr;
        state_ = 3;
        return TWRC_SUCCESS;
      default: break;
    }
  }
  // Stops calls without a dest that matched no branch above. Past this point open_ is known to be
  // set, as the check near the top refused a dest with no source open.
  if (!toSource) return refuse(triplet + " (not a DSM triplet)");
  FakeSource& source = *open_;

  if (dg == DG_CONTROL && dat == DAT_CAPABILITY) {
    // Values can be read in later states too, but set only before the source is enabled.
    if (state_ < 4 || (msg == MSG_SET && state_ != 4)) return refuse(triplet);
    return capability(msg, *static_cast<TW_CAPABILITY*>(data));
  }
  if (dg == DG_CONTROL && dat == DAT_USERINTERFACE) {
    auto* ui = static_cast<TW_USERINTERFACE*>(data);
    if (msg == MSG_ENABLEDS) {
      if (state_ != 4) return refuse(triplet);
      // Any other code, such as a cancel, means the source was not enabled, so the state stays 4.
      if (source.enableCode != TWRC_SUCCESS && source.enableCode != TWRC_CHECKSTATUS) return source.enableCode;
      state_ = 5;
      // CHECKSTATUS reports that the source shows its interface although it was asked not to, so
      // it counts as showing either way.
      showingUi_ = ui->ShowUI != 0 || source.enableCode == TWRC_CHECKSTATUS;
      if (showingUi_ && source.window) host_.showWindow(source.rect);
      // Queued in the scenario's order, and without effect on the state until the caller passes
      // them back through PROCESSEVENT. Unknown words are skipped.
      for (const std::string& event : source.events) {
        if (event == "xferready") postEvent(MSG_XFERREADY);
        else if (event == "closedsreq") postEvent(MSG_CLOSEDSREQ);
        else if (event == "closedsok") postEvent(MSG_CLOSEDSOK);
        else if (event == "noise") host_.postNoise();
      }
      return source.enableCode;
    }
    if (msg == MSG_DISABLEDS) {
      if (state_ != 5) return refuse(triplet);
      state_ = 4;
      if (showingUi_) host_.hideWindow();
      showingUi_ = false;
      return TWRC_SUCCESS;
    }
  }
  if (dg == DG_CONTROL && dat == DAT_EVENT && msg == MSG_PROCESSEVENT) {
    if (state_ < 5) return refuse(triplet);
    auto* event = static_cast<TW_EVENT*>(data);
    // 0 means the message is not the driver's, and the caller is told to handle it itself.
    event->TWMessage = host_.eventOf(event->pEvent);
    if (event->TWMessage == 0) return TWRC_NOTDSEVENT;
    // The step from 5 to 6 happens here, not when the event is posted. A second XFERREADY before
    // the transfer has ended is therefore a sequence error.
    if (event->TWMessage == MSG_XFERREADY) {
      if (state_ != 5) return refuse(triplet + " XFERREADY");
      state_ = 6;
    }
    return TWRC_DSEVENT;
  }
  if (dg == DG_IMAGE && dat == DAT_IMAGEINFO && msg == MSG_GET) {
    if (state_ != 6 && state_ != 7) return refuse(triplet);
    if (source.image.infoFails) return TWRC_FAILURE;
    auto* info = static_cast<TW_IMAGEINFO*>(data);
    *info = TW_IMAGEINFO{};
    info->ImageWidth = source.image.width;
    info->ImageLength = source.image.height;
    info->SamplesPerPixel = 1;
    info->BitsPerSample[0] = source.image.bitsPerPixel;
    info->BitsPerPixel = source.image.bitsPerPixel;
    info->Planar = source.image.planar;
    info->PixelType = source.image.pixelType;
    return TWRC_SUCCESS;
  }
  if (dg == DG_CONTROL && dat == DAT_SETUPMEMXFER && msg == MSG_GET) {
    if (state_ < 4 || state_ > 6) return refuse(triplet);
    if (source.image.setupFails) return TWRC_FAILURE;
    *static_cast<TW_SETUPMEMXFER*>(data) =
        TW_SETUPMEMXFER{source.image.minBuffer, source.image.maxBuffer, source.image.preferredBuffer};
    return TWRC_SUCCESS;
  }
  if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER && msg == MSG_GET) {
    if (state_ != 6 && state_ != 7) return refuse(triplet);
    return memoryStrip(*static_cast<TW_IMAGEMEMXFER*>(data));
  }
  if (dg == DG_IMAGE && dat == DAT_IMAGENATIVEXFER && msg == MSG_GET) {
    // State 6 alone, unlike memory strips: a native transfer delivers the whole picture in one
    // call and moves on to 7.
    if (state_ != 6) return refuse(triplet);
    return nativeBitmap(*static_cast<TW_HANDLE*>(data));
  }
  if (dg == DG_CONTROL && dat == DAT_PENDINGXFERS) {
    auto* pending = static_cast<TW_PENDINGXFERS*>(data);
    if (msg == MSG_ENDXFER) {
      if (state_ != 6 && state_ != 7) return refuse(triplet);
      // The scripted count is reported as it stands and not counted down here. Anything above zero
      // goes back to state 6 for another image, zero to state 5.
      pending->Count = source.pending;
      state_ = source.pending ? 6 : 5;
      return TWRC_SUCCESS;
    }
    // Drops the images still waiting; one already being transferred must be ended with ENDXFER
    // first.
    if (msg == MSG_RESET) {
      if (state_ != 6) return refuse(triplet);
      pending->Count = 0;
      state_ = 5;
      return TWRC_SUCCESS;
    }
  }
  // A call with no branch here is recorded as an error, so a new kind of call made by the worker
  // shows up in the tests.
  return refuse(triplet + " (not scripted)");
}

// Finds the source's field for the capability, then reads or writes it, so a later GETCURRENT
// returns what was set. An unknown capability fails without a sequence error, as real sources may
// lack one. Runs with lock_ held.
TW_UINT16 FakeDsmWorld::capability(TW_UINT16 msg, TW_CAPABILITY& capability) {
  FakeSource& source = *open_;
  TW_UINT16* current = nullptr;
  switch (capability.Cap) {
    case ICAP_PIXELTYPE: current = &source.pixelType; break;
    case ICAP_BITDEPTH: current = &source.bitDepth; break;
    case ICAP_PIXELFLAVOR: current = &source.pixelFlavor; break;
    case ICAP_XFERMECH: current = &source.xferMech; break;
    case CAP_XFERCOUNT: current = &source.xferCount; break;
    default: break;
  }
  if (current == nullptr) return TWRC_FAILURE;

  if (msg == MSG_SET) {
    // The kind, the handle and the size are checked before the copy, so a short or missing
    // container is never read.
    if (capability.ConType != TWON_ONEVALUE || capability.hContainer == nullptr ||
        memory_.size(capability.hContainer) < sizeof(TW_ONEVALUE))
      return TWRC_FAILURE;
    TW_ONEVALUE one;
    std::memcpy(&one, memory_.lock(capability.hContainer), sizeof one);
    memory_.unlock(capability.hContainer);
    // Grey is the one pixel type that can be set, and only if the source takes it. The bit depth,
    // flavour and count below are stored without a check.
    if (capability.Cap == ICAP_PIXELTYPE && (!source.acceptsGray || one.Item != TW_UINT32(TWPT_GRAY)))
      return TWRC_FAILURE;
    if (capability.Cap == ICAP_XFERMECH && one.Item == TWSX_MEMORY && !source.acceptsMemory) return TWRC_FAILURE;
    *current = static_cast<TW_UINT16>(one.Item);
    return TWRC_SUCCESS;
  }
  if (msg == MSG_GETCURRENT) {
    // Answers with a list in place of a single value. Item i holds the value i, so the current
    // value is also its own index: a value of 1 is found at index 1.
    if (capability.Cap == ICAP_PIXELTYPE && source.pixelTypeAsEnumeration) {
      // The struct's header up to ItemList, followed by three 16-bit items: 6 bytes more.
      TW_HANDLE block = memory_.alloc(offsetof(TW_ENUMERATION, ItemList) + 3 * 2);
      TW_ENUMERATION list{};
      list.ItemType = TWTY_UINT16;
      list.NumItems = 3;
      list.CurrentIndex = *current;
      auto* at = static_cast<std::uint8_t*>(memory_.lock(block));
      std::memcpy(at, &list, offsetof(TW_ENUMERATION, ItemList));
      for (std::uint16_t i = 0; i < 3; ++i) std::memcpy(at + offsetof(TW_ENUMERATION, ItemList) + 2 * i, &i, 2);
      memory_.unlock(block);
      capability.ConType = TWON_ENUMERATION;
      capability.hContainer = block;
      return TWRC_SUCCESS;
    }
    // The block passes to the caller with the reply; nothing here frees it.
    TW_HANDLE block = memory_.alloc(sizeof(TW_ONEVALUE));
    TW_ONEVALUE one{TWTY_UINT16, *current};
    std::memcpy(memory_.lock(block), &one, sizeof one);
    memory_.unlock(block);
    capability.ConType = TWON_ONEVALUE;
    capability.hContainer = block;
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

// Copies the next run of whole rows into the caller's buffer, with rowsDelivered_ remembering the
// place between calls. Runs with lock_ held, from call().
TW_UINT16 FakeDsmWorld::memoryStrip(TW_IMAGEMEMXFER& strip) {
  const FakeImage& image = open_->image;
  if (strip.Memory.Flags != (TWMF_APPOWNS | TWMF_POINTER) || strip.Memory.TheMem == nullptr)
    return refuse("IMAGEMEMXFER without an application buffer");
  // Set before the checks below, so a strip that fails still leaves a transfer for the caller to
  // end with ENDXFER.
  state_ = 7;
  const std::uint64_t rowBytes = image.rowBytes();
  if (rowBytes == 0 || image.width < 1 || image.height < 1) return TWRC_FAILURE;
  // Negative means the whole picture, and a number above the height is cut to it. A smaller one
  // ends the transfer early: 60 of 100 rows sends 60 and then the end code.
  const std::uint32_t toSend = image.rowsSent < 0 || image.rowsSent > image.height
                                   ? static_cast<std::uint32_t>(image.height)
                                   : static_cast<std::uint32_t>(image.rowsSent);
  // Whole rows only: a 1000-byte buffer and 300-byte rows give 3. A stripRows of 2 lowers that to
  // 2, and the last strip may be shorter still.
  std::uint64_t fit = strip.Memory.Length / rowBytes;
  if (image.stripRows && image.stripRows < fit) fit = image.stripRows;
  const std::uint32_t rows = static_cast<std::uint32_t>(std::min<std::uint64_t>(fit, toSend - rowsDelivered_));
  // Without this, a buffer smaller than one row would get empty strips reported as success for
  // ever.
  if (rows == 0 && rowsDelivered_ < toSend) return TWRC_FAILURE;
  // The picture is packed once for the open source and reused for its later strips, so the image
  // must not change between them.
  if (packedFor_ != open_) {
    packed_.assign(static_cast<std::size_t>(rowBytes * std::uint32_t(image.height)), 0);
    for (std::uint32_t y = 0; y < std::uint32_t(image.height); ++y) {
      std::uint8_t* row = packed_.data() + y * rowBytes;
      for (std::uint32_t x = 0; x < std::uint32_t(image.width); ++x) {
        const std::uint32_t v = image.sample(x, y);
        if (image.bitsPerPixel > 8) {
          putU16(row + 2 * x, static_cast<std::uint16_t>(v));
        } else if (image.bitsPerPixel == 8) {
          row[x] = static_cast<std::uint8_t>(v);
        } else {
          const std::uint64_t bit = std::uint64_t(x) * image.bitsPerPixel;
          // The leftmost pixel takes the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1 by
          // 8 - 4 - 4 = 0, so both share a byte. This fits depths of 1, 2 and 4, where no pixel
          // crosses a byte, and relies on the buffer starting as zeroes.
          row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - image.bitsPerPixel - bit % 8));
        }
      }
    }
    packedFor_ = open_;
  }
  std::memcpy(strip.Memory.TheMem, packed_.data() + rowsDelivered_ * rowBytes,
              static_cast<std::size_t>(rows * rowBytes));
  strip.Compression = 0;
  // A scripted value changes just what is reported; the rows themselves stay rowBytes apart.
  strip.BytesPerRow = image.bytesPerRow ? image.bytesPerRow : static_cast<TW_UINT32>(rowBytes);
  strip.Columns = static_cast<TW_UINT32>(image.width);
  strip.Rows = rows;
  strip.XOffset = 0;
  strip.YOffset = rowsDelivered_;
  strip.BytesWritten = image.bytesWrittenDontCare ? TWON_DONTCARE32
                       : image.bytesWrittenSet    ? image.bytesWritten
                                                  : static_cast<TW_UINT32>(rows * rowBytes);
  rowsDelivered_ += rows;
  // The end code comes with the last rows, not in a call after them. If no rows are to be sent,
  // the first call returns it with an empty strip.
  return rowsDelivered_ >= toSend ? image.endCode : TWRC_SUCCESS;
}

// Builds a device-independent bitmap in one block: a 40-byte header, a palette for 8 bits, then
// the rows. The handle is cleared first, so a scripted failure leaves it null, and the block is
// left to the caller to free.
TW_UINT16 FakeDsmWorld::nativeBitmap(TW_HANDLE& bitmap) {
  const FakeSource& source = *open_;
  const FakeImage& image = source.image;
  bitmap = nullptr;
  if (source.native == "failure") return TWRC_FAILURE;
  state_ = 7;
  // Reports a finished transfer with no bitmap, to try a caller that trusts the return code alone.
  if (source.native == "null") return TWRC_XFERDONE;
  const bool rgb = source.native == "rgb24";
  const bool deep = source.native == "gray16";
  const int bits = rgb ? 24 : deep ? 16 : 8;
  const std::uint32_t colours = bits == 8 ? 256 : 0;
  const std::uint32_t width = static_cast<std::uint32_t>(image.width),
                      height = static_cast<std::uint32_t>(image.height);
  // Bitmap rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 ×
  // 4 = 32 bytes.
  const std::uint32_t stride = (bits * width + 31) / 32 * 4;
  // For 10 × 2 pixels of 8 bits: 40 + 4 × 256 + 12 × 2 = 1088 bytes.
  const std::size_t size = 40 + 4 * colours + std::size_t(stride) * height;
  bitmap = memory_.alloc(size);
  auto* dib = static_cast<std::uint8_t*>(memory_.lock(bitmap));
  putU32le(dib, 40);
  putU32le(dib + 4, width);
  // In this format a negative height marks rows stored from the top down.
  putU32le(dib + 8, source.nativeTopDown ? static_cast<std::uint32_t>(-std::int32_t(height)) : height);
  putU16(dib + 12, 1);
  putU16(dib + 14, static_cast<std::uint16_t>(bits));
  // The number of palette colours used; 0 means the full palette for the depth. The bad header
  // claims far more entries than the block holds.
  putU32le(dib + 32, source.native == "bad_header" ? 100000u : 0u);
  for (std::uint32_t i = 0; i < colours; ++i) {
    std::uint8_t grey = static_cast<std::uint8_t>(source.native == "inverted8" ? 255 - i : i);
    std::uint8_t* e = dib + 40 + 4 * i;
    // Palette bytes run blue, green, red. The inverted palette maps index 0 to white, and
    // "colour8" makes entry 5 pure red so that a single entry is not grey.
    e[0] = e[1] = e[2] = grey;
    if (source.native == "colour8" && i == 5) e[0] = e[1] = 0, e[2] = 255;
  }
  std::uint8_t* rows = dib + 40 + 4 * colours;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Row y of the picture, from the top.
    std::uint8_t* row = rows + std::size_t(source.nativeTopDown ? y : height - 1 - y) * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      // Used for 8 and 16 bits. The 24-bit picture takes its blue, green and red from x, y and x +
      // y instead, cut to a byte, so swapped channels or flipped rows can be told apart.
      const std::uint32_t v = image.sample(x, y);
      if (bits == 8) row[x] = static_cast<std::uint8_t>(v);
      else if (bits == 16) putU16(row + 2 * x, static_cast<std::uint16_t>(v));
      else
        row[3 * x] = static_cast<std::uint8_t>(x), row[3 * x + 1] = static_cast<std::uint8_t>(y),
                row[3 * x + 2] = static_cast<std::uint8_t>(x + y);
    }
  }
  memory_.unlock(bitmap);
  return TWRC_XFERDONE;
}

}  // namespace twain_worker
