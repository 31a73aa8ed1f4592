// .cx4 files: names, atomic saves, refused loads.
#include <gtest/gtest.h>

#include "ConfigFile.h"
#include "FileIo.h"
#include "support/TempDirTest.h"

namespace vkp::config {
namespace {

namespace fs = std::filesystem;

TEST(ConfigFileNameTest, SerialAndLocalTime) {
  struct Case {
    std::string serial;
    zmk::LocalDateTime when;
    std::string name;
  };
  // The name is the serial, a dash, the time as YYYY-MM-DD@HH-MM-SS, then .cx4. The year is padded
  // to four digits, so 999 becomes 0999. An empty serial leaves the leading dash. The characters
  // '/', '\\' and ':' become '_', while dots are kept.
  const Case cases[] = {
      {"1234567", {2014, 5, 27, 9, 5, 3, 2}, "1234567-2014-05-27@09-05-03.cx4"},
      {"", {2026, 12, 31, 23, 59, 59, 4}, "-2026-12-31@23-59-59.cx4"},
      {"4294967295", {999, 1, 2, 3, 4, 5, 0}, "4294967295-0999-01-02@03-04-05.cx4"},
      {"../12/3\\4:5", {2014, 5, 27, 9, 5, 3, 2}, ".._12_3_4_5-2014-05-27@09-05-03.cx4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConfigFileName(c.serial, c.when), c.name);
}

class ConfigFileTest : public test::TempDirTest {
 protected:
  // Every byte is assigned below, so the image need not be zero-initialised.
  static ConfigImage Pattern() {
    ConfigImage image;
    for (std::size_t i = 0; i < image.size(); ++i)
      image[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
  }
};

TEST_F(ConfigFileTest, SaveCreatesTheFoldersAndWritesAll4096Bytes) {
  const fs::path file = dir_ / "a" / "Data" / "1234567-2014-05-27@09-05-03.cx4";
  const ConfigImage image = Pattern();
  const FileStatus st = SaveConfigFile(file, image);
  ASSERT_TRUE(st) << st.message;
  const std::string bytes = ReadBytes(file);
  ASSERT_EQ(bytes.size(), kImageSize);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), bytes.begin(),
                         [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  // After the save, only the target file is left in its folder, so no temporary file remains.
  EXPECT_EQ(Names(file.parent_path()), std::vector<std::string>{file.filename().string()});
}

TEST_F(ConfigFileTest, SaveReplacesAnExistingFile) {
  const fs::path file = dir_ / "same-second.cx4";
  // The existing 10000-byte file must end up exactly 4096 zero bytes, with no leftover tail from
  // the old content.
  WriteBytes(file, std::string(10000, 'x'));
  ASSERT_TRUE(SaveConfigFile(file, ConfigImage{}));
  EXPECT_EQ(ReadBytes(file), std::string(kImageSize, '\0'));
  EXPECT_EQ(Names(dir_).size(), 1u);
}

TEST_F(ConfigFileTest, SaveFailuresAreReportedAndLeaveNoTemporaryFile) {
  WriteBytes(dir_ / "plain", "x");
  // An ordinary file where a folder is needed makes folder creation fail, and the message names
  // the path.
  const FileStatus folder = SaveConfigFile(dir_ / "plain" / "Data" / "f.cx4", ConfigImage{});
  EXPECT_EQ(folder.error, FileError::kCreateFolder);
  EXPECT_NE(folder.message.find("plain"), std::string::npos) << folder.message;

  // The target is a non-empty folder: the rename fails and the folder stays as it was.
  fs::create_directories(dir_ / "taken.cx4" / "inside");
  // Replacing a non-empty folder fails with kWrite. The folder listing then holds only the two
  // names made here, so the temporary file was removed.
  const FileStatus write = SaveConfigFile(dir_ / "taken.cx4", Pattern());
  EXPECT_EQ(write.error, FileError::kWrite);
  EXPECT_NE(write.message.find("taken.cx4"), std::string::npos) << write.message;
  EXPECT_TRUE(fs::is_directory(dir_ / "taken.cx4" / "inside"));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"plain", "taken.cx4"}));
}

TEST_F(ConfigFileTest, LoadTakesAtMost4096BytesAndZeroesTheRest) {
  struct Case {
    std::size_t size;
    std::size_t copied;
  };
  // Files of 960 bytes or more load. Bytes past 4096 are ignored, and a shorter file's missing
  // tail is zeroed.
  for (Case c : {Case{4096, 4096}, Case{5000, 4096}, Case{960, 960}, Case{1000, 1000}}) {
    std::string bytes(c.size, '\0');
    // The values 1 + i % 250 are never zero, so copied bytes cannot be mistaken for the zeroed
    // tail. The 0xEE fill shows that every image byte is rewritten.
    for (std::size_t i = 0; i < c.size; ++i)
      bytes[i] = static_cast<char>(1 + i % 250);
    const fs::path file = dir_ / "in.cx4";
    WriteBytes(file, bytes);
    ConfigImage image;
    image.fill(0xEE);
    const FileStatus st = LoadConfigFile(file, image);
    ASSERT_TRUE(st) << c.size << " " << st.message;
    for (std::size_t i = 0; i < kImageSize; ++i) {
      const uint8_t want = i < c.copied ? static_cast<uint8_t>(bytes[i]) : 0;
      ASSERT_EQ(image[i], want) << "size " << c.size << " byte " << i;
    }
  }
}

TEST_F(ConfigFileTest, LoadRefusesShortOrUnreadableFilesAndKeepsTheImage) {
  // A 959-byte file is one byte short of the smallest accepted size (960, as above) and gives
  // kTooShort, the same as an empty file.
  WriteBytes(dir_ / "short.cx4", std::string(959, '\x11'));
  WriteBytes(dir_ / "empty.cx4", "");
  fs::create_directories(dir_ / "folder.cx4");
  struct Case {
    fs::path path;
    FileError error;
  };
  const Case cases[] = {{dir_ / "short.cx4", FileError::kTooShort},
                        {dir_ / "empty.cx4", FileError::kTooShort},
                        {dir_ / "missing.cx4", FileError::kUnreadable},
                        {dir_ / "folder.cx4", FileError::kUnreadable}};
  for (const auto& c : cases) {
    ConfigImage image;
    image.fill(0x5A);
    const FileStatus st = LoadConfigFile(c.path, image);
    EXPECT_EQ(st.error, c.error) << c.path;
    EXPECT_FALSE(st);
    EXPECT_NE(st.message.find(PathToUtf8(c.path)), std::string::npos) << st.message;
    // On every failure the image keeps its 0x5A fill, so a load changes the image only when it
    // succeeds.
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0x5A; }));
  }
}

TEST_F(ConfigFileTest, SavedFileLoadsBackIdentically) {
  // A Cyrillic folder name must survive creation, saving, loading and conversion back to UTF-8.
  const fs::path file = dir_ / PathFromUtf8("Данные") / "x.cx4";
  const ConfigImage image = Pattern();
  ASSERT_TRUE(SaveConfigFile(file, image));
  ConfigImage loaded{};
  ASSERT_TRUE(LoadConfigFile(file, loaded));
  EXPECT_EQ(loaded, image);
  EXPECT_EQ(PathToUtf8(file.parent_path().filename()), "Данные");
}

}  // namespace
}  // namespace vkp::config

namespace vkp::config {
namespace {

// The reasons of file failures are Russian; the system's own text only follows the number of a
// code without one.
TEST_F(ConfigFileTest, FailureReasonsAreWordedInRussian) {
  WriteBytes(dir_ / "plain", "x");
  fs::create_directories(dir_ / "taken.cx4" / "inside");
  fs::create_directories(dir_ / "folder.cx4");
  ConfigImage image{};
  struct Case {
    const char* name;
    FileStatus status;
    std::string detail;
  };
  // Each detail is a Russian reason, the UTF-8 path in quotes, a colon, and a Russian wording of
  // the underlying system error.
  const Case cases[] = {
      {"folder under a file", SaveConfigFile(dir_ / "plain" / "Data" / "f.cx4", image),
       "не удалось создать папку \"" + PathToUtf8(dir_ / "plain" / "Data") +
           "\": на месте папки находится файл"},
      {"missing file", LoadConfigFile(dir_ / "missing.cx4", image),
       "не удалось прочитать файл \"" + PathToUtf8(dir_ / "missing.cx4") +
           "\": файл или папка не существует"},
      {"a folder", LoadConfigFile(dir_ / "folder.cx4", image),
       "не удалось прочитать файл \"" + PathToUtf8(dir_ / "folder.cx4") +
           "\": это папка, а не файл"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.detail, c.detail) << c.name;
  }
  const FileStatus replace = SaveConfigFile(dir_ / "taken.cx4", image);
  // rfind with position 0 finds the text only at the very start, so this checks that the detail
  // begins with it.
  EXPECT_EQ(replace.detail.rfind("не удалось заменить файл", 0), 0u) << replace.detail;

  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::permission_denied)),
            "нет прав доступа");
  EXPECT_EQ(SystemErrorText(std::make_error_code(std::errc::no_space_on_device)),
            "на диске нет места");
  // A code with no Russian wording falls back to "системная ошибка", its number and the system's
  // message in brackets.
  const std::error_code bad_message = std::make_error_code(std::errc::bad_message);
  const std::string unknown = SystemErrorText(bad_message);
  EXPECT_EQ(unknown, "системная ошибка " + std::to_string(bad_message.value()) + " (" +
                         bad_message.message() + ")");
}

}  // namespace
}  // namespace vkp::config
