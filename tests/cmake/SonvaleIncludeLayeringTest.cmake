# Runs the include check on a scratch tree under the product's own floors, once for each source: a
# source that crosses the floors must be refused, however its include is written, and one that
# keeps to them passed.
#   cmake -DCHECK=<SonvaleIncludeLayering.cmake> -DLAYERING=<build>/IncludeLayering.cmake
#         -DSCRATCH=<folder> -P SonvaleIncludeLayeringTest.cmake
cmake_minimum_required(VERSION 3.25)
cmake_path(GET CHECK PARENT_PATH checks)
include(${checks}/SonvaleFindings.cmake)

set(failures "")

# Checks a scratch tree holding one header in each of a few floors and `text` as `file`.
function(check_scratch file text out_rc out_output)
  file(REMOVE_RECURSE ${SCRATCH})
  foreach(header IN ITEMS telemetry/TQTMTelemetry.h crashcapture/TQCrashReporter.h engine/SourceScanner.h
                          engine/lists/ListText.h platform/tqkit-ui/TQKitAlerts.h platform/system/Status.h)
    file(WRITE ${SCRATCH}/${header} "#pragma once\n")
  endforeach()
  file(WRITE ${SCRATCH}/${file} "${text}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SCRATCH} -DLAYERING=${LAYERING} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

function(expect_refused why file text)
  check_scratch(${file} "${text}" rc output)
  if(rc EQUAL 0 OR NOT output MATCHES "${file}: includes")
    set_property(GLOBAL APPEND PROPERTY failures "not refused: ${why} (${file})\n${output}")
  endif()
endfunction()

function(expect_passed why file text)
  check_scratch(${file} "${text}" rc output)
  if(NOT rc EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY failures "refused: ${why} (${file})\n${output}")
  endif()
endfunction()

expect_refused("the crash engine includes the telemetry client" crashcapture/Scratch.cpp
  "#include \"telemetry/TQTMTelemetry.h\"\n")
expect_refused("the telemetry client includes the crash engine" telemetry/Scratch.h
  "#pragma once\n#include \"crashcapture/TQCrashReporter.h\"\n")
expect_refused("angle brackets" engine/Scratch.cpp
  "#include <vector>\n#include <telemetry/TQTMTelemetry.h>\n")
expect_refused("an indented include with blanks after the #" platform/system/Scratch.cpp
  "#ifdef X\n    #  include \"engine/SourceScanner.h\"\n#endif\n")
expect_refused("a path relative to the including file" crashcapture/darwin/Scratch.cpp
  "#include \"../../telemetry/TQTMTelemetry.h\"\n")
expect_refused("a relative path to a folder beside" engine/lists/Scratch.cpp
  "#include \"../../platform/tqkit-ui/TQKitAlerts.h\"\n")
expect_refused("comments around the include" telemetry/Scratch.cpp
  "/* the model */ #/**/include /* below */ \"crashcapture/TQCrashReporter.h\" // why\n")
expect_refused("a tab and no blank before the path" engine/Scratch.cpp
  "\t#include<platform/tqkit-ui/TQKitAlerts.h>\n")

expect_passed("includes along the floors' edges, in every form" crashes/Scratch.cpp
  "#include <telemetry/TQTMTelemetry.h>\n  # include \"../crashcapture/TQCrashReporter.h\"\n#include <vector>\n")
expect_passed("a header beside the including file" engine/lists/Scratch.cpp
  "#include \"ListText.h\"\n#include \"../SourceScanner.h\"\n#include \"platform/system/Status.h\"\n")
expect_passed("includes that are commented out" crashcapture/Scratch.cpp
  "// #include \"telemetry/TQTMTelemetry.h\"\n/* #include <engine/SourceScanner.h> */\n")

file(REMOVE_RECURSE ${SCRATCH})
get_property(failures GLOBAL PROPERTY failures)
sonvale_fail_on_findings("The include check" "${failures}")
