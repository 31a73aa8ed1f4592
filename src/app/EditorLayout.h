// The four groups of the configuration editor on the main window's panel.
#pragma once

#include <QWidget>

#include "Editor.h"

namespace vkp::app {

// Creates one widget per editor control, named after it, with the labels and units beside it,
// in the groups " Основные настройки ", " Каналы расхода ", " Каналы и датчики давления " and
// " Температуры ". The widgets are not yet bound to the model. L_POver is not created here.
void BuildEditorGroups(const editor::Editor& editor, QWidget* panel);

}  // namespace vkp::app
