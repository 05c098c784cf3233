// Names through pack and dump: what is stored in the file's name field and
// what is printed back.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "cli/run_command.h"
#include "store/fingerprint_file.h"

namespace kaz::cli {
namespace {

// One row of the table, with each text given as raw bytes. stored and shown differ only where the
// file keeps the name in another encoding than the one dump prints.
struct NameCase {
  const char* label;
  std::string name;    // given to pack --name
  std::string stored;  // the name field's bytes in the file
  std::string shown;   // what dump prints after "name: "
};

// GoogleTest finds this overload through the namespace of NameCase and prints the label instead of
// the raw bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class ClipNameCommandTest : public testing::TestWithParam<NameCase> {
 protected:
  // The label is part of the path, so cases running at the same time in separate processes do not
  // overwrite each other's clip.kaf. Labels must therefore be unique and usable as a folder name
  // and as a test name.
  std::filesystem::path dir_ = std::filesystem::temp_directory_path() /
                               ("kaz_cli_name_" + std::string(GetParam().label));
  void SetUp() override { std::filesystem::create_directories(dir_); }
  void TearDown() override { std::filesystem::remove_all(dir_); }
};

TEST_P(ClipNameCommandTest, PackThenDumpKeepsTheName) {
  const NameCase& c = GetParam();
  const std::string file = (dir_ / "clip.kaf").string();
  const auto packed = RunCommand({"pack", "--name", c.name, file}, "00000001\n00000002\n");
  ASSERT_EQ(packed.code, 0) << packed.err;

  const auto fingerprint = ReadFingerprintFile(file);
  const auto header = fingerprint->Header();
  // The length byte decides where the name ends, so the comparison covers exactly the bytes the
  // file claims and not the rest of the header.
  const std::string field(reinterpret_cast<const char*>(header.data() + kNameOffset), header[kNameLengthOffset]);
  EXPECT_EQ(field, c.stored);

  const auto dumped = RunCommand({"dump", file});
  ASSERT_EQ(dumped.code, 0) << dumped.err;
  EXPECT_EQ(dumped.out, "name: " + c.shown + "\nflags: 0\nkeys: 2\nduration: 0:00\n");
}

// A name that fits Windows-1252 is stored with one byte per character: the euro sign E2 82 AC
// becomes 80, and dump turns it back. One character outside that set, such as the emoji, keeps the
// whole name in UTF-8, even the o umlaut that would fit. In the last case the three-byte character
// after 106 letters is dropped whole, never split. Some literals are broken in two because a hex
// escape would swallow a following e or D as another digit.
INSTANTIATE_TEST_SUITE_P(
    Names, ClipNameCommandTest,
    testing::Values(
        NameCase{"Windows1252", "Beyonc\xC3\xA9 - \xE2\x82\xAC 100\xE2\x80\xB0 Stra\xC3\x9F" "e",
                 "Beyonc\xE9 - \x80 100\x89 Stra\xDF" "e", "Beyonc\xC3\xA9 - \xE2\x82\xAC 100\xE2\x80\xB0 Stra\xC3\x9F" "e"},
        NameCase{"EmojiAndFractionSlash", "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC",
                 "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC",
                 "Bj\xC3\xB6rk - J\xC3\xB3ga \xF0\x9F\x8E\xB8 AC\xE2\x81\x84" "DC"},
        NameCase{"Cjk", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C", "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C",
                 "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\xAE\xE6\xAD\x8C"},
        NameCase{"CutAtACharacter", std::string(106, 'a') + "\xE6\xBC\xA2", std::string(106, 'a'),
                 std::string(106, 'a')}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace kaz::cli
