// The control node: a styled box that is also a container, and its step
// clone, which repeats an owner control a number of step widths to its
// right.
//
// The converted drawing records are made by style conversion and drawn by
// painting; a control without style keeps them null, and the node frees
// whatever it holds.
#ifndef JX_SGCONTROLNODE_H
#define JX_SGCONTROLNODE_H

#include "basic/jx_vgfontinfo.h"
#include "render/jx_radii.h"
#include "scenegraph/jx_sgcontainernode.h"
#include "scenegraph/jx_sgrecords.h"
#include "scenegraph/jx_sgstyle.h"

class Jx_SGControlNode : public Jx_SGContainerBaseNode {
 public:
  explicit Jx_SGControlNode(int32_t type = JX_NODETYPE_CONTROL);
  ~Jx_SGControlNode() override;

  int Destroy() override;
  // The control type: the cached one, else computed from the linked
  // control's type name once and cached.
  long GetNodeUIAType() override;
  // Replaces the cached control type; answers it.
  virtual long SetNodeUIAType(long type) { return m_nNodeUIAType = static_cast<int32_t>(type); }
  // From the linked control's "_type_name" (window thread).
  virtual long GetControlNodeUIAType();
  Jx_XString GetAttachedControlUniqueID() override { return m_strAttachedControlId; }
  int SetAttachedControlUniqueID(const Jx_XString& id) override;
  void SetBoundRect(const Jx_Rect& rect) override;
  int SetImageMirror(int mirror) override;
  Jx_XString GetTooltipText() override { return m_strTooltip; }
  int GetTooltipType() override { return m_nTooltipType; }
  // Stores the text (shared) and the type: 0 when the type is the stored
  // one and the text the very same shared string, else 1. Dirties nothing.
  int SetTooltip(const Jx_XString& text, int type) override;

  void GetClientRect(Jx_Rect& out) override;
  void GetClientOffset(Jx_Point& out) override;
  void GetClientRectForParent(Jx_Rect& out) override;
  void _UpdateRealBoundRect(int) override;
  void GetRealBoundRect(Jx_Rect& out, int withEffects) override;
  // The bound rectangle, widened by the box shadow with effects and by
  // overflowing children placed inside the border.
  void GetUpdateBoundRect(Jx_Rect& out, int withEffects, int visibleOnly) override;
  int ConvFromChildBoundRect(Jx_Rect& r) override;
  // The border widths on each side as the client area sees them (a
  // rounded border has one width for all sides).
  void GetBorderInsets(Jx_Rect& out) const;

  // Gives the control an inherited font or colour without a style sheet:
  // the record is made when absent, then takes the value. Both answer 1.
  int SetInheritFontInfo(const Jx_VGFontInfo& font);
  int SetInheritColor(const Jx_Colorref* color);

  // Style (the values a control hands down are its own converted ones).
  const Jx_VGFontInfo* GetInheritFontInfo() override { return m_pInheritFont; }
  const Jx_Colorref* GetInheritColor() override { return m_pInheritColor; }
  const int32_t* GetInheritLineHeight() override { return m_pInheritLineHeight; }
  const int32_t* GetInheritLetterSpacing() override { return m_pInheritLetterSpacing; }
  const int32_t* GetInheritWordSpacing() override { return m_pInheritWordSpacing; }
  const int32_t* GetInheritWordWrap() override { return m_pInheritWordWrap; }
  int32_t GetInheritCursorType() override { return m_nCursorType; }
  const JX_CSS_DECL* GetInheritCursorTypeValue() override { return m_Style.Effective(JX_CSS_PROP_CURSOR); }
  int SetCssNodeControlType(uint32_t type) override;
  int SetContentsNodeSysPseudo(const Jx_XString& text) override;
  int SetContentsNodeUserPseudo(const Jx_XString& text) override;
  int FetchStyle() override;
  int FetchInherit() override;
  // Takes the ancestors' values again where it has none of its own, then
  // passes the change on.
  int UpdateInheritStyle(int32_t property) override;
  int TransStyle(int32_t property) override;
  int TakeStyle(int32_t prop, Jx_XString* out, int32_t arg, Jx_PlatformGlobal* platform) override;
  int TakeSubStyle(int32_t prop, Jx_XString* name, Jx_XString* out, int32_t arg,
                   Jx_PlatformGlobal* platform) override;
  // A requested image arrived: the box is recorded again with it.
  void ResetPictureSlot() override { ResetSkPicture(); }

  // Style conversion helpers.
  // True while any single-edge border value is in force.
  bool HasEachBorder() const;
  // Takes a new box shadow (owned from here): 0, and the record freed, when
  // it equals the current one; else 1.
  int SetShadow(JX_SG_BOXSHADOW_INFO* shadow, int);
  void ClearShadow();
  void ClearFont();
  void SetLineHeight(int32_t height);
  // Tells the window that the cursor over the control changed.
  void NotifyCursorChange();

  // Painting (jx_sgpaint.cpp): the effector's request when a transition
  // runs, else DrawControl.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;
  // Box records, cursor, tooltip, steps and opacity.
  void WriteJSONKeys(Jx_SGJsonWriter& out) override;
  // The box, the contents clip, the edge picture and the children.
  int DrawControl(Jx_RenderCanvas* canvas);
  // Clips to the client area (contents 1) or the background's area
  // (contents 0), rounded with a round border. Saves first; the caller
  // restores.
  void ClipClientArea(Jx_RenderCanvas* canvas, int contents);
  // Drops the box picture, the edge picture, every picture below.
  void ResetSkPicture() override;
  void ResetEdgeSkPicture();
  void ResetChildSkPicture() override;

  // Box painting (jx_sgcontrolpaint.cpp), in parent coordinates.
  // The corner radii of the box shadow: the border's radii, each flagged
  // corner raised to the width of the border lines that meet there; all 0
  // without a round border.
  Jx_Radii GetShadowRadii();
  // The shadow, background and border, in that order, as the box picture
  // holds them.
  void DrawBox(Jx_RenderCanvas* canvas);
  // rect: where the image and gradient are laid out (the origin box).
  void DrawBackground(Jx_RenderCanvas* canvas, const Jx_Rect& rect);
  // rect: the bound rectangle.
  void DrawBorder(Jx_RenderCanvas* canvas, const Jx_Rect& rect);
  void DrawLeftBorder(Jx_RenderCanvas* canvas, const Jx_Rect& rect);
  // The design-mode fill under a control without background, then the grid.
  void DrawDesignGrid(Jx_RenderCanvas* canvas, const Jx_Rect& rect);
  // 0 when drawn; -1 for a hidden grid, a step below 1 or an unknown style.
  int DrawDotGrid(Jx_RenderCanvas* canvas, const Jx_Rect& rect);
  // The edge (nine-slice) image over the client rectangle.
  void DrawEdge(Jx_RenderCanvas* canvas, const Jx_Rect& rect);

  // Off-screen renders of the control and its subtree into a format-4 raw
  // image of the bound size: 1 when rendered, 0 when nothing was done (a
  // window being destroyed, no area, no surface). MakeImage renders on
  // opaque white, or for image types 1 (PNG), 4 (TIFF) and above 7 on
  // transparent white; MakeRealImage on transparent white, without the
  // culling reset, at least 1 x 1.
  int MakeImage(Jx_RawImage* image);
  int MakeImage(Jx_RawImage* image, int imageType, int originFlag);
  int MakeRealImage(Jx_RawImage* image);

  // Transitions (jx_sgtransitioneffector.cpp), on the pre-render thread.
  // Begin makes the effector when there is none (a second begin keeps the
  // first parameters) and snapshots the control into its before-image;
  // apply snapshots the after-image and starts the effect. Both answer
  // MakeImage's result (apply 0 without an effector). End frees the
  // effector, cancel drops only the before-image and stops: 1, or 0
  // without an effector.
  int BeginTransitionEffect(int32_t kind, int32_t duration, int32_t easing, int32_t direction);
  int ApplyTransitionEffect();
  int EndTransitionEffect();
  int CancelTransitionEffect();
  // Widens the rectangle by the effector's margins (none without one).
  void InflateRectForTransitionEffect(Jx_Rect& rect);
  Jx_SGTransitionEffector* GetTransitionEffector() const { return m_pTransition; }

  int GetStepCount() const { return m_nStepCount; }
  int32_t GetStepWidth() const { return m_nStepWidth; }

  // ---- fields, in order
  Jx_Rect m_rcRealWithEffects;
  JX_SG_BACKGROUND_INFO* m_pBackground = nullptr;
  tagJX_SG_BORDER_INFO* m_pBorder = nullptr;
  tagJX_SG_BORDER_INFO* m_pBorderInfo2 = nullptr;
  JX_SG_EDGEIMAGE_INFO* m_pEdgeImage = nullptr;
  Jx_VGFontInfo* m_pInheritFont = nullptr;
  Jx_Colorref* m_pInheritColor = nullptr;
  int32_t* m_pInheritLineHeight = nullptr;
  int32_t* m_pInheritLetterSpacing = nullptr;
  int32_t* m_pInheritWordSpacing = nullptr;
  int32_t* m_pInheritWordWrap = nullptr;
  int32_t m_nCursorType = -9;
  // 0 until the control type is determined.
  int32_t m_nNodeUIAType = 0;
  int32_t m_nOpacity = 100;
  JX_SG_BOXSHADOW_INFO* m_pBoxShadow = nullptr;
  Jx_XString m_strTooltip;
  int32_t m_nTooltipType = -1;
  Jx_Rect m_rcDotGrid;
  int32_t m_bDotVisible = 0;
  int32_t m_nDotSpacingX = 0;
  int32_t m_nDotSpacingY = 0;
  int32_t m_nDotStyle = 0;
  int32_t m_bStepMode = 0;
  Jx_SGNodeArray m_StepClones;
  uint8_t m_nStepCount = 0;
  int32_t m_nStepWidth = 0;
  Jx_XString m_strAttachedControlId;
  Jx_SGTransitionEffector* m_pTransition = nullptr;
  int32_t m_bImageMirror = 0;
  Jx_SGStyle m_Style{JX_SG_STYLE_CONTROL};
  // Which records a style value made (the others were given directly).
  enum : uint32_t { kStyledBackground = 1, kStyledBorder = 2, kStyledRadius = 4, kStyledShadow = 8, kStyledEdge = 16 };
  uint32_t m_nStyledRecords = 0;
  int32_t m_bBackgroundImageReady = 0;
  int32_t m_bEdgeImageReady = 0;
  // Recorded box and edge pictures (owned; null until painted or after an
  // event dropped them) and the two cached raw images.
  Jx_RenderPicture* m_pBoxPicture = nullptr;
  Jx_RenderPicture* m_pEdgePicture = nullptr;
  Jx_RawImage* m_pScaledBackground = nullptr;
  Jx_RawImage* m_pStretchedEdge = nullptr;
  int32_t m_nUIAControlType = 0;

 protected:
  uint32_t CssAttachTypeWord() override;
  void CssDetach() override;
  Jx_SGStyle* GetStyleBlock() override { return &m_Style; }
  void StyleChanged(int32_t property) override;
  // Converts one property of the control; the records are made on first need.
  void ConvertOne(int32_t property);
  // The border value, and one single edge, into the border record.
  void ConvertBorder();
  void ConvertEdge(int32_t edge);
  // Frees the converted records (the destructor and Destroy share it).
  void FreeRecords();
  // Clones and owner may die in either order: each forgets the other.
  void ForgetStepClones();
};

class Jx_SGFixedStepControlNode : public Jx_SGControlNode {
 public:
  // Always a control (the type is ignored). When the owner is a control the
  // clone joins its clone list and sits (clone count) step widths to its
  // right; otherwise it keeps the owner's rectangle and joins no list.
  Jx_SGFixedStepControlNode(Jx_SGNode* owner, int32_t type = JX_NODETYPE_CONTROL);
  // Leaves the owner's clone list.
  ~Jx_SGFixedStepControlNode() override;

  // The owner painted again, shifted by one step, at this clone's opacity.
  int MakeRenderRequest(Jx_RenderCanvas* canvas) override;

  Jx_SGNode* m_pOwner;
};

#endif  // JX_SGCONTROLNODE_H
