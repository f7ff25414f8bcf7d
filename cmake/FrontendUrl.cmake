# The hosted application's origin is a build setting. Only https is accepted,
# except plain http on a loopback host, which the demo and the tests use.
set(TILLORA_FRONTEND_URL "https://app.tillora.example" CACHE STRING
    "Origin of the hosted till application (https, or http on a loopback host)")

set(_url "${TILLORA_FRONTEND_URL}")
string(REGEX REPLACE "/+$" "" _url "${_url}")
if(_url MATCHES "^https://([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:[0-9]+)?$")
  # accepted
elseif(_url MATCHES "^http://(127\\.0\\.0\\.1|localhost|\\[::1\\])(:[0-9]+)?$")
  # loopback over plain http: demo and tests only
else()
  set(_bad_origin TRUE)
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
    "with no path, query, fragment or credentials and a port up to 65535; got '${TILLORA_FRONTEND_URL}'")
endif()
set(TILLORA_FRONTEND_ORIGIN "${_url}")
