# The engine's libraries: one layer folder each, with an explicit list of its
# sources. The layers and what each may include are in cmake/Layers.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# orvade_require_listed(FOLDER file...)
# Fails the configure step when FOLDER (relative to the source root) holds a
# .cpp file that is not among the given names (relative to FOLDER): a new
# unit must be added to its library's source list, or it would silently not
# be built. The look at the folder is redone on every build, so that a new
# file stops the next build too.
function(orvade_require_listed folder)
  file(GLOB present CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${folder}
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  list(REMOVE_ITEM present ${ARGN})
  if(present)
    list(TRANSFORM present PREPEND "${folder}/")
    string(REPLACE ";" ", " present "${present}")
    message(FATAL_ERROR "${present}: in no source list of ${folder}/; "
                        "add it to its library's SOURCES")
  endif()
endfunction()

# orvade_system_sources(VAR FOLDER file...)
# VAR: the given sources of FOLDER as full paths, less those of the other
# system: files ending in _win.cpp are built only for Windows, those ending in
# _posix.cpp only elsewhere.
function(orvade_system_sources var folder)
  set(sources ${ARGN})
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  list(TRANSFORM sources PREPEND "${CMAKE_SOURCE_DIR}/${folder}/")
  set(${var} ${sources} PARENT_SCOPE)
endfunction()

# orvade_library(NAME FOLDER layer SOURCES file... [DEPS target...])
# A static library of the listed sources of one layer folder (names relative
# to it; see orvade_system_sources for _win/_posix), linked to DEPS. A DEPS
# entry orvade_<layer> must be a layer that FOLDER may include, and every
# .cpp file of FOLDER must be listed.
function(orvade_library name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;DEPS" ${ARGN})
  if(NOT ARG_FOLDER IN_LIST ORVADE_LAYERS)
    message(FATAL_ERROR "orvade_library(${name}): ${ARG_FOLDER} is no layer of cmake/Layers.cmake")
  endif()
  foreach(dep IN LISTS ARG_DEPS)
    if(dep MATCHES "^orvade_(.+)$" AND CMAKE_MATCH_1 IN_LIST ORVADE_LAYERS
       AND NOT CMAKE_MATCH_1 IN_LIST ORVADE_LAYER_INCLUDES_${ARG_FOLDER})
      message(FATAL_ERROR "orvade_library(${name}): ${ARG_FOLDER} may not use ${CMAKE_MATCH_1} "
                          "(cmake/Layers.cmake)")
    endif()
  endforeach()
  orvade_require_listed(${ARG_FOLDER} ${ARG_SOURCES})
  orvade_system_sources(sources ${ARG_FOLDER} ${ARG_SOURCES})
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()
