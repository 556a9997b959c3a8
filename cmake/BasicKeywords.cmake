# Writes the BASIC keyword table for the host's program lister from the
# firmware's own: the `KW "..."` lines that follow the label KEYWORDS: in
# firmware/Basic.s, in their order (token $80 up), one C string each.
#   cmake -DSOURCE=Basic.s -DOUTPUT=BasicKeywords.inc -P BasicKeywords.cmake
file(STRINGS "${SOURCE}" lines)
set(inside FALSE)
set(count 0)
set(out "// Written from firmware/Basic.s at build time; the keyword of token $80 first.\n")
foreach(line IN LISTS lines)
  if(NOT inside)
    if(line MATCHES "^KEYWORDS:")
      set(inside TRUE)
    endif()
    continue()
  endif()
  if(line MATCHES "^[ \t]*KW[ \t]+\"([^\"]+)\"")
    set(word "${CMAKE_MATCH_1}")
    if(NOT word MATCHES "^[A-Z$]+$")
      message(FATAL_ERROR "${SOURCE}: the keyword \"${word}\" is not capitals and $")
    endif()
    string(APPEND out "\"${word}\",\n")
    math(EXPR count "${count} + 1")
  elseif(line MATCHES "^[ \t]*(;.*)?$")
    # a blank or a comment between them
  else()
    break()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "${SOURCE}: no KW lines after KEYWORDS:")
endif()
if(count GREATER 128)
  message(FATAL_ERROR "${SOURCE}: ${count} keywords, more than the tokens $80-$FF")
endif()
# Rewritten only when it changes, so that a change elsewhere in the
# firmware's source rebuilds nothing of the host.
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${out}" @ONLY)
