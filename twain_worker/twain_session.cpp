/*
 * Runs TWAIN operations from start to end: probing for the Data Source Manager, listing sources,
 * letting the user choose one, and capturing one image as PNG. Listing, choosing and capturing
 * each build their own Dsm, open it, talk through call() or toSource(), and close it before
 * returning. A capture opens a source, negotiates grey memory transfer or falls back to native,
 * enables the source, and feeds it messages until it reports an image, closes or is stopped.
 * Capability values and native bitmaps cross in global blocks that are freed here.
 */
#include "twain_session.h"

#include <cstring>
#include <memory>

#include "png_writer.h"
#include "worker_seams.h"

namespace twain_worker {

namespace {

// At most 33 characters are copied into the cleared field, so the last byte stays 0 however long
// the text is.
void copyStr(TW_STR32& to, const char* text) {
  std::memset(to, 0, sizeof to);
  std::strncpy(to, text, sizeof to - 1);
}

void initAppIdentity(TW_IDENTITY& app) {
  std::memset(&app, 0, sizeof app);
  app.Id = 0;
  app.Version.MajorNum = 1;
  app.Version.MinorNum = 0;
  app.Version.Language = TWLG_USA;
  app.Version.Country = TWCY_USA;
  copyStr(app.Version.Info, "1.0");
  app.ProtocolMajor = 2;
  app.ProtocolMinor = 5;
  app.SupportedGroups = DG_CONTROL | DG_IMAGE;
  copyStr(app.Manufacturer, "Qiv");
  copyStr(app.ProductFamily, "Dental");
  copyStr(app.ProductName, "qiv_desk");
}

// Decides whether a source's text can be passed on as it is. The lead byte gives the sequence
// length; 0x80 to 0xC1 and anything above 0xF4 never start a valid sequence.
bool validUtf8(const unsigned char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails here, before its bytes are read: a lone 0xC3
    // with n = 1 gives 0 + 1 >= 1.
    if (i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Longer forms than needed, surrogates and values past 0x10FFFF fail: E0 80 80 decodes to 0,
    // below 0x800, and ED A0 80 to 0xD800.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

// One opened operation: what it opened, undone in reverse order by close().
struct Dsm {
  // Held by reference, so the platform must outlive this object. There is no destructor that
  // closes the session: once open() has been tried, every way out has to call close().
  const SessionPlatform& platform;
  std::unique_ptr<DsmLibrary> library;
  TW_IDENTITY app{};
  TW_HANDLE parent = nullptr;
  TW_IDENTITY source{};
  bool dsmOpen = false;
  bool sourceOpen = false;
  bool enabled = false;
  TW_USERINTERFACE ui{};

  TW_UINT16 call(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return library->entry(&app, dest, dg, dat, msg, data);
  }
  TW_UINT16 toSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
    return call(&source, dg, dat, msg, data);
  }
  bool open(TW_HANDLE parentWindow) {
    initAppIdentity(app);
    parent = parentWindow ? parentWindow : platform.messages->desktopWindow();
    dsmOpen = call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent) == TWRC_SUCCESS;
    return dsmOpen;
  }
  void disable() {
    if (!enabled) return;
    toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    enabled = false;
  }
  // The order matters: a source is disabled before it is closed, and closed before the manager,
  // whose library goes last because the calls above run in it. The flags let this follow a
  // half-finished open or run twice.
  void close() {
    disable();
    if (sourceOpen) call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source);
    sourceOpen = false;
    if (dsmOpen) call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent);
    dsmOpen = false;
    library.reset();
  }
};

// Names are compared after the same conversion enumerate_sources() applies, so a listed name is
// found again; of two equal names the first wins. The count limit ends the walk if the manager
// never reports the end of its list.
bool findSourceByName(Dsm& dsm, const std::string& name, TW_IDENTITY& out) {
  TW_IDENTITY identity{};
  TW_UINT16 rc = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
  for (int taken = 0; rc == TWRC_SUCCESS && taken < kMaxSources; ++taken) {
    if (twain_str_to_utf8(identity.ProductName) == name) {
      out = identity;
      return true;
    }
    identity = TW_IDENTITY{};
    rc = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
  }
  return false;
}

// Returns the current value, or -1 when the source gives none that can be read. A container the
// source hands back is the worker's to free, so that happens after a failed call too.
long getCapability(Dsm& dsm, TW_UINT16 cap) {
  TW_CAPABILITY capability{cap, TWON_DONTCARE16, nullptr};
  TW_UINT16 rc = dsm.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &capability);
  if (capability.hContainer == nullptr) return -1;
  GlobalMem& memory = *dsm.platform.memory;
  long value = -1;
  if (rc == TWRC_SUCCESS) {
    const std::size_t size = memory.size(capability.hContainer);
    if (auto* block = static_cast<const std::uint8_t*>(memory.lock(capability.hContainer))) {
      if (capability.ConType == TWON_ONEVALUE && size >= sizeof(TW_ONEVALUE)) {
        TW_ONEVALUE one;
        std::memcpy(&one, block, sizeof one);
        value = static_cast<std::int32_t>(one.Item);
      } else if (capability.ConType == TWON_ENUMERATION && size >= offsetof(TW_ENUMERATION, ItemList)) {
        TW_ENUMERATION list;
        std::memcpy(&list, block, offsetof(TW_ENUMERATION, ItemList));
        // Index 2 gives 14 + 2 * 2 = 18, so the block must hold 20 bytes. The sum is done in 64
        // bits, as a large index could wrap in 32.
        const std::uint64_t itemAt = offsetof(TW_ENUMERATION, ItemList) + std::uint64_t(list.CurrentIndex) * 2;
        if (list.CurrentIndex < list.NumItems && (list.ItemType == TWTY_UINT16 || list.ItemType == TWTY_INT16) &&
            itemAt + 2 <= size) {
          std::uint16_t item;
          std::memcpy(&item, block + itemAt, 2);
          value = item;
        }
      }
      memory.unlock(capability.hContainer);
    }
  }
  memory.free(capability.hContainer);
  return value;
}

bool setCapability(Dsm& dsm, TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value) {
  GlobalMem& memory = *dsm.platform.memory;
  TW_HANDLE block = memory.alloc(sizeof(TW_ONEVALUE));
  if (block == nullptr) return false;
  if (void* at = memory.lock(block)) {
    TW_ONEVALUE one{itemType, value};
    std::memcpy(at, &one, sizeof one);
    memory.unlock(block);
  }
  TW_CAPABILITY capability{cap, TWON_ONEVALUE, block};
  TW_UINT16 rc = dsm.toSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &capability);
  memory.free(block);
  return rc == TWRC_SUCCESS;
}

struct MemoryImage {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0, height = 0;
  int bit_depth = 0;
  bool ok = false;
  bool tooLarge = false;  // more pixel bytes than the worker may hold
};

void info(const AcquireRequest& request, const std::string& line) {
  if (request.on_info) request.on_info(line);
}

// Samples of 1, 2 or 4 bits spread to 0-255, the lightest first when the
// source's zero is white.
void unpackRow(const std::uint8_t* from, std::size_t bytes, int bits, bool vanilla, std::uint8_t* to,
               std::uint32_t width) {
  const unsigned mask = (1u << bits) - 1;
  for (std::uint32_t x = 0; x < width; ++x) {
    // Samples are packed from the high bit down: with 2 bits, x = 5 starts at bit 10, so byte 1 is
    // shifted right by 8 - 2 - 2 = 4.
    const std::uint64_t bit = std::uint64_t(x) * bits;
    if (bit / 8 >= bytes) break;
    const unsigned sample = (from[bit / 8] >> (8 - bits - bit % 8)) & mask;
    // Full scale maps to 255 exactly: a 4-bit 15 gives 255, and 5 gives 85, or 170 when inverted.
    const unsigned value = sample * 255 / mask;
    to[x] = static_cast<std::uint8_t>(vanilla ? 255 - value : value);
  }
}

// Fetches the image strip by strip into a buffer of the worker's own and gathers the rows in
// image, without their padding. The image info is asked for first, since the sizes below derive
// from it.
MemoryImage transferMemory(Dsm& dsm, const AcquireRequest& request) {
  MemoryImage result;
  TW_IMAGEINFO imageInfo{};
  if (dsm.toSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &imageInfo) != TWRC_SUCCESS) {
    info(request, "imageinfo: MSG_GET failed");
    return result;
  }
  info(request, "imageinfo: w=" + std::to_string(imageInfo.ImageWidth) + " h=" + std::to_string(imageInfo.ImageLength) +
                    " bpp=" + std::to_string(imageInfo.BitsPerPixel) + " pixel=" + std::to_string(imageInfo.PixelType) +
                    " planar=" + std::to_string(imageInfo.Planar) +
                    " compression=" + std::to_string(imageInfo.Compression));
  const int bpp = imageInfo.BitsPerPixel;
  if (imageInfo.ImageWidth < 1 || imageInfo.ImageLength < 1 ||
      (imageInfo.PixelType != TWPT_BW && imageInfo.PixelType != TWPT_GRAY) || bpp < 1 || bpp > 16 || imageInfo.Planar)
    return result;
  // unpackRow() needs samples that do not straddle bytes, which 1, 2 and 4 bits guarantee.
  if (bpp < 8 && bpp != 1 && bpp != 2 && bpp != 4) return result;
  const std::uint32_t width = static_cast<std::uint32_t>(imageInfo.ImageWidth);
  const std::uint32_t height = static_cast<std::uint32_t>(imageInfo.ImageLength);
  const int depth = bpp >= 9 ? 16 : 8;
  const std::uint64_t rowBytes = std::uint64_t(width) * (depth / 8);
  // What one row of the source holds: packed bits below 8 bits a sample.
  const std::uint64_t sourceRowBytes = bpp < 8 ? (std::uint64_t(width) * bpp + 7) / 8 : rowBytes;
  // Checked before the pixels are allocated: 20000 x 10000 at 16 bits needs 400000000 bytes, over
  // the limit of 268435456. The product cannot overflow 64 bits, as both sides fit in 31 bits and
  // a sample takes at most 2 bytes.
  if (rowBytes * height > kMaxImageBytes) {
    info(request, "imageinfo: " + std::to_string(rowBytes * height) + " pixel bytes, over the limit of " +
                      std::to_string(kMaxImageBytes));
    result.tooLarge = true;
    return result;
  }
  const bool vanilla = bpp < 8 && getCapability(dsm, ICAP_PIXELFLAVOR) == TWPF_VANILLA;

  TW_SETUPMEMXFER setup{};
  if (dsm.toSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup) != TWRC_SUCCESS) {
    info(request, "setupmemxfer: MSG_GET failed");
    return result;
  }
  // The source's preferred size is taken first, then its maximum, then 16 rows. With Preferred 0,
  // MaxBufSize TWON_DONTCARE32 and rows of 2000 bytes that is 32000. A size below one row is
  // raised to it, and 64 MiB is the ceiling.
  std::uint64_t bufferSize = setup.Preferred;
  if (bufferSize == 0 || bufferSize == TWON_DONTCARE32) bufferSize = setup.MaxBufSize;
  if (bufferSize == 0 || bufferSize == TWON_DONTCARE32) bufferSize = 16 * sourceRowBytes;
  if (bufferSize < sourceRowBytes) bufferSize = sourceRowBytes;
  if (bufferSize > 64ull * 1024 * 1024) bufferSize = 64ull * 1024 * 1024;
  info(request, "setupmemxfer: min=" + std::to_string(setup.MinBufSize) + " max=" + std::to_string(setup.MaxBufSize) +
                    " preferred=" + std::to_string(setup.Preferred) + " using=" + std::to_string(bufferSize));

  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(bufferSize));
  std::vector<std::uint8_t> image(static_cast<std::size_t>(rowBytes * height));
  std::uint32_t rows = 0;
  TW_UINT16 rc;
  do {
    TW_IMAGEMEMXFER strip{};
    strip.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
    strip.Memory.Length = static_cast<TW_UINT32>(bufferSize);
    strip.Memory.TheMem = buffer.data();
    rc = dsm.toSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &strip);
    // TWRC_XFERDONE comes with the last strip, so its rows are still stored before the loop ends.
    if (rc != TWRC_SUCCESS && rc != TWRC_XFERDONE) break;
    std::uint64_t written = strip.BytesWritten;
    if (written == TWON_DONTCARE32 || written > bufferSize) written = bufferSize;
    std::uint64_t perRow = strip.BytesPerRow;
    // Rows may carry padding: 4016 bytes at 1004 per row are 4 rows, and of each only the first
    // sourceRowBytes are used. An unusable stride falls back to the packed one, which is never 0,
    // so the division holds.
    if (perRow == TWON_DONTCARE32 || perRow == 0 || perRow > written) perRow = sourceRowBytes;
    const std::uint64_t stripRows = written / perRow;
    for (std::uint64_t k = 0; k < stripRows && rows < height; ++k) {
      const std::uint8_t* from = buffer.data() + k * perRow;
      const std::uint64_t available = written - k * perRow;
      const std::size_t bytes = static_cast<std::size_t>(available < sourceRowBytes ? available : sourceRowBytes);
      std::uint8_t* to = image.data() + std::uint64_t(rows) * rowBytes;
      if (bpp < 8) unpackRow(from, bytes, bpp, vanilla, to, width);
      else std::memcpy(to, from, bytes < rowBytes ? bytes : static_cast<std::size_t>(rowBytes));
      ++rows;
    }
  } while (rc == TWRC_SUCCESS);
  info(request, "memxfer: rc=" + std::to_string(rc) + " rows=" + std::to_string(rows) + "/" + std::to_string(height));
  // Without TWRC_XFERDONE the rows are discarded. With it, rows the source did not send stay 0 and
  // the image keeps its announced height.
  if (rc != TWRC_XFERDONE || rows == 0) return result;
  result.png = encode_gray_png(width, height, image.data(), image.size(), depth);
  result.width = width;
  result.height = height;
  result.bit_depth = depth;
  result.ok = !result.png.empty();
  return result;
}

std::vector<std::uint8_t> transferNative(Dsm& dsm, const AcquireRequest& request) {
  TW_HANDLE bitmap = nullptr;
  TW_UINT16 rc = dsm.toSource(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, &bitmap);
  info(request, "nativexfer: rc=" + std::to_string(rc) + " handle=" + (bitmap ? "yes" : "null"));
  std::vector<std::uint8_t> png;
  if (rc == TWRC_XFERDONE && bitmap != nullptr) png = dib_to_png(*dsm.platform.memory, bitmap, *dsm.platform.dib);
  info(request, "nativexfer: png_bytes=" + std::to_string(png.size()));
  // The bitmap is the worker's to free once handed over, even with a failing return code, and only
  // after dib_to_png() has read it.
  if (bitmap != nullptr) dsm.platform.memory->free(bitmap);
  return png;
}

}  // namespace

// The field may fill all 34 bytes with no terminator, so the search stops at its size. Valid UTF-8
// passes unchanged; any other text goes through ansi_to_utf8().
std::string twain_str_to_utf8(const TW_STR32& text) {
  std::size_t n = 0;
  while (n < sizeof(TW_STR32) && text[n] != 0) ++n;
  if (n == 0) return {};
  if (validUtf8(reinterpret_cast<const unsigned char*>(text), n)) return std::string(text, n);
  return ansi_to_utf8(text, n);
}

bool probe_dsm(const SessionPlatform& platform) { return platform.dsm->load() != nullptr; }

std::vector<SourceInfo> enumerate_sources(const SessionPlatform& platform) {
  std::vector<SourceInfo> sources;
  Dsm dsm{platform, platform.dsm->load()};
  if (!dsm.library) return sources;
  if (!dsm.open(nullptr)) {
    dsm.close();
    return sources;
  }
  TW_IDENTITY identity{};
  TW_UINT16 rc = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
  while (rc == TWRC_SUCCESS && sources.size() < kMaxSources) {
    SourceInfo source;
    source.name = twain_str_to_utf8(identity.ProductName);
    source.version = std::to_string(identity.Version.MajorNum) + "." + std::to_string(identity.Version.MinorNum);
    std::string versionInfo = twain_str_to_utf8(identity.Version.Info);
    if (!versionInfo.empty()) source.version += " (" + versionInfo + ")";
    source.manufacturer = twain_str_to_utf8(identity.Manufacturer);
    sources.push_back(std::move(source));
    identity = TW_IDENTITY{};
    rc = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
  }
  dsm.close();
  return sources;
}

// Returns 0 when the dialog could not be offered, 1 when it ended without a choice, a failure
// included, and 2 when a source was chosen.
int user_select_source(const SessionPlatform& platform, TW_HANDLE parent) {
  Dsm dsm{platform, platform.dsm->load()};
  if (!dsm.library) return 0;
  if (!dsm.open(parent)) {
    dsm.close();
    return 0;
  }
  TW_IDENTITY chosen{};
  TW_UINT16 rc = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
  dsm.close();
  return rc == TWRC_SUCCESS ? 2 : 1;
}

AcquireResult acquire_image(const SessionPlatform& platform, const AcquireRequest& request) {
  AcquireResult result;
  Dsm dsm{platform, platform.dsm->load()};
  if (!dsm.library) {
    result.error = "dsm_missing";
    return result;
  }
  if (request.on_state) request.on_state(AcquireState::opening);
  if (!dsm.open(request.parent_window)) {
    dsm.close();
    result.error = "open_failed";
    return result;
  }

  if (!request.source.empty()) {
    if (!findSourceByName(dsm, request.source, dsm.source)) {
      dsm.close();
      result.error = "source_not_found";
      return result;
    }
    dsm.sourceOpen = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &dsm.source) == TWRC_SUCCESS;
  } else {
    dsm.source = TW_IDENTITY{};
    // An empty identity asks the manager for its default source; the selection dialog is tried
    // only when that fails and the request allows it.
    dsm.sourceOpen = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &dsm.source) == TWRC_SUCCESS;
    if (!dsm.sourceOpen && request.allow_user_select) {
      TW_IDENTITY chosen{};
      if (dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen) == TWRC_SUCCESS) {
        dsm.source = chosen;
        dsm.sourceOpen = dsm.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &dsm.source) == TWRC_SUCCESS;
      }
    }
  }
  if (!dsm.sourceOpen) {
    dsm.close();
    result.error = "open_failed";
    return result;
  }

  bool memory = false;
  if (!request.force_native) {
    const bool grey =
        setCapability(dsm, ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY) || getCapability(dsm, ICAP_PIXELTYPE) == TWPT_GRAY;
    setCapability(dsm, ICAP_BITDEPTH, TWTY_UINT16, 16);
    // The mechanism is read back, since a source may accept the setting and keep another; in any
    // doubt the native transfer is used.
    if (grey && setCapability(dsm, ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY) &&
        getCapability(dsm, ICAP_XFERMECH) == TWSX_MEMORY)
      memory = true;
  }
  if (!memory) setCapability(dsm, ICAP_XFERMECH, TWTY_UINT16, TWSX_NATIVE);
  setCapability(dsm, CAP_XFERCOUNT, TWTY_INT16, 1);
  if (request.on_info) {
    const long pixelType = getCapability(dsm, ICAP_PIXELTYPE);
    const long bitDepth = getCapability(dsm, ICAP_BITDEPTH);
    info(request, std::string("negotiated: xfer=") + (memory ? "memory" : "native") +
                      " pixeltype=" + std::to_string(pixelType) + " bitdepth=" + std::to_string(bitDepth) +
                      " show_ui=" + (request.show_ui ? "1" : "0"));
  }

  dsm.ui = TW_USERINTERFACE{static_cast<TW_BOOL>(request.show_ui ? 1 : 0), 1, dsm.parent};
  const TW_UINT16 enableRc = dsm.toSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &dsm.ui);
  if (enableRc != TWRC_SUCCESS) {
    // A source that answers CHECKSTATUS has enabled itself all the same (with
    // its interface shown): it is disabled before it is closed.
    dsm.enabled = enableRc == TWRC_CHECKSTATUS;
    dsm.close();
    result.error = "enable_failed";
    return result;
  }
  dsm.enabled = true;
  if (request.on_state) request.on_state(AcquireState::waiting);

  bool stopped = false, quit = false;
  MemoryImage memoryImage;
  std::vector<std::uint8_t> nativePng;
  // Waiting messages are handled before should_stop is asked, so a stop takes effect once the
  // queue is empty and does not interrupt a running transfer.
  for (;;) {
    ThreadMessage message;
    if (platform.messages->peek(message)) {
      if (message.quit) {
        quit = true;
        break;
      }
      TW_EVENT event{message.native, 0};
      TW_UINT16 rc = dsm.toSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
      // Messages the source does not claim are the host's and get dispatched; claimed ones are
      // only checked for the source's notice.
      if (rc == TWRC_NOTDSEVENT) {
        platform.messages->dispatch(message);
        continue;
      }
      if (event.TWMessage == MSG_XFERREADY) {
        if (request.on_state) request.on_state(AcquireState::transferring);
        if (memory) memoryImage = transferMemory(dsm, request);
        else nativePng = transferNative(dsm, request);
        TW_PENDINGXFERS pending{};
        // Sent after a failed transfer as well, to end it on the source's side; further images are
        // then discarded before the source is disabled.
        dsm.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
        if (pending.Count != 0) {
          TW_PENDINGXFERS reset{};
          dsm.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &reset);
        }
        dsm.disable();
        break;
      }
      if (event.TWMessage == MSG_CLOSEDSREQ || event.TWMessage == MSG_CLOSEDSOK) {
        dsm.disable();
        break;
      }
      continue;
    }
    if (request.should_stop && request.should_stop()) {
      stopped = true;
      break;
    }
    // The timeout bounds how late a stop request is noticed while no messages come; this wait does
    // not ask for the wake event.
    platform.messages->wait(platform.waitMs, false);
  }
  dsm.close();
  // The quit message has been taken off the queue, so the caller learns of it through this flag.
  if (request.quit_seen && quit) *request.quit_seen = true;

  if (memory && memoryImage.ok) {
    result.png = std::move(memoryImage.png);
    result.width = memoryImage.width;
    result.height = memoryImage.height;
    result.bit_depth = memoryImage.bit_depth;
  } else if (!memory && !nativePng.empty()) {
    // Width, height and depth keep their defaults for a native image; only the memory path sets
    // them.
    result.png = std::move(nativePng);
  } else {
    result.error = stopped || quit ? "cancelled" : memoryImage.tooLarge ? "image_too_large" : "no_image";
  }
  return result;
}

}  // namespace twain_worker
