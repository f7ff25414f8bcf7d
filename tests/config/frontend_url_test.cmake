cmake_minimum_required(VERSION 3.25)
# Runs the configure-time origin check on a table of origins, each in a
# cmake process of its own (the check ends its process on a refusal).
set(accepted
  "https://till.example.com" "https://till.example.com/" "https://till.example.com:8443"
  "https://till.example.com:65535" "https://[::1]" "https://[::1]:443"
  "http://127.0.0.1:28810" "http://localhost" "http://[::1]:1"
  "https://192.0.2.10" "https://255.255.255.255:8443" "https://0.0.0.0" "https://till1.example.com"
  "https://1till.example")
set(refused
  "https://till.example.com:65536" "https://till.example.com:99999999999" "http://127.0.0.1:65536"
  "https://[::1]:70000" "https://till.example.com:0443" "https://till.example.com:0"
  "http://till.example.com" "https://till.example.com/pos" "https://user@till.example.com"
  "https://till.example.com:" "http://127.0.0.2:28810"
  "https://app.1" "https://256.0.0.1" "https://1.2.3.4.5" "https://1.2.3" "https://10.0.0.010"
  "https://app.0x1f" "https://192.0.2.1." "https://till.example.7")
set(faults "")
foreach(kind accepted refused)
  foreach(url IN LISTS ${kind})
    execute_process(COMMAND ${CMAKE_COMMAND} -DTILLORA_FRONTEND_URL=${url} -P ${CHECK}
                    RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(kind STREQUAL "accepted" AND NOT status EQUAL 0)
      list(APPEND faults "refused ${url}")
    elseif(kind STREQUAL "refused" AND status EQUAL 0)
      list(APPEND faults "accepted ${url}")
    endif()
  endforeach()
endforeach()
# Accepted origins are kept as the browser writes them.
set(written
  "https://Till.Example.COM=https://till.example.com" "https://till.example.com:443=https://till.example.com"
  "HTTPS://till.example.com:8443/=https://till.example.com:8443" "http://LOCALHOST:80=http://localhost"
  "http://127.0.0.1:28810=http://127.0.0.1:28810" "https://[::1]:443=https://[::1]")
foreach(pair IN LISTS written)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 url)
  list(GET pair 1 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} -DTILLORA_FRONTEND_URL=${url} -DTILLORA_SHOW_ORIGIN=ON -P ${CHECK}
                  OUTPUT_VARIABLE shown ERROR_QUIET)
  if(NOT shown MATCHES "-- origin ([^\n]*)")
    list(APPEND faults "showed no origin for ${url}")
  elseif(NOT CMAKE_MATCH_1 STREQUAL expected)
    list(APPEND faults "wrote ${url} as ${CMAKE_MATCH_1}, not ${expected}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "the origin check ${faults}")
endif()
