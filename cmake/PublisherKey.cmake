# The publisher's ECDSA P-256 public key, compiled into the updater programs
# so that no file beside a program can change it.
#
# orvade_publisher_key(TARGET PEM_FILE)
#   Gives TARGET the header orvade_publisher_key.h with CompiledPublisherKey():
#   the key of PEM_FILE (a "PUBLIC KEY" block, SubjectPublicKeyInfo), or no key
#   when PEM_FILE is empty. A file without a P-256 key stops the configure step.
#
# In script mode (cmake -DPEM=FILE -P cmake/PublisherKey.cmake) the file is
# only checked, for the test of the refusal.

# The bytes of base64 TEXT as lower-case hex digits, two per byte.
function(orvade_base64_to_hex text out)
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  string(REGEX REPLACE "[ \t\r\n=]" "" text "${text}")
  string(LENGTH "${text}" length)
  set(hex "")
  set(bits 0)
  set(count 0)
  if(length GREATER 0)
    math(EXPR last "${length} - 1")
    foreach(i RANGE ${last})
      string(SUBSTRING "${text}" ${i} 1 char)
      string(FIND "${alphabet}" "${char}" value)
      if(value EQUAL -1)
        set(${out} "" PARENT_SCOPE)
        return()
      endif()
      math(EXPR bits "((${bits} << 6) | ${value}) & 0xFFFF")
      math(EXPR count "${count} + 6")
      if(count GREATER_EQUAL 8)
        math(EXPR count "${count} - 8")
        math(EXPR byte "(${bits} >> ${count}) & 0xFF" OUTPUT_FORMAT HEXADECIMAL)
        string(SUBSTRING "${byte}" 2 -1 byte)
        string(LENGTH "${byte}" digits)
        if(digits EQUAL 1)
          set(byte "0${byte}")
        endif()
        string(APPEND hex "${byte}")
      endif()
    endforeach()
  endif()
  string(TOLOWER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# The 65-byte point of the P-256 key in PEM_FILE as hex digits; a configure
# error naming the file for anything else.
function(orvade_publisher_key_point pem_file out)
  if(NOT EXISTS "${pem_file}")
    message(FATAL_ERROR "ORVADE_PUBLISHER_KEY: ${pem_file} does not exist")
  endif()
  file(READ "${pem_file}" pem)
  if(NOT pem MATCHES "-----BEGIN PUBLIC KEY-----([A-Za-z0-9+/=\r\n\t ]*)-----END PUBLIC KEY-----")
    message(FATAL_ERROR "ORVADE_PUBLISHER_KEY: ${pem_file} holds no \"PUBLIC KEY\" block (a PEM public key; "
                        "make one with: openssl ec -in private.pem -pubout -out public.pem)")
  endif()
  orvade_base64_to_hex("${CMAKE_MATCH_1}" info)
  # SubjectPublicKeyInfo of id-ecPublicKey on prime256v1, then the
  # uncompressed point (04 X Y): 91 bytes.
  set(prefix "3059301306072a8648ce3d020106082a8648ce3d030107034200")
  string(LENGTH "${info}" length)
  string(FIND "${info}" "${prefix}04" at)
  if(NOT at EQUAL 0 OR NOT length EQUAL 182)
    if(info MATCHES "06082a8648ce3d030107" OR "${prefix}" MATCHES "^${info}")
      message(FATAL_ERROR "ORVADE_PUBLISHER_KEY: ${pem_file} holds a damaged P-256 key "
                          "(or one not in uncompressed form)")
    endif()
    if(info MATCHES "06072a8648ce3d0201")
      message(FATAL_ERROR "ORVADE_PUBLISHER_KEY: ${pem_file} is an ECDSA key on another curve; "
                          "packages are signed with P-256 (openssl ecparam -name prime256v1)")
    endif()
    message(FATAL_ERROR "ORVADE_PUBLISHER_KEY: ${pem_file} is not an ECDSA P-256 public key")
  endif()
  string(SUBSTRING "${info}" 52 -1 point)
  set(${out} "${point}" PARENT_SCOPE)
endfunction()

function(orvade_publisher_key target pem_file)
  set(folder "${CMAKE_CURRENT_BINARY_DIR}/${target}-publisher-key")
  if(pem_file)
    orvade_publisher_key_point("${pem_file}" point)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${point}")
    set(body "  return TP256PublicKey{${bytes}};")
    set(source "the publisher's key ${pem_file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${pem_file}")
  else()
    set(body "  return std::nullopt;")
    set(source "no publisher's key: packages are applied unsigned")
  endif()
  file(CONFIGURE OUTPUT "${folder}/orvade_publisher_key.h" CONTENT
"// Made by the configure step from ${source}.
#pragma once

#include <optional>

#include \"platform/CryptoSignature.h\"

inline std::optional<TP256PublicKey> CompiledPublisherKey() {
${body}
}
")
  target_include_directories(${target} PRIVATE "${folder}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED PEM)
  orvade_publisher_key_point("${PEM}" point)
  message(STATUS "P-256 public key: ${point}")
endif()
