// A scripted Data Source Manager with its sources, in process: it answers
// exactly the triplets the worker sends, keeps the TWAIN state of the session
// (1 to 7) and refuses a triplet sent in the wrong state, logs every triplet,
// posts the source's events to the main thread's queue, and shows a driver
// window that answers WM_CLOSE with a close request. Tests read the log and
// the state; the fake worker program runs the worker over it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portable_seams.h"

namespace twain_worker {

struct FakeImage {
  std::int32_t width = 8;
  std::int32_t height = 6;
  std::int16_t bitsPerPixel = 16;
  std::int16_t pixelType = TWPT_GRAY;
  bool planar = false;
  bool infoFails = false;
  bool setupFails = false;
  TW_UINT32 minBuffer = 1, maxBuffer = 1u << 20, preferredBuffer = 65536;
  std::uint32_t stripRows = 0;        // rows per strip; 0: as many as the buffer holds
  std::int32_t rowsSent = -1;         // rows delivered before the end; -1: all
  bool bytesWrittenDontCare = false;  // strips say TWON_DONTCARE32 for the bytes written
  bool bytesWrittenSet = false;       // strips say bytesWritten for the bytes written, whatever they hold
  TW_UINT32 bytesWritten = 0;
  TW_UINT32 bytesPerRow = 0;          // what strips say a row holds; 0: the true size
  TW_UINT16 endCode = TWRC_XFERDONE;  // the last strip's return code
  // The sample at (x, y), within the image's bits per pixel.
  std::uint32_t sample(std::uint32_t x, std::uint32_t y) const;
  std::uint64_t rowBytes() const;  // of a packed source row
};

struct FakeSource {
  std::string name = "Fake Sensor";
  std::string manufacturer = "Fake Maker";
  std::string versionInfo;
  TW_UINT16 major = 1, minor = 0;
  bool opens = true;
  bool acceptsGray = true;
  bool acceptsMemory = true;
  TW_UINT16 pixelType = 2;  // current ICAP_PIXELTYPE before the worker sets it
  TW_UINT16 bitDepth = 8;
  TW_UINT16 pixelFlavor = TWPF_CHOCOLATE;
  TW_UINT16 xferMech = TWSX_NATIVE;
  TW_UINT16 xferCount = 0xFFFF;
  bool pixelTypeAsEnumeration = false;
  TW_UINT16 enableCode = TWRC_SUCCESS;
  bool window = true;  // shows a window while enabled with its interface
  bool closeOnWmClose = true;
  WindowRect rect{100, 80, 740, 560};
  std::vector<std::string> events{"xferready"};  // posted once enabled: xferready, closedsreq, closedsok, noise
  std::uint16_t pending = 0;                     // transfers left after the first
  FakeImage image;
  std::string native = "gray8";  // gray8, inverted8, colour8, gray16, rgb24, bad_header, null, failure
  bool nativeTopDown = false;
  std::string onEnable;       // hang, exit, crash
  std::string printOnEnable;  // what the driver prints to the standard output when enabled
  std::string onTransfer;     // crash
};

struct FakeScenario {
  bool dsm = true;
  bool dsmOpens = true;
  std::vector<FakeSource> sources{FakeSource{}};
  int defaultSource = 0;  // -1: none
  bool userSelectChooses = false;
  // What the fake program does around the protocol.
  int readyDelayMs = 0;
  bool writeReady = true;
  std::vector<std::string> linesBeforeReady;
  int replyDelayMs = 0;

  // From the JSON form (missing keys keep their defaults); throws on text that is not JSON.
  static FakeScenario fromJson(const std::string& text);
  // From QIV_TWAIN_FAKE_SCENARIO: the JSON itself, or the name of a file holding it;
  // unset, the defaults. Throws when it cannot be read.
  static FakeScenario fromEnvironment();
};

// Where the scripted source's events and window go: the worker's in-process
// queue in the tests, the thread's own queue and a real window in the fake
// TWAINDSM.dll of the Windows build.
class FakeDriverHost {
 public:
  virtual ~FakeDriverHost() = default;
  virtual void postEvent(TW_UINT16 twMessage) = 0;
  virtual void postNoise() = 0;  // a message of the thread that is not the source's
  // The source's message that a thread message stands for, or 0.
  virtual TW_UINT16 eventOf(const void* threadMessage) = 0;
  virtual void showWindow(const WindowRect&) {}
  virtual void hideWindow() {}
};

class FakeDsmWorld final : public DsmLoader, public DriverWindows {
 public:
  // Over the in-process queue, with a window that is only a mark.
  FakeDsmWorld(FakeScenario scenario, GlobalMem& memory, CondvarMessages& messages);
  FakeDsmWorld(FakeScenario scenario, GlobalMem& memory, FakeDriverHost& host);
  ~FakeDsmWorld() override;

  std::unique_ptr<DsmLibrary> load() override;
  TW_HANDLE findDriverWindow() override;
  void postClose(TW_HANDLE window) override;
  WindowRect bringToFront(TW_HANDLE window) override;

  int state();
  std::vector<std::string> log();
  std::vector<std::string> sequenceErrors();
  int windowsRaised();
  void clearLog();
  TW_UINT16 call(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
  void unloaded();
  FakeSource* openSource() { return open_; }
  // The driver's window was asked to close: a source that answers it asks to be closed.
  void windowClosed();

  // The marker of the fake's own messages in a ThreadMessage.
  static constexpr std::uint32_t kMessageMark = 0x51464453;

 private:
  TW_UINT16 refuse(const std::string& triplet);
  TW_UINT16 capability(TW_UINT16 msg, TW_CAPABILITY& capability);
  TW_UINT16 memoryStrip(TW_IMAGEMEMXFER& strip);
  TW_UINT16 nativeBitmap(TW_HANDLE& bitmap);
  void postEvent(TW_UINT16 twMessage);

  FakeScenario scenario_;
  GlobalMem& memory_;
  std::unique_ptr<FakeDriverHost> ownHost_;
  FakeDriverHost& host_;
  std::mutex lock_;
  int state_ = 1;
  FakeSource* open_ = nullptr;
  bool showingUi_ = false;
  std::uint32_t rowsDelivered_ = 0;
  // The open source's image as it sends it, made once: strips are copied from it.
  std::vector<std::uint8_t> packed_;
  const FakeSource* packedFor_ = nullptr;
  std::vector<std::string> log_;
  std::vector<std::string> errors_;
  int raised_ = 0;
  std::size_t listed_ = 0;
  int window_ = 0;  // the driver window's handle points here
};

[[noreturn]] void fakeFault();

}  // namespace twain_worker
