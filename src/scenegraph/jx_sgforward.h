// Forward declarations of the scene-graph types and of the neighbours that
// nodes only hold by pointer, so that a header passing them around pulls in
// neither V8 nor the painting code.
#ifndef JX_SGFORWARD_H
#define JX_SGFORWARD_H

namespace v8 {
class Isolate;
class Object;
template <class T>
class Local;
template <class T>
class Global;
}  // namespace v8

class Jx_SGNode;
class Jx_SGContainerBaseNode;
class Jx_SGContainerNode;
class Jx_SGScrollableContainerNode;
class Jx_SGControlNode;
class Jx_SGFixedStepControlNode;
class Jx_SGTextNode;
class Jx_SGIconTextNode;
class Jx_SGImageNode;
class Jx_SGInputNode;
class Jx_SGCanvasNode;
class Jx_SGWrapperNode;
class Jx_SceneGraph;
class Jx_SGWindowLink;
class Jx_WrapperObject;
class Jx_ElementHandleManager;
class Jx_RenderCanvas;
class Jx_PlatformGlobal;

// Held by pointer only.
class Jx_Accessible;            // accessible object
class Jx_TextContext;           // decorated text
class Jx_InputContext;
class Jx_InputDrawInfo;
class Jx_ImageObject;
class ScaledImageCache;
class Jx_SGTransitionEffector;  // transition effects
class Jx_PluginComponent;       // hosted plug-in component

#endif  // JX_SGFORWARD_H
