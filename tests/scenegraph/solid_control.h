// A registered control of a solid background colour, added under `parent`
// in the window's graph: the exports' test forms are built of them.
#ifndef TESTS_SCENEGRAPH_SOLID_CONTROL_H
#define TESTS_SCENEGRAPH_SOLID_CONTROL_H

#include "recording_window.h"
#include "scenegraph/jx_elementhandlemanager.h"
#include "scenegraph/jx_sgcontrolnode.h"
#include "scenegraph/jx_sgrecords.h"

// `Box` may be a control type of a test's own (one that counts its paints).
template <class Box = Jx_SGControlNode>
Box* SolidControl(RecordingWindow& w, Jx_Rect rect, uint32_t colour, Jx_SGNode* parent) {
  auto* c = new Box;
  c->SetElementHandle(Jx_ElementHandleManager::CreateHandle(c));
  c->SetWindow(&w);
  c->SetBoundRect(rect);
  c->m_pBackground = JxSGNewRecord<JX_SG_BACKGROUND_INFO>();
  c->m_pBackground->color = colour;
  c->m_pBackground->bColorPresent = 1;
  c->m_pBackground->brushStyle = JX_SG_BRUSH_SOLID;
  w.m_Graph.AddNode(parent, c);
  return c;
}

#endif  // TESTS_SCENEGRAPH_SOLID_CONTROL_H
