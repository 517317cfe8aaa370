/*
 * Binds the WebP, GIF and TIFF shared libraries at run time by filling one static table of
 * function pointers for each. A public accessor calls its loader on first use, the loader passes
 * symbol names paired with table members to JxPortLoadEntries, and the accessor keeps the
 * resulting pointer. The three paths share no state, so a failure in one leaves the other formats
 * usable.
 */
#include "port/jx_port_imagelibs.h"

#include "port/jx_port_lazylib.h"

namespace {

const Jx_PortWebp* LoadWebp() {
  // Static storage outlives the call, so the returned pointer stays valid, and it starts zeroed: a
  // member added to the struct but not listed below stays null, and calling through it would
  // crash.
  static Jx_PortWebp api;
  Jx_PortWebp& a = api;
  // The demultiplexer's library brings the decoder's with it.
  const bool ok =
      JxPortLoadEntries("libwebp.so.7", {JxPortEntry("WebPGetFeaturesInternal", a.WebPGetFeaturesInternal),
                                         JxPortEntry("WebPDecodeBGRAInto", a.WebPDecodeBGRAInto)}) &&
      JxPortLoadEntries("libwebpdemux.so.2",
                        {JxPortEntry("WebPAnimDecoderOptionsInitInternal", a.WebPAnimDecoderOptionsInitInternal),
                         JxPortEntry("WebPAnimDecoderNewInternal", a.WebPAnimDecoderNewInternal),
                         JxPortEntry("WebPAnimDecoderGetInfo", a.WebPAnimDecoderGetInfo),
                         JxPortEntry("WebPAnimDecoderHasMoreFrames", a.WebPAnimDecoderHasMoreFrames),
                         JxPortEntry("WebPAnimDecoderGetNext", a.WebPAnimDecoderGetNext),
                         JxPortEntry("WebPAnimDecoderDelete", a.WebPAnimDecoderDelete)});
  // Both libraries must succeed. If libwebp fails, && skips libwebpdemux; if only libwebpdemux
  // fails, callers still get nullptr, so plain decoding is unavailable too and no caller sees a
  // half-filled table.
  return ok ? &api : nullptr;
}

const Jx_PortGif* LoadGif() {
  static Jx_PortGif api;
  Jx_PortGif& a = api;
  // Decoding (DGif) and encoding (EGif) entries load as one set, so a false result here takes away
  // both reading and writing GIF.
  const bool ok = JxPortLoadEntries(
      "libgif.so.7",
      {JxPortEntry("DGifOpen", a.DGifOpen), JxPortEntry("DGifCloseFile", a.DGifCloseFile),
       JxPortEntry("DGifGetRecordType", a.DGifGetRecordType), JxPortEntry("DGifGetExtension", a.DGifGetExtension),
       JxPortEntry("DGifGetExtensionNext", a.DGifGetExtensionNext),
       JxPortEntry("DGifExtensionToGCB", a.DGifExtensionToGCB), JxPortEntry("DGifGetImageDesc", a.DGifGetImageDesc),
       JxPortEntry("DGifGetLine", a.DGifGetLine), JxPortEntry("EGifOpen", a.EGifOpen),
       JxPortEntry("EGifCloseFile", a.EGifCloseFile), JxPortEntry("EGifPutScreenDesc", a.EGifPutScreenDesc),
       JxPortEntry("EGifGCBToExtension", a.EGifGCBToExtension), JxPortEntry("EGifPutExtension", a.EGifPutExtension),
       JxPortEntry("EGifPutImageDesc", a.EGifPutImageDesc), JxPortEntry("EGifPutLine", a.EGifPutLine),
       JxPortEntry("GifMakeMapObject", a.GifMakeMapObject), JxPortEntry("GifFreeMapObject", a.GifFreeMapObject)});
  return ok ? &api : nullptr;
}

const Jx_PortTiff* LoadTiff() {
  static Jx_PortTiff api;
  Jx_PortTiff& a = api;
  // The name in each pair must match its member: the string picks the symbol, while the member's
  // type comes from the header's declaration of that function.
  const bool ok = JxPortLoadEntries(
      "libtiff.so.6",
      {JxPortEntry("TIFFOpenOptionsAlloc", a.TIFFOpenOptionsAlloc),
       JxPortEntry("TIFFOpenOptionsFree", a.TIFFOpenOptionsFree),
       JxPortEntry("TIFFOpenOptionsSetMaxSingleMemAlloc", a.TIFFOpenOptionsSetMaxSingleMemAlloc),
       JxPortEntry("TIFFOpenOptionsSetErrorHandlerExtR", a.TIFFOpenOptionsSetErrorHandlerExtR),
       JxPortEntry("TIFFOpenOptionsSetWarningHandlerExtR", a.TIFFOpenOptionsSetWarningHandlerExtR),
       JxPortEntry("TIFFClientOpenExt", a.TIFFClientOpenExt), JxPortEntry("TIFFClose", a.TIFFClose),
       JxPortEntry("TIFFGetField", a.TIFFGetField), JxPortEntry("TIFFSetField", a.TIFFSetField),
       JxPortEntry("TIFFRGBAImageOK", a.TIFFRGBAImageOK),
       JxPortEntry("TIFFReadRGBAImageOriented", a.TIFFReadRGBAImageOriented),
       JxPortEntry("TIFFReadDirectory", a.TIFFReadDirectory),
       JxPortEntry("TIFFIsCODECConfigured", a.TIFFIsCODECConfigured),
       JxPortEntry("TIFFDefaultStripSize", a.TIFFDefaultStripSize),
       JxPortEntry("TIFFWriteScanline", a.TIFFWriteScanline),
       JxPortEntry("TIFFWriteDirectory", a.TIFFWriteDirectory)});
  return ok ? &api : nullptr;
}

}  // namespace

// Function-local statics: each library is tried once, and threads that ask
// while it loads wait for the same answer.
const Jx_PortWebp* JxPortWebp() {
  // A nullptr is kept like a table, so after a failed load later calls return nullptr without
  // trying again until the process restarts.
  static const Jx_PortWebp* const api = LoadWebp();
  return api;
}

const Jx_PortGif* JxPortGif() {
  static const Jx_PortGif* const api = LoadGif();
  return api;
}

const Jx_PortTiff* JxPortTiff() {
  static const Jx_PortTiff* const api = LoadTiff();
  return api;
}
