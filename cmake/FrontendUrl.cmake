# The hosted application's origin is a build setting. Only https is accepted,
# except plain http on a loopback host, which the demo and the tests use.
set(TILLORA_FRONTEND_URL "https://app.tillora.example" CACHE STRING
    "Origin of the hosted till application (https, or http on a loopback host)")

set(_url "${TILLORA_FRONTEND_URL}")
string(REGEX REPLACE "/+$" "" _url "${_url}")
# Scheme and host are read in any case; the check and the origin take them in lower case.
string(TOLOWER "${_url}" _url)
if(_url MATCHES "^https://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
  # accepted
elseif(_url MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?$")
  # loopback over plain http: demo and tests only
else()
  set(_bad_origin TRUE)
endif()
# A host ending in a number is an IPv4 address to a browser, which writes it
# as four decimal parts up to 255; any other such host fails only at start.
if(NOT _bad_origin AND _url MATCHES "^https?://([^/:\\[]+)")
  set(_host "${CMAKE_MATCH_1}")
  if(_host MATCHES "(^|\\.)([0-9]+|0[xX][0-9A-Fa-f]*)\\.?$")
    if(NOT _host MATCHES "^(0|[1-9][0-9]?[0-9]?)\\.(0|[1-9][0-9]?[0-9]?)\\.(0|[1-9][0-9]?[0-9]?)\\.(0|[1-9][0-9]?[0-9]?)$")
      set(_bad_origin TRUE)
    else()
      foreach(_part ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
        if(_part GREATER 255)
          set(_bad_origin TRUE)
        endif()
      endforeach()
    endif()
  endif()
endif()
if(NOT _bad_origin AND _url MATCHES ":([0-9]+)$")
  # A port is a number up to 65535; leading zeros would make the text differ
  # from the origin the browser reports.
  set(_port "${CMAKE_MATCH_1}")
  string(LENGTH "${_port}" _port_digits)
  if(_port_digits GREATER 5 OR _port GREATER 65535 OR _port MATCHES "^0")
    set(_bad_origin TRUE)
  endif()
endif()
if(_bad_origin)
  message(FATAL_ERROR
    "TILLORA_FRONTEND_URL must be an origin on https (or http on 127.0.0.1, localhost or [::1]), "
    "with no path, query, fragment or credentials, a host ending in a number only as an IPv4 address "
    "a.b.c.d, and a port up to 65535; got '${TILLORA_FRONTEND_URL}'")
endif()
# Written as the browser reports the origin, which the page scripts and the
# permission tables compare as text: lower case, no default port.
string(REGEX REPLACE "^(https://.*):443$" "\\1" _url "${_url}")
string(REGEX REPLACE "^(http://.*):80$" "\\1" _url "${_url}")
set(TILLORA_FRONTEND_ORIGIN "${_url}")
if(TILLORA_SHOW_ORIGIN)
  message(STATUS "origin ${TILLORA_FRONTEND_ORIGIN}")
endif()
