// The lines of the lister's verbose listing. Every line ends with CR LF.
//
//   Archive: X.ZIP
//       Length Meth     Packed Save Date       Time  CRC-32   Fl
//   ---------- ---- ---------- ---- ---------- ----- -------- --
//        17234 Defl       5208  69% 1994-03-14 12:30 3c1f09a2 -- READ.ME
//            0 Stor          0   0% 1994-03-14 12:30 00000000 -D DOCS
//   ---------- ---- ---------- ---- ---------- ----- -------- --
//        17234            5208  69% 2 members
//
// Member lines, by 1-based character position:
//    1-10  uncompressed size, right-aligned
//   12-15  compression method (Stor, Defl, BZp2, ...; a number otherwise)
//   17-26  compressed size, right-aligned
//   28-31  space saved, in per cent ("----" where that means nothing)
//   33-42  modification date, YYYY-MM-DD
//   44-48  modification time, HH:MM
//   50-57  CRC-32, in hexadecimal
//   59-60  flags: "E" encrypted, "D" directory, "-" for neither
//   62-    the member's name (ShownName), and nothing after it
// A size of more than ten digits is shown in units of 1,024 with a suffix
// (K, M, G, T, P), so no field ever pushes the name out of its column.
//
// Every other line (heading, separators, totals, messages) is at most 61
// characters long, so a reader of characters 62 and on sees member names
// and nothing else.
#ifndef LISTER_LISTING_FORMAT_H_
#define LISTER_LISTING_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lister/zip_directory_reader.h"

namespace lister {

// 1-based position of the name in a member line.
inline constexpr std::size_t kNameColumn = 62;
// The longest line that is not a member line.
inline constexpr std::size_t kLongestOtherLine = kNameColumn - 1;
// How a member's name is shown: the last component of the stored name
// (after the last "/" or "\"; for a name ending in "/" the component before
// it), a to z upper-cased, every other byte as stored except that a control
// character (below 20h, and 7Fh) becomes "^" and the character 40h away
// (tab "^I", line feed "^J", 7Fh "^?"). The whole of it, however long: a
// ZIP name holds up to 65,535 bytes, and a text that BRANTOLE looks for may
// stand at its end.
std::string ShownName(std::string_view stored_name);

// The name of a compression method in four characters.
std::string MethodName(std::uint16_t method);

// Appends the lines of the listing to `out`.
void AppendHeading(std::string_view archive_name, std::string& out);
void AppendMemberLine(const ZipEntry& entry, std::string& out);

// A member line measured before it is written, so that a listing of many
// members writes each line straight into room it has made for it.
struct MemberLine {
  std::string_view component;  // the stored name's last component
  bool controls = false;  // whether it holds bytes that are shown as two
  std::size_t length = 0;  // of the whole line, CR LF included
};
MemberLine MeasureMemberLine(const ZipEntry& entry);
// Writes the line that `measured` measured of `entry`: `measured.length`
// bytes from `at` on, as AppendMemberLine appends them.
void PutMemberLine(const ZipEntry& entry, const MemberLine& measured,
                   char* at);
void AppendSeparator(std::string& out);
void AppendTotals(std::uint64_t members, std::uint64_t uncompressed,
                  std::uint64_t compressed, std::string& out);

// A one-line message: `text`, ": " and the archive's name. A name that
// would make the line longer than kLongestOtherLine loses its front to
// "...". An empty name gives `text` alone.
void AppendMessage(std::string_view text, std::string_view archive_name,
                   std::string& out);

}  // namespace lister

#endif  // LISTER_LISTING_FORMAT_H_
