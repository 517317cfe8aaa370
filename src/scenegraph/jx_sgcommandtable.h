// The table of the render commands that run one scene-graph operation on
// nodes named by element handles. jx_sgcommands.h turns every row into a
// class `Jx_SGCMD_<Name>` with its constructor, `Execute` (runs, then
// deletes the command), static `ExecuteCommand` (the same at once on the
// caller's thread) and delay kind 0. Handles are resolved when the command
// runs; a handle that names no node makes the operation answer -1.
//
// Row kinds (the operation is what the row names after the class name):
//   NODE(Name, Op, values...)        node handle, then the values
//   TREE(Name, Op, values...)        parent handle (0: the root), child
//                                    handle, then the values
//   ORDER(Name, Op, values...)       parent handle (0: the child's own
//                                    parent), child handle, then the values
// A value of type Jx_SGHandleArg is a further element handle; one of type
// Jx_SGRecordArg<P> a style record of property P that the command owns.
//
// The image exports (SaveToImageFile, CanvasSaveToImageFile,
// SaveToImageObject) are classes of their own (jx_sgimageexport.h); the
// decorated-text hit test runs in its script function, under the graph
// lock, and needs no command. RefreshWindowRegion is a class of its own
// too (jx_sgcommands.h): it answers with a window message.
// Rows that wait for the subsystem that owns their operation:
//   InitBackend, ResizeWindowImageBitmap(WithCallback),
//   DrawWindowImageBitmap: the window back buffer.
#ifndef JX_SGCOMMANDTABLE_H
#define JX_SGCOMMANDTABLE_H

// clang-format off
#define JX_SGCMD_TABLE(NODE, TREE, ORDER)                                                   \
  TREE(AddNode, &Jx_SceneGraph::AddNode)                                                   \
  TREE(InsertNode, &Jx_SceneGraph::InsertNode, Jx_SGHandleArg)                             \
  TREE(UnlinkNode, &Jx_SceneGraph::UnlinkNode)                                             \
  TREE(DelNode, &JxSGDeleteNodeAndHandle)                                                  \
  ORDER(BringToFront, &Jx_SceneGraph::BringToFront)                                        \
  ORDER(BringToPrev, &Jx_SceneGraph::BringToPrev)                                          \
  ORDER(SendToBack, &Jx_SceneGraph::SendToBack)                                            \
  ORDER(SendToNext, &Jx_SceneGraph::SendToNext)                                            \
  ORDER(MoveToNext, &Jx_SceneGraph::MoveToNext, Jx_SGHandleArg)                            \
  ORDER(MoveToPrev, &Jx_SceneGraph::MoveToPrev, Jx_SGHandleArg)                            \
  ORDER(SetZIndex, &Jx_SceneGraph::SetZIndex, int32_t)                                     \
  NODE(SetPosition, &Jx_SceneGraph::SetPosition, int32_t, int32_t)                         \
  NODE(SetSize, &Jx_SceneGraph::SetSize, int32_t, int32_t)                                 \
  NODE(ClearPosition, &Jx_SceneGraph::ClearPosition)                                       \
  NODE(ClearSize, &Jx_SceneGraph::ClearSize)                                               \
  NODE(InitCanvas, &JxSGInitCanvas, int32_t, int32_t)                                      \
  NODE(ResizeCanvas, &Jx_SceneGraph::ResizeCanvas, int32_t, int32_t)                        \
  NODE(CanvasMoveTo, &Jx_SceneGraph::CanvasMoveTo, int32_t, int32_t)                        \
  NODE(CanvasLineTo, &Jx_SceneGraph::CanvasLineTo, int32_t, int32_t)                        \
  NODE(CanvasQuadraticCurveTo, &Jx_SceneGraph::CanvasQuadraticCurveTo, int32_t, int32_t, int32_t, int32_t) \
  NODE(CanvasBezierCurveTo, &Jx_SceneGraph::CanvasBezierCurveTo, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) \
  NODE(CanvasArcTo, &Jx_SceneGraph::CanvasArcTo, int32_t, int32_t, int32_t, int32_t, int32_t) \
  NODE(CanvasArc, &Jx_SceneGraph::CanvasArc, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) \
  NODE(CanvasRect, &Jx_SceneGraph::CanvasRect, int32_t, int32_t, int32_t, int32_t)          \
  NODE(CloseCanvasPath, &Jx_SceneGraph::CloseCanvasPath)                                   \
  NODE(ClearCanvasPaths, &Jx_SceneGraph::ClearCanvasPaths)                                 \
  NODE(FillCanvasPath, &Jx_SceneGraph::FillCanvasPath)                                     \
  NODE(FillCanvasRect, &Jx_SceneGraph::FillCanvasRect, Jx_Rect)                            \
  NODE(StrokeCanvasPath, &Jx_SceneGraph::StrokeCanvasPath)                                 \
  NODE(StrokeCanvasRect, &Jx_SceneGraph::StrokeCanvasRect, Jx_Rect)                        \
  NODE(ClearCanvasRect, &Jx_SceneGraph::ClearCanvasRect, Jx_Rect)                          \
  NODE(FillCanvasText, &Jx_SceneGraph::FillCanvasText, Jx_XString, int32_t, int32_t)       \
  NODE(DrawCanvasImage, &Jx_SceneGraph::DrawCanvasImage, Jx_ObjectPtrT<Jx_ImageObject>, int32_t, int32_t, int32_t, int32_t) \
  NODE(ClipCanvas, &Jx_SceneGraph::ClipCanvas)                                             \
  NODE(SaveCanvas, &Jx_SceneGraph::SaveCanvas)                                             \
  NODE(RestoreCanvas, &Jx_SceneGraph::RestoreCanvas)                                       \
  NODE(TranslateCanvas, &Jx_SceneGraph::TranslateCanvas, int32_t, int32_t)                 \
  NODE(ScaleCanvas, &Jx_SceneGraph::ScaleCanvas, double, double)                           \
  NODE(RotateCanvas, &Jx_SceneGraph::RotateCanvas, double)                                 \
  NODE(SetCanvasTransform, &Jx_SceneGraph::SetCanvasTransform, double, double, double, double, double, double) \
  NODE(TransformCanvas, &Jx_SceneGraph::TransformCanvas, double, double, double, double, double, double) \
  NODE(SetCanvasFillColor, &Jx_SceneGraph::SetCanvasFillColor, Jx_Colorref)                \
  NODE(SetCanvasFillGradation, &Jx_SceneGraph::SetCanvasFillGradation, Jx_SGOwnedArg<Jx_Gradient>) \
  NODE(SetCanvasFillPattern, &Jx_SceneGraph::SetCanvasFillPattern, Jx_SGOwnedArg<Jx_HatchPattern>, Jx_ObjectPtrT<Jx_ImageObject>) \
  NODE(SetCanvasStrokeColor, &Jx_SceneGraph::SetCanvasStrokeColor, Jx_Colorref)            \
  NODE(SetCanvasLineWidth, &Jx_SceneGraph::SetCanvasLineWidth, int32_t)                    \
  NODE(SetCanvasLineCap, &Jx_SceneGraph::SetCanvasLineCap, int32_t)                        \
  NODE(SetCanvasLineJoin, &Jx_SceneGraph::SetCanvasLineJoin, int32_t)                      \
  NODE(SetCanvasLineStyle, &Jx_SceneGraph::SetCanvasLineStyle, int32_t)                    \
  NODE(SetCanvasMiterLimit, &Jx_SceneGraph::SetCanvasMiterLimit, int32_t)                  \
  NODE(SetCanvasFont, &Jx_SceneGraph::SetCanvasFont, Jx_SGFontArg)                         \
  NODE(SetCanvasGlobalAlpha, &Jx_SceneGraph::SetCanvasGlobalAlpha, double)                 \
  NODE(SetCanvasGlobalCompositeOperation, &Jx_SceneGraph::SetCanvasGlobalCompositeOperation, int32_t) \
  NODE(SetCanvasShadowColor, &Jx_SceneGraph::SetCanvasShadowColor, Jx_Colorref)            \
  NODE(SetCanvasShadowOffsetX, &Jx_SceneGraph::SetCanvasShadowOffsetX, int32_t)            \
  NODE(SetCanvasShadowOffsetY, &Jx_SceneGraph::SetCanvasShadowOffsetY, int32_t)            \
  NODE(SetCanvasShadowBlur, &Jx_SceneGraph::SetCanvasShadowBlur, uint32_t)                 \
  NODE(SetCanvasTextAlign, &Jx_SceneGraph::SetCanvasTextAlign, uint32_t)                   \
  NODE(SetCanvasTextBaseline, &Jx_SceneGraph::SetCanvasTextBaseline, uint32_t)             \
  NODE(UpdateCanvas, &Jx_SceneGraph::UpdateCanvas, Jx_Rect)                                \
  NODE(SetVisible, &Jx_SceneGraph::SetVisible, int32_t)                                    \
  NODE(SetEnable, &Jx_SceneGraph::SetEnable, int32_t)                                      \
  NODE(SetFocus, &Jx_SceneGraph::SetFocus, int32_t)                                        \
  NODE(SetReadOnly, &Jx_SceneGraph::SetReadOnly, int32_t)                                  \
  NODE(SetAlign, &Jx_SceneGraph::SetAlign, uint32_t)                                       \
  NODE(SetScrollableOffset, &Jx_SceneGraph::SetScrollableOffset, int32_t, int32_t)         \
  NODE(SetHScrollPos, &Jx_SceneGraph::SetHScrollPos, int32_t)                              \
  NODE(SetVScrollPos, &Jx_SceneGraph::SetVScrollPos, int32_t)                              \
  NODE(SetScale, &JxSGScaleNodeAndInput, int32_t)                                          \
  NODE(SetOverflowClip, &Jx_SceneGraph::SetOverflowClip, int32_t)                          \
  NODE(SetOpacity, &Jx_SceneGraph::SetOpacity, int32_t)                                    \
  NODE(SetBackGroundColor, &Jx_SceneGraph::SetBackGroundColor, Jx_Colorref)                \
  NODE(SetControlType, &Jx_SceneGraph::SetControlType, uint32_t)                           \
  NODE(SetRtlDirection, &Jx_SceneGraph::SetRtlDirection, int32_t)                          \
  NODE(SetImageMirror, &Jx_SceneGraph::SetImageMirror, int32_t)                            \
  NODE(SetTextWidth, &Jx_SceneGraph::SetTextWidth, int32_t)                                \
  NODE(SetText, &Jx_SceneGraph::SetText, Jx_XString, int32_t)                              \
  NODE(SetToolTip, &Jx_SceneGraph::SetToolTip, Jx_XString, int32_t)                        \
  NODE(SetIconPos, &Jx_SceneGraph::SetIconPos, uint32_t, Jx_SGRecordArg<JX_CSS_PROP_ICON_POSITION>) \
  NODE(SetStatus, &Jx_SceneGraph::SetStatus, Jx_XString)                                   \
  NODE(SetUserStatus, &Jx_SceneGraph::SetUserStatus, Jx_XString)                           \
  NODE(SetCSSClassName, &Jx_SceneGraph::SetCSSClassName, Jx_XString)                       \
  NODE(SetCurrentImageFrameIdx, &Jx_SceneGraph::SetCurrentImageFrameIdx, int32_t)          \
  NODE(UpdateTransitionEffect, &Jx_SceneGraph::UpdateTransitionEffect)                    \
  NODE(SetFixedStepNode, &Jx_SceneGraph::SetFixedStepNode, int32_t)                        \
  NODE(SetStepCount, &Jx_SceneGraph::SetStepCount, int32_t)                                \
  NODE(SetStepWidth, &Jx_SceneGraph::SetStepWidth, int32_t)                                \
  NODE(SetDotMatrixPosition, &Jx_SceneGraph::SetDotMatrixPosition, Jx_Rect)                \
  NODE(SetDotSize, &Jx_SceneGraph::SetDotSize, int32_t, int32_t)                           \
  NODE(SetDotStyle, &Jx_SceneGraph::SetDotStyle, int32_t)                                  \
  NODE(SetDotVisible, &Jx_SceneGraph::SetDotVisible, int32_t)                              \
  NODE(UpdateWrapper, &Jx_SceneGraph::UpdateWrapper, Jx_Rect)                              \
  NODE(UpdateWrapperPosition, &Jx_SceneGraph::UpdateWrapperPosition)                       \
  NODE(UpdateWrapperVisible, &Jx_SceneGraph::UpdateWrapperVisible)                         \
  NODE(UpdateWrapperWindow, &Jx_SceneGraph::UpdateWrapperWindow)                           \
  NODE(CreateWrapperDeactivateBitmap, &Jx_SceneGraph::CreateWrapperDeactivateBitmap)       \
  NODE(GetStyle, &JxSGGetStyle, Jx_XString, Jx_XString*)                                   \
  NODE(GetSubStyle, &JxSGGetSubStyle, Jx_XString, Jx_XString, Jx_XString*)                 \
  NODE(BeginTransitionEffect, &Jx_SceneGraph::BeginTransitionEffect, int32_t, int32_t, int32_t, int32_t) \
  NODE(ApplyTransitionEffect, &Jx_SceneGraph::ApplyTransitionEffect)                     \
  NODE(EndTransitionEffect, &Jx_SceneGraph::EndTransitionEffect)
// clang-format on

#endif  // JX_SGCOMMANDTABLE_H
