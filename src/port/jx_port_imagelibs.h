// The image libraries that only some pictures need (WebP, GIF, TIFF),
// loaded by the first picture of their kind instead of at start: a start
// whose forms show PNG and JPEG pictures maps none of them, nor the
// libraries they bring.
//
// Each accessor answers the library's table of entry points, loaded once
// from any thread, or nullptr when the library cannot be loaded (a debug
// line says why). A codec treats nullptr as a picture it cannot decode or
// encode, as it does a damaged file. The members carry the libraries' own
// names, so that calls read as the libraries document them.
#ifndef JX_PORT_IMAGELIBS_H
#define JX_PORT_IMAGELIBS_H

#include <gif_lib.h>
#include <tiffio.h>
#include <webp/decode.h>
#include <webp/demux.h>

struct Jx_PortWebp {
  decltype(&::WebPGetFeaturesInternal) WebPGetFeaturesInternal;
  decltype(&::WebPDecodeBGRAInto) WebPDecodeBGRAInto;
  decltype(&::WebPAnimDecoderOptionsInitInternal) WebPAnimDecoderOptionsInitInternal;
  decltype(&::WebPAnimDecoderNewInternal) WebPAnimDecoderNewInternal;
  decltype(&::WebPAnimDecoderGetInfo) WebPAnimDecoderGetInfo;
  decltype(&::WebPAnimDecoderHasMoreFrames) WebPAnimDecoderHasMoreFrames;
  decltype(&::WebPAnimDecoderGetNext) WebPAnimDecoderGetNext;
  decltype(&::WebPAnimDecoderDelete) WebPAnimDecoderDelete;

  // The headers' inline forms, which pass the headers' ABI versions.
  VP8StatusCode WebPGetFeatures(const uint8_t* data, size_t size, WebPBitstreamFeatures* features) const {
    return WebPGetFeaturesInternal(data, size, features, WEBP_DECODER_ABI_VERSION);
  }
  int WebPAnimDecoderOptionsInit(WebPAnimDecoderOptions* options) const {
    return WebPAnimDecoderOptionsInitInternal(options, WEBP_DEMUX_ABI_VERSION);
  }
  WebPAnimDecoder* WebPAnimDecoderNew(const WebPData* data, const WebPAnimDecoderOptions* options) const {
    return WebPAnimDecoderNewInternal(data, options, WEBP_DEMUX_ABI_VERSION);
  }
};

struct Jx_PortGif {
  decltype(&::DGifOpen) DGifOpen;
  decltype(&::DGifCloseFile) DGifCloseFile;
  decltype(&::DGifGetRecordType) DGifGetRecordType;
  decltype(&::DGifGetExtension) DGifGetExtension;
  decltype(&::DGifGetExtensionNext) DGifGetExtensionNext;
  decltype(&::DGifExtensionToGCB) DGifExtensionToGCB;
  decltype(&::DGifGetImageDesc) DGifGetImageDesc;
  decltype(&::DGifGetLine) DGifGetLine;
  decltype(&::EGifOpen) EGifOpen;
  decltype(&::EGifCloseFile) EGifCloseFile;
  decltype(&::EGifPutScreenDesc) EGifPutScreenDesc;
  decltype(&::EGifGCBToExtension) EGifGCBToExtension;
  decltype(&::EGifPutExtension) EGifPutExtension;
  decltype(&::EGifPutImageDesc) EGifPutImageDesc;
  decltype(&::EGifPutLine) EGifPutLine;
  decltype(&::GifMakeMapObject) GifMakeMapObject;
  decltype(&::GifFreeMapObject) GifFreeMapObject;
};

struct Jx_PortTiff {
  decltype(&::TIFFOpenOptionsAlloc) TIFFOpenOptionsAlloc;
  decltype(&::TIFFOpenOptionsFree) TIFFOpenOptionsFree;
  decltype(&::TIFFOpenOptionsSetMaxSingleMemAlloc) TIFFOpenOptionsSetMaxSingleMemAlloc;
  decltype(&::TIFFOpenOptionsSetErrorHandlerExtR) TIFFOpenOptionsSetErrorHandlerExtR;
  decltype(&::TIFFOpenOptionsSetWarningHandlerExtR) TIFFOpenOptionsSetWarningHandlerExtR;
  decltype(&::TIFFClientOpenExt) TIFFClientOpenExt;
  decltype(&::TIFFClose) TIFFClose;
  decltype(&::TIFFGetField) TIFFGetField;
  decltype(&::TIFFSetField) TIFFSetField;
  decltype(&::TIFFRGBAImageOK) TIFFRGBAImageOK;
  decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented;
  decltype(&::TIFFReadDirectory) TIFFReadDirectory;
  decltype(&::TIFFIsCODECConfigured) TIFFIsCODECConfigured;
  decltype(&::TIFFDefaultStripSize) TIFFDefaultStripSize;
  decltype(&::TIFFWriteScanline) TIFFWriteScanline;
  decltype(&::TIFFWriteDirectory) TIFFWriteDirectory;
};

const Jx_PortWebp* JxPortWebp();
const Jx_PortGif* JxPortGif();
const Jx_PortTiff* JxPortTiff();

#endif  // JX_PORT_IMAGELIBS_H
