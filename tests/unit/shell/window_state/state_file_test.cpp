/*
 * Checks the file that keeps window records: parsing its JSON text, writing it, and reading and
 * replacing it on disk. The parser is lenient about layout, member order and unknown members, but
 * one wrong value rejects the whole text. The writer has a single exact form, which the parser
 * reads back to the same table. On disk, reading is limited to regular files up to a size limit,
 * and saving goes through a temporary file beside the target, so a failed save leaves the old
 * contents in place.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <thread>

#include "shell/window_state/records_io.hpp"
#include "shell/window_state/state_file.hpp"
#include "tests/support/temp_dir.hpp"

namespace tillora::shell::window_state {
namespace {

// Compared byte for byte with the writer's output and cut at fixed offsets by other tests, so its
// indentation and the lack of a final line break matter.
constexpr const char* kOneWindow = R"({
  "main": {
    "width": 960,
    "height": 660,
    "x": 120,
    "y": 80,
    "prev_x": 120,
    "prev_y": 80,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})";

// The values of kOneWindow in field order, which is also the order of the ten-value array form.
const WindowRecord kMain{960, 660, 120, 80, 120, 80, false, true, true, false};

// Wraps members in a record labelled "main"; the text is not checked, so faulty members can be
// passed in as well.
std::string record_text(const std::string& members) { return "{\"main\": {" + members + "}}"; }

// Has no comma at either end, so callers can append further members. Width comes first because
// some cases cut everything before "height" and put their own width there.
const std::string kAllMembers =
    R"("width": 960, "height": 660, "x": 120, "y": 80, "prev_x": 120, "prev_y": 80,
       "maximized": false, "visible": true, "decorated": true, "fullscreen": false)";

struct Accepted {
  const char* name;
  std::string text;
  RecordMap expected;
};

TEST(StateFileReader, AcceptsWhatTheWrittenFormAllows) {
  // Equal labels and equal members are treated differently: a repeated label replaces the earlier
  // record, while a repeated member inside a record is a fault. The limits case uses 2^32 - 1 for
  // an unsigned width and both ends of the signed 32-bit range for x and y.
  const std::vector<Accepted> cases = {
      {"the written form", kOneWindow, {{"main", kMain}}},
      {"an empty table", "{}", {}},
      {"any JSON whitespace", " \t\r\n{ \"main\"\n:\t{" + kAllMembers + "\r\n}\n}\n\t ", {{"main", kMain}}},
      {"members in another order",
       record_text(R"("fullscreen": false, "decorated": true, "visible": true, "maximized": false,
                      "prev_y": 80, "prev_x": 120, "y": 80, "x": 120, "height": 660, "width": 960)"),
       {{"main", kMain}}},
      {"members of other names skipped, nested or not",
       record_text(kAllMembers + R"(, "colour": "red", "deep": {"a": [1, [2, {"b": null}]]}, "n": 1.5)"),
       {{"main", kMain}}},
      {"a record as an array of ten values", R"({"main": [960, 660, 120, 80, 120, 80, false, true, true, false]})",
       {{"main", kMain}}},
      {"the later of two equal labels",
       R"({"main": [1, 2, 3, 4, 5, 6, true, false, false, true], "main": [960, 660, 120, 80, 120, 80, false, true, true, false]})",
       {{"main", kMain}}},
      {"the limits of every field",
       R"({"edge": [4294967295, 0, -2147483648, 2147483647, -1, 0, true, false, false, true]})",
       {{"edge", WindowRecord{4294967295u, 0, INT32_MIN, INT32_MAX, -1, 0, true, false, false, true}}}},
      {"escaped and non-ASCII labels", R"({"m\u00e4in \"2\"": [1, 1, 0, 0, 0, 0, false, true, true, false]})",
       {{"m\xC3\xA4in \"2\"", WindowRecord{1, 1, 0, 0, 0, 0, false, true, true, false}}}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_records(c.text);
    ASSERT_TRUE(parsed) << c.name << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.expected) << c.name;
  }
}

TEST(StateFileReader, RejectsTheWholeFileForAnyFault) {
  // Numbers must be written as plain integers: 960.0 and 96e1 are refused although their values
  // are whole. Range is checked per field, so 4294967296 fails as a width and 2147483648 as an x.
  // The truncated case keeps 90 bytes, which end right after the name "prev_x". A good record
  // beside a bad one is not saved from the rejection.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty text", ""},
      {"only whitespace", "  \n"},
      {"an array at the top", "[]"},
      {"a string at the top", "\"main\""},
      {"trailing text", std::string(kOneWindow) + " x"},
      {"a second object", std::string(kOneWindow) + "{}"},
      {"a byte-order mark", "\xEF\xBB\xBF{}"},
      {"a comment", "{} // saved"},
      {"truncated", std::string(kOneWindow).substr(0, 90)},
      {"a record lacking fullscreen",
       record_text(R"("width": 960, "height": 660, "x": 120, "y": 80, "prev_x": 120, "prev_y": 80,
                      "maximized": false, "visible": true, "decorated": true)")},
      {"a member named twice", record_text(kAllMembers + R"(, "x": 121)")},
      {"a fraction", record_text(R"("width": 960.5, )" + kAllMembers.substr(kAllMembers.find("\"height\"")))},
      {"an integral fraction", R"({"main": [960.0, 660, 120, 80, 120, 80, false, true, true, false]})"},
      {"an exponent", R"({"main": [96e1, 660, 120, 80, 120, 80, false, true, true, false]})"},
      {"a negative width", R"({"main": [-1, 660, 120, 80, 120, 80, false, true, true, false]})"},
      {"a width past 32 bits", R"({"main": [4294967296, 660, 120, 80, 120, 80, false, true, true, false]})"},
      {"an x past signed 32 bits", R"({"main": [960, 660, 2147483648, 80, 120, 80, false, true, true, false]})"},
      {"a prev_y below signed 32 bits",
       R"({"main": [960, 660, 120, 80, 120, -2147483649, false, true, true, false]})"},
      {"a number past 64 bits", R"({"main": [960, 660, 99999999999999999999, 80, 120, 80, false, true, true, false]})"},
      {"a string for a number", R"({"main": ["960", 660, 120, 80, 120, 80, false, true, true, false]})"},
      {"a number for a boolean", R"({"main": [960, 660, 120, 80, 120, 80, 0, true, true, false]})"},
      {"null for a boolean", R"({"main": [960, 660, 120, 80, 120, 80, false, null, true, false]})"},
      {"an object for a number", record_text(R"("width": {}, )" + kAllMembers.substr(kAllMembers.find("\"height\"")))},
      {"nine values", R"({"main": [960, 660, 120, 80, 120, 80, false, true, true]})"},
      {"eleven values", R"({"main": [960, 660, 120, 80, 120, 80, false, true, true, false, false]})"},
      {"a nested array record", R"({"main": [[960], 660, 120, 80, 120, 80, false, true, true, false]})"},
      {"a record that is a number", R"({"main": 3})"},
      {"a record that is null", R"({"main": null})"},
      {"one bad record among good ones", std::string(R"({"a": [1, 1, 0, 0, 0, 0, false, true, true, false], "b": 1})")},
      {"invalid UTF-8 in a label", "{\"m\xFF\": [1, 1, 0, 0, 0, 0, false, true, true, false]}"},
  };
  for (const auto& [name, text] : cases) EXPECT_FALSE(parse_records(text)) << name;
}

TEST(StateFileReader, SurvivesDeepNesting) {
  // Deep enough to exhaust the stack of a parser that calls itself once per level. Neither of the
  // first two texts is ever closed, so both must be refused without a crash.
  const std::string deep(200000, '[');
  EXPECT_FALSE(parse_records(deep));
  EXPECT_FALSE(parse_records("{\"main\": " + std::string(200000, '{')));
  // Nesting under a skipped member is skipped in full, however deep.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  // Here the brackets are balanced and sit under an unknown member, so the text is valid and the
  // record must come out unharmed.
  auto skipped = parse_records(record_text(kAllMembers + ", \"deep\": " + nested));
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->at("main"), kMain);

}

TEST(StateFileWriter, WritesTheExactBytes) {
  // An empty table has no line break between its braces, unlike a filled one.
  EXPECT_EQ(format_records({}), "{}");
  EXPECT_EQ(format_records({{"main", kMain}}), kOneWindow);
  const RecordMap two = {{"main", kMain}, {"side \"b\"\n", WindowRecord{1, 2, -3, -4, 5, 6, true, false, false, true}}};
  // Dropping the last two characters, the line break and the closing brace, leaves the first
  // record open for a comma and the second one. In the raw string \n is a backslash and an n: the
  // label's line break must be escaped, not written as it is.
  EXPECT_EQ(format_records(two), std::string(kOneWindow).substr(0, std::string(kOneWindow).size() - 2) + R"(,
  "side \"b\"\n": {
    "width": 1,
    "height": 2,
    "x": -3,
    "y": -4,
    "prev_x": 5,
    "prev_y": 6,
    "maximized": true,
    "visible": false,
    "decorated": false,
    "fullscreen": true
  }
})");
  // Reading the output back shows that escaped labels and negative positions survive both
  // directions.
  auto round_trip = parse_records(format_records(two));
  ASSERT_TRUE(round_trip);
  EXPECT_EQ(*round_trip, two);
}

class StateFileOnDisk : public ::testing::Test {
 protected:
  std::string path(const char* name) const { return (dir.path / name).string(); }
  // A file that cannot be opened gives an empty string, so comparing with non-empty text also
  // shows that the file exists.
  static std::string contents(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
  testing_support::TempDir dir;
};

TEST_F(StateFileOnDisk, ReadsOnlyARegularFileAndNeverBlocks) {
  write(path("file"), kOneWindow);
  auto read = platform::read_data_file(path("file"), kLargestStateFile);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, kOneWindow);

  std::filesystem::create_directory(path("directory"));
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // A symlink may name a target that does not exist yet, so the pair can be made one after the
  // other. Following either of them never ends at a file.
  std::filesystem::create_symlink(path("loop-b"), path("loop-a"));
  std::filesystem::create_symlink(path("loop-a"), path("loop-b"));
  // The fifo has no writer, so an ordinary open for reading would wait for one; the reader has to
  // turn it down without waiting.
  for (const char* name : {"absent", "directory", "fifo", "loop-a"}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::read_data_file(path(name), kLargestStateFile)) << name;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << name;
  }
}

TEST_F(StateFileOnDisk, AFileOverTheLimitIsRefusedAndOneAtItIsRead) {
  // A valid table padded with white space to the limit, and one byte past it.
  const std::string at_limit = std::string(kOneWindow) + std::string(kLargestStateFile - std::strlen(kOneWindow), ' ');
  write(path("at-limit"), at_limit);
  write(path("over-limit"), at_limit + ' ');
  EXPECT_EQ(load_records(path("at-limit")), (RecordMap{{"main", kMain}}));
  // A refused file loads as an empty table, not as an error.
  EXPECT_EQ(load_records(path("over-limit")), RecordMap{});
}

TEST_F(StateFileOnDisk, ReplacesTheFileWholeWithTheUsualPermissions) {
  // The mask is fixed so that the expected mode is known: 0666 & ~022 = 0644. The old file gets
  // 0600 first, which shows that the new mode comes from the argument and the mask and is not
  // taken over from the file being replaced.
  const mode_t old_mask = ::umask(022);
  write(path("state"), "old");
  ::chmod(path("state").c_str(), 0600);
  ASSERT_TRUE(platform::replace_data_file(path("state"), kOneWindow, 0666));
  EXPECT_EQ(contents(path("state")), kOneWindow);
  struct stat info{};
  ASSERT_EQ(::stat(path("state").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(std::filesystem::exists(path("state.tmp")));

  // A temporary file left by a save that was cut short goes with the next save.
  write(path("state.tmp"), "half a save");
  // Counts calls of the callback, which comes between pieces of the text and so not at all when
  // there is a single piece.
  int pieces = 0;
  ASSERT_TRUE(platform::replace_data_file(path("state"), "{}", 0666, [&] { ++pieces; }));
  EXPECT_EQ(contents(path("state")), "{}");
  EXPECT_EQ(pieces, 0);  // two bytes are one piece
  ASSERT_TRUE(platform::replace_data_file(path("state"), kOneWindow, 0666, [&] { ++pieces; }));
  // The text is 212 bytes long, so more than ten calls mean that it goes out in small pieces.
  EXPECT_GT(pieces, 10);
  EXPECT_FALSE(std::filesystem::exists(path("state.tmp")));
  ::umask(old_mask);
}

TEST_F(StateFileOnDisk, AFailedSaveKeepsTheOldFile) {
  write(path("state"), kOneWindow);
  // The temporary file's name is taken by a directory that cannot be removed.
  std::filesystem::create_directories(path("state.tmp/inside"));
  // The directory is not empty, so it cannot be cleared away like a leftover file. The save fails
  // before the target is touched.
  EXPECT_FALSE(platform::replace_data_file(path("state"), "{}", 0666));
  EXPECT_EQ(contents(path("state")), kOneWindow);

  // The target is a directory: the rename fails and the temporary file goes.
  std::filesystem::create_directories(path("taken/inside"));
  // A file cannot be renamed over a directory. This failure comes after the temporary file was
  // written, so the save has to remove it itself.
  EXPECT_FALSE(platform::replace_data_file(path("taken"), "{}", 0666));
  EXPECT_TRUE(std::filesystem::is_directory(path("taken")));
  EXPECT_FALSE(std::filesystem::exists(path("taken.tmp")));
}

}  // namespace
}  // namespace tillora::shell::window_state
