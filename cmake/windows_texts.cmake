# Writes the texts of the Windows release:
#
#   cmake -DREADME=README.md -DLICENSE=LICENSE -DREADME_TXT=out/README.txt
#         -DLICENSE_TXT=out/LICENSE.txt -P windows_texts.cmake
#
# README.txt is the README's section "## On Windows" (from its heading to
# the next heading of that level) under the README's title; LICENSE.txt is
# the licence. Both get CR LF line ends.
foreach(variable README LICENSE README_TXT LICENSE_TXT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "windows_texts.cmake needs -D${variable}=...")
  endif()
endforeach()

function(write_crlf path text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE "${path}" "${text}")
endfunction()

file(READ "${README}" readme)
string(FIND "${readme}" "\n" title_end)
string(SUBSTRING "${readme}" 0 ${title_end} title)
set(heading "\n## On Windows\n")
string(FIND "${readme}" "${heading}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${README} has no section \"## On Windows\"")
endif()
math(EXPR start "${start} + 1")
string(SUBSTRING "${readme}" ${start} -1 rest)
string(LENGTH "${heading}" heading_length)
math(EXPR after_heading "${heading_length} - 1")
string(SUBSTRING "${rest}" ${after_heading} -1 body)
string(FIND "${body}" "\n## " next)
if(NOT next EQUAL -1)
  math(EXPR section_length "${after_heading} + ${next} + 1")
  string(SUBSTRING "${rest}" 0 ${section_length} rest)
endif()
write_crlf("${README_TXT}" "${title}\n\n${rest}")

file(READ "${LICENSE}" license)
write_crlf("${LICENSE_TXT}" "${license}")
