# Assets become byte arrays in generated sources, written by a small host tool at build time.
add_executable(zel_embedgen ${PROJECT_SOURCE_DIR}/cmake/embed_gen.cc)

file(GLOB ZEL_CERT_FILES LIST_DIRECTORIES false CONFIGURE_DEPENDS ${ZEL_SITE_CERTS_DIR}/*)
list(SORT ZEL_CERT_FILES)
add_custom_command(OUTPUT ${ZEL_GENERATED_DIR}/embedded_certs.cc
  COMMAND zel_embedgen ${ZEL_GENERATED_DIR}/embedded_certs.cc list embeddedCertFiles ${ZEL_CERT_FILES}
  DEPENDS zel_embedgen ${ZEL_CERT_FILES} VERBATIM)

add_custom_command(OUTPUT ${ZEL_GENERATED_DIR}/embedded_payload.cc
  COMMAND zel_embedgen ${ZEL_GENERATED_DIR}/embedded_payload.cc one embeddedIperfPayload ${ZEL_SITE_IPERF_PAYLOAD}
  DEPENDS zel_embedgen ${ZEL_SITE_IPERF_PAYLOAD} VERBATIM)

set(ZEL_FONT_DIR /usr/share/fonts/truetype/dejavu)
add_custom_command(OUTPUT ${ZEL_GENERATED_DIR}/embedded_gui.cc
  COMMAND zel_embedgen ${ZEL_GENERATED_DIR}/embedded_gui.cc list embeddedGUIFiles
          ${PROJECT_SOURCE_DIR}/assets/zel-logo.png ${ZEL_FONT_DIR}/DejaVuSans.ttf ${ZEL_FONT_DIR}/DejaVuSans-Bold.ttf
  DEPENDS zel_embedgen ${PROJECT_SOURCE_DIR}/assets/zel-logo.png ${ZEL_FONT_DIR}/DejaVuSans.ttf
          ${ZEL_FONT_DIR}/DejaVuSans-Bold.ttf VERBATIM)
