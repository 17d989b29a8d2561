# Product code handles the ASCII of file extensions, keywords, schemes and header names through
# platform/system/AsciiText.h, and reads machine numbers through platform/system/AsciiNumbers.h,
# never through the C library's character and number functions: those follow the locale the
# application object sets from the environment. Under a Turkish one "AIFF" lowers to "aIff"; under a
# German one strtod reads "0.500" as 0. A product file that calls one (tolower, isalpha, strcasecmp,
# strtod, atof, std::stod, ...; in code, not comments) fails the configure step and the
# LocaleFreeText test, which catches a call added since:
#   cmake -DSOURCE_DIR=<repo> -DFOLDERS=<folder>,<folder>... -P SonvaleLocaleFreeText.cmake

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/SonvaleFindings.cmake)

set(_SONVALE_LOCALE_BOUND_CALL
  "(^|[^A-Za-z0-9_.>])(to(lower|upper)|is(alpha|alnum|digit|xdigit|space|blank|upper|lower|punct|print|graph|cntrl)|strn?casecmp|(strto|sto)(l?d|f)|atof)[ \t]*[(),]")

# Sets `out` to one line per call of a locale-bound function in the .h and .cpp files
# under `folders`.
function(sonvale_locale_bound_calls source_dir folders out)
  set(found "")
  foreach(folder IN LISTS folders)
    file(GLOB_RECURSE files RELATIVE ${source_dir} ${source_dir}/${folder}/*.h ${source_dir}/${folder}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${source_dir}/${file} lines REGEX "(to(lower|upper)|is[a-z]+|casecmp|to(l?d|f)|atof)[ \t]*[(),]")
      foreach(line IN LISTS lines)
        string(REGEX REPLACE "//.*" "" code "${line}")
        if(NOT code MATCHES "^[ \t]*/?\\*" AND code MATCHES "${_SONVALE_LOCALE_BOUND_CALL}")
          list(APPEND found "${file}: calls ${CMAKE_MATCH_2}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  string(REPLACE "," ";" folders "${FOLDERS}")
  sonvale_locale_bound_calls(${SOURCE_DIR} "${folders}" calls)
  sonvale_fail_on_findings("Functions that follow the locale (use sonvale::ascii)" "${calls}")
  return()
endif()

# sonvale_require_locale_free_text(): fails the configure step on a locale-bound function
# in any floor (sonvale_floor) and adds the LocaleFreeText test.
function(sonvale_require_locale_free_text)
  get_property(floors GLOBAL PROPERTY SONVALE_FLOORS)
  sonvale_locale_bound_calls(${PROJECT_SOURCE_DIR} "${floors}" calls)
  sonvale_fail_on_findings("Functions that follow the locale (use sonvale::ascii)" "${calls}")
  list(JOIN floors "," folders)
  add_test(NAME LocaleFreeText
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} "-DFOLDERS=${folders}"
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(LocaleFreeText PROPERTIES LABELS platform)
endfunction()
