#include "data/block_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace {

// Job j's text: its number and a run of filler whose length varies, some runs
// longer than a buffer's first size.
std::string JobText(std::size_t j) {
  const std::size_t filler = j % 13 == 0 ? 300 * 1024 : (j * 7919) % 5000;
  return "<" + std::to_string(j) + ">" + std::string(filler, static_cast<char>('a' + j % 26));
}

void FormatJob(std::size_t j, BlockText& out) {
  const std::string text = JobText(j);
  // In two steps, as a formatter fills its room and then appends.
  const std::size_t half = text.size() / 2;
  char* p = out.Room(half);
  text.copy(p, half);
  out.Advance(p + half);
  out.Append(std::string_view(text).substr(half));
}

TEST(FormatInOrder, WritesEveryTextInJobOrder) {
  for (unsigned workers : {0u, 1u, 3u, 8u}) {
    for (std::size_t count : {0u, 1u, 2u, 40u}) {
      std::string expected;
      for (std::size_t j = 0; j < count; ++j) expected += JobText(j);
      std::string got;
      EXPECT_TRUE(FormatInOrder(count, workers, FormatJob, [&](std::string_view t) {
        got.append(t);
        return true;
      }));
      EXPECT_TRUE(got == expected) << workers << " workers, " << count << " jobs";
    }
  }
}

// A failed write or a failing format ends it: false, nothing written after
// the failure, and the formatting stops short of the end.
TEST(FormatInOrder, AFailedWriteOrFormatStopsTheRest) {
  constexpr std::size_t kCount = 200;
  constexpr std::size_t kFail = 10;
  for (unsigned workers : {0u, 2u, 4u}) {
    for (bool failWrite : {true, false}) {
      std::atomic<std::size_t> formats{0};
      std::size_t writes = 0;
      std::string got;
      const bool ok = FormatInOrder(
          kCount, workers,
          [&](std::size_t j, BlockText& out) {
            ++formats;
            if (!failWrite && j == kFail) throw std::runtime_error("no room");
            FormatJob(j, out);
          },
          [&](std::string_view t) {
            got.append(t);
            return !(failWrite && writes++ == kFail);
          });
      EXPECT_FALSE(ok) << workers << " workers";
      std::string before;
      for (std::size_t j = 0; j < kFail; ++j) before += JobText(j);
      if (failWrite) {
        EXPECT_TRUE(got == before + JobText(kFail)) << workers << " workers";
      } else {
        // The texts written are those of jobs before the failing one, in
        // order; workers may stop the writing sooner.
        EXPECT_TRUE(got.size() <= before.size() && before.compare(0, got.size(), got) == 0) << workers;
        if (workers == 0) {
          EXPECT_TRUE(got == before);
        }
      }
      EXPECT_LT(formats.load(), kCount);
    }
  }
}

TEST(FormatInOrder, BlockTextWithASinkHandsOnFullBuffersAndGrowsWithout) {
  std::string sunk;
  std::size_t calls = 0;
  BlockText sinking([&](std::string_view t) {
    sunk.append(t);
    ++calls;
  });
  BlockText growing;
  std::string expected;
  for (std::size_t j = 0; j < 30; ++j) {
    FormatJob(j, sinking);
    FormatJob(j, growing);
    expected += JobText(j);
  }
  sinking.Flush();
  EXPECT_TRUE(sunk == expected);
  EXPECT_GT(calls, 1u);
  EXPECT_TRUE(growing.view() == expected);
  growing.Clear();
  EXPECT_TRUE(growing.view().empty());
}

}  // namespace
