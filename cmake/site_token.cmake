# The portal token goes into an HTTP request header as it is. Only a value of exactly 18 visible
# ASCII characters (0x21 to 0x7E) is taken, so that no token can end the header line and add
# lines of its own. The messages never show the value.

# Fails the configuration when the variable named `var` does not hold such a token; `what`
# names where the value came from.
function(zel_check_token var what)
  set(value "${${var}}")
  string(LENGTH "${value}" len)
  if(NOT len EQUAL 18 OR NOT value MATCHES "^[!-~]+$")
    message(FATAL_ERROR
      "${what} must be exactly 18 visible ASCII characters (codes 0x21 to 0x7E; no blank, tab, "
      "line break or non-ASCII character). The value given is not such a token; it is not shown here.")
  endif()
endfunction()
