# Configures the project in scratch folders with deployment tokens that must be refused (and
# one that must pass) and checks the message, the outcome, and that no output shows the token.
# Run as: cmake -DSRC=<source dir> -DWORK=<scratch dir> -P site_token_check.cmake
cmake_minimum_required(VERSION 3.22)
string(ASCII 127 del)
# cmake itself cuts a command-line value at its first line feed (with a warning that does not
# show it); what is left must still be refused.
set(bad_names "17 characters" "19 characters" "CR and LF" "line feed" "carriage return inside" "blank"
              "tab" "non-ASCII" "DEL")
set(bad_tokens "Qz7kPw2mXr9tLb4Nc" "Qz7kPw2mXr9tLb4NcVd" "Qz7kPw2mXr9tLb4N\r\n" "Qz7kPw2mXr9tLb4Nc\n"
               "Qz7kPw2mX\rr9tLb4Nc" "Qz7kPw2mX r9tLb4Nc" "Qz7kPw2mX\tr9tLb4Nc" "Qz7kPw2mXr9tLb4Nä"
               "Qz7kPw2mXr9tLb4Nc${del}")
set(message "ZEL_SITE_PORTAL_TOKEN must be exactly 18 visible ASCII characters")
set(failures 0)

function(check case ok text)
  if(NOT ok)
    message(SEND_ERROR "${case}: ${text}")
    set(failures 1 PARENT_SCOPE)
  endif()
endfunction()

# Runs cmake on the project with the token; sets `out` (all output) and `rc` (exit code).
function(configure case token)
  file(REMOVE_RECURSE "${WORK}/${case}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SRC}" -B "${WORK}/${case}" "-DZEL_SITE_PORTAL_TOKEN=${token}"
                          ${ARGN}
                  OUTPUT_VARIABLE o ERROR_VARIABLE o RESULT_VARIABLE r)
  set(out "${o}" PARENT_SCOPE)
  set(rc "${r}" PARENT_SCOPE)
endfunction()

# Sets `hidden` when out shows neither the token nor its first 14 characters.
function(token_hidden token)
  string(SUBSTRING "${token}" 0 14 core)
  string(FIND "${out}" "${core}" at)
  if(at EQUAL -1)
    set(hidden TRUE PARENT_SCOPE)
  else()
    set(hidden FALSE PARENT_SCOPE)
  endif()
endfunction()

function(contains text)
  string(FIND "${out}" "${text}" at)
  if(at EQUAL -1)
    set(found FALSE PARENT_SCOPE)
  else()
    set(found TRUE PARENT_SCOPE)
  endif()
endfunction()

list(LENGTH bad_names n)
math(EXPR last "${n} - 1")
foreach(i RANGE ${last})
  list(GET bad_names ${i} case)
  list(GET bad_tokens ${i} token)
  configure("${case}" "${token}")
  set(refused FALSE)
  if(NOT rc EQUAL 0)
    set(refused TRUE)
  endif()
  check("${case}" ${refused} "configure accepted the token")
  contains("${message}")
  check("${case}" ${found} "message missing; output was:\n${out}")
  token_hidden("${token}")
  check("${case}" ${hidden} "the output shows the token")
endforeach()

# A good token passes the check; a wrong portal URL then stops the configuration cheaply.
set(good "!~Ab-_.:@[]{}|^`09")
configure("good token" "${good}" "-DZEL_SITE_PORTAL_URL=http://not-https")
contains("${message}")
if(found)
  check("good token" FALSE "refused:\n${out}")
endif()
contains("ZEL_SITE_PORTAL_URL must be")
check("good token" ${found} "the configuration did not get past the token check:\n${out}")
token_hidden("${good}")
check("good token" ${hidden} "the output shows the token")

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "the token check failed")
endif()
