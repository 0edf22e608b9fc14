# Assets become byte arrays in generated sources, written by a small host tool at build time.
# A cross build compiles the tool for the build machine (it must run here, not under an emulator).
if(CMAKE_CROSSCOMPILING)
  find_program(ZEL_HOST_CXX NAMES c++ g++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  set(ZEL_EMBEDGEN ${PROJECT_BINARY_DIR}/zel_embedgen_host)
  add_custom_command(OUTPUT ${ZEL_EMBEDGEN}
    COMMAND ${ZEL_HOST_CXX} -O2 -std=c++17 -o ${ZEL_EMBEDGEN} ${PROJECT_SOURCE_DIR}/cmake/embed_gen.cc
    DEPENDS ${PROJECT_SOURCE_DIR}/cmake/embed_gen.cc VERBATIM)
  add_custom_target(zel_embedgen DEPENDS ${ZEL_EMBEDGEN})
else()
  add_executable(zel_embedgen ${PROJECT_SOURCE_DIR}/cmake/embed_gen.cc)
  set(ZEL_EMBEDGEN zel_embedgen)
endif()

file(GLOB ZEL_CERT_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS ${ZEL_SITE_CERTS_DIR}/*)
list(SORT ZEL_CERT_FILES)
add_custom_command(OUTPUT ${ZEL_GENERATED_DIR}/embedded_certs.cc
  COMMAND ${ZEL_EMBEDGEN} ${ZEL_GENERATED_DIR}/embedded_certs.cc list embeddedCertFiles ${ZEL_CERT_FILES}
  DEPENDS zel_embedgen ${ZEL_EMBEDGEN} ${ZEL_CERT_FILES} VERBATIM)

add_custom_command(OUTPUT ${ZEL_GENERATED_DIR}/embedded_payload.cc
  COMMAND ${ZEL_EMBEDGEN} ${ZEL_GENERATED_DIR}/embedded_payload.cc one embeddedIperfPayload ${ZEL_SITE_IPERF_PAYLOAD}
  DEPENDS zel_embedgen ${ZEL_EMBEDGEN} ${ZEL_SITE_IPERF_PAYLOAD} VERBATIM)

set(ZEL_FONT_DIR /usr/share/fonts/truetype/dejavu)
add_custom_command(OUTPUT ${ZEL_GENERATED_DIR}/embedded_gui.cc
  COMMAND ${ZEL_EMBEDGEN} ${ZEL_GENERATED_DIR}/embedded_gui.cc list embeddedGUIFiles
          ${PROJECT_SOURCE_DIR}/assets/zel-logo.png ${ZEL_FONT_DIR}/DejaVuSans.ttf ${ZEL_FONT_DIR}/DejaVuSans-Bold.ttf
  DEPENDS zel_embedgen ${ZEL_EMBEDGEN} ${PROJECT_SOURCE_DIR}/assets/zel-logo.png ${ZEL_FONT_DIR}/DejaVuSans.ttf
          ${ZEL_FONT_DIR}/DejaVuSans-Bold.ttf VERBATIM)
