// The suite's ZIP lister, installed as PKUNZIP: it writes a verbose listing
// of an archive's central directory to standard output.
//
// Command tail: [-V] archive, words separated by blanks or tabs, up to the
// first CR. A switch is "-V" or "/V" in either case, and a word is a switch
// only when it is one of these, so a host path such as "/archives/x.zip" is
// an archive name. An archive name without an extension that does not exist
// is tried again with ".ZIP" appended.
//
// A tail of "/?" or "--help" alone prints the usage text and ends with 0.
//
// The listing's layout is in listing_format.h. Failures give one line of
// explanation on standard error (never longer than 61 characters), so that
// a caller that sends the listing to a file still shows it, and these exit
// codes:
//   0  the archive was listed (an empty one too)
//   1  no archive name, or more than one
//   2  the archive cannot be found or opened
//   3  the file is not a ZIP archive
//   4  the archive is damaged or cut short
//   5  the archive cannot be read
//   6  standard output or standard error cannot be written (nothing more
//      is said)
// An archive whose end record or directory cannot be found gives its line
// and nothing else. One whose directory can be read in part, or whose end
// record puts the directory elsewhere than it is (bytes added in front of
// the archive or lost from it) or counts other than it holds, is listed as
// far as it can be read, totals included, and the line on the damage
// follows on standard error, with exit code 4, as Info-ZIP's unzip does
// ("attempting to process anyway"). A read that fails after the first
// chunk of the listing went out (256 KiB; 8 KB on DOS) leaves what went out
// in front of the line.
#ifndef LISTER_LISTER_H_
#define LISTER_LISTER_H_

#include <string>
#include <string_view>

#include "platform/dos_services.h"
#include "lister/byte_source.h"

namespace lister {

namespace exit_code {
inline constexpr int kListed = 0;
inline constexpr int kUsage = 1;
inline constexpr int kCannotOpen = 2;
inline constexpr int kNotZip = 3;
inline constexpr int kDamaged = 4;
inline constexpr int kReadFailed = 5;
inline constexpr int kWriteFailed = 6;
}  // namespace exit_code

// Where the listing's bytes go: in whole chunks of 256 KiB (of the
// platform's largest buffer where that is less), the rest at the end.
class ListingSink {
 public:
  virtual ~ListingSink() = default;
  // Raises SinkWriteError when the bytes cannot all be written.
  virtual void Write(std::string_view bytes) = 0;
};

class SinkWriteError : public ListingFailure {
 public:
  explicit SinkWriteError(std::string_view what)
      : ListingFailure(Failure::kSinkWrite, what) {}
};

// Writes to a DOS handle with WriteFile; a short write is a full disk.
class DosHandleSink : public ListingSink {
 public:
  DosHandleSink(platform::DosServices& dos, platform::DosHandle handle)
      : dos_(dos), handle_(handle) {}
  void Write(std::string_view bytes) override;

 private:
  platform::DosServices& dos_;
  platform::DosHandle handle_;
};

// Lists the archive in `source` to `out`, calling it `archive_name` in the
// heading and in the message that goes to `errors` when it cannot be
// listed, and returns the exit code.
int ListArchive(ByteSource& source, std::string_view archive_name,
                ListingSink& out, ListingSink& errors);

// The whole program: reads the command tail, opens the archive, lists it to
// standard output (messages to standard error) and closes it. Returns the
// exit code.
int RunLister(platform::DosServices& dos);

}  // namespace lister

#endif  // LISTER_LISTER_H_
