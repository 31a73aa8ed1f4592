/*
 * Builds the configuration editor's widgets on a panel at fixed pixel positions, in four group
 * boxes. Each section creates a group box captioned with the Panel or Group of one of its controls
 * in the editor model. It then places that box's widgets through a Placer, which makes each
 * control's widget with CreateControlWidget and adds its caption and unit labels. Editor::Find is
 * dereferenced without a check, so every name used here must exist in the model. By Qt's default,
 * the tab order follows the order in which the widgets are created.
 */
#include "EditorLayout.h"

#include <QComboBox>

#include "Widgets.h"

namespace vkp::app {
namespace {

// Every widget and label is 20 px high. Rows placed 22 px apart leave a 2 px gap between them.
constexpr int kRowHeight = 20;

// Panel and group captions come from the editor model: the panel or group of a control in it.
QString PanelOf(const editor::Editor& editor, const char* name) {
  // Find's result is dereferenced directly, so the name must be a known control.
  return ToQ(editor.Find(name)->Panel());
}
QString GroupOf(const editor::Editor& editor, const char* name) {
  return ToQ(editor.Find(name)->Group());
}

// Places the widgets of named controls inside one group.
class Placer {
 public:
  // Holds a reference to the editor, so a Placer must not outlive it; every widget it makes is a
  // child of group_, so coordinates are relative to that group.
  Placer(const editor::Editor& editor, QWidget* group) : editor_(editor), group_(group) {}

  QWidget* Widget(const char* name, int x, int y, int width) {
    QWidget* widget = CreateControlWidget(Control(name), group_);
    // Geometry is absolute; there is no layout, so the parent does not resize the widget.
    widget->setGeometry(x, y, width, kRowHeight);
    return widget;
  }
  // The control's caption (its label) at x, the widget at widget_x, its unit after it.
  QWidget* Row(const char* name, int x, int widget_x, int y, int width, int unit_width = 0) {
    const editor::Control& control = Control(name);
    // The caption fills the space from x to 2 px short of the widget: x = 8 and widget_x = 110
    // give a 100 px label.
    MakeLabel(group_, ToQ(control.Caption()), QRect(x, y, widget_x - x - 2, kRowHeight));
    QWidget* widget = Widget(name, widget_x, y, width);
    // The unit label is added only when unit_width is positive, 4 px after the widget: widget_x 78
    // + width 62 + 4 puts it at x = 144.
    if (unit_width > 0) {
      MakeLabel(group_, ToQ(control.Unit()),
                QRect(widget_x + width + 4, y, unit_width, kRowHeight));
    }
    return widget;
  }
  // The control's unit as a label at rect.
  void Unit(const char* name, const QRect& rect) {
    MakeLabel(group_, ToQ(Control(name).Unit()), rect);
  }

 private:
  const editor::Control& Control(const char* name) const { return *editor_.Find(name); }

  const editor::Editor& editor_;
  QWidget* group_;
};

// "Q = M1(" h1 h2 h3 ")" and "+ M2(" h1 h2 h3 ")" of one formula.
void FormulaGroup(const editor::Editor& editor, QWidget* parent, int top,
                  const char* const (&names)[2][3]) {
  // The group caption is the Group of the first control of the first bracket.
  QGroupBox* group = MakeGroup(parent, GroupOf(editor, names[0][0]), QRect(6, top, 221, 66));
  Placer p(editor, group);
  for (int bracket = 0; bracket < 2; ++bracket) {
    // Bracket 0 sits at y = 18 and bracket 1 at y = 40, inside the 66 px high group.
    const int y = 18 + 22 * bracket;
    MakeLabel(group, ToQ(editor.Find(names[bracket][0])->Caption()), QRect(6, y, 46, kRowHeight));
    for (int h = 0; h < 3; ++h)
      p.Widget(names[bracket][h], 54 + 50 * h, y, 48);
    MakeLabel(group, ")", QRect(206, y, 10, kRowHeight));
  }
}

// Twelve mask checkboxes in two columns of six, in bit order.
void MaskGroup(const editor::Editor& editor, QWidget* parent, int top,
               const std::array<editor::CheckBox*, 12>& boxes) {
  QGroupBox* group = MakeGroup(parent, ToQ(boxes[0]->Group()), QRect(6, top, 221, 130));
  Placer p(editor, group);
  // Bits 0 to 5 go in the left column (x = 8) and bits 6 to 11 in the right (x = 114), 18 px
  // apart. Bit 7 lands at x = 114, y = 36.
  for (int bit = 0; bit < 12; ++bit)
    p.Widget(boxes[bit]->Name().c_str(), 8 + 106 * (bit / 6), 18 + 18 * (bit % 6), 104);
}

void MainSettings(const editor::Editor& editor, QWidget* panel) {
  // Height 537 holds the two mask groups at y = 266 and y = 400, each 130 px high, ending at 530.
  QGroupBox* group = MakeGroup(panel, PanelOf(editor, "EDevNum"), QRect(152, 8, 233, 537));
  Placer p(editor, group);
  p.Row("EDevNum", 8, 110, 20, 115);
  p.Row("CBSys", 8, 60, 44, 165);
  FormulaGroup(editor, group, 68,
               {{"CBF1M1H1", "CBF1M1H2", "CBF1M1H3"}, {"CBF1M2H1", "CBF1M2H2", "CBF1M2H3"}});
  FormulaGroup(editor, group, 136,
               {{"CBF2M1H1", "CBF2M1H2", "CBF2M1H3"}, {"CBF2M2H1", "CBF2M2H2", "CBF2M2H3"}});
  // An untitled box that puts CBRoG1 and CBRoG2 side by side on one row.
  QGroupBox* density = MakeGroup(group, "", QRect(6, 204, 221, 36));
  Placer d(editor, density);
  d.Row("CBRoG1", 8, 44, 9, 58);
  d.Row("CBRoG2", 114, 150, 9, 58);
  p.Widget("CBStop", 10, 244, 215);
  MaskGroup(editor, group, 266, editor.RegistrationBoxes());
  MaskGroup(editor, group, 400, editor.StopBoxes());
}

// Flow channel G1 or G2: diameter, limits, programmed value, set point.
void FlowRows(Placer& p, const char* du, const char* gmax, const char* gmin, const char* prog_box,
              const char* prog, const char* set) {
  p.Row(du, 6, 78, 18, 62);
  p.Row(gmax, 6, 78, 40, 62, 50);
  p.Row(gmin, 6, 78, 62, 62, 50);
  // This widget has no caption label. Its value widget follows at x = 122 and the value's unit at
  // x = 170.
  p.Widget(prog_box, 6, 84, 114);
  p.Widget(prog, 122, 84, 44);
  p.Unit(prog, QRect(170, 84, 28, kRowHeight));
  p.Row(set, 6, 78, 106, 62, 50);
}

void FlowChannels(const editor::Editor& editor, QWidget* panel) {
  QGroupBox* group = MakeGroup(panel, PanelOf(editor, "CBDU1"), QRect(392, 8, 601, 225));
  Placer g1(editor, MakeGroup(group, GroupOf(editor, "CBDU1"), QRect(8, 16, 200, 200)));
  FlowRows(g1, "CBDU1", "EG1max", "EG1min", "BG1prog", "EG1prog", "EG1Set");
  Placer g2(editor, MakeGroup(group, GroupOf(editor, "CBDU2"), QRect(214, 16, 200, 200)));
  FlowRows(g2, "CBDU2", "EG2max", "EG2min", "BG2Prog", "EG2prog", "EG2Set");
  // Only G2 gets the three extra rows under its set point, at y = 128, 150 and 172.
  g2.Row("CBFN2Mode", 6, 78, 128, 90);
  g2.Row("EKv2", 6, 78, 150, 62);
  g2.Row("EF2max", 6, 78, 172, 62);
  // The third column shows the controls whose Group matches that of CBFN1Mode.
  Placer out(editor, MakeGroup(group, GroupOf(editor, "CBFN1Mode"), QRect(420, 16, 173, 200)));
  out.Row("CBFN1Mode", 6, 78, 18, 88);
  out.Row("EKv1", 6, 78, 40, 62);
  out.Row("EF1max", 6, 78, 62, 62);
  out.Widget("BF1prog", 6, 84, 106);
  out.Widget("EF1prog", 114, 84, 52);
}

// One pressure sensor group; the third shows only its programmed value.
void SensorGroup(const editor::Editor& editor, QWidget* parent, int left, const char* pmax,
                 const char* pdog, const char* box, const char* prog) {
  Placer p(editor, MakeGroup(parent, GroupOf(editor, box), QRect(left, 16, 193, 90)));
  // A null pmax skips both limit rows. pdog is read only in that branch, so it may be null only
  // when pmax is.
  if (pmax != nullptr) {
    p.Row(pmax, 6, 84, 18, 60);
    p.Row(pdog, 6, 84, 40, 60);
  }
  p.Widget(box, 6, 62, 116);
  p.Widget(prog, 124, 62, 60);
}

void PressureChannels(const editor::Editor& editor, QWidget* panel) {
  QGroupBox* group = MakeGroup(panel, PanelOf(editor, "CBP1range"), QRect(392, 240, 601, 169));
  SensorGroup(editor, group, 8, "EP1max", "EP1dog", "BP1prog", "EP1prog");
  SensorGroup(editor, group, 204, "EP2max", "EP2dog", "BP2prog", "EP2prog");
  // The third sensor has no limits, only its programmed value.
  SensorGroup(editor, group, 400, nullptr, nullptr, "BP3prog", "EP3prog");
  Placer p(editor, group);
  // The range row sits at y = 116, below the three sensor groups that end at y = 106.
  p.Row("CBP1range", 14, 108, 116, 90);
}

void TemperatureGroup(const editor::Editor& editor, QWidget* parent, int left, const char* dog,
                      const char* box, const char* prog) {
  Placer p(editor, MakeGroup(parent, GroupOf(editor, box), QRect(left, 16, 193, 68)));
  p.Row(dog, 6, 124, 18, 60);
  p.Widget(box, 6, 40, 116);
  p.Widget(prog, 124, 40, 60);
}

void Temperatures(const editor::Editor& editor, QWidget* panel) {
  QGroupBox* group = MakeGroup(panel, PanelOf(editor, "EDeltaT"), QRect(392, 416, 601, 129));
  TemperatureGroup(editor, group, 8, "ET1Dog", "BT1Prog", "ET1Prog");
  TemperatureGroup(editor, group, 204, "ET2Dog", "BT2Prog", "ET2Prog");
  TemperatureGroup(editor, group, 400, "ET3Dog", "BT3Prog", "ET3Prog");
  Placer p(editor, group);
  // Both rows share y = 94, below the temperature groups that end at y = 84.
  p.Row("EDeltaT", 14, 90, 94, 50);
  p.Row("CBTSPType", 210, 268, 94, 130);
}

}  // namespace

// Positions are absolute, so the order of these calls changes only the default tab order, not the
// geometry.
void BuildEditorGroups(const editor::Editor& editor, QWidget* panel) {
  MainSettings(editor, panel);
  FlowChannels(editor, panel);
  PressureChannels(editor, panel);
  Temperatures(editor, panel);
}

}  // namespace vkp::app
