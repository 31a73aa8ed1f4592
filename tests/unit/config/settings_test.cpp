// settings.ini reads and writes, the settings keys and the file locations.
#include <gtest/gtest.h>

#include <map>

#include "FileIo.h"
#include "Locations.h"
#include "Settings.h"
#include "support/TempDirTest.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vkp::config {
namespace {

namespace fs = std::filesystem;

// Ini() names settings.ini inside the fixture folder dir_, so every test in this group reads and
// writes that one file there.
class IniTest : public test::TempDirTest {
 protected:
  fs::path Ini() const { return dir_ / "settings.ini"; }
};

// A missing file gives LoadAppSettings' defaults and ReadString's own default, and reading must
// not create the file, as the final exists check proves.
TEST_F(IniTest, MissingFileGivesDefaultsAndIsNotCreated) {
  const IniFile ini(Ini());
  const AppSettings s = LoadAppSettings(ini);
  EXPECT_EQ(s.com_port, 1);
  EXPECT_EQ(s.speed_index, 1);
  EXPECT_EQ(s.bus_addr, 0);
  EXPECT_FALSE(s.source_fix);
  EXPECT_FALSE(s.auto_stop);
  EXPECT_EQ(s.auto_stop_interval, 20);
  EXPECT_EQ(s.service_mode, 0);
  EXPECT_EQ(ini.ReadString("Global", "PvxComPort", "none"), "none");
  EXPECT_FALSE(fs::exists(Ini()));
}

// ReadInteger takes decimal or 0x/0X hex with an optional sign, surrounding blanks and quotes. Hex
// is read as 32 bits, so 0xFFFFFFFF wraps to -1. The default -99 comes back for empty text,
// trailing junk, a bare "0x", more than eight hex digits, a decimal past INT32_MAX such as
// 2147483648, a fraction, or a sign split from its digits.
TEST_F(IniTest, IntegerValues) {
  const std::map<std::string, int> cases = {
      {"12", 12},
      {"0x1F", 31},
      {"0X10", 16},
      {"-5", -5},
      {"+7", 7},
      {"  42  ", 42},
      {"\"5\"", 5},
      {"0xFFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"abc", -99},
      {"", -99},
      {"12abc", -99},
      {"0x", -99},
      {"0x123456789", -99},
      {"2147483648", -99},
      {"1.5", -99},
      {"0x1G", -99},
      {"- 3", -99},
  };
  // Each case rewrites the whole file and opens a new IniFile, so each read sees only that case's
  // text.
  for (const auto& [text, want] : cases) {
    WriteBytes(Ini(), "[Global]\r\nPvxBusAddr=" + text + "\r\n");
    // The quoted text in the failure message shows which input failed, including blank-only or
    // empty ones.
    EXPECT_EQ(IniFile(Ini()).ReadInteger("Global", "PvxBusAddr", -99), want) << '"' << text << '"';
  }
}

// Sections and keys match without regard to case or surrounding blanks, so "[ global ]" matches
// "Global". The key before any section and the one under [Other] do not count for Global. A ';'
// line is a comment. The first matching key in the first matching section wins: 3, not 4. The
// later [GLOBAL] is never searched, so PvxBusAddr=6 is not found.
TEST_F(IniTest, LookupRules) {
  WriteBytes(Ini(),
             "\xEF\xBB\xBF; settings\r\n"
             "PvxComPort=9\r\n"
             "[Other]\r\nPvxComPort=7\r\n"
             "[ global ]\r\n"
             "  pvxcomport = 3 \r\n"
             ";PvxBusAddr=5\r\n"
             "PvxComPort=4\r\n"
             "SourceFix=1\r\n"
             "AutoStop=yes\r\n"
             "[GLOBAL]\r\nPvxBusAddr=6\r\n");
  const IniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("Global", "PvxComPort", 0), 3);    // first key, any case
  EXPECT_EQ(ini.ReadInteger("Global", "PvxBusAddr", -1), -1);  // comment; later section ignored
  EXPECT_EQ(ini.ReadInteger("Other", "PVXCOMPORT", 0), 7);
  // "1" reads as true. "yes" is not understood, so each of the two following calls gets back
  // exactly the default it passes.
  EXPECT_TRUE(ini.ReadBool("Global", "SourceFix", false));
  EXPECT_TRUE(ini.ReadBool("Global", "AutoStop", true));  // unreadable -> default
  EXPECT_FALSE(ini.ReadBool("Global", "AutoStop", false));
  EXPECT_EQ(ini.ReadString("global", "pvxcomport", ""), "3");
  EXPECT_EQ(ini.ReadString("Missing", "PvxComPort", "d"), "d");
}

// A WriteCase holds the bytes before a write to [Global], the key and value written, and the exact
// bytes expected afterwards.
struct WriteCase {
  const char* what;
  std::string before;
  std::string key;
  std::string value;
  std::string after;
};

// Every byte outside the written key's line survives. A replaced line becomes "Key=value" with no
// blanks but keeps the stored key spelling. A new key goes right after the section's last
// non-empty line, comments included, so before any blank line. A missing section is added after
// one empty line at the end of the file.
TEST_F(IniTest, WriteKeepsEveryOtherByte) {
  const std::string foreign = "; kept comment\r\n[Tools]\r\nPath = C:\\x ; not a comment\r\n\r\n";
  const WriteCase cases[] = {
      {"replace in CRLF file",
       foreign + "[Global]\r\nPvxComPort = 3\r\nPvxBusAddr=1\r\n\r\n[Z]\r\nq\r\n", "PvxComPort",
       "12", foreign + "[Global]\r\nPvxComPort=12\r\nPvxBusAddr=1\r\n\r\n[Z]\r\nq\r\n"},
      {"keeps the stored key spelling", "[global]\r\npvxcomport=3\r\n", "PvxComPort", "5",
       "[global]\r\npvxcomport=5\r\n"},
      {"new key after the section's last line", foreign + "[Global]\r\nA=1\r\n; c\r\n\r\n[Z]\r\n",
       "PvxBusAddr", "17", foreign + "[Global]\r\nA=1\r\n; c\r\nPvxBusAddr=17\r\n\r\n[Z]\r\n"},
      {"new key, last line without line end", "[Global]\nA=1", "AutoStop", "1",
       "[Global]\nA=1\nAutoStop=1"},
      {"new section in LF file", "[Tools]\nx=1\n", "PvxComPort", "2",
       "[Tools]\nx=1\n\n[Global]\nPvxComPort=2\n"},
      {"new section, no final line end", "[Tools]\r\nx=1", "PvxComPort", "2",
       "[Tools]\r\nx=1\r\n\r\n[Global]\r\nPvxComPort=2\r\n"},
      {"empty section header only", "[Global]\r\n", "PvxComPort", "2",
       "[Global]\r\nPvxComPort=2\r\n"},
  };
  for (const auto& c : cases) {
    WriteBytes(Ini(), c.before);
    IniFile ini(Ini());
    EXPECT_TRUE(ini.WriteString("Global", c.key, c.value)) << c.what;
    EXPECT_EQ(ReadBytes(Ini()), c.after) << c.what;
    EXPECT_EQ(ini.ReadString("Global", c.key, "?"), c.value) << c.what;
    // The listing holds only settings.ini, so a write leaves no temporary or backup file beside
    // it.
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"settings.ini"}) << c.what;
  }
}

#ifdef _WIN32
// Line end used when the file has none to copy: for an empty or new file, or one with no line end
// at all.
const std::string kNewFileEol = "\r\n";
#else
const std::string kNewFileEol = "\n";
#endif

// CR, LF and CR LF, mixed, and a last line without an end: a write changes only its key's
// line or adds one line ended as the file's first line is; the key is found afterwards, so
// writing it again changes nothing.
TEST_F(IniTest, AnyLineEndsAreReadAndKept) {
  const std::string n = kNewFileEol;
  // The first line end found sets the style: "[T]\ra=1\r\n..." gets a CR-ended key even though CR
  // LF is more common. LF followed by CR is two line ends, while CR followed by LF is one. After a
  // last line with no end, a new key gets the file's line end before it and none after it. Where
  // an LF would merge with a neighbouring CR into one CR LF, a lone CR is used instead, or the new
  // line ends in CR LF, so an empty line is not swallowed.
  const WriteCase cases[] = {
      {"last line ends in a lone CR", "[Global]\nAutoStop=1\r", "PvxComPort", "9",
       "[Global]\nAutoStop=1\rPvxComPort=9\n"},
      {"CR only, new section after a last value", "[Tools]\rx=2\r", "PvxComPort", "9",
       "[Tools]\rx=2\r\r[Global]\rPvxComPort=9\r"},
      {"CR only, new section, no final line end", "[Tools]\rx=2", "PvxComPort", "9",
       "[Tools]\rx=2\r\r[Global]\rPvxComPort=9\r"},
      {"CR only, replace", "[Global]\rPvxComPort=1\rA=2\r", "PvxComPort", "9",
       "[Global]\rPvxComPort=9\rA=2\r"},
      {"CR only, new key before the next section", "[Global]\rA=1\r\r[Z]\rq=1", "B", "2",
       "[Global]\rA=1\rB=2\r\r[Z]\rq=1"},
      {"mixed, replace the CR-ended line", "[Global]\r\nA=1\rB=2\nC=3", "B", "5",
       "[Global]\r\nA=1\rB=5\nC=3"},
      {"mixed, replace the unended last line", "[Global]\r\nA=1\rB=2\nC=3", "C", "5",
       "[Global]\r\nA=1\rB=2\nC=5"},
      {"mixed, new key after the unended last line", "[Global]\r\nA=1\rB=2\nC=3", "D", "4",
       "[Global]\r\nA=1\rB=2\nC=3\r\nD=4"},
      {"the first line end decides, not the most common", "[T]\ra=1\r\nb=2\r\n[Global]\r\n", "K",
       "1", "[T]\ra=1\r\nb=2\r\n[Global]\r\nK=1\r"},
      {"CR before CR LF: an empty line", "[Global]\r\r\nA=1\r\n", "B", "2",
       "[Global]\r\r\nA=1\r\nB=2\r"},
      {"LF CR: two line ends", "[Global]\n\rA=1\n\rB=2\n\r", "B", "7",
       "[Global]\n\rA=1\n\rB=7\n\r"},
      {"CR LF, new section after an unended line", "[Tools]\r\nx=2", "PvxComPort", "9",
       "[Tools]\r\nx=2\r\n\r\n[Global]\r\nPvxComPort=9\r\n"},
      {"LF file, new section after a lone CR: no LF right after it", "[Tools]\nx=2\r", "PvxComPort",
       "9", "[Tools]\nx=2\r\r[Global]\nPvxComPort=9\n"},
      {"CR file, new key before an empty LF line: CR LF keeps them apart", "[Global]\rA=1\r\n\n",
       "B", "2", "[Global]\rA=1\r\nB=2\r\n\n"},
      {"empty file", "", "PvxComPort", "9", "[Global]" + n + "PvxComPort=9" + n},
      {"no line end at all, section present", "[Global]", "PvxComPort", "9",
       "[Global]" + n + "PvxComPort=9"},
      {"no line end at all, other section", "[Tools]", "PvxComPort", "9",
       "[Tools]" + n + n + "[Global]" + n + "PvxComPort=9" + n},
  };
  for (const auto& c : cases) {
    WriteBytes(Ini(), c.before);
    IniFile ini(Ini());
    // Other keys are read before the write and compared after it, which proves no neighbouring
    // line was split or merged.
    const std::string values_before[] = {ini.ReadString("Tools", "x", "?"),
                                         ini.ReadString("Global", "A", "?"),
                                         ini.ReadString("Z", "q", "?")};
    ASSERT_TRUE(ini.WriteString("Global", c.key, c.value)) << c.what;
    EXPECT_EQ(ReadBytes(Ini()), c.after) << c.what;
    EXPECT_EQ(ini.ReadString("Global", c.key, "?"), c.value) << c.what;
    const std::string values_after[] = {ini.ReadString("Tools", "x", "?"),
                                        ini.ReadString("Global", "A", "?"),
                                        ini.ReadString("Z", "q", "?")};
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(values_after[i], values_before[i]) << c.what;
    // The repeated write must leave the bytes unchanged. This only holds if reading splits lines
    // exactly as writing did, so the key is found and replaced in place rather than added again.
    ASSERT_TRUE(ini.WriteString("Global", c.key, c.value)) << c.what;
    EXPECT_EQ(ReadBytes(Ini()), c.after) << c.what << ": the second write found the key";
  }
}

// A value stops at CR, LF or CR LF and is trimmed, so " 9 " reads as "9" and the first PvxComPort
// wins over the later "4". Text on the same line after "[Global]" is not a key, so the default "?"
// comes back.
TEST_F(IniTest, ValuesNeverCarryALineEnd) {
  const std::pair<std::string, std::string> files[] = {
      {"[Global]\rPvxComPort=9\r", "9"},
      {"[Global]\r\nPvxComPort=9\r\r\n", "9"},
      {"[Global]\nPvxComPort=9\r", "9"},
      {"[Global]\rPvxComPort= 9 \rPvxComPort=4", "9"},
      {"[Other]\rPvxComPort=1\r[Global]\rPvxComPort=9", "9"},
      {"[Global]PvxComPort=9\r", "?"},
  };
  for (const auto& [text, want] : files) {
    WriteBytes(Ini(), text);
    EXPECT_EQ(IniFile(Ini()).ReadString("Global", "PvxComPort", "?"), want) << text;
  }
}

// The first write creates the missing nested folders and the file. Later writes append in call
// order, a bool is stored as 1, and a negative number keeps its sign, as the exact bytes show.
TEST_F(IniTest, FirstWriteCreatesTheFileAndItsFolder) {
  IniFile ini(dir_ / "cfg" / "vkp-zrn-cfg" / "settings.ini");
  ASSERT_TRUE(ini.WriteInteger("Global", "PvxComPort", 12));
  ASSERT_TRUE(ini.WriteInteger("Global", "PvxComPortSpeed", 2));
  ASSERT_TRUE(ini.WriteBool("Global", "AutoStop", true));
  ASSERT_TRUE(ini.WriteInteger("Global", "PvxBusAddr", -3));
  const AppSettings s = LoadAppSettings(ini);
  EXPECT_EQ(s.com_port, 12);
  EXPECT_EQ(s.speed_index, 2);
  EXPECT_EQ(s.bus_addr, -3);
  EXPECT_TRUE(s.auto_stop);
  const std::string& eol = kNewFileEol;
  EXPECT_EQ(ReadBytes(ini.Path()), "[Global]" + eol + "PvxComPort=12" + eol + "PvxComPortSpeed=2" +
                                       eol + "AutoStop=1" + eol + "PvxBusAddr=-3" + eol);
}

// Each refused write returns false and leaves the file unchanged. The refused inputs are a value
// holding a line end or NUL, a key holding '=' or starting with '[' or ';', a blank key, a section
// with ']', and an empty section. Each would change how the file divides into lines, sections or
// keys.
TEST_F(IniTest, WritesThatWouldBreakTheFileAreRefused) {
  const std::string before = "[Global]\r\nPvxComPort=1\r\n";
  WriteBytes(Ini(), before);
  IniFile ini(Ini());
  EXPECT_FALSE(ini.WriteString("Global", "PvxComPort", "1\r\n[Evil]"));
  EXPECT_FALSE(ini.WriteString("Global", "Key=x", "1"));
  EXPECT_FALSE(ini.WriteString("Global", "[Key", "1"));
  EXPECT_FALSE(ini.WriteString("Global", ";Key", "1"));
  EXPECT_FALSE(ini.WriteString("Glo]bal", "Key", "1"));
  EXPECT_FALSE(ini.WriteString("Global", "  ", "1"));
  EXPECT_FALSE(ini.WriteString("", "Key", "1"));
  EXPECT_FALSE(ini.WriteString("Global", "Key", std::string("a\0b", 3)));
  EXPECT_EQ(ReadBytes(Ini()), before);
}

// Nothing can be created under a regular file, so the write fails. The user message names the full
// target path in UTF-8.
TEST_F(IniTest, WriteToAnUnwritableLocationReturnsFalse) {
  WriteBytes(dir_ / "file", "x");
  IniFile under_file(dir_ / "file" / "settings.ini");
  EXPECT_FALSE(under_file.WriteInteger("Global", "PvxComPort", 2));
  EXPECT_EQ(UnableToWriteMessage(under_file),
            "Unable to write to " + PathToUtf8(dir_ / "file" / "settings.ini"));
#ifdef __linux__
  IniFile in_proc("/proc/vkp-zrn-cfg-test/settings.ini");  // read-only even for root
  EXPECT_FALSE(in_proc.WriteInteger("Global", "PvxComPort", 2));
#endif
}

#ifndef _WIN32
// Root skips the test because root writes through missing folder permission bits. In a read-only
// folder the write fails, the old value still reads back, and no stray file is left beside
// settings.ini.
TEST_F(IniTest, WriteToAReadOnlyFolderReturnsFalseAndKeepsTheFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  const std::string before = "[Global]\r\nPvxComPort=1\r\n";
  WriteBytes(Ini(), before);
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  IniFile ini(Ini());
  EXPECT_FALSE(ini.WriteInteger("Global", "PvxComPort", 2));
  EXPECT_EQ(ini.ReadInteger("Global", "PvxComPort", 0), 1);
  // Write permission is restored before the last checks, and the folder's entries cannot be
  // removed without it.
  fs::permissions(dir_, fs::perms::owner_all);
  EXPECT_EQ(ReadBytes(Ini()), before);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"settings.ini"});
}
#endif

// Speed indices 0, 1 and 2 map to baud rates, and any index outside 0..2 gives nullopt.
TEST(SpeedTableTest, IndexToBaudRate) {
  EXPECT_EQ(SpeedOfIndex(0), 9600u);
  EXPECT_EQ(SpeedOfIndex(1), 57600u);
  EXPECT_EQ(SpeedOfIndex(2), 115200u);
  EXPECT_EQ(SpeedOfIndex(-1), std::nullopt);
  EXPECT_EQ(SpeedOfIndex(3), std::nullopt);
}

class LocationsTest : public test::TempDirTest {
 protected:
  // The map is captured by value, so the lookup outlives the argument. A name that is not in the
  // map reads as unset.
  static EnvLookup Env(const std::map<std::string, std::string>& vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(std::string(name));
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

// A writable program folder gives a portable layout, with settings.ini and Data beside the
// program. Any file used to probe writability is removed, as the empty listing shows.
TEST_F(LocationsTest, WritableProgramFolderIsUsedAsIs) {
  const Locations l = ResolveLocations(dir_, Env({{"HOME", "/home/u"}}));
  EXPECT_TRUE(l.portable);
  EXPECT_EQ(l.settings_file, dir_ / "settings.ini");
  EXPECT_EQ(l.data_folder, dir_ / "Data");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{}) << "the probe file is removed";
}

#ifndef _WIN32
// When the program folder can't be used, settings go under XDG_CONFIG_HOME or else HOME/.config,
// and data goes under XDG_DATA_HOME or else HOME/.local/share, each in vkp-zrn-cfg. A relative or
// empty XDG value falls back to HOME. With no HOME at all the paths stay in the program folder,
// but the result is still not portable.
TEST_F(LocationsTest, OtherwiseThePerUserFolders) {
  const fs::path missing = dir_ / "no-such-program-folder";
  struct Case {
    std::map<std::string, std::string> env;
    fs::path settings;
    fs::path data;
  };
  const Case cases[] = {
      {{{"HOME", "/home/u"}},
       "/home/u/.config/vkp-zrn-cfg/settings.ini",
       "/home/u/.local/share/vkp-zrn-cfg/Data"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}},
       "/c/vkp-zrn-cfg/settings.ini",
       "/d/vkp-zrn-cfg/Data"},
      {{{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}},
       "/home/u/.config/vkp-zrn-cfg/settings.ini",
       "/home/u/.local/share/vkp-zrn-cfg/Data"},
      {{}, missing / "settings.ini", missing / "Data"},
  };
  for (const auto& c : cases) {
    const Locations l = ResolveLocations(missing, Env(c.env));
    EXPECT_FALSE(l.portable);
    EXPECT_EQ(l.settings_file, c.settings);
    EXPECT_EQ(l.data_folder, c.data);
  }
  // Resolving only computes paths: it never creates the missing program folder.
  EXPECT_FALSE(fs::exists(missing));
}

// A folder without owner write permission is reported as not writable, so ResolveLocations does
// not choose the portable layout.
TEST_F(LocationsTest, ReadOnlyProgramFolderIsNotWritable) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(IsFolderWritable(dir_));
  EXPECT_FALSE(ResolveLocations(dir_, Env({{"HOME", "/home/u"}})).portable);
}
#endif

// ExecutableFolder must point at the folder holding this test binary, named with or without the
// Windows .exe suffix.
TEST(ExecutableFolderTest, HoldsThisTestProgram) {
  const fs::path folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::exists(folder / "config_files_test") ||
              fs::exists(folder / "config_files_test.exe"));
}

}  // namespace
}  // namespace vkp::config
