# Version resource, icon and manifest of the Windows executable.
# The icon is made from the logo at build time: the logo is wide, so it is centred on a
# transparent square first; the .ico holds the usual sizes.
find_program(ZEL_CONVERT NAMES convert REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(ZEL_ICON_FILE ${PROJECT_BINARY_DIR}/zel-logo.ico)
add_custom_command(OUTPUT ${ZEL_ICON_FILE}
  COMMAND ${ZEL_CONVERT} ${PROJECT_SOURCE_DIR}/assets/zel-logo.png -background none -gravity center
          -resize 256x256 -extent 256x256 -define icon:auto-resize=256,64,48,32,16 ${ZEL_ICON_FILE}
  DEPENDS ${PROJECT_SOURCE_DIR}/assets/zel-logo.png VERBATIM)
add_custom_target(zel_icon DEPENDS ${ZEL_ICON_FILE})

set(ZEL_MANIFEST_FILE ${PROJECT_SOURCE_DIR}/assets/windows/zel-tool-iperf.manifest)
# A double quote inside an rc string is written twice.
string(REPLACE "\"" "\"\"" ZEL_RC_CREDIT_LINE "${ZEL_SITE_CREDIT_LINE}")
configure_file(${PROJECT_SOURCE_DIR}/assets/windows/zel-tool-iperf.rc.in ${ZEL_GENERATED_DIR}/zel-tool-iperf.rc @ONLY)
set_source_files_properties(${ZEL_GENERATED_DIR}/zel-tool-iperf.rc PROPERTIES
  OBJECT_DEPENDS "${ZEL_ICON_FILE};${ZEL_MANIFEST_FILE}")
# The rc file is UTF-8: without the code page windres reads the credit line as Latin-1.
string(APPEND CMAKE_RC_FLAGS " --codepage=65001")
target_sources(zel-tool-iperf PRIVATE ${ZEL_GENERATED_DIR}/zel-tool-iperf.rc)
add_dependencies(zel-tool-iperf zel_icon)
set_target_properties(zel-tool-iperf PROPERTIES WIN32_EXECUTABLE ON OUTPUT_NAME "ZEL-Tool.iperf 1.8.6")
# A release executable carries no symbols: they would make the one file users copy around four
# times larger. (A RelWithDebInfo build keeps them for debugging under Wine.)
target_link_options(zel-tool-iperf PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)
