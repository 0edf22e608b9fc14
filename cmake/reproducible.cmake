# Reproducible builds: one commit built in two folders at two times gives the same bytes.
# - No build paths in the objects: __FILE__ (asserts, error locations) and debug information
#   name the source tree as "." and the build tree as "build"; the Windows dependency prefix
#   (whose headers may use __FILE__ too) as "zel-windows-prefix". GCC takes the last matching
#   -ffile-prefix-map first, so the build tree, which may lie inside the source tree, comes last.
# - A fixed time stamp: ZEL_BUILD_EPOCH is SOURCE_DATE_EPOCH when set (the reproducible-builds
#   convention), else the time of the commit that is built, else 0 (no git). The Windows
#   executable's header carries it (windows_pe_stamp.py): a real date that says which commit
#   the file comes from, where ld's --no-insert-timestamp would give every release 1970.
# C and C++ only: the resource compiler takes no such option.
set(zel_prefix_maps ${PROJECT_SOURCE_DIR}/= ${PROJECT_SOURCE_DIR}=.)
if(WIN32 AND ZEL_WIN_PREFIX)
  list(APPEND zel_prefix_maps ${ZEL_WIN_PREFIX}=zel-windows-prefix)
endif()
list(APPEND zel_prefix_maps ${PROJECT_BINARY_DIR}/=build/ ${PROJECT_BINARY_DIR}=build)
foreach(map ${zel_prefix_maps})
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${map}>)
endforeach()

if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(ZEL_BUILD_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE ZEL_BUILD_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
                  RESULT_VARIABLE zel_git_rc)
  if(NOT zel_git_rc EQUAL 0 OR NOT ZEL_BUILD_EPOCH MATCHES "^[0-9]+$")
    set(ZEL_BUILD_EPOCH 0)
  endif()
endif()
# A new commit gives a new time stamp: configure again when HEAD moves.
execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} rev-parse --git-path logs/HEAD
                OUTPUT_VARIABLE zel_head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(zel_head_log)
  if(NOT IS_ABSOLUTE "${zel_head_log}")
    set(zel_head_log ${PROJECT_SOURCE_DIR}/${zel_head_log})
  endif()
  if(EXISTS "${zel_head_log}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${zel_head_log})
  endif()
endif()

# Writes ZEL_BUILD_EPOCH into the time stamps of a Windows executable's headers, after every
# other post-link step, and brings the header's checksum up to date.
function(zel_windows_pe_stamp target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/windows_pe_stamp.py $<TARGET_FILE:${target}> ${ZEL_BUILD_EPOCH}
    VERBATIM)
endfunction()
