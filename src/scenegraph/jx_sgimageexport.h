// Image exports: part of a window's scene graph rendered off screen and
// encoded, into a file (optionally also a data URL), a new image node or a
// memory buffer.
//
// Every export runs at once on the calling thread (the script thread,
// after the bindings flushed the window) and holds the graph's lock of
// the node's window while it moves, renders and restores the node. The
// command objects exist for the catalogue: run from the queue they do the
// same without an output text; nothing in the system queues them.
#ifndef JX_SGIMAGEEXPORT_H
#define JX_SGIMAGEEXPORT_H

#include <cstdint>

#include "basic/jx_astring.h"
#include "basic/jx_buffer.h"
#include "basic/jx_xstring.h"
#include "render/jx_imagesaveoptions.h"
#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgforward.h"

class Jx_RawImage;

// Encodes a rendered (premultiplied) raw image as the image type
// (_JX_IMAGETYPE) with the options (TIFF compression, resolutions of which
// 0 or less mean 96 dpi, JPEG quality). 0 with the bytes in `out`; -1,
// with `out` left empty, for an image without pixels or an encoding that
// failed or produced nothing.
int JxSGEncodeRawImage(const Jx_RawImage& image, int32_t type, const Jx_ImageSaveOptions& options, Jx_Buffer& out);

// The node (a control or scrollable container) rendered through the
// off-screen capture into `out`: on opaque white with a background type
// of -1, else on the background an export of that image type uses
// (transparent for PNG and TIFF). 1 when rendered; 0 for another kind, a
// node without window or size, or a window being destroyed.
int JxSGRenderNodeImage(Jx_SGNode* node, int wholeContent, int backgroundType, Jx_RawImage& out);

// Writes the encoded bytes to the file the personal-path rule allows for
// the window and, when `dataUrl` is given, makes it the data URL of the
// bytes first. 0, or -1 when the path is refused (nothing written, no
// data URL) or the write failed.
int JxSGSaveEncodedImage(Jx_SGWindowLink* window, const Jx_XString& path, const Jx_Buffer& bytes, int32_t type,
                         Jx_AString* dataUrl);

class Jx_SGCMD_SaveToImageFile final : public Jx_SGCommand {
 public:
  Jx_SGCMD_SaveToImageFile(Jx_SGWindowLink* receiver, int32_t node, const Jx_XString& path,
                           int32_t type, const Jx_ImageSaveOptions& options, int32_t wholeContent)
      : Jx_SGCommand(receiver, node), m_strPath(path), m_nType(type), m_Options(options),
        m_bWholeContent(wholeContent) {}
  int Execute() override;
  // A control or scrollable container into a file: 0 when written, -1
  // otherwise (unregistered handle, another kind, empty rendering, path
  // refused, write failed).
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, const Jx_XString& path, int32_t type,
                            int32_t compression, int32_t resolutionX, int32_t resolutionY, int32_t quality,
                            int32_t wholeContent, Jx_AString* dataUrl);

 private:
  Jx_XString m_strPath;
  int32_t m_nType;
  Jx_ImageSaveOptions m_Options;
  int32_t m_bWholeContent;
};

class Jx_SGCMD_CanvasSaveToImageFile final : public Jx_SGCommand {
 public:
  Jx_SGCMD_CanvasSaveToImageFile(Jx_SGWindowLink* receiver, int32_t node, const Jx_XString& path, int32_t type,
                                 const Jx_ImageSaveOptions& options)
      : Jx_SGCommand(receiver, node), m_strPath(path), m_nType(type), m_Options(options) {}
  int Execute() override;
  // A canvas into a file: inside a control the control's whole subtree on
  // opaque white, else the canvas alone on a transparent background. 0
  // when written, -1 otherwise (no canvas, nothing rendered, path refused,
  // write failed).
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, const Jx_XString& path, int32_t type,
                            int32_t compression, int32_t resolutionX, int32_t resolutionY, int32_t quality,
                            Jx_AString* dataUrl);

 private:
  Jx_XString m_strPath;
  int32_t m_nType;
  Jx_ImageSaveOptions m_Options;
};

class Jx_SGCMD_SaveToImageObject final : public Jx_SGCommand {
 public:
  Jx_SGCMD_SaveToImageObject(Jx_SGWindowLink* receiver, int32_t node, Jx_SGImageNode* target)
      : Jx_SGCommand(receiver, node), m_pTarget(target) {}
  int Execute() override;
  // Renders the control into a new image object named
  // "imageObject::<control id>[<local time>]" and gives it to the image
  // node (stretched, bound (0, 0, width, height), the control's window),
  // which then waits in the graph's holding container. 0 in every case.
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t node, Jx_SGImageNode* target);

 private:
  Jx_SGImageNode* m_pTarget;
};

class Jx_Design_SaveToImageBuf {
 public:
  // The control on a transparent background, encoded into `out` (left
  // empty when nothing was produced). 0 in every case.
  static int ExecuteCommand(Jx_Buffer& out, Jx_SGWindowLink* window, int32_t node, int32_t type, int32_t compression,
                            int32_t resolutionX, int32_t resolutionY, int32_t quality);
};

#endif  // JX_SGIMAGEEXPORT_H
