// The store of directory-search snapshots both hosts keep: the state a find
// record carries, the records it refuses and which search goes first.
#include "platform/search_snapshots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

FindRecord Entry(const std::string& name) {
  FindRecord record;
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 12),
              record.name.begin());
  return record;
}

std::vector<FindRecord> Entries(const std::vector<std::string>& names) {
  std::vector<FindRecord> entries;
  for (const std::string& name : names) entries.push_back(Entry(name));
  return entries;
}

// The names Next gives from `record` on, until it gives none.
std::vector<std::string> Rest(SearchSnapshots& store, FindRecord record) {
  std::vector<std::string> names;
  while (std::optional<FindRecord> next = store.Next(record)) {
    names.emplace_back(next->name.data());
    record = *next;
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(SearchSnapshotsTest, WalksTheSnapshotInItsOrderThenEnds) {
  SearchSnapshots store(7);
  FindRecord first = store.Hold(Entries({"B.TXT", "A.TXT", "C.TXT"}));
  EXPECT_STREQ(first.name.data(), "B.TXT");
  EXPECT_EQ(Rest(store, first), (Names{"A.TXT", "C.TXT"}));
  // The finished search is gone: even its first record leads nowhere now.
  EXPECT_EQ(store.Next(first), std::nullopt);
}

TEST(SearchSnapshotsTest, TheRecordCarriesThePosition) {
  SearchSnapshots store(7);
  FindRecord first = store.Hold(Entries({"A", "B", "C"}));
  FindRecord second = *store.Next(first);
  // A copy of an earlier record goes on from where that record stood.
  EXPECT_STREQ(store.Next(first)->name.data(), "B");
  EXPECT_EQ(Rest(store, second), (Names{"C"}));
}

TEST(SearchSnapshotsTest, EachEntryCarriesItsNotesWhileItsSearchIsHeld) {
  SearchSnapshots store(7);
  FindRecord first =
      store.Hold(Entries({"A", "B"}), {"search", {"note a", "note b"}});
  FindRecord second = *store.Next(first);
  auto notes = store.NotesOf(first);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes->search, "search");
  EXPECT_EQ(*notes->entry, "note a");
  notes = store.NotesOf(second);
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(*notes->entry, "note b");
  FindRecord other = first;
  other.reserved[0] ^= 1;
  EXPECT_FALSE(store.NotesOf(other).has_value());
  // Notes that do not match the entries one for one are not kept.
  FindRecord mismatched = store.Hold(Entries({"C", "D"}), {"search", {"one"}});
  EXPECT_FALSE(store.NotesOf(mismatched).has_value());
  EXPECT_FALSE(store.NotesOf(store.Hold(Entries({"E"}))).has_value());
  // The finished search takes its notes with it.
  EXPECT_EQ(store.Next(second), std::nullopt);
  EXPECT_FALSE(store.NotesOf(second).has_value());
}

TEST(SearchSnapshotsTest, RecordsNotFilledByThisStoreEndTheirSearch) {
  SearchSnapshots store(7);
  SearchSnapshots other(8);
  FindRecord first = store.Hold(Entries({"A", "B"}));
  other.Hold(Entries({"X", "Y"}));
  struct Case {
    const char* what;
    FindRecord record;
  };
  FindRecord zeroed = first;
  zeroed.reserved.fill(0);
  FindRecord unmarked = first;
  unmarked.reserved[12] = 0;
  FindRecord unknown = first;
  unknown.reserved[4] ^= 0x40;  // a search number never handed out
  const std::vector<Case> cases = {
      {"zeroed", zeroed}, {"unmarked", unmarked}, {"unknown", unknown}};
  for (const Case& c : cases) {
    EXPECT_EQ(store.Next(c.record), std::nullopt) << c.what;
  }
  EXPECT_EQ(other.Next(first), std::nullopt) << "another store's record";
  // None of them disturbed the search the record belongs to.
  EXPECT_EQ(Rest(store, first), (Names{"B"}));
}

TEST(SearchSnapshotsTest, TheLeastRecentlyUsedSearchGoesFirst) {
  SearchSnapshots store(7);
  std::vector<FindRecord> firsts;
  for (std::size_t i = 0; i < SearchSnapshots::kMaxSearches; ++i) {
    firsts.push_back(store.Hold(Entries({"A", "B", "C"})));
  }
  // The oldest search is used again, so the second oldest is dropped.
  FindRecord used = *store.Next(firsts[0]);
  FindRecord newest = store.Hold(Entries({"N", "O"}));
  EXPECT_EQ(store.Next(firsts[1]), std::nullopt);
  EXPECT_EQ(Rest(store, used), (Names{"C"}));
  EXPECT_EQ(Rest(store, firsts[2]), (Names{"B", "C"}));
  EXPECT_EQ(Rest(store, newest), (Names{"O"}));
}

}  // namespace
}  // namespace platform
