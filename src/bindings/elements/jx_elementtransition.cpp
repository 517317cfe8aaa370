/*
 * Begins, applies or cancels a transition effect on an element, each by posting one command for
 * its node. Beginning first turns the names in the effect object into the index numbers of
 * Jx_SGTransitionEffector, so that the command carries numbers and no text. A call whose element
 * cannot be resolved posts nothing.
 */
#include "bindings/elements/jx_elementtransition.h"

#include "bindings/elements/jx_elementsetter.h"
#include "scenegraph/jx_sgcommands.h"
#include "scenegraph/jx_sgtransitioneffector.h"

#include <string>

namespace {

// The names are plain ASCII; anything else matches no name and takes the
// converter's default.
std::string PropertyName(const Jx_NativeCall& info, v8::Local<v8::Object> effect, const char16_t* property) {
  Jx_XString text;
  // A failed read counts as an empty name, so the effect still begins, with whatever the converter
  // gives for that.
  if (!JxPropertyText(info, effect, property, text)) return {};
  return text.ToUtf8();
}

}  // namespace

void JxBeginTransitionEffect(const Jx_NativeCall& info) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  if (info.Length() < 2 || !info[1]->IsObject()) return;
  v8::Local<v8::Object> effect = info[1].As<v8::Object>();
  // ToInt32 cuts a fraction off (300.7 is 300) and NaN to 0.
  int32_t duration = 0;
  // The result is not checked: a duration that cannot be read does not stop the effect from being
  // posted.
  JxPropertyInt32(info, effect, u"duration", duration);
  const int kind = Jx_SGTransitionEffector::ConvertStringToTypeIdx(PropertyName(info, effect, u"type"));
  const int easing = Jx_SGTransitionEffector::ConvertStringToEasingIdx(PropertyName(info, effect, u"easing"));
  const int direction =
      Jx_SGTransitionEffector::ConvertStringToDirectionIdx(PropertyName(info, effect, u"direction"));
  JxPostElementCommand(new Jx_SGCMD_BeginTransitionEffect(target.window, static_cast<int32_t>(target.handle), kind,
                                                          duration, easing, direction));
}

void JxApplyTransitionEffect(const Jx_NativeCall& info) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  JxPostElementCommand(new Jx_SGCMD_ApplyTransitionEffect(target.window, static_cast<int32_t>(target.handle)));
}

void JxCancelTransitionEffect(const Jx_NativeCall& info) {
  Jx_ElementTarget target;
  if (!JxElementTarget(info, target)) return;
  JxPostElementCommand(new Jx_SGCMD_CancelTransitionEffect(target.window, static_cast<int32_t>(target.handle)));
}
