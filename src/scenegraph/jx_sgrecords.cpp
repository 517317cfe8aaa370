/*
 * Frees border and background records, parts before the record that points to them, leaving the
 * caller's pointer null.
 */
#include "scenegraph/jx_sgrecords.h"

#include "render/jx_gradient.h"

void JxSGFreeBorder(tagJX_SG_BORDER_INFO*& border) {
  if (!border) return;
  JxSGFreeRecord(border->pRound);
  JxSGFreeRecord(border->pMain);
  JxSGFreeRecord(border->pLeft);
  JxSGFreeRecord(border->pTop);
  JxSGFreeRecord(border->pRight);
  JxSGFreeRecord(border->pBottom);
  JxSGFreeRecord(border);
}

void JxSGFreeBackground(JX_SG_BACKGROUND_INFO*& background) {
  if (!background) return;
  // Plain delete, which needs the complete type from jx_gradient.h.
  delete background->pGradient;
  background->pGradient = nullptr;
  JxSGFreeRecord(background);
}
