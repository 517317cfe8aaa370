// The input node: editable text. Its editing engine and draw information
// come with the text-input issue; until then the node has no engine and the
// calls that would reach it are left out.
#ifndef JX_SGINPUTNODE_H
#define JX_SGINPUTNODE_H

#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"

class Jx_SGInputNode : public Jx_SGNode {
 public:
  explicit Jx_SGInputNode(int32_t type = JX_NODETYPE_INPUT) : Jx_SGNode(type) {}

  // Stores the window (the engine joins the window's input-context list
  // with the text-input issue), then records the handle's window.
  void SetWindow(Jx_SGWindowLink* window) override;
  // Stores the flag and answers whether it changed; with accessibility on
  // for the node the role becomes 41 while focused, 10 otherwise.
  int SetFocus(int focus) override;
  // The editing engine gives the padding once it lands; none until then.
  void GetClientOffset(Jx_Point& out) override { out = Jx_Point{}; }
  void GetClientRectForParent(Jx_Rect& out) override;

  // The upper half of the first word is the read-only flag.
  int64_t m_nReadOnlyWord = 0;
  int32_t ReadOnly() const { return static_cast<int32_t>(m_nReadOnlyWord >> 32); }
  // The editing engine (text-input issue).
  Jx_InputContext* m_pInputContext = nullptr;
  int32_t m_nWordWrap = -1;

 public:
  int TransStyle(int32_t property) override;
  int TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) override;
  int GetWordWrap() override { return m_nWordWrap; }
  Jx_SGStyle m_Style{JX_SG_STYLE_INPUT};
  // Converted alignment, padding (left, top, right, bottom) and decoration.
  int32_t m_nAlign = 0;
  int32_t m_nPadding[4] = {};
  int32_t m_nTextDecoration = 0;

 protected:
  uint32_t CssAttachTypeWord() override { return 0x1005; }
  void CssDetach() override;
  Jx_SGStyle* GetStyleBlock() override { return &m_Style; }
};

#endif  // JX_SGINPUTNODE_H
