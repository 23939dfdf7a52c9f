# Finishes a manual page that help2man made from a program's --help: the option groups of the
# help (Output:, Playing:, ...) become the OPTIONS section when the help has no "Options:" line of
# its own, and the help's "Exit status:", "Keys:" and "Requests:" become sections of their own
# rather than subsections of whatever stood before them.
#   cmake -DIN=raw.1 -DOUT=page.1 -P sections.cmake
file(READ ${IN} page)

if(NOT page MATCHES "\n\\.SH OPTIONS\n")
  # The first subsection after the description's paragraphs begins the options.
  string(FIND "${page}" "\n.SH DESCRIPTION\n" description)
  string(SUBSTRING "${page}" ${description} -1 rest)
  string(FIND "${rest}" "\n.SS " first)
  if(first GREATER -1)
    math(EXPR at "${description} + ${first}")
    string(SUBSTRING "${page}" 0 ${at} before)
    string(SUBSTRING "${page}" ${at} -1 after)
    set(page "${before}\n.SH OPTIONS${after}")
  endif()
endif()

foreach(pair "Exit status:|\"EXIT STATUS\"" "Keys:|KEYS" "Requests:|REQUESTS")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 heading)
  list(GET pair 1 section)
  string(REPLACE "\n.SS \"${heading}\"\n" "\n.SH ${section}\n" page "${page}")
endforeach()

file(WRITE ${OUT} "${page}")
