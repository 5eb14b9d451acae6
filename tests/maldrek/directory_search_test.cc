#include "maldrek/directory_search.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/text.h"
#include "platform/dos_services.h"
#include "platform/simulated/simulated_dos.h"
#include "tests/support/machine_faults.h"

namespace maldrek {
namespace {

using platform::FileDateTime;
using platform::FindRecord;

constexpr std::uint16_t kDate1993 = ((1993 - 1980) << 9) | (5 << 5) | 2;
constexpr std::uint16_t kDate1994 = 7278;  // 14 March 1994
constexpr std::uint16_t kDate1995 = ((1995 - 1980) << 9) | (6 << 5) | 15;
constexpr std::int16_t kSystemMask = 4;

// Fails the next call of `service` with `status`.
platform::testing::Fault FailNext(platform::Service service,
                                  platform::DosStatus status) {
  return {.service = service, .status = status};
}

class DirectorySearchTest : public ::testing::Test {
 protected:
  DirectorySearchTest()
      : process_(machine_.StartProcess({})), search_(process_->services()) {
    machine_.MakeDirectory("C:\\OLD");
    machine_.MakeDirectory("C:\\EMPTY");
    process_->SetTransferArea(&callers_area_);
  }

  void Put(const std::string& path, std::uint16_t date,
           std::uint8_t attributes = 0) {
    machine_.PutFile(path, "PK", attributes, FileDateTime{date, 0});
  }

  std::int16_t First(const std::string& pattern,
                     std::int16_t mask = kSystemMask) {
    std::int16_t result = 77;
    FindFirstEntry(search_, frame::Text(pool_, pattern), mask, result);
    EXPECT_EQ(process_->TransferArea(), &callers_area_) << pattern;
    return result;
  }

  std::int16_t Next() {
    std::int16_t result = 77;
    FindNextEntry(search_, result);
    EXPECT_EQ(process_->TransferArea(), &callers_area_);
    return result;
  }

  std::string Name() {
    frame::Text name = frame::TextSpaces(pool_, 12);
    std::int16_t length = 0;
    EntryName(search_, name, length);
    EXPECT_EQ(process_->TransferArea(), &callers_area_);
    return std::string(frame::TextLeft(name, length).view());
  }

  // Every name a search reports, with the result that ended it.
  std::vector<std::string> AllNames(const std::string& pattern,
                                    std::int16_t mask = kSystemMask) {
    std::vector<std::string> names;
    for (std::int16_t r = First(pattern, mask); r == 0; r = Next()) {
      names.push_back(Name());
    }
    return names;
  }

  int FindFirstCalls() const {
    int calls = 0;
    for (platform::Service s : machine_.CallLog()) {
      calls += s == platform::Service::kFindFirst;
    }
    return calls;
  }

  platform::simulated::SimulatedMachine machine_;
  platform::testing::MachineFaults faults_{machine_};
  std::unique_ptr<platform::simulated::SimulatedProcess> process_;
  DirectorySearch search_;
  FindRecord callers_area_{};
  frame::TextPool pool_;
};

TEST_F(DirectorySearchTest, TwoMatchesThenTheEnd) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\C.TXT", kDate1993);
  Put("C:\\OLD\\B.ZIP", kDate1995);
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  EXPECT_EQ(Name(), "A.ZIP");
  std::int16_t month = 0, day = 0, year = 0;
  EntryDate(search_, month, day, year);
  EXPECT_EQ(year, 1993);
  ASSERT_EQ(Next(), 0);
  EXPECT_EQ(Name(), "B.ZIP");
  EntryDate(search_, month, day, year);
  EXPECT_EQ(month, 6);
  EXPECT_EQ(day, 15);
  EXPECT_EQ(year, 1995);
  EXPECT_EQ(Next(), platform::dos_error::kNoMoreFiles);
  EXPECT_EQ(callers_area_.name[0], '\0') << "the caller's area was written";
}

struct FailureCase {
  const char* pattern;
  std::int16_t result;
  friend void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.pattern));
  }
};

class DirectorySearchFails : public DirectorySearchTest,
                             public ::testing::WithParamInterface<FailureCase> {
};

TEST_P(DirectorySearchFails, WithThePlatformsCode) {
  Put("C:\\OLD\\C.TXT", kDate1993);
  EXPECT_EQ(First(GetParam().pattern), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectorySearchFails,
    ::testing::Values(
        FailureCase{"C:\\OLD\\*.ZIP", platform::dos_error::kNoMoreFiles},
        FailureCase{"C:\\EMPTY\\*.ZIP", platform::dos_error::kNoMoreFiles},
        FailureCase{"C:\\MISSING\\*.ZIP", platform::dos_error::kPathNotFound},
        FailureCase{"Q:\\OLD\\*.ZIP", platform::dos_error::kPathNotFound}));

TEST_F(DirectorySearchTest, PassesOnAnyDosErrorOfTheSearch) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\B.ZIP", kDate1993);
  faults_.AddFault(
      FailNext(platform::Service::kFindFirst,
               platform::DosStatus::Error(platform::dos_error::kAccessDenied)));
  EXPECT_EQ(First("C:\\OLD\\*.ZIP"), platform::dos_error::kAccessDenied);
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  faults_.AddFault(FailNext(platform::Service::kFindNext,
      platform::DosStatus::Error(platform::dos_error::kInvalidHandle)));
  EXPECT_EQ(Next(), platform::dos_error::kInvalidHandle);
}

TEST_F(DirectorySearchTest, ACriticalErrorIsAFailureAfterTheAreaIsBack) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\B.ZIP", kDate1993);
  faults_.AddFault(
      FailNext(platform::Service::kFindFirst, platform::DosStatus::Critical({2, true})));
  EXPECT_EQ(First("C:\\OLD\\*.ZIP"), kFailedByCriticalError);

  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  std::optional<platform::CriticalError> seen;
  FindRecord* area_seen = nullptr;
  search_.critical_error_handler = [&](const platform::CriticalError& e) {
    seen = e;
    area_seen = process_->TransferArea();
    throw 42;  // as the frame's mapping would raise
  };
  faults_.AddFault(
      FailNext(platform::Service::kFindNext, platform::DosStatus::Critical({2, true})));
  std::int16_t result = 77;
  EXPECT_THROW(FindNextEntry(search_, result), int);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->code, 2);
  EXPECT_EQ(area_seen, &callers_area_);
  EXPECT_EQ(process_->TransferArea(), &callers_area_);
}

TEST_F(DirectorySearchTest, LongPatternIsSearchedAsItsFirst79Characters) {
  // "C:\" and 65 characters of directories and "ARCHIVE.ZIP" make 79.
  const std::string directory =
      "C:\\D1234567\\D1234567\\D1234567\\D1234567"
      "\\D1234567\\D1234567\\D1234567\\E";
  machine_.MakeDirectory(directory);
  Put(directory + "\\ARCHIVE.ZIP", kDate1993);
  const std::string pattern79 = directory + "\\ARCHIVE.ZIP";
  ASSERT_EQ(pattern79.size(), 79u);
  // Searched whole, the tail would name a directory below a file.
  const std::string pattern85 = pattern79 + "\\X.ZIP";
  ASSERT_EQ(pattern85.size(), 85u);
  ASSERT_EQ(First(pattern85), 0);
  EXPECT_EQ(Name(), "ARCHIVE.ZIP");
  EXPECT_EQ(std::string(search_.pattern_buffer.data()), pattern79);
  EXPECT_EQ(Next(), platform::dos_error::kNoMoreFiles);
  // One character less is a name that no file has.
  EXPECT_NE(First(pattern79.substr(0, 78)), 0);
}

TEST_F(DirectorySearchTest, PatternEndsAtANul) {
  Put("C:\\ABCD", kDate1993);
  Put("C:\\ABCDE", kDate1993);
  ASSERT_EQ(First(std::string("ABCD\0E", 6)), 0);
  EXPECT_EQ(Name(), "ABCD");
  EXPECT_EQ(Next(), platform::dos_error::kNoMoreFiles);
}

TEST_F(DirectorySearchTest, EmptyPatternSearchesNothingAndKeepsTheEntry) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\B.ZIP", kDate1994);
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  const int calls = FindFirstCalls();
  EXPECT_EQ(First(""), kEmptyPattern);
  EXPECT_EQ(FindFirstCalls(), calls);
  EXPECT_EQ(Name(), "A.ZIP");
  ASSERT_EQ(Next(), 0);
  EXPECT_EQ(Name(), "B.ZIP");
}

TEST_F(DirectorySearchTest, AreaOfTheProgramsStartIsPutBackToo) {
  platform::simulated::SimulatedMachine machine;
  auto process = machine.StartProcess({});
  DirectorySearch search(*process);
  FindRecord* own = process->TransferArea();
  std::int16_t result = 0;
  FindFirstEntry(search, frame::Text(pool_, "*.*"), kSystemMask, result);
  EXPECT_EQ(process->TransferArea(), own);
  FindFirstEntry(search, frame::Text(pool_), kSystemMask, result);
  EXPECT_EQ(result, kEmptyPattern);
  EXPECT_EQ(process->TransferArea(), own);
}

TEST_F(DirectorySearchTest, SurvivesAnotherSearchInAnotherArea) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\B.ZIP", kDate1993);
  Put("C:\\OLD\\C.ZIP", kDate1993);
  Put("C:\\EMPTY\\X.TXT", kDate1995);
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  EXPECT_EQ(Name(), "A.ZIP");

  // What the command interpreter does between two steps.
  FindRecord interpreters_area{};
  process_->SetTransferArea(&interpreters_area);
  ASSERT_TRUE(process_->FindFirst("C:\\EMPTY\\*.*", 0).ok());
  EXPECT_FALSE(process_->FindNext().ok());
  process_->SetTransferArea(&callers_area_);

  ASSERT_EQ(Next(), 0);
  EXPECT_EQ(Name(), "B.ZIP");
  ASSERT_EQ(Next(), 0);
  EXPECT_EQ(Name(), "C.ZIP");
  EXPECT_EQ(Next(), platform::dos_error::kNoMoreFiles);
}

TEST_F(DirectorySearchTest, SurvivesAChildProgramThatSearches) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\B.ZIP", kDate1993);
  bool child_found = false;
  machine_.InstallProgram(
      "C:\\COMMAND.COM", [&](platform::DosServices& child) {
        child_found = child.FindFirst("C:\\OLD\\*.ZIP", 0).ok() &&
                      child.FindNext().ok() && !child.FindNext().ok();
      });
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  ASSERT_TRUE(
      process_->Execute("C:\\COMMAND.COM", std::string("\x00\r", 2)).ok());
  EXPECT_TRUE(child_found);
  ASSERT_EQ(Next(), 0);
  EXPECT_EQ(Name(), "B.ZIP");
  EXPECT_EQ(Next(), platform::dos_error::kNoMoreFiles);
}

struct MaskCase {
  std::int16_t mask;
  std::vector<std::string> names;
  friend void PrintTo(const MaskCase& c, std::ostream* os) {
    *os << "mask " << c.mask;
  }
};

class DirectorySearchMask : public DirectorySearchTest,
                            public ::testing::WithParamInterface<MaskCase> {};

TEST_P(DirectorySearchMask, GoesToThePlatformUnchanged) {
  using namespace platform::attribute;
  Put("C:\\OLD\\A.ZIP", kDate1993);
  Put("C:\\OLD\\H.ZIP", kDate1993, kHidden);
  Put("C:\\OLD\\S.ZIP", kDate1993, kSystem);
  Put("C:\\OLD\\R.ZIP", kDate1993, kReadOnly | kArchive);
  machine_.MakeDirectory("C:\\OLD\\D.ZIP");
  EXPECT_EQ(AllNames("C:\\OLD\\*.ZIP", GetParam().mask), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirectorySearchMask,
    ::testing::Values(MaskCase{0, {"A.ZIP", "R.ZIP"}},
                      MaskCase{4, {"A.ZIP", "S.ZIP", "R.ZIP"}},
                      MaskCase{6, {"A.ZIP", "H.ZIP", "S.ZIP", "R.ZIP"}},
                      MaskCase{0x16,
                               {"A.ZIP", "H.ZIP", "S.ZIP", "R.ZIP", "D.ZIP"}}));

// --- EntryName -------------------------------------------------------------

struct NameCase {
  std::string entry;        // the record's name bytes, up to 13
  std::string destination;  // before the call
  std::int16_t length;
  std::string after;  // the destination after the call
  friend void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.entry) << " into "
        << ::testing::PrintToString(c.destination);
  }
};

class EntryNameWrites : public ::testing::TestWithParam<NameCase> {};

TEST_P(EntryNameWrites, IntoTheDestinationsStorage) {
  const NameCase& c = GetParam();
  platform::simulated::SimulatedMachine machine;
  auto process = machine.StartProcess({});
  DirectorySearch search(*process);
  search.search_area.name.fill('\0');
  c.entry.copy(search.search_area.name.data(), c.entry.size());
  frame::TextPool pool;
  frame::Text destination(pool, c.destination);
  std::int16_t length = 77;
  EntryName(search, destination, length);
  EXPECT_EQ(length, c.length);
  EXPECT_EQ(destination.view(), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryNameWrites,
    ::testing::Values(
        NameCase{"A.ZIP", "            ", 5, "A.ZIP       "},
        NameCase{"A.ZIP", "           ", -1, "           "},
        NameCase{"A.ZIP", "", -1, ""},
        NameCase{"A.ZIP", "XXXXXXXXXXXXXXXXXXXX", 5, "A.ZIPXXXXXXXXXXXXXXX"},
        NameCase{"ABCDEFGH.ZIP", "            ", 12, "ABCDEFGH.ZIP"},
        NameCase{"", "            ", 0, "            "},
        // A record without its NUL gives no more than 12 characters.
        NameCase{"ABCDEFGHIJKLM", "..............", 12, "ABCDEFGHIJKL.."}));

TEST_F(DirectorySearchTest, EntryNameOfASearchedEntry) {
  Put("C:\\OLD\\A.ZIP", kDate1993);
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  frame::Text name = frame::TextSpaces(pool_, 12);
  std::int16_t length = 0;
  EntryName(search_, name, length);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(name, "A.ZIP       ");
}

// --- EntryDate -------------------------------------------------------------

struct DateCase {
  std::uint16_t packed;
  std::int16_t month;
  std::int16_t day;
  std::int16_t year;
  friend void PrintTo(const DateCase& c, std::ostream* os) {
    *os << "packed " << c.packed;
  }
};

class EntryDateDecodes : public ::testing::TestWithParam<DateCase> {};

TEST_P(EntryDateDecodes, WithoutValidation) {
  const DateCase& c = GetParam();
  platform::simulated::SimulatedMachine machine;
  auto process = machine.StartProcess({});
  DirectorySearch search(*process);
  search.search_area.date = c.packed;
  std::int16_t month = -9, day = -9, year = -9;
  EntryDate(search, month, day, year);
  EXPECT_EQ(month, c.month);
  EXPECT_EQ(day, c.day);
  EXPECT_EQ(year, c.year);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EntryDateDecodes,
    ::testing::Values(DateCase{7278, 3, 14, 1994},
                      DateCase{65535, 15, 31, 2107}, DateCase{0, 0, 0, 1980},
                      DateCase{kDate1995, 6, 15, 1995},
                      DateCase{(1u << 9) | (12u << 5) | 31u, 12, 31, 1981},
                      DateCase{0xFE00, 0, 0, 2107}));

TEST_F(DirectorySearchTest, EntryDateOfASearchedEntry) {
  Put("C:\\OLD\\A.ZIP", kDate1994);
  ASSERT_EQ(First("C:\\OLD\\*.ZIP"), 0);
  std::int16_t month = 0, day = 0, year = 0;
  EntryDate(search_, month, day, year);
  EXPECT_EQ(month, 3);
  EXPECT_EQ(day, 14);
  EXPECT_EQ(year, 1994);
}

}  // namespace
}  // namespace maldrek
