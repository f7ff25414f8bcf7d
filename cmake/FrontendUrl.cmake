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
  message(FATAL_ERROR
    "TILLORA_FRONTEND_URL must be an origin on https (or http on 127.0.0.1, localhost or [::1]), "
    "with no path, query, fragment or credentials; got '${TILLORA_FRONTEND_URL}'")
endif()
set(TILLORA_FRONTEND_ORIGIN "${_url}")
