# Site values fixed in the build. A deployment sets them on the cmake command line (see README).
set(ZEL_SITE_PORTAL_URL "https://localhost:8443/api/tools/iperf/runs" CACHE STRING
    "Portal run URL; must end in /api/tools/iperf/runs")
set(ZEL_SITE_PORTAL_TOKEN "" CACHE STRING
    "Client token for the portal (18 ASCII characters). Empty: a random token for the local stand-in portal")
set(ZEL_SITE_CERTS_DIR "${PROJECT_SOURCE_DIR}/assets/certs" CACHE PATH "Folder whose *.pem files are embedded")
set(ZEL_SITE_IPERF_PAYLOAD "" CACHE FILEPATH "iperf3 payload to embed (ZIP or bare executable); empty: iperf3 from PATH")
set(ZEL_SITE_CREDIT_LINE "Entwickelt vom ZEL-Netzteam" CACHE STRING "Publisher credit line")
set(ZEL_SITE_APP_ID "de.quellmark.zel.iperf" CACHE STRING "Application identifier (reverse-domain form)")

if(NOT ZEL_SITE_PORTAL_URL MATCHES "^https://[^/]+/api/tools/iperf/runs$")
  message(FATAL_ERROR "ZEL_SITE_PORTAL_URL must be an https URL ending in /api/tools/iperf/runs")
endif()

set(ZEL_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${ZEL_GENERATED_DIR})

# Without a deployment token the build makes one for the stand-in portal and keeps it in an
# owner-only file that the stand-in reads; no token ever appears in the source tree.
set(ZEL_STANDIN_TOKEN_FILE ${PROJECT_BINARY_DIR}/standin-token)
if(ZEL_SITE_PORTAL_TOKEN STREQUAL "")
  if(NOT EXISTS ${ZEL_STANDIN_TOKEN_FILE})
    string(RANDOM LENGTH 18 ALPHABET "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789" _tok)
    file(WRITE ${ZEL_STANDIN_TOKEN_FILE} "${_tok}")
    file(CHMOD ${ZEL_STANDIN_TOKEN_FILE} PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  file(READ ${ZEL_STANDIN_TOKEN_FILE} _zel_token)
  zel_check_token(_zel_token "The stand-in portal token in ${ZEL_STANDIN_TOKEN_FILE} (delete the file for a new one)")
else()
  set(_zel_token "${ZEL_SITE_PORTAL_TOKEN}")
endif()

# Escape for a C++ string literal through hex escapes so no value can break out of the literal.
function(zel_c_literal out value)
  string(HEX "${value}" hex)
  string(REGEX REPLACE "(..)" "\\\\x\\1\"\"" lit "${hex}")
  set(${out} "\"${lit}\"" PARENT_SCOPE)
endfunction()
zel_c_literal(ZEL_LIT_URL "${ZEL_SITE_PORTAL_URL}")
zel_c_literal(ZEL_LIT_TOKEN "${_zel_token}")
zel_c_literal(ZEL_LIT_CREDIT "${ZEL_SITE_CREDIT_LINE}")
zel_c_literal(ZEL_LIT_APPID "${ZEL_SITE_APP_ID}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/site.cc.in ${ZEL_GENERATED_DIR}/site.cc @ONLY)
