// Text files on channels, file names and file deletion, on the simulated
// machine, with every error the channel operations can raise.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "tests/frame/harness.h"
#include "tests/support/machine_faults.h"

namespace frame::testing {
namespace {

using platform::DosStatus;
using platform::simulated::SimulatedMachine;
using platform::testing::Fault;
using platform::testing::FaultPlan;
namespace attr = platform::attribute;

// A frame over a fresh simulated machine, its operations called directly so
// that a raised error reaches the test.
class FrameFixture : public ::testing::Test {
 protected:
  FrameFixture() { machine_.MakeDirectory("C:\\WORK"); }
  Frame& frame() {
    if (!frame_) {
      machine_.SetCurrentDirectory('C', "WORK");
      process_ = machine_.StartProcess({});
      frame_ = std::make_unique<Frame>(process_->services(), program_);
    }
    return *frame_;
  }
  Text T(std::string_view s) { return frame().MakeText(s); }
  // The number of the error the call raises, or 0.
  int ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const RuntimeError& e) {
      return e.number();
    }
    return 0;
  }
  std::vector<std::string> ReadAll(const std::string& name) {
    Frame& f = frame();
    f.OpenTextFile(T(name), 1, -1, ChannelMode::kInput);
    std::vector<std::string> lines;
    while (!f.AtEndOfFile(1)) lines.push_back(f.ReadLine(1).str());
    f.CloseAllFiles();
    return lines;
  }
  int CallsOf(platform::Service service) {
    int n = 0;
    for (platform::Service s : machine_.CallLog()) n += s == service;
    return n;
  }

  SimulatedMachine machine_;
  platform::testing::MachineFaults faults_{machine_};
  ProgramDefinition program_ = TestProgram([](Frame&) {});
  std::unique_ptr<platform::simulated::SimulatedProcess> process_;
  std::unique_ptr<Frame> frame_;
};

// --- Reading lines -----------------------------------------------------------

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
  friend void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }
};

class ReadLineTest : public FrameFixture,
                     public ::testing::WithParamInterface<LinesCase> {};

TEST_P(ReadLineTest, SplitsTheDataIntoLines) {
  machine_.PutFile("C:\\WORK\\IN.TXT", GetParam().bytes);
  EXPECT_EQ(ReadAll("IN.TXT"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    ByteRules, ReadLineTest,
    ::testing::Values(
        LinesCase{"CrLf", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
        LinesCase{"LastLineWithoutEnd", "ONE\r\nTWO", {"ONE", "TWO"}},
        LinesCase{"LoneCr", "A\rB", {"A", "B"}},
        LinesCase{"LfInsideLine", "A\nB\r\n", {"A\nB"}},
        LinesCase{"LfCrInsideLine", "A\n\rB\r\n", {"A\n\rB"}},
        LinesCase{"LfRunThenCr", "A\n\n\rB\rC", {"A\n\n\rB", "C"}},
        LinesCase{"CrCrLf", "\r\r\n", {"", ""}},
        LinesCase{"NulDropped", std::string("A\0B\r\n", 5), {"AB"}},
        LinesCase{"CtrlZEndsData", "ABC\r\n\x1AXYZ\r\n", {"ABC"}},
        LinesCase{"CtrlZInsideLine", "AB\x1A" "CD", {"AB"}},
        LinesCase{"LfOnlyFileIsOneLine", "A\nB\nC\n", {"A\nB\nC\n"}},
        LinesCase{"Empty", "", {}},
        LinesCase{"LongLine", std::string(300, 'x') + "\r\n",
                  {std::string(300, 'x')}},
        LinesCase{"AcrossBuffers", std::string(511, 'a') + "\r\n" + "b",
                  {std::string(511, 'a'), "b"}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Lines are scanned many bytes at a time: each byte that ends a run of a
// line, and the control bytes that do not, at every place of a line.
TEST_F(FrameFixture, EveryStopByteIsFoundWhereverItStands) {
  struct Byte {
    char byte;
    // What the line "<at x's>" + byte + "<y's>" CR LF reads as.
    std::function<std::vector<std::string>(const std::string& before,
                                           const std::string& after)>
        lines;
  };
  const Byte bytes[] = {
      {'\r', [](auto& b, auto& a) { return std::vector{b, a}; }},
      {'\0', [](auto& b, auto& a) { return std::vector{b + a}; }},
      // The data ends there; nothing at all when the file starts with it.
      {'\x1A',
       [](auto& b, auto&) {
         return b.empty() ? std::vector<std::string>{} : std::vector{b};
       }},
      {'\x01', [](auto& b, auto& a) { return std::vector{b + "\x01" + a}; }},
      {'\t', [](auto& b, auto& a) { return std::vector{b + "\t" + a}; }},
      {'\x19', [](auto& b, auto& a) { return std::vector{b + "\x19" + a}; }},
      {'\x1B', [](auto& b, auto& a) { return std::vector{b + "\x1B" + a}; }},
      {'\xFF', [](auto& b, auto& a) { return std::vector{b + "\xFF" + a}; }},
  };
  for (const Byte& b : bytes) {
    for (std::size_t at = 0; at < 48; ++at) {
      SCOPED_TRACE(::testing::Message()
                   << "byte " << int(b.byte & 0xFF) << " at " << at);
      std::string before(at, 'x');
      // A tab before the byte, in the same run of sixteen, is no stop.
      if (at >= 3) before[at - 3] = '\t';
      std::string after(40 - at % 40, 'y');
      machine_.PutFile("C:\\WORK\\IN.TXT", before + b.byte + after + "\r\n");
      EXPECT_EQ(ReadAll("IN.TXT"), b.lines(before, after));
    }
  }
}

TEST_F(FrameFixture, ReadingPastTheEndRaises62AndTheEndTestStaysTrue) {
  machine_.PutFile("C:\\WORK\\EMPTY.TXT", "");
  Frame& f = frame();
  f.OpenTextFile(T("EMPTY.TXT"), 1, -1, ChannelMode::kInput);
  EXPECT_EQ(f.AtEndOfFile(1), -1);
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(1); }), error::kInputPastEndOfFile);
  EXPECT_EQ(f.AtEndOfFile(1), -1);
}

TEST_F(FrameFixture, InputIsReadInBlocksOf512Bytes) {
  machine_.PutFile("C:\\WORK\\BIG.TXT", std::string(2000, 'x'));
  Frame& f = frame();
  f.OpenTextFile(T("BIG.TXT"), 1, -1, ChannelMode::kInput);
  int before = CallsOf(platform::Service::kReadFile);
  f.ReadLine(1);
  EXPECT_EQ(CallsOf(platform::Service::kReadFile) - before, 5);  // 4 full blocks and the end
}

TEST_F(FrameFixture, ALineTooLongForATextRaises5) {
  machine_.PutFile("C:\\WORK\\HUGE.TXT", std::string(33000, 'x'));
  Frame& f = frame();
  f.OpenTextFile(T("HUGE.TXT"), 1, -1, ChannelMode::kInput);
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(1); }), error::kIllegalFunctionCall);
}

// --- Writing lines -----------------------------------------------------------

TEST_F(FrameFixture, WritesExactlyTheBytesWithCrLfAndNoEndMark) {
  Frame& f = frame();
  f.OpenTextFile(T("OUT.TXT"), 1, -1, ChannelMode::kOutput);
  f.WriteLine(1, T("@ECHO OFF"));
  f.WriteLine(1, T(""));
  f.WriteLine(1, T("A\x1A" "B"));
  f.CloseAllFiles();
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OUT.TXT").value(),
            "@ECHO OFF\r\n\r\nA\x1A" "B\r\n");
}

TEST_F(FrameFixture, OutputWaitsInTheBufferUntilItIsFullOrClosed) {
  Frame& f = frame();
  f.OpenTextFile(T("OUT.TXT"), 1, -1, ChannelMode::kOutput);
  f.WriteLine(1, T("held"));
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OUT.TXT").value(), "");
  f.WriteLine(1, T(std::string(600, 'y')));
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OUT.TXT")->size(), 512u);
  f.CloseAllFiles();
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OUT.TXT")->size(), 6u + 602u);
}

TEST_F(FrameFixture, AnExistingFileIsEmptiedAndKeepsItsAttributes) {
  machine_.PutFile("C:\\WORK\\OLD.TXT", std::string(1000, 'o'), attr::kHidden);
  Frame& f = frame();
  f.OpenTextFile(T("old.txt"), 1, -1, ChannelMode::kOutput);
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OLD.TXT")->size(), 1000u);
  f.CloseAllFiles();
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OLD.TXT").value(), "");
  EXPECT_EQ(machine_.Attributes("C:\\WORK\\OLD.TXT").value() & attr::kHidden,
            attr::kHidden);
}

TEST_F(FrameFixture, DeviceOutputIsSentAtTheEndOfEveryLine) {
  Frame& f = frame();
  f.OpenTextFile(T("CON"), 1, -1, ChannelMode::kOutput);
  f.WriteLine(1, T("to\x1Ascreen"));
  EXPECT_EQ(machine_.Screen(), "toscreen\r\n");
  f.CloseAllFiles();
}

TEST_F(FrameFixture, AShortWriteReleasesTheChannelAndRaisesDiskFull) {
  machine_.SetDiskFullAfter('C', 100);
  Frame& f = frame();
  f.OpenTextFile(T("OUT.TXT"), 1, -1, ChannelMode::kOutput);
  int raised = ErrorOf([&] {
    for (int i = 0; i < 100; ++i) f.WriteLine(1, T("0123456789"));
  });
  EXPECT_EQ(raised, error::kDiskFull);
  EXPECT_EQ(ErrorOf([&] { f.WriteLine(1, T("x")); }),
            error::kBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { f.CloseAllFiles(); }), 0);
  EXPECT_EQ(machine_.FileBytes("C:\\WORK\\OUT.TXT")->size(), 100u);
}

// --- Names -------------------------------------------------------------------

struct NameCase {
  std::string name;
  std::string full;  // empty when an error is expected
  int error = 0;
  bool wildcard = false;
  friend void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(c.name);
  }
};

class NormalizeTest : public FrameFixture,
                      public ::testing::WithParamInterface<NameCase> {};

TEST_P(NormalizeTest, MakesAnAbsoluteUpperCaseName) {
  const NameCase& c = GetParam();
  machine_.MakeDirectory("C:\\WORK\\SUB");
  machine_.AddDrive('D');
  machine_.MakeDirectory("D:\\KEEP");
  machine_.SetCurrentDirectory('D', "KEEP");
  FullName full;
  int raised = ErrorOf([&] { full = frame().NormalizeFileName(c.name); });
  EXPECT_EQ(raised, c.error) << c.name;
  if (c.error == 0) {
    EXPECT_EQ(full.path, c.full);
    EXPECT_EQ(full.wildcard, c.wildcard);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, NormalizeTest,
    ::testing::Values(
        NameCase{"a.txt", "C:\\WORK\\A.TXT"},
        NameCase{"ABCDEFGHIJ", "C:\\WORK\\ABCDEFGH.IJ"},
        NameCase{"ABCDEFGHIJKLMN", "C:\\WORK\\ABCDEFGH.IJK"},
        NameCase{"NAME.LONGEXT", "C:\\WORK\\NAME.LON"},
        NameCase{"\\x\\y.z", "C:\\X\\Y.Z"},
        NameCase{"/x/y", "C:/X/Y"},
        NameCase{"d:file", "D:\\KEEP\\FILE"},
        NameCase{"D:\\file", "D:\\FILE"},
        NameCase{"sub\\..\\f", "C:\\WORK\\F"},
        NameCase{".\\f", "C:\\WORK\\F"},
        NameCase{"..", "C:\\"},
        NameCase{"sub\\.", "C:\\WORK\\SUB\\"},
        NameCase{"*.tmp", "C:\\WORK\\*.TMP", 0, true},
        NameCase{"sub?\\f", "C:\\WORK\\SUB?\\F", 0, false},
        NameCase{"a b", "C:\\WORK\\A B"},
        NameCase{"\x81.txt", "C:\\WORK\\\x81.TXT"},
        NameCase{"a+b", "", 64},
        NameCase{"a<b", "", 64},
        NameCase{"ab:c", "", 64},
        NameCase{"a\tb", "", 64},
        NameCase{"a\"b", "", 64},
        NameCase{"a.b.c", "", 64},
        NameCase{"...", "", 64},
        NameCase{".abc", "", 64},
        NameCase{"\\..", "", 64},
        NameCase{"..\\..\\x", "", 64},
        NameCase{"q:x", "", 68},
        NameCase{[] {
                   std::string deep;
                   for (int i = 0; i < 11; ++i) deep += "\\ABCDEFGHIJK";
                   return deep;
                 }(),
                 "", 64}));

// --- Opening: every refusal ------------------------------------------------------

struct OpenCase {
  const char* name;
  std::function<void(SimulatedMachine&, FaultPlan&)> setup;
  std::string file;
  ChannelMode mode;
  int expected;
  platform::DosVersion version = {5, 0};
  int record_length = -1;
  int channel = 1;
  friend void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }
};

class OpenTextFileTest : public FrameFixture,
                         public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTextFileTest, RaisesTheErrorForTheFailure) {
  const OpenCase& c = GetParam();
  machine_.SetVersion(c.version);
  if (c.setup) c.setup(machine_, faults_);
  int raised = ErrorOf([&] {
    frame().OpenTextFile(T(c.file), c.channel, c.record_length, c.mode);
  });
  EXPECT_EQ(raised, c.expected);
}

void PutReadOnly(SimulatedMachine& m, FaultPlan&) {
  m.PutFile("C:\\WORK\\RO.TXT", "x", attr::kReadOnly);
}
void PutPlain(SimulatedMachine& m, FaultPlan&) { m.PutFile("C:\\WORK\\A.TXT", "x"); }
void Share(SimulatedMachine& m, FaultPlan&) {
  m.PutFile("C:\\WORK\\A.TXT", "x");
  m.SetSharingViolation("C:\\WORK\\A.TXT", true);
}
std::function<void(SimulatedMachine&, FaultPlan&)> FailCreate(
    std::uint16_t extended) {
  return [extended](SimulatedMachine&, FaultPlan& faults) {
    faults.AddFault(Fault{.service = platform::Service::kCreateFile,
                          .status = DosStatus::Error(5),
                          .extended_error = extended});
  };
}
std::function<void(SimulatedMachine&, FaultPlan&)> Critical(
    platform::Service service, std::uint8_t code, bool disk) {
  return [=](SimulatedMachine& m, FaultPlan& faults) {
    m.PutFile("C:\\WORK\\A.TXT", "x");
    faults.AddFault(Fault{.service = service,
                          .status = DosStatus::Critical({code, disk})});
  };
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, OpenTextFileTest,
    ::testing::Values(
        OpenCase{"EmptyName", nullptr, "", ChannelMode::kInput, 52},
        OpenCase{"MissingForInput", nullptr, "NONE.TXT", ChannelMode::kInput, 53},
        OpenCase{"MissingDirectory", nullptr, "NODIR\\A.TXT", ChannelMode::kInput, 76},
        OpenCase{"MissingDirectoryOutput", nullptr, "NODIR\\A.TXT", ChannelMode::kOutput, 76},
        OpenCase{"ReadOnlyForOutput", PutReadOnly, "RO.TXT", ChannelMode::kOutput, 75},
        OpenCase{"ReadOnlyForInputIsFine", PutReadOnly, "RO.TXT", ChannelMode::kInput, 0},
        OpenCase{"Wildcard", nullptr, "*.TXT", ChannelMode::kInput, 64},
        OpenCase{"Plus", nullptr, "A+B", ChannelMode::kInput, 64},
        OpenCase{"ReservedDevice", nullptr, "SCRN:", ChannelMode::kOutput, 68},
        OpenCase{"ReservedDeviceBadChannelFirst", nullptr, "LPT1:", ChannelMode::kOutput, 52, {5, 0}, -1, 256},
        OpenCase{"ChannelZero", PutPlain, "A.TXT", ChannelMode::kInput, 52, {5, 0}, -1, 0},
        OpenCase{"Channel256", PutPlain, "A.TXT", ChannelMode::kInput, 52, {5, 0}, -1, 256},
        OpenCase{"RecordLengthZero", PutPlain, "A.TXT", ChannelMode::kInput, 5, {5, 0}, 0},
        OpenCase{"RecordLengthMinusTwo", PutPlain, "A.TXT", ChannelMode::kInput, 5, {5, 0}, -2},
        OpenCase{"SharingViolationDos3", Share, "A.TXT", ChannelMode::kInput, 70, {3, 30}},
        OpenCase{"SharingViolationOutputDos3", Share, "A.TXT", ChannelMode::kOutput, 70, {3, 30}},
        OpenCase{"NoDirectoryEntryDos3", FailCreate(0x52), "NEW.TXT", ChannelMode::kOutput, 67, {3, 30}},
        OpenCase{"CreateRefusedOtherwise", FailCreate(0x05), "NEW.TXT", ChannelMode::kOutput, 75, {3, 30}},
        OpenCase{"CreateRefusedDos2", FailCreate(0), "NEW.TXT", ChannelMode::kOutput, 67, {2, 10}},
        OpenCase{"WriteProtected", Critical(platform::Service::kOpenFile, 0, true), "A.TXT", ChannelMode::kInput, 70},
        OpenCase{"UnknownUnit", Critical(platform::Service::kOpenFile, 1, true), "A.TXT", ChannelMode::kInput, 68},
        OpenCase{"DriveNotReady", Critical(platform::Service::kOpenFile, 2, true), "A.TXT", ChannelMode::kInput, 71},
        OpenCase{"UnknownMedia", Critical(platform::Service::kOpenFile, 7, true), "A.TXT", ChannelMode::kInput, 72},
        OpenCase{"OtherDiskError", Critical(platform::Service::kOpenFile, 4, true), "A.TXT", ChannelMode::kInput, 57},
        OpenCase{"OutOfPaper", Critical(platform::Service::kOpenFile, 9, false), "A.TXT", ChannelMode::kInput, 27},
        OpenCase{"WriteFault", Critical(platform::Service::kOpenFile, 0x0A, false), "A.TXT", ChannelMode::kInput, 25},
        OpenCase{"DeviceNotReady", Critical(platform::Service::kOpenFile, 2, false), "A.TXT", ChannelMode::kInput, 24},
        OpenCase{"OtherDeviceError", Critical(platform::Service::kOpenFile, 0x0C, false), "A.TXT", ChannelMode::kInput, 57},
        OpenCase{"RawModeRefused",
                 [](SimulatedMachine&, FaultPlan& faults) {
                   faults.AddFault(Fault{.service = platform::Service::kSetDeviceInformation,
                                         .status = DosStatus::Error(1)});
                 },
                 "NUL", ChannelMode::kOutput, 57}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(FrameFixture, AFailedOpenLeavesTheChannelClosed) {
  Frame& f = frame();
  EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("NONE"), 1, -1, ChannelMode::kInput); }),
            error::kFileNotFound);
  machine_.PutFile("C:\\WORK\\NONE", "");
  EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("NONE"), 1, -1, ChannelMode::kInput); }), 0);
}

TEST_F(FrameFixture, ChannelRules) {
  machine_.PutFile("C:\\WORK\\A.TXT", "x");
  Frame& f = frame();
  f.OpenTextFile(T("A.TXT"), 1, -1, ChannelMode::kInput);
  EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("B.TXT"), 1, -1, ChannelMode::kOutput); }),
            error::kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("a.txt"), 2, -1, ChannelMode::kOutput); }),
            error::kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("A.TXT"), 3, -1, ChannelMode::kInput); }), 0);
  EXPECT_EQ(ErrorOf([&] { f.WriteLine(1, T("x")); }), error::kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(9); }), error::kBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([&] { f.AtEndOfFile(0); }), error::kBadFileNameOrNumber);
  f.OpenTextFile(T("OUT.TXT"), 4, -1, ChannelMode::kOutput);
  EXPECT_EQ(ErrorOf([&] { f.AtEndOfFile(4); }), error::kBadFileMode);
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(4); }), error::kInputPastEndOfFile);
  f.CloseAllFiles();
  f.CloseAllFiles();  // nothing open: does nothing
  EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("A.TXT"), 1, -1, ChannelMode::kOutput); }), 0);
}

// A close that DOS refuses with a critical error may have left the file's
// directory entry unwritten: the program must hear of it. A DOS error there
// (an unknown handle) tells nothing about the file.
TEST_F(FrameFixture, AFailedCloseOfAFileRaisesItsCriticalError) {
  struct Case {
    DosStatus status;
    int raised;
  };
  for (const Case& c : {Case{DosStatus::Critical({2, true}), error::kDiskNotReady},
                        Case{DosStatus::Critical({0, true}), error::kPermissionDenied},
                        Case{DosStatus::Critical({0x0A, false}), error::kDeviceFault},
                        Case{DosStatus::Error(6), 0}}) {
    Frame& f = frame();
    f.OpenTextFile(T("OUT.TXT"), 1, -1, ChannelMode::kOutput);
    f.WriteLine(1, T("line"));
    faults_.AddFault(Fault{.service = platform::Service::kCloseFile,
                           .nth = 1,
                           .status = c.status});
    EXPECT_EQ(ErrorOf([&] { f.CloseAllFiles(); }), c.raised) << c.raised;
    faults_.ClearFaults();
    // The channel is free again either way.
    EXPECT_EQ(ErrorOf([&] { f.OpenTextFile(T("OUT.TXT"), 1, -1, ChannelMode::kOutput); }), 0);
    f.CloseAllFiles();
  }
}

TEST_F(FrameFixture, ReadAndWriteFailuresOfADiskFile) {
  machine_.SetVersion({3, 30});
  machine_.PutFile("C:\\WORK\\A.TXT", "line\r\n");
  Frame& f = frame();
  f.OpenTextFile(T("A.TXT"), 1, -1, ChannelMode::kInput);
  faults_.AddFault(Fault{.service = platform::Service::kReadFile, .status = DosStatus::Error(5),
                         .extended_error = 0x21});
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(1); }), error::kPermissionDenied);
  faults_.AddFault(Fault{.service = platform::Service::kReadFile, .status = DosStatus::Error(5)});
  EXPECT_EQ(ErrorOf([&] { f.ReadLine(1); }), error::kPathFileAccessError);
  EXPECT_EQ(f.ReadLine(1).str(), "line");  // the channel stays open as it was
}

// --- Standard input as channel 0 -----------------------------------------------

TEST(StandardInputTest, ChannelZeroWhileRedirected) {
  SimulatedMachine machine;
  machine.PutFile("C:\\IN.TXT", "x");
  std::vector<int> seen;
  RunOnMachine(machine, TestProgram([&](Frame& f) { seen.push_back(f.AtEndOfFile(0)); }),
      platform::simulated::ProcessOptions{.standard_input_file = "C:\\IN.TXT"});
  EXPECT_EQ(seen, std::vector<int>{0});
  machine.PutFile("C:\\EMPTY.TXT", "");
  seen.clear();
  RunOnMachine(machine, TestProgram([&](Frame& f) { seen.push_back(f.AtEndOfFile(0)); }),
      platform::simulated::ProcessOptions{.standard_input_file = "C:\\EMPTY.TXT"});
  EXPECT_EQ(seen, std::vector<int>{-1});
}

// --- Deleting files ---------------------------------------------------------------

TEST_F(FrameFixture, DeletesEveryNormalMatchAndLeavesHiddenOnes) {
  machine_.PutFile("C:\\WORK\\A.TMP", "a");
  machine_.PutFile("C:\\WORK\\B.TMP", "b", attr::kArchive);
  machine_.PutFile("C:\\WORK\\H.TMP", "h", attr::kHidden);
  machine_.PutFile("C:\\WORK\\KEEP.TXT", "k");
  frame().DeleteFiles(T("*.tmp"));
  EXPECT_EQ(machine_.Names("C:\\WORK"),
            (std::vector<std::string>{"H.TMP", "KEEP.TXT"}));
}

TEST_F(FrameFixture, DeleteRefusals) {
  machine_.PutFile("C:\\WORK\\RO.TXT", "r", attr::kReadOnly);
  machine_.PutFile("C:\\WORK\\OPEN.TXT", "o");
  Frame& f = frame();
  f.OpenTextFile(T("OPEN.TXT"), 1, -1, ChannelMode::kInput);
  EXPECT_EQ(ErrorOf([&] { f.DeleteFiles(T("NOTHING.*")); }), error::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { f.DeleteFiles(T("OPEN.TXT")); }), error::kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { f.DeleteFiles(T("RO.TXT")); }), error::kPathFileAccessError);
  EXPECT_TRUE(machine_.Exists("C:\\WORK\\RO.TXT"));
  EXPECT_TRUE(machine_.Exists("C:\\WORK\\OPEN.TXT"));
}

}  // namespace
}  // namespace frame::testing
