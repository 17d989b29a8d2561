# Runs the check for locale-bound functions on one scratch source at a time: each call
# must be refused, each locale-free spelling and each mention in a comment passed.
#   cmake -DCHECK=<SonvaleLocaleFreeText.cmake> -DSCRATCH=<folder> -P SonvaleLocaleFreeTextTest.cmake
cmake_minimum_required(VERSION 3.25)
cmake_path(GET CHECK PARENT_PATH checks)
include(${checks}/SonvaleFindings.cmake)

function(check_scratch text expect_refused)
  file(REMOVE_RECURSE ${SCRATCH})
  file(WRITE ${SCRATCH}/engine/Scratch.cpp "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SCRATCH} -DFOLDERS=platform/system,engine -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(expect_refused AND (rc EQUAL 0 OR NOT output MATCHES "engine/Scratch.cpp: calls"))
    set_property(GLOBAL APPEND PROPERTY failures "not refused: ${text}")
  elseif(NOT expect_refused AND NOT rc EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY failures "refused: ${text}\n${output}")
  endif()
endfunction()

foreach(text IN ITEMS
    "c = std::tolower(c)\;"
    "return char(toupper(c))\;"
    "std::transform(a.begin(), a.end(), a.begin(), ::tolower)\;"
    "if (strcasecmp (key.c_str(), name) == 0)"
    "while (std::isspace(static_cast<unsigned char>(*p)))"
    "bool word = std::isalnum(c) != 0\;"
    "progress(status, std::strtod(rest, nullptr))\;"
    "const double seconds = atof(text)\;"
    "return std::stod(value)\;"
    "float gain = strtof (word, &end)\;")
  check_scratch("${text}" TRUE)
endforeach()
foreach(text IN ITEMS
    "c = sonvale::ascii::toLower(c)\;"
    "const QString name = text.toLower().trimmed()\;"
    "if (ch.isSpace() || item->isDigit(x))"
    "const long status = std::strtol(line, &rest, 10)\;"
    "const int n = std::stoi(text) + std::stol(more)\;"
    "const double v = ascii::leadingNumber(text).value_or(0.0)\;"
    "const double f = value.toDouble()\;"
    "// std::tolower(c) follows the locale"
    " * toupper(c) in a block comment")
  check_scratch("${text}" FALSE)
endforeach()

file(REMOVE_RECURSE ${SCRATCH})
get_property(failures GLOBAL PROPERTY failures)
sonvale_fail_on_findings("The check for locale-bound functions" "${failures}")
