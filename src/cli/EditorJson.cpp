/*
 * Turns the editor's controls into ordered JSON. EditorJson walks Controls() in order and files
 * each control's state under its Name(), and ControlJson picks the keys from the control's Kind().
 * Since controls[name] assigns, a later control with the same name replaces the earlier entry.
 */
#include "EditorJson.h"

namespace vkp::cli {

using editor::ControlKind;

Json ControlJson(const editor::Control& control) {
  Json state = Json::object();
  switch (control.Kind()) {
    case ControlKind::kSelector: {
      // The static_casts in this switch rely on Kind() matching the concrete class of the control.
      const auto& selector = static_cast<const editor::Selector&>(control);
      state["index"] = selector.ItemIndex();
      state["text"] = selector.Text();
      break;
    }
    case ControlKind::kNumeric:
      state["text"] = static_cast<const editor::NumericEdit&>(control).Text();
      break;
    case ControlKind::kText:
      state["text"] = static_cast<const editor::TextEdit&>(control).Text();
      break;
    case ControlKind::kCheck:
      state["checked"] = static_cast<const editor::CheckBox&>(control).Checked();
      break;
    case ControlKind::kLabel:
      state["caption"] = control.Caption();
      break;
  }
  // Added after the kind's own keys for every control, so a kind outside the switch still gets an
  // object holding just "enabled".
  state["enabled"] = control.Enabled();
  return state;
}

Json EditorJson(const editor::Editor& editor) {
  Json controls = Json::object();
  for (const editor::Control* control : editor.Controls())
    controls[control->Name()] = ControlJson(*control);
  Json root = Json::object();
  root["controls"] = std::move(controls);
  return root;
}

}  // namespace vkp::cli
