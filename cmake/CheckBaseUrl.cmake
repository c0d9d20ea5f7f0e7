# The rule for the service's base URL: https to any host, plain http only to a loopback
# address, and a final "/" since endpoint names are appended to it.
#
# Included by Settings.cmake; also runs as a script, which the tests use:
#   cmake -DURL=http://example.com/ -P cmake/CheckBaseUrl.cmake    (fails)
function(tarnovela_check_base_url name value)
    if(NOT value MATCHES "/$")
        message(FATAL_ERROR "${name} must end in \"/\": ${value}")
    endif()
    if(value MATCHES "^https://[^/]+/")
        return()
    endif()
    if(value MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?/")
        return()
    endif()
    message(FATAL_ERROR
        "${name} must be an https URL, or http only to a loopback address: ${value}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    tarnovela_check_base_url(URL "${URL}")
endif()
