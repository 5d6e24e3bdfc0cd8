# Checks that every C++ source and header of the tree is formatted as
# .clang-format says. Run as a script:
#   cmake -P cmake/CheckFormat.cmake
# Prints clang-format's findings (file:line and the expected text) and fails
# when a file differs; fails as well when clang-format is missing.
cmake_minimum_required(VERSION 3.25)

get_filename_component(root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
find_program(clang_format NAMES clang-format-14 clang-format)
if(NOT clang_format)
  message(FATAL_ERROR "clang-format not found (Debian package clang-format)")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/Layers.cmake")
set(folders ${ORVADE_LAYERS} tests bench fuzz)
set(sources "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${root}/${folder}/*.cpp" "${root}/${folder}/*.h")
  list(APPEND sources ${found})
endforeach()
list(FILTER sources EXCLUDE REGEX "^${root}/tests/fixtures/")
list(LENGTH sources count)

execute_process(COMMAND "${clang_format}" --dry-run -Werror --style=file ${sources}
                WORKING_DIRECTORY "${root}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "source format: files differ from .clang-format (apply with clang-format -i)")
endif()
message(STATUS "source format: ${count} files follow .clang-format")
