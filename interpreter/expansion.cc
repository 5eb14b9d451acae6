#include "interpreter/expansion.h"

#include "interpreter/listing_text.h"

namespace interpreter {

using platform::DosResult;

std::string ExpandBatchLine(const Session& session, const BatchFrame& frame,
                            std::string_view line) {
  if (line.find('%') == std::string_view::npos) return std::string(line);
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] != '%') {
      std::size_t next = line.find('%', i);
      if (next == std::string_view::npos) next = line.size();
      out.append(line.substr(i, next - i));
      i = next;
      continue;
    }
    if (i + 1 >= line.size()) break;
    char next = line[i + 1];
    if (next == '%') {
      out += '%';
      i += 2;
      continue;
    }
    if (next >= '0' && next <= '9') {
      std::size_t n = static_cast<std::size_t>(next - '0');
      if (n < frame.arguments.size()) out += frame.arguments[n];
      i += 2;
      continue;
    }
    std::size_t close = line.find('%', i + 1);
    if (close == std::string_view::npos) {
      ++i;
      continue;
    }
    std::string_view name = line.substr(i + 1, close - i - 1);
    if (auto value = session.Variable(name)) out += *value;
    i = close + 1;
  }
  return out;
}

std::string SubstituteForVariable(std::string_view text, char variable,
                                  std::string_view item) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == variable) {
      out += item;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string PromptText(Session& session) {
  std::string_view pattern = "$P$G";
  if (auto value = session.Variable("PROMPT")) pattern = *value;
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '$' || i + 1 >= pattern.size()) {
      out += pattern[i];
      continue;
    }
    char code = pattern[++i];
    char drive = static_cast<char>('A' + session.dos.CurrentDrive());
    switch (code) {
      case 'P':
      case 'p': {
        out += drive;
        out += ":\\";
        DosResult<std::string> here =
            session.dos.CurrentDirectory(session.dos.CurrentDrive());
        if (here.ok()) out += here.value;
        break;
      }
      case 'N':
      case 'n':
        out += drive;
        break;
      case 'G':
      case 'g':
        out += '>';
        break;
      case 'L':
      case 'l':
        out += '<';
        break;
      case 'B':
      case 'b':
        out += '|';
        break;
      case 'Q':
      case 'q':
        out += '=';
        break;
      case '$':
        out += '$';
        break;
      case '_':
        out += "\r\n";
        break;
      case 'E':
      case 'e':
        out += '\x1B';
        break;
      case 'H':
      case 'h':
        out += '\b';
        break;
      case 'T':
      case 't':
        out += TimeText(session.dos.GetTime());
        break;
      case 'D':
      case 'd':
        out += DateText(session.dos.GetDate());
        break;
      case 'V':
      case 'v':
        out += VersionText(session.dos);
        break;
      default:
        break;
    }
  }
  return out;
}

}  // namespace interpreter
