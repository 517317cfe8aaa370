// The converted drawing records that a control owns: what style conversion
// makes of the CSS values, and what painting, geometry and the draw-root
// search read. Each record is allocated on its own (JxSGNewRecord) and
// freed by the control that holds it.
#ifndef JX_SGRECORDS_H
#define JX_SGRECORDS_H

#include <cstdint>
#include <new>
#include <utility>

#include "basic/jx_objectptr.h"
#include "basic/jx_xstring.h"
#include "memalloc/jx_memalloc.h"
#include "render/jx_imageobject.h"
#include "render/jx_pen.h"
#include "render/jx_rect.h"

class Jx_Gradient;

// Line style codes of a border edge.
enum : int32_t {
  JX_SG_LINE_NONE = 0,
  JX_SG_LINE_SOLID = 1,
  JX_SG_LINE_DOUBLE = 2,
  JX_SG_LINE_DOTTED = 4,
  JX_SG_LINE_DASHED = 32,
  JX_SG_LINE_GROOVE = 256,
  JX_SG_LINE_RIDGE = 512,
  JX_SG_LINE_INSET = 768,
  JX_SG_LINE_OUTSET = 1024,
};

// Corner bits of a radius record.
enum : uint32_t {
  JX_SG_CORNER_TOPLEFT = 1,
  JX_SG_CORNER_TOPRIGHT = 2,
  JX_SG_CORNER_BOTTOMRIGHT = 4,
  JX_SG_CORNER_BOTTOMLEFT = 8,
};

// Repeat options of a background image.
enum : int32_t {
  JX_SG_REPEAT_X = 1,
  JX_SG_REPEAT_Y = 2,
  JX_SG_REPEAT_BOTH = 3,
  JX_SG_REPEAT_STRETCH = 8,
};

// Brush styles of a background.
enum : int32_t {
  JX_SG_BRUSH_NONE = 0,
  JX_SG_BRUSH_SOLID = 1,
  JX_SG_BRUSH_GRADIENT = 2,
};

struct JX_SG_BACKGROUND_INFO {
  Jx_Colorref color = 0;             // brush colour, alpha in the top byte
  int32_t bColorPresent = 0;         // the brush is a solid colour
  Jx_Gradient* pGradient = nullptr;  // owned; the brush's gradient
  int32_t brushStyle = JX_SG_BRUSH_NONE;
  Jx_ObjectPtrT<Jx_ImageObject> image;  // empty until a requested image arrives
  Jx_XString imageUrl;                  // the URL the image was asked for
  int32_t posX = 0;    // percent of the free space
  int32_t posY = 0;
  int32_t pointX = 0;  // the image's second point
  int32_t pointY = 0;
  int32_t repeat = 0;  // JX_SG_REPEAT_*, 0 none
  int32_t origin = 0;  // 1 client area, 2 bound rectangle
  int32_t clip = 0;    // 1 client area, 2 bound rectangle
  int32_t imageFlag = 0;
  int32_t sizeMode = 0;  // 0 to 9, as the size value says
  int32_t sizeX = 0;
  int32_t sizeY = 0;
};

// Drops the image and its placement (position, point, repeat, size, flag);
// the brush, origin and clip stay.
inline void JxSGClearBackgroundImage(JX_SG_BACKGROUND_INFO& bg) {
  bg.image = Jx_ObjectPtrT<Jx_ImageObject>();
  bg.imageUrl.Empty();
  bg.posX = bg.posY = bg.pointX = bg.pointY = 0;
  bg.repeat = bg.imageFlag = 0;
  bg.sizeMode = bg.sizeX = bg.sizeY = 0;
}

// One edge (or the main line serving all four): the outer pen and the
// inner pen of a double line.
struct JX_SG_BORDER_LINE {
  int32_t style = JX_SG_LINE_NONE;
  int32_t width = 0;
  Jx_Colorref color = 0;
  int32_t innerWidth = 0;
  Jx_Pen pen;
  Jx_Pen innerPen;
};

struct JX_SG_BORDER_ROUND_INFO {
  uint32_t corners = 0;
  // Horizontal and vertical radius of each corner: top-left, top-right,
  // bottom-right, bottom-left.
  int32_t rx[4] = {};
  int32_t ry[4] = {};
};

struct tagJX_SG_BORDER_INFO {
  uint32_t edges = 0;   // 1 left, 2 right, 4 top, 8 bottom; 15 in main mode
  int32_t bRounded = 0;
  int32_t bSingle = 0;  // main mode: one line for all four sides
  JX_SG_BORDER_ROUND_INFO* pRound = nullptr;
  JX_SG_BORDER_LINE* pMain = nullptr;
  JX_SG_BORDER_LINE* pLeft = nullptr;
  JX_SG_BORDER_LINE* pTop = nullptr;
  JX_SG_BORDER_LINE* pRight = nullptr;
  JX_SG_BORDER_LINE* pBottom = nullptr;
};

struct JX_SG_EDGEIMAGE_INFO {
  int32_t cornerWidth = 0;   // negative: stretch the whole image
  int32_t cornerHeight = 0;
  Jx_ObjectPtrT<Jx_ImageObject> image;
  Jx_XString imageUrl;
};

struct JX_SG_BOXSHADOW_INFO {
  int32_t blur = 0;
  int32_t offsetX = 0;
  int32_t offsetY = 0;
  int32_t kind = 0;
  Jx_Colorref color = 0;
};

// A record from the library's allocator; null when memory ran out.
template <class T, class... A>
T* JxSGNewRecord(A&&... args) {
  void* p = _JxMemAlloc(sizeof(T));
  return p ? new (p) T{std::forward<A>(args)...} : nullptr;
}
template <class T>
void JxSGFreeRecord(T*& record) {
  if (!record) return;
  record->~T();
  _JxMemFree(record);
  record = nullptr;
}

// Frees a border record with its radius and line records.
void JxSGFreeBorder(tagJX_SG_BORDER_INFO*& border);
// Frees a background record with its gradient.
void JxSGFreeBackground(JX_SG_BACKGROUND_INFO*& background);

#endif  // JX_SGRECORDS_H
