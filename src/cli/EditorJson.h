// The editor's state as JSON: {"controls": {name: state, ...}} in display order.
#pragma once

#include <nlohmann/json.hpp>

#include "Editor.h"

namespace vkp::cli {

using Json = nlohmann::ordered_json;

// One control as the window shows it: selectors {"index", "text"}, edits {"text"},
// checkboxes {"checked"}, labels {"caption"}; each with "enabled".
Json ControlJson(const editor::Control& control);

// {"controls": {...}} over every control of the editor.
Json EditorJson(const editor::Editor& editor);

}  // namespace vkp::cli
