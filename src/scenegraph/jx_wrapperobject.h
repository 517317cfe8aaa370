// The owner of a hosted plug-in component, embedded in every wrapper node.
// Until plug-in hosting creates a component the owner has none, and every
// operation does nothing or answers 0 / null.
#ifndef JX_WRAPPEROBJECT_H
#define JX_WRAPPEROBJECT_H

#include <cstdint>

#include "scenegraph/jx_sgforward.h"

struct Jx_PortMsg;

class Jx_WrapperObject {
 public:
  explicit Jx_WrapperObject(Jx_SGWrapperNode* owner) : m_pOwner(owner) {}
  ~Jx_WrapperObject() = default;
  Jx_WrapperObject(const Jx_WrapperObject&) = delete;
  Jx_WrapperObject& operator=(const Jx_WrapperObject&) = delete;

  // Store the flag; a changed value reaches the component (plug-in hosting).
  void SetVisible(int visible);
  void SetEnable(int enable);
  void SetFocus(int focus);
  // The component's picture buffer, or null.
  void* GetImageBuffer() { return nullptr; }
  // What the component does once plug-in hosting creates one; without a
  // component each does nothing and answers 0.
  void UpdatePosition() {}
  void UpdateWindow() {}
  void CreateDeactivateBitmap() {}
  int PreTranslateMessage(const Jx_PortMsg&) { return 0; }
  int TranslateAcceleratorW(const Jx_PortMsg&) { return 0; }
  int GetVisible() const { return m_bVisible; }
  // Marks the wrapper destroyed, clears the owner's picture request, takes
  // the owner out of its window's wrapper list and lets go of the
  // component. `fromOnDestroy` is 1 from OnDestroy, 0 from Destroy.
  void Destroy(int fromOnDestroy);

  Jx_SGWrapperNode* GetOwner() const { return m_pOwner; }
  Jx_PluginComponent* GetComponent() const { return m_pComponent; }
  int IsDestroyed() const { return m_bDestroyed; }

 private:
  Jx_SGWrapperNode* m_pOwner;
  Jx_PluginComponent* m_pComponent = nullptr;
  int32_t m_bVisible = 1;
  int32_t m_bEnable = 1;
  int32_t m_bFocus = 0;
  int32_t m_bDestroyed = 0;
};

#endif  // JX_WRAPPEROBJECT_H
