// The input node: editable text. It embeds the editing engine, which it
// creates at the end of its constructor, and hosts it (publication, repaint
// requests, the window's input-context list and scroll messages). The
// render side keeps the last record the engine published and paints only
// from it: the pre-render thread never reads the engine.
#ifndef JX_SGINPUTNODE_H
#define JX_SGINPUTNODE_H

#include "scenegraph/jx_sgcommand.h"
#include "scenegraph/jx_sgnode.h"
#include "scenegraph/jx_sgstyle.h"
#include "text/jx_inputcontext.h"
#include "text/jx_inputdrawinfo.h"
#include "text/jx_inputhost.h"

class Jx_SGInputNode : public Jx_SGNode, public Jx_InputHost {
 public:
  explicit Jx_SGInputNode(int32_t type = JX_NODETYPE_INPUT);
  ~Jx_SGInputNode() override;

  // Stores the window, joins the engine to the window's input-context list,
  // then records the handle's window.
  void SetWindow(Jx_SGWindowLink* window) override;
  // Stores the flag and answers whether it changed; with accessibility on
  // for the node the role becomes 41 while focused, 10 otherwise.
  int SetFocus(int focus) override;
  void GetClientOffset(Jx_Point& out) override { out = Jx_Point{}; }
  void GetClientRectForParent(Jx_Rect& out) override;
  // Key messages (0x100 to 0x105 but 0x103) answer 0 at once; every other
  // message goes to the engine.
  int PreTranslateMessage(const Jx_PortMsg& msg) override;
  // Paints the published record: selection, text, caret.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;

  // ---- what the engine asks of its node
  int CanPublish() override;
  int Publish(Jx_InputDrawInfo* record) override;
  void RequestRepaint() override;
  void LinkInputContext(Jx_InputContext* context, int link) override;
  int PostScrollMessage(Jx_InputContext* context, int horizontal, int vertical) override;

  // The render side's copy (pre-render thread only).
  void SetInputDrawInfo(const Jx_InputDrawInfo& record) { m_DrawInfo.Set(record); }
  const Jx_InputDrawInfo& GetInputDrawInfo() const { return m_DrawInfo; }

  // The upper half of the first word is the read-only flag.
  int64_t m_nReadOnlyWord = 0;
  int32_t ReadOnly() const { return static_cast<int32_t>(m_nReadOnlyWord >> 32); }
  // The editing engine (UI thread; the pre-render thread hands it style).
  Jx_InputContext m_InputContext;
  Jx_InputContext* m_pInputContext = &m_InputContext;
  int32_t m_nWordWrap = -1;

 public:
  int TransStyle(int32_t property) override;
  int UpdateInheritStyle(int32_t property) override;
  int TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) override;
  int GetWordWrap() override { return m_nWordWrap; }
  Jx_SGStyle m_Style{JX_SG_STYLE_INPUT};
  // Converted alignment, padding (left, top, right, bottom) and decoration.
  int32_t m_nAlign = 0;
  int32_t m_nPadding[4] = {};
  int32_t m_nTextDecoration = 0;
  Jx_SGInheritedRefs m_Inherited;

 protected:
  uint32_t CssAttachTypeWord() override { return 0x1005; }
  void CssDetach() override;
  Jx_SGStyle* GetStyleBlock() override { return &m_Style; }

 private:
  // Gives the engine the node's converted style.
  void ApplyStyleToEngine();
  Jx_InputDrawInfo m_DrawInfo;
};

// Stores a record an editing engine published in its input node (on the
// pre-render thread) and dirties the node; owns the record.
class Jx_SGCMD_SetInputDrawInfo : public Jx_SGCommand {
 public:
  Jx_SGCMD_SetInputDrawInfo(Jx_SGWindowLink* receiver, int32_t nodeHandle, Jx_InputDrawInfo* record)
      : Jx_SGCommand(receiver, nodeHandle), m_pRecord(record) {}
  ~Jx_SGCMD_SetInputDrawInfo() override { delete m_pRecord; }
  int Execute() override;
  static int ExecuteCommand(Jx_SGWindowLink* window, int32_t nodeHandle, const Jx_InputDrawInfo* record);

 private:
  Jx_InputDrawInfo* m_pRecord;
};

#endif  // JX_SGINPUTNODE_H
