/*
 * These tests check the editor's controls. A value or text set from code is stored with only range
 * and format rules, while typed text passes the entry rules that drop characters a number of the
 * field cannot hold. Every actual state change reaches the control's notifier, even a typed text
 * cut back to what the control already held, so a view can redraw. Change handlers run for user
 * selections and clicks, and for check-state changes made from code. The user-action entry points
 * refuse disabled controls and controls of the wrong kind.
 */
#include "Controls.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vkp::editor {
namespace {

// NaN and the infinities show how SetValue limits non-finite input: NaN and +inf go to the
// maximum, and -inf goes to the minimum.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Only the name is filled in; the other four ControlInfo strings stay empty.
ControlInfo Named(const char* name) {
  return ControlInfo{name, "", "", "", ""};
}

struct SetCase {
  int decimals;
  double maximum;
  double value;
  const char* text;
};

// SetValue clamps to [minimum, maximum] and then rounds to the edit's decimals with '.' as the
// separator. 123.456 becomes "123.46", and 1999.6 with no decimals becomes "2000". 99999.99 rounds
// to "100000.0", which still fits the maximum. -0.0 and -0.004 both print "0.00" with no sign. 16
// * 0.1 is not exactly 1.6 in binary, yet prints "1.60".
TEST(NumericEdit, SetValueLimitsRoundsAndFormatsWithPoint) {
  const SetCase cases[] = {
      {3, 10000, 0.0304, "0.030"},  {3, 10000, 0.02f, "0.020"},
      {2, 1000, -5.0, "0.00"},      {2, 1000, -0.0, "0.00"},
      {2, 1000, -0.004, "0.00"},    {1, 100000, 250000, "100000.0"},
      {2, 100, kNaN, "100.00"},     {2, 1000, kInf, "1000.00"},
      {2, 1000, -kInf, "0.00"},     {0, 10000, 65535, "10000"},
      {0, 2000, 1999.6, "2000"},    {2, 100, 16 * 0.1, "1.60"},
      {2, 1000, 123.456, "123.46"}, {1, 100000, 99999.99, "100000.0"},
      {2, 100, 25.5, "25.50"},      {3, 10000, 1e-30, "0.000"},
  };
  for (const SetCase& c : cases) {
    NumericEdit edit(Named("E"), c.decimals, c.maximum);
    edit.SetValue(c.value);
    EXPECT_EQ(edit.Text(), c.text) << "value " << c.value << ", decimals " << c.decimals;
  }
}

// A new edit holds zero, written with its decimals.
TEST(NumericEdit, StartsAtZeroWithItsDecimals) {
  EXPECT_EQ(NumericEdit(Named("E"), 0, 100).Text(), "0");
  EXPECT_EQ(NumericEdit(Named("E"), 1, 100).Text(), "0.0");
  EXPECT_EQ(NumericEdit(Named("E"), 3, 100).Text(), "0.000");
}

struct ReadCase {
  const char* text;
  double value;
};

// Value parses the whole text after trimming blanks and accepts only '.' as the separator. Text
// that does not parse, or that is not finite as a double (nan, inf, 1e400), gives the minimum,
// which is 0 here. A parsed number is clamped: -5 becomes 0, and 200000 becomes 100000.
TEST(NumericEdit, ValueParsesTextAndLimitsIt) {
  const ReadCase cases[] = {
      {"1.5", 1.5},    {"0.030", 0.03}, {" 7 ", 7.0}, {"+2.25", 2.25},
      {"1e3", 1000.0}, {"", 0.0},       {"abc", 0.0}, {"1.5x", 0.0},
      {"1,5", 0.0},    {"1.2.3", 0.0},  {"nan", 0.0}, {"inf", 0.0},
      {"-", 0.0},      {".", 0.0},      {"-5", 0.0},  {"200000", 100000.0},
      {"1e400", 0.0},
  };
  for (const ReadCase& c : cases) {
    NumericEdit edit(Named("E"), 1, 100000);
    edit.SetText(c.text);
    EXPECT_EQ(edit.Value(), c.value) << '"' << c.text << '"';
  }
}

// The key filter only changes ',' to '.'. Letters and signs pass through here, and the typed-text
// rules drop them later.
TEST(NumericEdit, KeyFilterTurnsCommaAndPointIntoPoint) {
  EXPECT_EQ(mxFFE_Gmin_UstKeyPress(','), '.');
  EXPECT_EQ(mxFFE_Gmin_UstKeyPress('.'), '.');
  for (char c : std::string("0123456789-+eE a"))
    EXPECT_EQ(mxFFE_Gmin_UstKeyPress(c), c);
}

struct TypedCase {
  int decimals;
  int max_length;
  const char* typed;
  const char* stored;
};

// Typed text keeps digits and at most one point, with ',' turned into '.', and no point when
// decimals is 0. It keeps at most `decimals` digits after the point and cuts the text to
// max_length, where 0 means no limit. With a minimum of 0 every '-' is dropped. For example,
// "1.2,3" becomes "1.23" because the comma is a second point and is dropped, and "1000.00" with
// limit 6 becomes "1000.0".
TEST(NumericEdit, TypedTextFollowsTheEntryRules) {
  const TypedCase cases[] = {
      {2, 4, "1,6", "1.6"},
      {2, 4, "1.65", "1.65"},
      {2, 0, "-5", "5"},
      {2, 0, "1-2", "12"},
      {2, 4, "12345", "1234"},
      {2, 4, "1,,65", "1.65"},
      {2, 0, "1.234", "1.23"},
      {2, 0, "1..2", "1.2"},
      {2, 0, "1.2,3", "1.23"},
      {0, 4, "7.5", "75"},
      {3, 0, "0,0304", "0.030"},
      {2, 6, "", ""},
      {2, 6, "1000.00", "1000.0"},
      // Only what a number of the field can hold: no letters, blanks, signs or exponents.
      {2, 0, "1a2", "12"},
      {2, 0, "12 5", "125"},
      {2, 0, "1e3", "13"},
      {2, 0, "+5", "5"},
      {2, 0, "abc", ""},
      {2, 0, "٣5", "5"},
      {2, 4, "1x2y3z4", "1234"},
      {0, 0, "1,5", "15"},
      {1, 0, "2.5-", "2.5"},
      {2, 0,
       "\xC2\xA0"
       "5",
       "5"},
  };
  for (const TypedCase& c : cases) {
    NumericEdit edit(Named("E"), c.decimals, 1000, c.max_length);
    edit.SetTypedText(c.typed);
    EXPECT_EQ(edit.Text(), c.stored) << '"' << c.typed << '"';
  }
}

// The fifth argument sets the minimum to -50. SetValue clamps -60 to "-50.0", and -0.01 rounds to
// an unsigned "0.0". Typed text keeps a '-' only as the first character, so "1-5" becomes "15".
// Unparsable text gives the minimum -50.
TEST(NumericEdit, NegativeMinimumAllowsALeadingMinus) {
  NumericEdit edit(Named("E"), 1, 50, 0, -50);
  const SetCase cases[] = {{1, 50, -60, "-50.0"},
                           {1, 50, -0.01, "0.0"},
                           {1, 50, -0.0, "0.0"},
                           {1, 50, -12.34, "-12.3"},
                           {1, 50, kNaN, "50.0"}};
  for (const SetCase& c : cases) {
    edit.SetValue(c.value);
    EXPECT_EQ(edit.Text(), c.text) << c.value;
  }
  edit.SetTypedText("-1,5");
  EXPECT_EQ(edit.Text(), "-1.5");
  EXPECT_EQ(edit.Value(), -1.5);
  edit.SetTypedText("1-5");
  EXPECT_EQ(edit.Text(), "15");
  edit.SetText("abc");
  EXPECT_EQ(edit.Value(), -50.0);
}

// Number gives the parsed value, or nullopt when the text does not parse or is not finite. Valid
// also requires the value to lie within [minimum, maximum] without clamping, so "100.01" parses
// but is invalid.
TEST(NumericEdit, ValidOnlyForANumberWithinTheRange) {
  struct Case {
    const char* text;
    std::optional<double> number;
    bool valid;
  };
  const Case cases[] = {
      {"0", 0.0, true},
      {"100.0", 100.0, true},
      {"100.01", 100.01, false},
      {"-0.5", -0.5, false},
      {"", std::nullopt, false},
      {"abc", std::nullopt, false},
      {"1,5", std::nullopt, false},
      {" 7 ", 7.0, true},
      {"nan", std::nullopt, false},
      {"1e400", std::nullopt, false},
  };
  for (const Case& c : cases) {
    NumericEdit edit(Named("E"), 1, 100);
    edit.SetText(c.text);
    EXPECT_EQ(edit.Number(), c.number) << '"' << c.text << '"';
    EXPECT_EQ(edit.Valid(), c.valid) << '"' << c.text << '"';
  }
  NumericEdit signed_edit(Named("E"), 1, 50, 0, -50);
  signed_edit.SetText("-50");
  EXPECT_TRUE(signed_edit.Valid());
  signed_edit.SetText("-50.1");
  EXPECT_FALSE(signed_edit.Valid());
}

// The mark is set only by SetInvalid, and a later text or value change clears it only when the new
// text is valid. The eight notices follow each change of text or mark: "abc", "" and "1000" (over
// 100) leave the mark on, while "50" and 12 clear it.
TEST(NumericEdit, TheInvalidMarkStaysUntilTheTextIsValid) {
  NumericEdit edit(Named("E"), 1, 100);
  std::vector<bool> seen;
  edit.SetNotifier([&](const Control& c) { seen.push_back(c.Invalid()); });
  edit.SetText("500");
  edit.SetInvalid(true);
  edit.SetTypedText("50");  // corrected
  EXPECT_FALSE(edit.Invalid());
  edit.SetText("abc");
  edit.SetInvalid(true);
  edit.SetText("");  // not a number yet: still marked
  EXPECT_TRUE(edit.Invalid());
  edit.SetTypedText("1000");
  EXPECT_TRUE(edit.Invalid());
  edit.SetValue(12);
  EXPECT_FALSE(edit.Invalid());
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false, true, true, true, false}));
}

// Text set from code ignores the comma rule and the length limit of 4, and Value is 0 because
// "100,5" does not parse.
TEST(NumericEdit, TextFromCodeIsNotFiltered) {
  NumericEdit edit(Named("E"), 2, 100, 4);
  edit.SetText("100,5");
  EXPECT_EQ(edit.Text(), "100,5");
  EXPECT_EQ(edit.Value(), 0.0);
}

// The typed-text limit counts characters, not bytes: each Cyrillic letter takes two bytes in
// UTF-8, yet seven letters are kept.
TEST(TextEdit, TypedTextIsCutToItsLengthLimitCountingCharacters) {
  TextEdit edit(Named("EDevNum"), 7);
  edit.SetTypedText("123456789");
  EXPECT_EQ(edit.Text(), "1234567");
  edit.SetTypedText("абвгдеёжз");
  EXPECT_EQ(edit.Text(), "абвгдеё");
  edit.SetText("4294967295");  // from code: not limited
  EXPECT_EQ(edit.Text(), "4294967295");
}

// A selector starts with nothing selected: index -1 and empty text. SetItemIndex runs no handler,
// and an index outside the items clears the selection. Select runs the handler on every valid
// call, even a repeat of the same item, and refuses an out-of-range index without changing
// anything.
TEST(Selector, SelectionFromCodeRunsNoHandlerAndUserSelectionDoes) {
  Selector selector(Named("S"), {"a", "b", "c"});
  int runs = 0;
  selector.OnChange([&] { ++runs; });
  EXPECT_EQ(selector.ItemIndex(), -1);
  EXPECT_EQ(selector.Text(), "");
  selector.SetItemIndex(2);
  EXPECT_EQ(selector.ItemIndex(), 2);
  EXPECT_EQ(selector.Text(), "c");
  EXPECT_EQ(runs, 0);
  EXPECT_TRUE(selector.Select(1));
  EXPECT_TRUE(selector.Select(1));  // the same item again still runs the handler
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(selector.Select(3));
  EXPECT_FALSE(selector.Select(-1));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(selector.ItemIndex(), 1);
  selector.SetItemIndex(7);  // outside the items: no selection
  EXPECT_EQ(selector.ItemIndex(), -1);
}

// OnClick runs only when Checked actually changes, even from code. The first false and the second
// true change nothing, so two runs are recorded.
TEST(CheckBox, ClickHandlerRunsWhenTheStateChangesFromCode) {
  CheckBox box(Named("B"));
  std::vector<bool> seen;
  box.OnClick([&] { seen.push_back(box.Checked()); });
  box.SetChecked(false);
  box.SetChecked(true);
  box.SetChecked(true);
  box.SetChecked(false);
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

// As<T> returns the control only when its kind matches T, for const and non-const pointers alike,
// and gives nullptr for other kinds and for a null pointer.
TEST(Control, AsGivesTheControlOnlyAsItsOwnKind) {
  NumericEdit edit(Named("E"), 2, 100);
  CheckBox box(Named("B"));
  Control* control = &edit;
  EXPECT_EQ(As<NumericEdit>(control), &edit);
  EXPECT_EQ(As<CheckBox>(control), nullptr);
  EXPECT_EQ(As<Selector>(static_cast<const Control*>(&box)), nullptr);
  EXPECT_EQ(As<CheckBox>(static_cast<const Control*>(&box)), &box);
  EXPECT_EQ(As<Label>(static_cast<Control*>(nullptr)), nullptr);
  EXPECT_EQ(KindName(edit.Kind()), "numeric");
  EXPECT_EQ(KindName(box.Kind()), "check");
}

// Calls that leave the state as it was do not notify: a value already shown as "0.00", an edit
// that is already enabled, or the same caption. The three recorded names are the three real
// changes.
TEST(Control, NotifierFiresOnEveryStateChangeOnly) {
  NumericEdit edit(Named("E"), 2, 100);
  Label label(ControlInfo{"L", "Версия ПО: ", "", "", ""});
  std::vector<std::string> seen;
  auto record = [&](const Control& c) { seen.push_back(c.Name()); };
  edit.SetNotifier(record);
  label.SetNotifier(record);
  edit.SetValue(0.0);  // "0.00" already
  edit.SetValue(1.0);
  edit.SetEnabled(true);  // unchanged
  edit.SetEnabled(false);
  label.SetCaption("Версия ПО: ");
  label.SetCaption("Версия ПО: 1.23");
  EXPECT_EQ(seen, (std::vector<std::string>{"E", "E", "L"}));
  EXPECT_EQ(label.Caption(), "Версия ПО: 1.23");
}

}  // namespace
}  // namespace vkp::editor

namespace vkp::editor {
namespace {

// The user actions the window's binder and the editor's entry points share: refused while the
// control is disabled, applied with the control's rules otherwise.
TEST(UserActions, AppliedWhenEnabledRefusedWhenDisabled) {
  // The same actions run once enabled and once disabled, and each expectation follows from
  // `enabled`.
  for (const bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "enabled" : "disabled");
    NumericEdit numeric(Named("E"), 2, 100);
    TextEdit text(Named("T"), 3);
    Selector selector(Named("S"), {"a", "b"});
    CheckBox box(Named("B"));
    int changes = 0;
    selector.OnChange([&] { ++changes; });
    box.OnClick([&] { ++changes; });
    for (Control* c : std::vector<Control*>{&numeric, &text, &selector, &box})
      c->SetEnabled(enabled);

    // User text passes the entry rules: "1,5" becomes "1.5", and "abcdef" is cut to the text
    // edit's limit of 3.
    EXPECT_EQ(UserSetText(&numeric, "1,5"), enabled);
    EXPECT_EQ(UserSetText(&text, "abcdef"), enabled);
    EXPECT_EQ(selector.UserSelect(1), enabled);
    EXPECT_EQ(box.UserClick(), enabled);
    EXPECT_EQ(numeric.Text(), enabled ? "1.5" : "0.00");
    EXPECT_EQ(text.Text(), enabled ? "abc" : "");
    EXPECT_EQ(selector.ItemIndex(), enabled ? 1 : -1);
    EXPECT_EQ(box.Checked(), enabled);
    EXPECT_EQ(changes, enabled ? 2 : 0);
  }
  // UserSetText refuses a null pointer and a control that holds no text, such as a check box.
  EXPECT_FALSE(UserSetText(nullptr, "1"));
  CheckBox box(Named("B"));
  EXPECT_FALSE(UserSetText(&box, "1"));
  // Each user click toggles the box, so two clicks leave it unchecked.
  EXPECT_TRUE(box.UserClick());
  EXPECT_TRUE(box.UserClick());
  EXPECT_FALSE(box.Checked());
}

// A typed text the rules cut or replace is told to the observer even when the stored text
// stays the same, so that the view drops what the user typed.
TEST(UserActions, RefusedPartOfTypedTextIsTold) {
  // The edit allows one decimal, so typing "12.34" is cut back to the stored "12.3". One notice
  // still comes, so the view drops the extra digit.
  NumericEdit edit(Named("E"), 1, 100);
  std::vector<std::string> told;
  edit.SetNotifier([&](const Control&) { told.push_back(edit.Text()); });
  EXPECT_TRUE(edit.UserSetText("12.3"));
  const std::size_t after_valid = told.size();
  EXPECT_TRUE(edit.UserSetText("12.34"));  // one decimal only: the text stays "12.3"
  EXPECT_EQ(edit.Text(), "12.3");
  EXPECT_EQ(told.size(), after_valid + 1);
}

}  // namespace
}  // namespace vkp::editor
