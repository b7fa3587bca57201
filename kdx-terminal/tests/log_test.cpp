// The log's records, its ring file and the list that shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFontMetrics>
#include <QListWidget>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kdx-terminal/log_view.h"
#include "platform/testing/test_support.h"
#include "platform/text_file.h"

namespace kdx {
namespace {

// Checks the log at three levels: the bytes of one record, the ring file and the list on screen.
// The helpers build records and read numbers out of raw files, so that stored bytes can be
// compared with what decoding and ReadAll return. The list tests open a CLogView on a ring path in
// the test's folder, add entries through its Engine and then look at the entries, the file and the
// Qt list. The view removes its ring when it is destroyed, so the file is read while the view
// exists.
std::string Dir() { return velmora::testing::TestDir(); }

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Puts four bytes together, lowest first. The top byte is widened to unsigned before its shift,
// because a byte promotes to int, where 0x80 shifted by 24 no longer fits. Nothing is checked:
// four bytes must follow from that offset.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

LogRecord Entry(const std::string& text, std::uint32_t level = kLevelInfo) {
  LogRecord r;
  r.level = level;
  r.text = text;
  return r;
}

TEST(KdxLogRecord, LayoutOfTheFileRecord) {
  LogRecord r = Entry("Gerät bereit", kLevelWarning);
  r.newEntry = 1;
  // Each column takes 16 bytes after the 4 of newEntry, so columns[1] starts at 4 + 16 = 20 and
  // its fourth number stands at 20 + 12 = 32.
  r.columns[1] = {1, 0x000000, 1, 0x00FFFF};
  r.time = {2026, 12, 6, 19, 8, 30, 5, 250};
  r.font.height = 20;
  r.font.weight = 400;
  r.font.pitchAndFamily = 48;
  r.font.face = "Arial";
  const auto b = EncodeLogRecord(r);
  const std::vector<std::uint8_t> v(b.begin(), b.end());
  EXPECT_EQ(U32(v, 0), 1u);
  EXPECT_EQ(U32(v, 20), 1u);
  EXPECT_EQ(U32(v, 32), 0x00FFFFu);
  EXPECT_EQ(U32(v, 52), kLevelWarning);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[56])), "Ger\xE4t bereit");  // Windows-1252
  // The year is stored low byte first: 2026 is 0x7EA, which gives 0xEA here. Time fields take two
  // bytes each, so the day, the fourth, stands at 312 + 6 = 318.
  EXPECT_EQ(v[312], 2026 & 0xFF);
  EXPECT_EQ(v[318], 19);  // day
  EXPECT_EQ(U32(v, 328), 20u);
  EXPECT_EQ(U32(v, 344), 400u);
  EXPECT_EQ(v[355], 48);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&v[356])), "Arial");
  EXPECT_EQ(DecodeLogRecord(b.data()), r);

  // Texts from a file are cut at their field's end, never read beyond it.
  auto full = b;
  // Neither field holds a terminating zero now. The text has 256 bytes and yields 255 characters;
  // the font's face has 32 and yields 31.
  std::fill(full.begin() + 56, full.begin() + 312, 'x');
  std::fill(full.begin() + 356, full.end(), 'y');
  const LogRecord cut = DecodeLogRecord(full.data());
  EXPECT_EQ(cut.text.size(), 255u);
  EXPECT_EQ(cut.font.face.size(), 31u);
}

TEST(KdxLogRing, SlotsFillAfterTheHeadAndWrapAround) {
  LogRingFile ring;
  const std::string path = Dir() + "/ring.tmp";
  ASSERT_TRUE(ring.Open(path));
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, kRingFileSize);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // One entry more than there are slots. Entry n goes to slot n modulo 100: the first to slot 1,
  // entry 100 to slot 0, and entry 101 over entry 1.
  for (int i = 1; i <= 101; ++i) ASSERT_TRUE(ring.Append(Entry("entry " + std::to_string(i))));
  const auto bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kRingFileSize));
  EXPECT_EQ(U32(bytes, 0), 1u);  // the 101st entry is in slot 1
  auto slotText = [&](int slot) { return DecodeLogRecord(&bytes[4 + slot * kLogRecordSize]).text; };
  EXPECT_EQ(slotText(1), "entry 101");
  EXPECT_EQ(slotText(0), "entry 100");
  EXPECT_EQ(slotText(2), "entry 2");
  std::vector<LogRecord> records;
  ASSERT_TRUE(ring.ReadAll(&records));
  // Reading starts at the slot after the head, here 2, runs to 99 and ends with 0 and 1, which
  // gives the order of age.
  EXPECT_EQ(records.front().text, "entry 2");
  EXPECT_EQ(records.back().text, "entry 101");
}

TEST(KdxLogRing, WrongSizesAndBadHeadsAreHandledSafely) {
  const std::string path = Dir() + "/ring.tmp";
  std::ofstream(path, std::ios::binary) << std::string(1000, 'z');
  LogRingFile ring;
  ASSERT_TRUE(ring.Open(path));  // made anew at the ring's size
  EXPECT_EQ(ReadFile(path).size(), static_cast<std::size_t>(kRingFileSize));
  ASSERT_TRUE(ring.Append(Entry("kept")));

  // A file one record too long is refused before anything is copied.
  const std::string tooLong = Dir() + "/long.kdx";
  std::ofstream(tooLong, std::ios::binary) << std::string(kRingFileSize + kLogRecordSize, '\0');
  EXPECT_FALSE(ring.Load(tooLong));
  std::vector<LogRecord> records;
  ASSERT_TRUE(ring.ReadAll(&records));
  EXPECT_EQ(records.back().text, "kept");

  // A head beyond the slots reads as slot 0.
  std::vector<std::uint8_t> bad(static_cast<std::size_t>(kRingFileSize), 0);
  // The two low bytes make the head 65535, while the slots run from 0 to 99.
  bad[0] = 0xFF;
  bad[1] = 0xFF;
  const std::string badFile = Dir() + "/bad.kdx";
  std::ofstream(badFile, std::ios::binary).write(reinterpret_cast<const char*>(bad.data()), bad.size());
  ASSERT_TRUE(ring.Load(badFile));
  ASSERT_TRUE(ring.ReadAll(&records));
  EXPECT_EQ(ring.Head(), 0);
  EXPECT_EQ(records.size(), static_cast<std::size_t>(kLogSlots));

  // A symbolic link in the ring's place is not followed.
  const std::string target = Dir() + "/target";
  std::ofstream(target) << "precious";
  const std::string link = Dir() + "/link.tmp";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  LogRingFile other;
  // The result is not checked: Open may fail or put a file of its own in the link's place, as long
  // as the target keeps its content.
  other.Open(link);
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
}

class KdxLogListTest : public ::testing::Test {
 protected:
  std::string ring = Dir() + "/KDXCD15.tmp";
};

TEST_F(KdxLogListTest, ListHoldsOneHundredEntriesOldestFirst) {
  CLogView view(nullptr, ring);
  CLogListBox& log = view.Engine();
  ASSERT_TRUE(log.IsInitialised());
  EXPECT_EQ(view.ListBox()->count(), kLogSlots);
  EXPECT_TRUE(log.Add(Entry("trace", kLevelTrace)));  // neither shown nor stored
  EXPECT_EQ(log.Entries().back().record.level, 0u);
  ASSERT_TRUE(log.Add(Entry("first")));
  ASSERT_TRUE(log.Add(Entry("two\nlines", kLevelError)));
  EXPECT_EQ(view.ListBox()->count(), kLogSlots);
  EXPECT_EQ(log.Entries().back().record.text, "two\nlines");
  EXPECT_EQ(log.Entries().back().record.columns[1].back, 0x0000FFu);  // white on red
  EXPECT_EQ(log.Entries().back().record.newEntry, 1u);
  EXPECT_EQ(view.ListBox()->currentRow(), kLogSlots - 1);
  auto* delegate = view.ListBox()->itemDelegate();
  QStyleOptionViewItem option;
  option.font = view.ListBox()->font();
  // Row 98 holds the one-line entry, row 99 the one of two lines. A fixed margin added to each row
  // would break the exact factor of two.
  const int one = delegate->sizeHint(option, view.ListBox()->model()->index(kLogSlots - 2, 0)).height();
  const int two = delegate->sizeHint(option, view.ListBox()->model()->index(kLogSlots - 1, 0)).height();
  EXPECT_EQ(two, 2 * one);
}

TEST_F(KdxLogListTest, SavedLogOpensWithTheSameLinesAsOldEntries) {
  CLogView view(nullptr, ring);
  CLogListBox& log = view.Engine();
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(log.Add(Entry("line " + std::to_string(i))));
  const std::string file = Dir() + "/saved.kdx";
  ASSERT_TRUE(log.SaveCopy(file));
  EXPECT_EQ(ReadFile(file), ReadFile(ring));
  ASSERT_TRUE(log.Clear());
  EXPECT_EQ(log.Entries().back().record.level, 0u);
  ASSERT_TRUE(log.Load(file));
  ASSERT_EQ(log.Entries().size(), static_cast<std::size_t>(kLogSlots));
  for (int i = 0; i < kLogSlots; ++i) {
    EXPECT_EQ(log.Entries()[static_cast<std::size_t>(i)].record.text, "line " + std::to_string(20 + i));
    // Add marks an entry as new with 1; after Load the same lines must carry 0.
    EXPECT_EQ(log.Entries()[static_cast<std::size_t>(i)].record.newEntry, 0u);
  }
  EXPECT_FALSE(log.SaveCopy(Dir() + "/no/such/folder/x.kdx"));
}

// A log save replaces its target atomically through its own temporary file:
// a failed or refused save keeps the old file, nothing is left beside it.
TEST_F(KdxLogListTest, LogSaveKeepsTheOldFileOnFailureAndRefusesReadOnly) {
  CLogView view(nullptr, ring);
  CLogListBox& log = view.Engine();
  ASSERT_TRUE(log.Add(Entry("old")));
  const std::string file = Dir() + "/kept.kdx";
  ASSERT_TRUE(log.SaveCopy(file));
  const auto before = ReadFile(file);
  ASSERT_TRUE(log.Add(Entry("new")));

  platform::SetFileWriteFaultForTesting(platform::FileWriteFault::Write);
  EXPECT_FALSE(log.SaveCopy(file));
  EXPECT_EQ(ReadFile(file), before);

  // Replacing a file by renaming needs write permission on the folder only, so the save has to
  // look at the target's own mode to refuse here.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  EXPECT_FALSE(log.SaveCopy(file));
  EXPECT_EQ(ReadFile(file), before);
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);

  // What another save (or a killed one) left under a fixed name is no obstacle.
  ASSERT_TRUE(std::filesystem::create_directory(file + ".part"));
  // The folder made under the fixed name cannot be opened as a file for writing, so a save that
  // relied on that name would fail.
  ASSERT_TRUE(log.SaveCopy(file));
  EXPECT_EQ(ReadFile(file), ReadFile(ring));
  std::filesystem::remove(file + ".part");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Dir())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KDXCD15.tmp", "kept.kdx", "registry"}));
}

TEST_F(KdxLogListTest, LogOpenRefusesSpecialFilesWithoutBlocking) {
  CLogView view(nullptr, ring);
  CLogListBox& log = view.Engine();
  ASSERT_TRUE(log.Add(Entry("kept")));
  for (const std::string& p : velmora::testing::SpecialFilePaths("kdx")) EXPECT_FALSE(log.Load(p)) << p;
  EXPECT_EQ(log.Entries().back().record.text, "kept");
}

TEST_F(KdxLogListTest, RingFromAnEarlierRunIsReadBackAndRemovedAtTheEnd) {
  {
    // The scope closes this ring before the view opens the same path. LogRingFile leaves its file
    // behind; the view deletes it at the end of the next scope.
    LogRingFile old;
    ASSERT_TRUE(old.Open(ring));
    ASSERT_TRUE(old.Append(Entry("from before")));
  }
  {
    CLogView view(nullptr, ring);
    EXPECT_EQ(view.Engine().Entries().back().record.text, "from before");
    EXPECT_EQ(view.Engine().Entries().back().record.newEntry, 0u);
  }
  struct stat st{};
  EXPECT_NE(stat(ring.c_str(), &st), 0);
}

// The newest entry, also one of two lines, is shown whole above the
// horizontal scroll bar.
TEST_F(KdxLogListTest, TheLastEntryIsShownWhole) {
  CLogView view(nullptr, ring);
  CLogListBox& log = view.Engine();
  for (int i = 0; i < 30; ++i) ASSERT_TRUE(log.Add(Entry("line " + std::to_string(i))));
  ASSERT_TRUE(log.Add(Entry("last\nof two lines", kLevelError)));
  // At this height the 100 rows cannot all fit, so the last one is in sight only if the list has
  // scrolled. Pending layout and scrolling run in processEvents, which must come before the
  // measuring.
  view.show();
  view.resize(500, 200);
  QApplication::processEvents();
  QListWidget* list = view.ListBox();
  const QRect last = list->visualItemRect(list->item(list->count() - 1));
  // An empty rectangle would pass the check of the lower edge, so the height is tested first.
  EXPECT_GT(last.height(), 0);
  EXPECT_LE(last.bottom(), list->viewport()->height()) << last.top() << "+" << last.height();
}

}  // namespace
}  // namespace kdx
