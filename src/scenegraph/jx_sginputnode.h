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

class Jx_SGInputNode;

// What an input node's engine needs of the window layer above the scene
// graph: its script handlers, the modifier and button state, the window's
// block bits, cursor, edit menu and native window. The window layer
// installs one at start-up; without it no handler runs and nothing is
// blocked. UI thread only.
class Jx_InputNodeEvents {
 public:
  virtual int IsModifierHeld(int virtualKey) = 0;
  virtual int IsPrimaryButtonDown() = 0;
  virtual int FireKeyEvent(Jx_SGInputNode* node, const char* event, int keyCode, int charCode, int64_t lParam) = 0;
  virtual int FireMouseEvent(Jx_SGInputNode* node, const char* event, uint64_t wParam, int64_t lParam) = 0;
  virtual int FireTextEvent(Jx_SGInputNode* node, const char* event, const Jx_XString& text) = 0;
  virtual void FirePlainEvent(Jx_SGInputNode* node, const char* event) = 0;
  virtual void FireRangeEvent(Jx_SGInputNode* node, const char* event, int start, int end) = 0;
  virtual int IsClipboardRestricted(Jx_SGInputNode* node) = 0;
  virtual int GetInputBlockBits(Jx_SGInputNode* node) = 0;
  virtual void SetCursor(Jx_SGInputNode* node, int cursorId) = 0;
  virtual void ShowEditContextMenu(Jx_SGInputNode* node, uint32_t disabledBits) = 0;
  virtual void FocusWindow(Jx_SGInputNode* node) = 0;
  virtual void* GetNativeWindow(Jx_SGInputNode* node) = 0;

 protected:
  ~Jx_InputNodeEvents() = default;
};

class Jx_SGInputNode : public Jx_SGNode, public Jx_InputHost {
 public:
  explicit Jx_SGInputNode(int32_t type = JX_NODETYPE_INPUT);
  ~Jx_SGInputNode() override;

  // Stores the window, joins the engine to the window's input-context list,
  // then records the handle's window.
  void SetWindow(Jx_SGWindowLink* window) override;
  void SetParent(Jx_SGNode* parent) override;
  // Stores the flag and answers whether it changed; with accessibility on
  // for the node the role becomes 41 while focused, 10 otherwise.
  int SetFocus(int focus) override;
  void GetClientOffset(Jx_Point& out) override { out = Jx_Point{}; }
  void GetClientRectForParent(Jx_Rect& out) override;
  // Key messages (0x100 to 0x105 but 0x103) answer 0 at once; the input
  // method's composition messages always count as taken; every other
  // message goes to the engine.
  int PreTranslateMessage(const Jx_PortMsg& msg) override;
  // Paints the published record: selection, text, caret.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;

  // ---- what the engine asks of its node
  // Whether the node is in a window's tree. The caret thread asks under the
  // caret's step lock, under which SetParent and SetWindow write what it
  // reads: a blink never publishes for a node that moves or goes.
  int CanPublish() override;
  int Publish(Jx_InputDrawInfo* record) override;
  void RequestRepaint() override;
  void LinkInputContext(Jx_InputContext* context, int link) override;
  int PostScrollMessage(Jx_InputContext* context, int horizontal, int vertical) override;
  int GetAccessibleEnable() override { return m_bAccessibleEnable; }
  void FireRangeEvent(const char* event, int start, int end) override;
  int IsModifierHeld(int virtualKey) override;
  int FireKeyEvent(const char* event, int keyCode, int charCode, int64_t lParam) override;
  void FirePlainEvent(const char* event) override;
  int IsElementAlive() override;
  int IsClipboardRestricted() override;
  void Announce(const Jx_XString& label) override;
  void AccessibleTextChanged(int textChanged, int caretMoved) override;
  int FireMouseEvent(const char* event, uint64_t wParam, int64_t lParam) override;
  int FireTextEvent(const char* event, const Jx_XString& text) override;
  int GetInputBlockBits() override;
  Jx_Point WindowToNode(const Jx_Point& point) override;
  Jx_Point NodeToWindow(const Jx_Point& point) override;
  int IsPrimaryButtonDown() override;
  void SetCursor(int cursorId) override;
  void ShowEditContextMenu(uint32_t disabledBits) override;
  void FocusWindow() override;
  void* GetNativeWindow() override;
  int HasParent() override { return m_pParent ? 1 : 0; }

  static void SetEvents(Jx_InputNodeEvents* events);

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
