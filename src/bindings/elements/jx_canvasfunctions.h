// The native functions of canvas elements: path building, drawing, state,
// style setters, the point test, patterns and the data-URL export. Each
// call becomes one render command for the element's window (drawing calls
// also a repaint of the element); the pre-render thread applies them in
// call order.
//
// Memory: a script loop that draws far faster than the render thread runs
// is held back: past kCanvasCommandBound canvas commands queued by the
// thread since its last flush, the posting thread waits in a flush (when
// flushes wait at all); no command is ever dropped.
//
// Include only from native-function sources: this header brings in v8.h.
// Threads: the script thread.
#ifndef JX_CANVASFUNCTIONS_H
#define JX_CANVASFUNCTIONS_H

#include <cstdint>

#include "bindings/jx_nativeargs.h"
#include "scenegraph/jx_sgforward.h"

class Jx_SGCommand;

constexpr int kCanvasCommandBound = 20000;

// Queues a canvas command for its window, holding the thread back as
// above. 0, or -1 when the command was refused (and deleted).
int JxPostCanvasCommand(Jx_SGCommand* command);
// Queues the repaint of a canvas element's whole rectangle.
void PostUpdateCanvas(Jx_SGWindowLink* window, uint32_t handle);

// A script string of UTF-8 bytes (the empty string for null).
v8::Local<v8::String> MakeScriptStringFromUtf8(v8::Isolate* isolate, const char* text, int length);

// The keyword tables: the code of a name, compared without regard to case.
int32_t JxCanvasCompositeCode(const Jx_XString& name);
int32_t JxCanvasLineCapCode(const Jx_XString& name);
int32_t JxCanvasLineJoinCode(const Jx_XString& name);
int32_t JxCanvasLineStyleCode(const Jx_XString& name);
uint32_t JxCanvasTextAlignCode(const Jx_XString& name);
uint32_t JxCanvasTextBaselineCode(const Jx_XString& name);
// The _JX_IMAGETYPE of a data-URL type name ("image/jpeg" 2, ...; PNG 1
// for anything else).
int JxCanvasImageTypeCode(const Jx_XString& name);

void JxPlotCanvasBeginPath(const Jx_NativeCall& info);
void JxPlotCanvasClosePath(const Jx_NativeCall& info);
void JxPlotCanvasMoveTo(const Jx_NativeCall& info);
void JxPlotCanvasLineTo(const Jx_NativeCall& info);
void JxPlotCanvasQuadraticCurveTo(const Jx_NativeCall& info);
void JxPlotCanvasBezierCurveTo(const Jx_NativeCall& info);
void JxPlotCanvasArc(const Jx_NativeCall& info);
void JxPlotCanvasArcTo(const Jx_NativeCall& info);
void JxPlotCanvasRect(const Jx_NativeCall& info);
void JxIsPointInCanvasPath(const Jx_NativeCall& info);
void JxDrawCanvasImage(const Jx_NativeCall& info);
void JxClearCanvasRect(const Jx_NativeCall& info);
void JxClipCanvas(const Jx_NativeCall& info);
void JxSaveCanvas(const Jx_NativeCall& info);
void JxRestoreCanvas(const Jx_NativeCall& info);
void JxRotateCanvas(const Jx_NativeCall& info);
void JxFillCanvasPath(const Jx_NativeCall& info);
void JxFillCanvasRect(const Jx_NativeCall& info);
void JxFillCanvasText(const Jx_NativeCall& info);
void JxCreateCanvasPattern(const Jx_NativeCall& info);

void JxScaleCanvas(const Jx_NativeCall& info);
void JxTranslateCanvas(const Jx_NativeCall& info);
void JxTransformCanvas(const Jx_NativeCall& info);
void JxSetCanvasTransform(const Jx_NativeCall& info);
void JxSetCanvasFillColor(const Jx_NativeCall& info);
void JxSetCanvasStrokeColor(const Jx_NativeCall& info);
void JxSetCanvasShadowColor(const Jx_NativeCall& info);
void JxSetCanvasFontObject(const Jx_NativeCall& info);
void JxSetCanvasGlobalAlpha(const Jx_NativeCall& info);
void JxSetCanvasGlobalCompositeOperation(const Jx_NativeCall& info);
void JxSetCanvasLineCap(const Jx_NativeCall& info);
void JxSetCanvasLineJoin(const Jx_NativeCall& info);
void JxSetCanvasLineStyle(const Jx_NativeCall& info);
void JxSetCanvasLineWidth(const Jx_NativeCall& info);
void JxSetCanvasMiterLimit(const Jx_NativeCall& info);
void JxSetCanvasShadowBlur(const Jx_NativeCall& info);
void JxSetCanvasShadowOffsetX(const Jx_NativeCall& info);
void JxSetCanvasShadowOffsetY(const Jx_NativeCall& info);
void JxSetCanvasTextAlign(const Jx_NativeCall& info);
void JxSetCanvasTextBaseline(const Jx_NativeCall& info);
void JxSetCanvasFillGradation(const Jx_NativeCall& info);
void JxSetCanvasFillPattern(const Jx_NativeCall& info);
void JxStrokeCanvasPath(const Jx_NativeCall& info);
void JxStrokeCanvasRect(const Jx_NativeCall& info);
void JxToDataURLCanvas(const Jx_NativeCall& info);

#endif  // JX_CANVASFUNCTIONS_H
