# Two include checks. The floors: each floor names the floors it is built on, and a file of one
# includes headers of its own floor and of the floors below it along those edges only (so the crash
# engine and the telemetry client, which sit side by side, never include each other). The layering
# of folders that share one floor: a checked folder includes from another checked folder only when
# its own libraries link that folder's libraries directly. So a control never includes a window, a
# window includes another window only when it opens it (and links it), the launch folder only the
# main window, and platform/tqkit-ui nothing of app/. Every include of app/ must name one of its
# folders.
#
# Both read every form of include the compiler reads: quoted or angle-bracket, indented, with
# comments or blanks around the "#", and relative to the including file ("../x.h").
#
# Used twice: by sonvale_floor() and sonvale_require_include_layering() at configure time, and as a
# script by the IncludeLayering test, which catches an include added after the last configure:
#   cmake -DSOURCE_DIR=<repo> -DLAYERING=<build>/IncludeLayering.cmake -P SonvaleIncludeLayering.cmake
# LAYERING holds SONVALE_FLOORS, for each floor SONVALE_FLOOR_REACHES_<id> (the floors it may
# include), SONVALE_LAYERING_FOLDERS and, for each folder, SONVALE_LAYERING_USES_<id>: the checked
# folders it links (<id> is the floor's or folder's C identifier).

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/SonvaleFindings.cmake)

# Sets `out` to the paths, relative to `source_dir`, of the files that `file` (relative to it too)
# includes. As the compiler finds them: a quoted include names a file beside `file` when one is
# there or it starts with "./" or "../", else a file from the repository root, where an
# angle-bracket include always starts. System and library headers come out as paths in no floor.
function(_sonvale_includes source_dir file out)
  file(STRINGS ${source_dir}/${file} lines REGEX "^[ \t]*(/\\*.*\\*/)?[ \t]*#.*include")
  cmake_path(GET file PARENT_PATH folder)
  set(found "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" " " line "${line}")
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(opening "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    if(opening STREQUAL "\"" AND (path MATCHES "^\\.\\.?/" OR EXISTS ${source_dir}/${folder}/${path}))
      set(path "${folder}/${path}")
    endif()
    cmake_path(NORMAL_PATH path)
    list(APPEND found "${path}")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sets `out` to the index in `folders` of the folder that holds `path` (the last one listed, when
# folders nest), or -1.
function(_sonvale_owning_folder path folders out)
  set(found -1)
  set(index 0)
  foreach(folder IN LISTS folders)
    if(path MATCHES "^${folder}/")
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sets `out` to one line per include of a floor that its own floor is not built on.
function(_sonvale_floor_violations source_dir out)
  set(found "")
  foreach(floor IN LISTS SONVALE_FLOORS)
    string(MAKE_C_IDENTIFIER "${floor}" id)
    set(reaches ${floor} ${SONVALE_FLOOR_REACHES_${id}})
    file(GLOB_RECURSE files RELATIVE ${source_dir} ${source_dir}/${floor}/*.h ${source_dir}/${floor}/*.cpp)
    foreach(file IN LISTS files)
      _sonvale_includes(${source_dir} ${file} headers)
      foreach(header IN LISTS headers)
        _sonvale_owning_folder(${header} "${SONVALE_FLOORS}" header_index)
        if(header_index GREATER -1)
          list(GET SONVALE_FLOORS ${header_index} header_floor)
          if(NOT header_floor IN_LIST reaches)
            list(APPEND found "${file}: includes ${header}, but ${floor} is not built on ${header_floor}")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Sets `out` to one line per include that breaks the floors or the layering, empty when there is none.
function(sonvale_include_layering_violations source_dir out)
  _sonvale_floor_violations(${source_dir} violations)
  file(GLOB stray RELATIVE ${source_dir} ${source_dir}/app/*.h ${source_dir}/app/*.cpp)
  foreach(file IN LISTS stray)
    list(APPEND violations "${file}: belongs in the folder of its window or in app/controls")
  endforeach()
  foreach(folder IN LISTS SONVALE_LAYERING_FOLDERS)
    string(MAKE_C_IDENTIFIER "${folder}" id)
    set(uses ${folder} ${SONVALE_LAYERING_USES_${id}})
    file(GLOB_RECURSE files RELATIVE ${source_dir} ${source_dir}/${folder}/*.h ${source_dir}/${folder}/*.cpp)
    foreach(file IN LISTS files)
      _sonvale_includes(${source_dir} ${file} headers)
      foreach(header IN LISTS headers)
        _sonvale_owning_folder(${header} "${SONVALE_LAYERING_FOLDERS}" index)
        set(owner "")
        if(index GREATER -1)
          list(GET SONVALE_LAYERING_FOLDERS ${index} owner)
        endif()
        if(owner STREQUAL "" AND header MATCHES "^app/")
          list(APPEND violations "${file}: ${header} is in no folder of app/")
        elseif(NOT owner STREQUAL "" AND NOT owner IN_LIST uses)
          list(APPEND violations "${file}: includes ${header}, but ${folder} does not link ${owner}")
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} ${violations} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  include(${LAYERING})
  sonvale_include_layering_violations(${SOURCE_DIR} violations)
  sonvale_fail_on_findings("Includes across the layering" "${violations}")
  return()
endif()

# sonvale_floor(<folder> [ON <floor>...]): a floor of the product and the floors it is built on,
# each named by an earlier call. Its files may include its own headers, those of these floors and of
# the floors they are built on, nothing else. Call it for every floor, from the bottom up, before
# sonvale_require_include_layering(), which checks them with the layering.
function(sonvale_floor folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ON")
  get_property(floors GLOBAL PROPERTY SONVALE_FLOORS)
  set(reaches "")
  foreach(below IN LISTS arg_ON)
    if(NOT below IN_LIST floors)
      message(FATAL_ERROR "The floor ${folder} is built on ${below}, which is no floor below it")
    endif()
    string(MAKE_C_IDENTIFIER "${below}" below_id)
    get_property(below_reaches GLOBAL PROPERTY SONVALE_FLOOR_REACHES_${below_id})
    list(APPEND reaches ${below} ${below_reaches})
  endforeach()
  list(REMOVE_DUPLICATES reaches)
  string(MAKE_C_IDENTIFIER "${folder}" id)
  set_property(GLOBAL PROPERTY SONVALE_FLOOR_REACHES_${id} "${reaches}")
  set_property(GLOBAL APPEND PROPERTY SONVALE_FLOORS ${folder})
endfunction()

# sonvale_require_include_layering(<folder>...): records which of these folders each one links
# directly (through the targets its CMakeLists defines), fails the configure step on an include across
# that layering and adds the IncludeLayering test. Call it once all these folders are added.
function(sonvale_require_include_layering)
  set(file ${PROJECT_BINARY_DIR}/IncludeLayering.cmake)
  get_property(floors GLOBAL PROPERTY SONVALE_FLOORS)
  set(content "set(SONVALE_FLOORS \"${floors}\")\nset(SONVALE_LAYERING_FOLDERS \"${ARGN}\")\n")
  foreach(floor IN LISTS floors)
    string(MAKE_C_IDENTIFIER "${floor}" id)
    get_property(reaches GLOBAL PROPERTY SONVALE_FLOOR_REACHES_${id})
    string(APPEND content "set(SONVALE_FLOOR_REACHES_${id} \"${reaches}\")\n")
  endforeach()
  foreach(folder IN LISTS ARGN)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} PROPERTY BUILDSYSTEM_TARGETS)
    set(reached "")
    foreach(target IN LISTS targets)
      get_target_property(links ${target} LINK_LIBRARIES)
      get_target_property(interface_links ${target} INTERFACE_LINK_LIBRARIES)
      list(APPEND reached ${links} ${interface_links})
    endforeach()
    set(uses "")
    foreach(other IN LISTS ARGN)
      get_property(other_targets DIRECTORY ${PROJECT_SOURCE_DIR}/${other} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS other_targets)
        if(NOT other STREQUAL folder AND target IN_LIST reached AND NOT other IN_LIST uses)
          list(APPEND uses ${other})
        endif()
      endforeach()
    endforeach()
    string(MAKE_C_IDENTIFIER "${folder}" id)
    string(APPEND content "set(SONVALE_LAYERING_USES_${id} \"${uses}\")\n")
  endforeach()
  file(WRITE ${file} "${content}")

  include(${file})
  sonvale_include_layering_violations(${PROJECT_SOURCE_DIR} violations)
  sonvale_fail_on_findings("Includes across the layering" "${violations}")

  add_test(NAME IncludeLayering
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DLAYERING=${file}
      -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  set_tests_properties(IncludeLayering PROPERTIES LABELS app)
endfunction()
