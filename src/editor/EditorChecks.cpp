// Checks of the editor's fields before they are written.
#include "Editor.h"
#include "EditorTable.h"

namespace vkp::editor {

// Reports numeric edits whose text fails validation and marks each one. Each is named by its own
// stripped caption, else by the stripped caption of the programmable-value checkbox that governs
// it, else by its control name.
std::string Editor::FieldCaption(const Control& control) const {
  std::string caption = StripLabel(control.Caption());
  if (!caption.empty()) return caption;
  for (const auto& [box, edit] : programmable_) {
    if (edit == &control) return StripLabel(box->Caption());
  }
  return control.Name();
}

std::vector<InvalidField> Editor::MarkInvalidFields() {
  std::vector<InvalidField> fields;
  for (Control* control : controls_) {
    auto* edit = As<NumericEdit>(control);
    if (edit == nullptr || edit->Valid()) continue;
    edit->SetInvalid(true);
    // An edit outside any group, such as EDeltaT, is reported under its trimmed panel heading,
    // here "Температуры".
    const std::string group = Trimmed(edit->Group());
    fields.push_back(InvalidField{edit->Name(), FieldCaption(*edit),
                                  group.empty() ? Trimmed(edit->Panel()) : group, edit->Text(),
                                  edit->Minimum(), edit->Maximum()});
  }
  return fields;
}

}  // namespace vkp::editor
