# Where the Windows executable takes its DLLs from. Windows looks for a DLL first in the
# program's own folder (Downloads, a share, a USB stick), so every DLL that is not one of the
# system's KnownDLLs must come from System32 only:
# - DLLs loaded at run time follow SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32), the
#   first call of main (src/platform/startup_win32.cc);
# - static imports are resolved by the loader before main, so the system DLLs below are
#   delay-loaded instead: their import libraries are replaced by delay-import libraries made
#   here from the same symbols, and each DLL is then loaded on first use, under the rule above;
# - for any static import still left, the load configuration's DependentLoadFlags says
#   System32 only (Windows 10 1607 and later); GNU ld does not point the image at that record,
#   so a post-link step does (windows_load_config.py).
# tests/windows/check_exe.py checks the result.
set(ZEL_WIN_DELAYED_DLLS bcrypt crypt32 iphlpapi netapi32 winhttp opengl32 secur32 userenv winmm version dwmapi
    uxtheme comctl32 dbghelp d3d9 d3d11 dxgi d3dcompiler_47 oleacc)
find_program(ZEL_DLLTOOL NAMES x86_64-w64-mingw32-dlltool REQUIRED)
find_program(ZEL_MINGW_NM NAMES x86_64-w64-mingw32-nm REQUIRED)
set(ZEL_DELAYIMP_DIR ${PROJECT_BINARY_DIR}/delayimp)
file(MAKE_DIRECTORY ${ZEL_DELAYIMP_DIR})
foreach(dll ${ZEL_WIN_DELAYED_DLLS})
  find_file(ZEL_IMPLIB_${dll} NAMES lib${dll}.a PATHS /usr/x86_64-w64-mingw32/lib NO_DEFAULT_PATH)
  if(NOT ZEL_IMPLIB_${dll})
    continue()
  endif()
  set(out ${ZEL_DELAYIMP_DIR}/lib${dll}.a)
  if(NOT EXISTS ${out} OR ${ZEL_IMPLIB_${dll}} IS_NEWER_THAN ${out})
    # The functions the import library offers (its __imp_ symbols), as a module definition.
    execute_process(COMMAND ${ZEL_MINGW_NM} ${ZEL_IMPLIB_${dll}} OUTPUT_VARIABLE syms ERROR_QUIET)
    string(REGEX MATCHALL " I __imp_[^\n]+" imps "${syms}")
    list(TRANSFORM imps REPLACE " I __imp_" "")
    list(REMOVE_DUPLICATES imps)
    list(JOIN imps "\n" body)
    file(WRITE ${ZEL_DELAYIMP_DIR}/${dll}.def "LIBRARY ${dll}.dll\nEXPORTS\n${body}\n")
    execute_process(COMMAND ${ZEL_DLLTOOL} -d ${ZEL_DELAYIMP_DIR}/${dll}.def -y ${out} RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dlltool could not make the delay-import library of ${dll}")
    endif()
  endif()
endforeach()

# Imported targets (pkg-config's, FindOpenGL's) name some import libraries by full path, which
# a search folder does not redirect: point those at the delay-import libraries too.
get_property(zel_imported DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY IMPORTED_TARGETS)
foreach(t ${zel_imported})
  foreach(prop INTERFACE_LINK_LIBRARIES IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE)
    get_target_property(libs ${t} ${prop})
    if(NOT libs)
      continue()
    endif()
    set(changed ${libs})
    foreach(dll ${ZEL_WIN_DELAYED_DLLS})
      if(EXISTS ${ZEL_DELAYIMP_DIR}/lib${dll}.a)
        list(TRANSFORM changed REPLACE "^.*/lib${dll}\\.a$" "${ZEL_DELAYIMP_DIR}/lib${dll}.a")
      endif()
    endforeach()
    if(NOT changed STREQUAL libs)
      set_target_properties(${t} PROPERTIES ${prop} "${changed}")
    endif()
  endforeach()
endforeach()

# Links `target` with the delay-import libraries and gives it a load configuration.
function(zel_windows_dll_rule target)
  # Searched before the toolchain's own folder, so "-lcrypt32" finds the delay-import library.
  target_link_directories(${target} BEFORE PRIVATE ${ZEL_DELAYIMP_DIR})
  set(map ${PROJECT_BINARY_DIR}/${target}.map)
  target_link_options(${target} PRIVATE -Wl,-Map=${map})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/cmake/windows_load_config.py $<TARGET_FILE:${target}> ${map}
    VERBATIM)
endfunction()
