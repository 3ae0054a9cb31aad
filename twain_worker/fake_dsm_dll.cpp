// The scripted DSM as a 32-bit TWAINDSM.dll, for the Windows build's tests:
// placed beside qiv_twain_worker.exe it is what the worker loads, so that
// the worker's own Win32 path (the library and its stdcall entry, global
// blocks, the thread's messages, the driver's window and its WM_CLOSE) runs
// over the same scenario the in-process tests use, read from
// QIV_TWAIN_FAKE_SCENARIO. The worker loads the library for each command, so
// each load starts the scripted session afresh.
#ifdef _WIN32

#include <windows.h>

#include <cstdio>
#include <memory>

#include "fake_dsm.h"
#include "win32_platform.h"

namespace {

using namespace twain_worker;

constexpr UINT kSourceMessage = WM_APP + 0x51;  // wParam: the source's TWAIN message
constexpr UINT kNoiseMessage = WM_APP + 0x52;
const wchar_t* const kWindowClass = L"QivFakeDriverWindow";

HINSTANCE dllInstance = nullptr;
FakeDsmWorld* world = nullptr;

LRESULT CALLBACK driverProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  // The driver answers WM_CLOSE as drivers do: it asks the application to close it.
  if (message == WM_CLOSE) {
    if (world) world->windowClosed();
    return 0;
  }
  return DefWindowProcW(window, message, w, l);
}

class ThreadHost final : public FakeDriverHost {
 public:
  void postEvent(TW_UINT16 twMessage) override {
    PostThreadMessageW(GetCurrentThreadId(), kSourceMessage, twMessage, 0);
  }
  void postNoise() override { PostThreadMessageW(GetCurrentThreadId(), kNoiseMessage, 0, 0); }
  TW_UINT16 eventOf(const void* threadMessage) override {
    const MSG* message = static_cast<const MSG*>(threadMessage);
    return message->message == kSourceMessage ? static_cast<TW_UINT16>(message->wParam) : 0;
  }
  void showWindow(const WindowRect& rect) override {
    window_ = CreateWindowExW(0, kWindowClass, L"Fake driver", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, dllInstance, nullptr);
  }
  void hideWindow() override {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  HWND window_ = nullptr;
};

FakeScenario readScenario() {
  try {
    return FakeScenario::fromEnvironment();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "TWAINDSM.dll (fake): unreadable scenario: %s\n", error.what());
    return FakeScenario{};
  }
}

struct Session {
  Win32GlobalMem memory;
  ThreadHost host;
  FakeDsmWorld world{readScenario(), memory, host};
  std::unique_ptr<DsmLibrary> library = world.load();
};
Session* session = nullptr;

}  // namespace

extern "C" __declspec(dllexport) TW_UINT16 TW_CALLINGSTYLE
    DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
  if (session == nullptr) {
    session = new Session;
    world = &session->world;
  }
  return session->library->entry(origin, dest, dg, dat, msg, data);
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    dllInstance = instance;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = driverProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassExW(&windowClass);
  } else if (reason == DLL_PROCESS_DETACH) {
    if (session) {
      session->library.reset();
      const auto errors = session->world.sequenceErrors();
      for (const auto& error : errors) std::fprintf(stderr, "TWAINDSM.dll (fake): sequence error: %s\n", error.c_str());
    }
    world = nullptr;
    // Left to the process's end: freeing it here could run destructors of a
    // library already torn down.
    session = nullptr;
    UnregisterClassW(kWindowClass, instance);
  }
  return TRUE;
}

#endif
