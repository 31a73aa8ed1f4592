/*
 * Collects the editor's member controls into lists: every control, the registration and stop
 * checkbox groups, the formula term selectors, and the programmable checkbox/edit pairs. Register
 * points each listed control's notifier at Notify, which fans the change out to the observers.
 * ConnectHandlers binds the change and click handlers to the editor's handler methods. Find and
 * the User* methods route actions by control name, so they rely on Register having run. All these
 * lambdas capture this.
 */
#include "Editor.h"

#include <algorithm>

namespace vkp::editor {

void Editor::Register() {
  // Only controls in this list can be found by name or pass their changes on to observers.
  controls_ = {&L_POver,  &EDevNum,   &CBSys,     &CBF1M1H1, &CBF1M1H2, &CBF1M1H3,  &CBF1M2H1,
               &CBF1M2H2, &CBF1M2H3,  &CBF2M1H1,  &CBF2M1H2, &CBF2M1H3, &CBF2M2H1,  &CBF2M2H2,
               &CBF2M2H3, &CBRoG1,    &CBRoG2,    &CBStop,   &BMVozb,   &BMPipe,    &BMG1min,
               &BMG1Max,  &BMG2Min,   &BMG2Max,   &BMdT,     &BMT3,     &BMT1,      &BMT2,
               &BMP1,     &BMP2,      &BQVozb,    &BQPipe,   &BQG1Min,  &BQG1Max,   &BQG2Min,
               &BQG2Max,  &BQdT,      &BQT3,      &BQT1,     &BQT2,     &BQP1,      &BQP2,
               &CBDU1,    &EG1max,    &EG1min,    &BG1prog,  &EG1prog,  &EG1Set,    &CBDU2,
               &EG2max,   &EG2min,    &BG2Prog,   &EG2prog,  &EG2Set,   &CBFN2Mode, &EKv2,
               &EF2max,   &CBFN1Mode, &EKv1,      &EF1max,   &BF1prog,  &EF1prog,   &EP1max,
               &EP1dog,   &BP1prog,   &EP1prog,   &EP2max,   &EP2dog,   &BP2prog,   &EP2prog,
               &BP3prog,  &EP3prog,   &CBP1range, &ET1Dog,   &BT1Prog,  &ET1Prog,   &ET2Dog,
               &BT2Prog,  &ET2Prog,   &ET3Dog,    &BT3Prog,  &ET3Prog,  &EDeltaT,   &CBTSPType};
  // Twelve boxes in each of the two mask lists, named and ordered the same way.
  registration_boxes_ = {&BMVozb, &BMPipe, &BMG1min, &BMG1Max, &BMG2Min, &BMG2Max,
                         &BMdT,   &BMT3,   &BMT1,    &BMT2,    &BMP1,    &BMP2};
  stop_boxes_ = {&BQVozb, &BQPipe, &BQG1Min, &BQG1Max, &BQG2Min, &BQG2Max,
                 &BQdT,   &BQT3,   &BQT1,    &BQT2,    &BQP1,    &BQP2};
  // terms_[0][1] holds CBF1M2H1, CBF1M2H2 and CBF1M2H3, so the first index follows the F number
  // and the second the M number.
  terms_[0][0] = {&CBF1M1H1, &CBF1M1H2, &CBF1M1H3};
  terms_[0][1] = {&CBF1M2H1, &CBF1M2H2, &CBF1M2H3};
  terms_[1][0] = {&CBF2M1H1, &CBF2M1H2, &CBF2M1H3};
  terms_[1][1] = {&CBF2M2H1, &CBF2M2H2, &CBF2M2H3};
  // Each pair joins a checkbox with the edit that its click handler concerns.
  programmable_ = {{{&BG1prog, &EG1prog},
                    {&BG2Prog, &EG2prog},
                    {&BF1prog, &EF1prog},
                    {&BP1prog, &EP1prog},
                    {&BP2prog, &EP2prog},
                    {&BP3prog, &EP3prog},
                    {&BT1Prog, &ET1Prog},
                    {&BT2Prog, &ET2Prog},
                    {&BT3Prog, &ET3Prog}}};
  for (Control* control : controls_) {
    control->SetNotifier([this](const Control& c) { Notify(c); });
  }
}

void Editor::ConnectHandlers() {
  CBSys.OnChange([this] { CBSysChange(); });
  CBStop.OnClick([this] { CBStopClick(); });
  CBDU1.OnChange([this] { mxFCB_DU_Change(); });
  CBDU2.OnChange([this] { CBDU2Change(); });
  BG1prog.OnClick([this] { BG1progClick(); });
  BG2Prog.OnClick([this] { BG2ProgClick(); });
  BF1prog.OnClick([this] { BF1progClick(); });
  BP1prog.OnClick([this] { BP1progClick(); });
  BP2prog.OnClick([this] { BP2progClick(); });
  BP3prog.OnClick([this] { BP3progClick(); });
  BT1Prog.OnClick([this] { BT1ProgClick(); });
  BT2Prog.OnClick([this] { BT2ProgClick(); });
  BT3Prog.OnClick([this] { BT3ProgClick(); });
}

Control* Editor::Find(std::string_view name) const {
  // A linear search that returns the first control whose name matches exactly, or nullptr.
  const auto it = std::find_if(controls_.begin(), controls_.end(),
                               [name](const Control* c) { return c->Name() == name; });
  return it == controls_.end() ? nullptr : *it;
}

Editor::ObserverId Editor::AddObserver(Control::Notifier observer) {
  // Returns the id in use before the increment, so successive calls give successive ids.
  observers_.emplace_back(next_observer_, std::move(observer));
  return next_observer_++;
}

void Editor::RemoveObserver(ObserverId id) {
  // An unknown id removes nothing.
  std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void Editor::Notify(const Control& control) {
  // A copy, so that an observer may add or remove observers while it is told.
  const auto observers = observers_;
  // An observer removed during this loop still receives this notification, and one added during it
  // is first called on the next change.
  for (const auto& [id, observer] : observers)
    observer(control);
}

bool Editor::UserSelect(std::string_view name, int index) {
  // An unknown name or a control of another kind makes As return nullptr, so the result is false.
  auto* selector = As<Selector>(Find(name));
  return selector != nullptr && selector->UserSelect(index);
}

bool Editor::UserSetText(std::string_view name, std::string_view text) {
  // A null result from Find is handled by the free function, which returns false.
  return editor::UserSetText(Find(name), text);
}

bool Editor::UserClick(std::string_view name) {
  auto* box = As<CheckBox>(Find(name));
  return box != nullptr && box->UserClick();
}

}  // namespace vkp::editor
