/*
 * Implements the worker's platform interfaces on Win32: loading the Data Source Manager, global
 * memory, the message queue, driver windows, standard handles and PNG encoding. makeNativePlatform
 * builds the set, and the driver-window object keeps a reference to the message object so that it
 * can search the thread that owns the host window. The wake event links the threads: another
 * thread sets it, and the waiting thread returns from its wait as if a message had come. Standard
 * output must be taken over before driver code runs, so that protocol lines keep a handle of their
 * own. Failures come back as null, false, zero or an empty value, not as exceptions.
 */
#ifdef _WIN32

#include "win32_platform.h"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

// GDI+'s headers need the OLE types that WIN32_LEAN_AND_MEAN leaves out, and
// take the smaller of two values through min and max.
#include <objidl.h>
#include <algorithm>
namespace Gdiplus {
using std::max;
using std::min;
}  // namespace Gdiplus
#include <gdiplus.h>

#include "native_platform.h"
#include "twain_session.h"

namespace twain_worker {

namespace {

// Owns the loaded module: destroying this object unloads the library, after which the entry
// pointer must not be called.
class Win32DsmLibrary final : public DsmLibrary {
 public:
  Win32DsmLibrary(HMODULE module, DSMENTRYPROC entry) : module_(module), entry_(entry) {}
  ~Win32DsmLibrary() override { FreeLibrary(module_); }
  TW_UINT16 entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                  TW_MEMREF data) override {
    return entry_(origin, dest, dg, dat, msg, data);
  }

 private:
  HMODULE module_;
  DSMENTRYPROC entry_;
};

// A plain global, because the system's exception filter is passed nothing but the exception
// itself.
void (*crashReport)(unsigned long) = nullptr;

// Runs in the faulting thread. Code 0 is reported when there is no exception record. Returning
// EXCEPTION_EXECUTE_HANDLER lets the process end instead of passing the fault on to the system's
// default handling.
LONG WINAPI crashFilter(EXCEPTION_POINTERS* info) {
  if (crashReport) crashReport(info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0);
  std::fflush(stdout);
  return EXCEPTION_EXECUTE_HANDLER;
}

LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
  return DefWindowProcW(window, message, w, l);
}

struct WindowSearch {
  HWND host;
  HWND found;
};

// Returning FALSE ends the enumeration, so the first visible window other than the host is kept.
// If none qualifies, found stays null as the caller set it.
BOOL CALLBACK firstVisible(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  if (window != search->host && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Converts in two calls, the first for the length and the second for the text.
// MB_ERR_INVALID_CHARS makes a malformed sequence fail instead of being replaced, so an empty
// result stands for both empty and unconvertible input. The size is passed explicitly, so n counts
// no terminator: the two UTF-8 bytes C3 A9 give n = 1.
std::wstring wide(const std::string& utf8, UINT codePage) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, utf8.data(), int(utf8.size()), text.data(), n);
  return text;
}

}  // namespace

// Goes through UTF-16, as Windows has no direct conversion between two code pages. Where the ANSI
// code page is 1252, the byte E9 becomes one UTF-16 unit and then the two bytes C3 A9. Exactly
// size bytes are converted, so a terminator counted in size would be converted as well.
std::string ansi_to_utf8(const char* text, std::size_t size) {
  const std::wstring utf16 = wide(std::string(text, size), CP_ACP);
  if (utf16.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Tries TWAINDSM.dll first and falls back to TWAIN_32.DLL only if that does not load. A module
// without DSM_Entry is unloaded at once, and there is no second try with the other name. On
// success the returned object takes over the module.
std::unique_ptr<DsmLibrary> Win32DsmLoader::load() {
  HMODULE module = LoadLibraryW(L"TWAINDSM.dll");
  if (module == nullptr) module = LoadLibraryW(L"TWAIN_32.DLL");
  if (module == nullptr) return nullptr;
  auto entry = reinterpret_cast<DSMENTRYPROC>(reinterpret_cast<void*>(GetProcAddress(module, "DSM_Entry")));
  if (entry == nullptr) {
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<Win32DsmLibrary>(module, entry);
}

// GHND gives movable, zero-filled memory, so the handle is not an address: the block must be
// locked before it is read or written, and each lock needs its unlock.
TW_HANDLE Win32GlobalMem::alloc(std::size_t bytes) { return GlobalAlloc(GHND, bytes); }
void* Win32GlobalMem::lock(TW_HANDLE handle) { return handle ? GlobalLock(handle) : nullptr; }
void Win32GlobalMem::unlock(TW_HANDLE handle) { GlobalUnlock(handle); }
// The system may round a block up, so this can exceed the number of bytes asked for.
std::size_t Win32GlobalMem::size(TW_HANDLE handle) { return handle ? GlobalSize(handle) : 0; }
void Win32GlobalMem::free(TW_HANDLE handle) {
  if (handle) GlobalFree(handle);
}

Win32ThreadMessages::~Win32ThreadMessages() {
  if (wake_) CloseHandle(wake_);
}

// An auto-reset event, initially unset. A set that comes before the wait is remembered, but
// several sets in a row wake the waiter just once, so whoever wakes must empty its whole queue and
// not take one item per wake.
bool Win32ThreadMessages::createWake() {
  wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  return wake_ != nullptr;
}

void Win32ThreadMessages::setWake() { SetEvent(wake_); }

// Returns on the event, on new input for the calling thread or after ms milliseconds, without
// telling which, so the caller has to look at both its queue and its messages. Without the wake
// event the handle count is 0 and only messages or the timeout end the wait.
void Win32ThreadMessages::wait(int ms, bool withWake) {
  MsgWaitForMultipleObjects(withWake ? 1 : 0, withWake ? &wake_ : nullptr, FALSE, static_cast<DWORD>(ms), QS_ALLINPUT);
}

// Takes the next message of the calling thread, whichever of its windows it is for, and never
// blocks. The MSG is stored as raw bytes in out.native for dispatch to read back; the assertion
// stops the build if that buffer is too small.
bool Win32ThreadMessages::peek(ThreadMessage& out) {
  static_assert(sizeof(MSG) <= sizeof(out.native));
  MSG message;
  if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return false;
  out.quit = message.message == WM_QUIT;
  std::memcpy(out.native, &message, sizeof message);
  return true;
}

void Win32ThreadMessages::dispatch(ThreadMessage& message) {
  MSG* native = reinterpret_cast<MSG*>(message.native);
  TranslateMessage(native);
  DispatchMessageW(native);
}

// Must run on the thread that will pump messages, since a window's messages go to the thread that
// created it. That thread's id is kept for the driver-window search.
TW_HANDLE Win32ThreadMessages::createHostWindow() {
  mainThread_ = GetCurrentThreadId();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = hostProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"QivTwainWorkerHost";
  // A class left registered by an earlier call is accepted, so the window can be created again
  // after it was destroyed.
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  // WS_VISIBLE is not given, so the window stays hidden. It is 1 by 1 pixel at the middle of the
  // primary screen: at 1920 by 1080 it sits at 960, 540.
  host_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"QivTwainWorkerHost", L"Qiv TWAIN worker", WS_POPUP,
                          GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1, 1, nullptr, nullptr,
                          instance, nullptr);
  return host_;
}

// Windows lets only the creating thread destroy a window. Clearing the handle makes a second call
// do nothing.
void Win32ThreadMessages::destroyHostWindow() {
  if (host_) DestroyWindow(host_);
  host_ = nullptr;
}

// Asks for the remembered main thread rather than the current one, because the caller may be on
// another thread. Windows that a driver opens on a thread of its own are not found.
TW_HANDLE Win32DriverWindows::findDriverWindow() {
  WindowSearch search{static_cast<HWND>(messages_.hostWindow()), nullptr};
  EnumThreadWindows(messages_.mainThread(), firstVisible, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Posting returns at once, so the caller does not hang on a window whose thread is busy.
void Win32DriverWindows::postClose(TW_HANDLE window) { PostMessageW(static_cast<HWND>(window), WM_CLOSE, 0, 0); }

WindowRect Win32DriverWindows::bringToFront(TW_HANDLE handle) {
  HWND window = static_cast<HWND>(handle);
  ShowWindow(window, SW_SHOW);
  const UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW;
  // Making the window topmost and then not topmost raises it above the others without leaving it
  // pinned there. The flags keep its place and size, so the four zeros are ignored.
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, flags);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, flags);
  SetForegroundWindow(window);
  // Stays all zero if the window has gone by now.
  RECT rect{};
  GetWindowRect(window, &rect);
  return WindowRect{rect.left, rect.top, rect.right, rect.bottom};
}

// The order matters: the handle is duplicated before freopen closes the original. If there is no
// usable handle or the copy fails, nothing is redirected and writeLine goes on using stdout. The
// copy is not inheritable, so child processes do not hold the protocol output open.
void Win32ProcessIo::takeStdout() {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
  HANDLE copy = INVALID_HANDLE_VALUE;
  if (!DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) return;
  protocolOut_ = copy;
  // Whatever a driver prints to the standard output goes to the null device.
  HANDLE null = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (null != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, null);
  std::freopen("NUL", "w", stdout);
}

void Win32ProcessIo::writeLine(std::string_view lineWithLf) {
  if (protocolOut_ == INVALID_HANDLE_VALUE) {
    std::fwrite(lineWithLf.data(), 1, lineWithLf.size(), stdout);
    std::fflush(stdout);
    return;
  }
  DWORD written = 0;
  // Bypasses the C library's buffer, so the line needs no flush to reach the reader.
  WriteFile(protocolOut_, lineWithLf.data(), static_cast<DWORD>(lineWithLf.size()), &written, nullptr);
}

// Blocks until some bytes arrive and may return fewer than capacity, cutting a line anywhere. End
// of input, a closed pipe, an error and a missing handle all give 0, which the caller takes as the
// end.
std::size_t Win32ProcessIo::readInput(char* buffer, std::size_t capacity) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;
  DWORD read = 0;
  if (!ReadFile(in, buffer, static_cast<DWORD>(capacity), &read, nullptr)) return 0;
  return read;
}

bool Win32ProcessIo::writeFile(const std::string& utf8Path, const std::vector<std::uint8_t>& bytes) {
  const std::wstring path = wide(utf8Path, CP_UTF8);
  // Covers an empty path and one that is not valid UTF-8.
  if (path.empty()) return false;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // The count is compared with the full size, not with the DWORD passed above: 4 GiB plus 5 bytes
  // would write 5 and so report failure.
  return ok && written == bytes.size();
}

// The callback is stored before the filter is installed, so the filter finds it from its first
// call.
void Win32ProcessIo::installCrashHook(void (*report)(unsigned long code)) {
  crashReport = report;
  SetUnhandledExceptionFilter(crashFilter);
}

// Starts and shuts down GDI+ within each call. Every failure leaves png empty, which is the only
// error signal. The bitmap has to be disposed of before the shutdown, since GDI+ objects may not
// be used after it.
std::vector<std::uint8_t> GdiplusDibEncoder::encode(const void* header, const void* bits) {
  std::vector<std::uint8_t> png;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return png;
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (Gdiplus::DllExports::GdipCreateBitmapFromGdiDib(static_cast<const BITMAPINFO*>(header), const_cast<void*>(bits),
                                                      &bitmap) == Gdiplus::Ok) {
    UINT count = 0, size = 0;
    CLSID encoder{};
    bool found = false;
    if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &size) == Gdiplus::Ok && size > 0) {
      // The size in bytes covers the codec records and the strings they point to, so it is more
      // than count records and the block must outlive the search.
      std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[size]);
      auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(block.get());
      if (Gdiplus::DllExports::GdipGetImageEncoders(count, size, codecs) == Gdiplus::Ok) {
        for (UINT i = 0; i < count && !found; ++i) {
          if (codecs[i].MimeType && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) {
            encoder = codecs[i].Clsid;
            found = true;
          }
        }
      }
    }
    IStream* stream = nullptr;
    // TRUE makes the stream own its memory, which is freed by Release; the PNG is therefore copied
    // out first.
    if (found && CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK) {
      if (Gdiplus::DllExports::GdipSaveImageToStream(bitmap, stream, &encoder, nullptr) == Gdiplus::Ok) {
        // The stream's own length: its block may be larger than the PNG.
        STATSTG stat{};
        HGLOBAL memory = nullptr;
        if (stream->Stat(&stat, STATFLAG_NONAME) == S_OK && GetHGlobalFromStream(stream, &memory) == S_OK) {
          const std::uint64_t length = stat.cbSize.QuadPart;
          // Keeps the copy below from reading past the block.
          if (length <= GlobalSize(memory)) {
            if (const void* data = GlobalLock(memory)) {
              png.assign(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + length);
              GlobalUnlock(memory);
            }
          }
        }
      }
      stream->Release();
    }
    Gdiplus::DllExports::GdipDisposeImage(bitmap);
  }
  Gdiplus::GdiplusShutdown(token);
  return png;
}

NativePlatform makeNativePlatform() {
  NativePlatform platform;
  platform.io = std::make_unique<Win32ProcessIo>();
  platform.memory = std::make_unique<Win32GlobalMem>();
  auto messages = std::make_unique<Win32ThreadMessages>();
  // The reference stays valid after the move below, because moving the unique_ptr changes the
  // owner and not the object's address. The window object must not be used once the messages
  // object is gone.
  platform.windows = std::make_unique<Win32DriverWindows>(*messages);
  platform.messages = std::move(messages);
  platform.dsm = std::make_unique<Win32DsmLoader>();
  platform.dib = std::make_unique<GdiplusDibEncoder>();
  return platform;
}

// ExitProcess does not flush the C library's buffers, hence the flush first. It also ends the
// other threads, even one blocked in a read.
void endProcess(int status) {
  std::fflush(stdout);
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace twain_worker

#endif
