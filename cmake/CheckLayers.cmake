# Checks that no source or header of the layer folders includes a header of a
# layer above it. The layers and what each may include are the table in
# cmake/Layers.cmake. Run as a script:
#   cmake -P cmake/CheckLayers.cmake
# Prints one line per offending #include (file:line, the include, the edge)
# and fails; prints a one-line summary and succeeds when there is none.
#
# An include is read as <folder>/<path> from the source root (the include path
# every target uses). An include without a folder names a file beside the
# includer, in its own layer. An include of a file of the source tree outside
# the layer folders (tests/, bench/, ...) is an error too; a quoted include
# that names no file of the tree (a system header) is left alone. In a layer
# made of parts (ORVADE_LAYER_PARTS_<layer>), every file lies in a part and no
# part includes another. A toolkit or window header (#include <...>) of the
# table ORVADE_RESTRICTED_HEADERS is an error outside the folders it names.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")

set(errors "")

# The table itself: a layer may only name layers listed before it.
set(below "")
foreach(layer IN LISTS ORVADE_LAYERS)
  if(NOT DEFINED ORVADE_LAYER_INCLUDES_${layer})
    list(APPEND errors "cmake/Layers.cmake: layer ${layer} has no ORVADE_LAYER_INCLUDES_${layer} line")
  endif()
  foreach(allowed IN LISTS ORVADE_LAYER_INCLUDES_${layer})
    if(NOT allowed IN_LIST below)
      list(APPEND errors "cmake/Layers.cmake: ${layer} may include ${allowed}, which is not a layer below it")
    endif()
  endforeach()
  if(NOT IS_DIRECTORY "${root}/${layer}")
    list(APPEND errors "cmake/Layers.cmake: the layer folder ${layer}/ does not exist")
  endif()
  foreach(part IN LISTS ORVADE_LAYER_PARTS_${layer})
    if(NOT IS_DIRECTORY "${root}/${layer}/${part}")
      list(APPEND errors "cmake/Layers.cmake: the part folder ${layer}/${part}/ does not exist")
    endif()
  endforeach()
  list(APPEND below ${layer})
endforeach()

# The part of a layer that a file (relative to the root) lies in, or "" for
# a layer without parts; "?" for a file of a parted layer outside its parts.
function(part_of file layer result)
  set(part "")
  if(ORVADE_LAYER_PARTS_${layer})
    set(part "?")
    string(REGEX MATCH "^${layer}/([^/]+)/" match "${file}")
    if(match AND CMAKE_MATCH_1 IN_LIST ORVADE_LAYER_PARTS_${layer})
      set(part "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${result} "${part}" PARENT_SCOPE)
endfunction()

# The line number of the first occurrence of `line` in `file`.
function(line_number_of file line result)
  file(READ "${root}/${file}" content)
  string(FIND "${content}" "${line}" offset)
  string(SUBSTRING "${content}" 0 ${offset} before)
  string(REGEX MATCHALL "\n" newlines "${before}")
  list(LENGTH newlines count)
  math(EXPR count "${count} + 1")
  set(${result} ${count} PARENT_SCOPE)
endfunction()

# Every folder of the source root that holds C++ sources is a layer, or one of
# the folders built on top of them.
set(not_layers tests bench fuzz)
file(GLOB top_entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
foreach(entry IN LISTS top_entries)
  if(NOT IS_DIRECTORY "${root}/${entry}" OR entry IN_LIST ORVADE_LAYERS OR entry IN_LIST not_layers
     OR entry MATCHES "^(\\.|build)")
    continue()
  endif()
  file(GLOB_RECURSE sources "${root}/${entry}/*.cpp" "${root}/${entry}/*.h")
  if(sources)
    list(APPEND errors "${entry}/ holds C++ sources but is no layer of cmake/Layers.cmake")
  endif()
endforeach()

set(checked_files 0)
set(checked_includes 0)
foreach(layer IN LISTS ORVADE_LAYERS)
  file(GLOB_RECURSE files RELATIVE "${root}" "${root}/${layer}/*.cpp" "${root}/${layer}/*.h"
       "${root}/${layer}/*.c" "${root}/${layer}/*.hpp")
  list(SORT files)
  foreach(file IN LISTS files)
    math(EXPR checked_files "${checked_files} + 1")
    part_of("${file}" ${layer} own_part)
    if(own_part STREQUAL "?")
      string(REPLACE ";" " " parts "${ORVADE_LAYER_PARTS_${layer}}")
      list(APPEND errors "${file}: lies in none of the parts of ${layer}/ (${parts})")
    endif()
    if(own_part AND NOT own_part STREQUAL "?")
      set(own_folder "${layer}/${own_part}")
    else()
      set(own_folder "${layer}")
    endif()
    file(STRINGS "${root}/${file}" system_lines ENCODING UTF-8
         REGEX "^[ \t]*#[ \t]*include[ \t]*<[^>]+>")
    foreach(line IN LISTS system_lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>.*$" "\\1" header "${line}")
      math(EXPR checked_includes "${checked_includes} + 1")
      foreach(kind IN LISTS ORVADE_RESTRICTED_HEADERS)
        if(header MATCHES "${ORVADE_RESTRICTED_HEADER_${kind}_PATTERN}"
           AND NOT own_folder IN_LIST ORVADE_RESTRICTED_HEADER_${kind}_ALLOWED)
          line_number_of("${file}" "${line}" line_number)
          string(REPLACE ";" " " allowed "${ORVADE_RESTRICTED_HEADER_${kind}_ALLOWED}")
          list(APPEND errors "${file}:${line_number}: #include <${header}>: a ${kind} header outside ${allowed}/")
        endif()
      endforeach()
    endforeach()
    file(STRINGS "${root}/${file}" include_lines ENCODING UTF-8
         REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS include_lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      math(EXPR checked_includes "${checked_includes} + 1")
      get_filename_component(dir "${file}" DIRECTORY)
      if(NOT included MATCHES "/" OR EXISTS "${root}/${dir}/${included}")
        # Beside the includer (or below its folder): resolve it from there.
        get_filename_component(target "${root}/${dir}/${included}" ABSOLUTE)
        file(RELATIVE_PATH target "${root}" "${target}")
      else()
        set(target "${included}")
      endif()
      if(NOT EXISTS "${root}/${target}")
        continue()  # not a file of the tree: a system or library header
      endif()
      string(REGEX REPLACE "/.*$" "" target_layer "${target}")
      if(target_layer STREQUAL layer)
        part_of("${target}" ${layer} target_part)
        if(target_part STREQUAL own_part)
          continue()
        endif()
        line_number_of("${file}" "${line}" line_number)
        list(APPEND errors "${file}:${line_number}: #include \"${included}\": ${layer}/${own_part} -> ${layer}/${target_part}, parts of one layer do not include each other")
        continue()
      endif()
      if(target_layer IN_LIST ORVADE_LAYER_INCLUDES_${layer})
        continue()
      endif()
      line_number_of("${file}" "${line}" line_number)
      string(REPLACE ";" " " allowed "${ORVADE_LAYER_INCLUDES_${layer}}")
      if(NOT allowed)
        set(allowed "nothing")
      endif()
      if(target_layer IN_LIST ORVADE_LAYERS)
        set(edge "${layer} -> ${target_layer} goes against the layer order")
      else()
        set(edge "${layer} -> ${target_layer}/, which is no layer")
      endif()
      list(APPEND errors "${file}:${line_number}: #include \"${included}\": ${edge} (${layer} may include: ${allowed})")
    endforeach()
  endforeach()
endforeach()

if(errors)
  list(LENGTH errors count)
  foreach(error IN LISTS errors)
    message("${error}")
  endforeach()
  message(FATAL_ERROR "layer check: ${count} error(s); the allowed edges are in cmake/Layers.cmake")
endif()
message("layer check: ${checked_includes} includes in ${checked_files} files follow cmake/Layers.cmake")
