# The app's fixed settings. They are chosen when the app is built and written into a generated
# header; the app itself reads no configuration file, command line or environment variable.
set(TARNOVELA_BASE_URL "http://127.0.0.1:8080/" CACHE STRING
    "Base URL of the web service; https, or http only to a loopback address; ends in /")
set(TARNOVELA_TRACKING_BASE_URL "https://rastreo.tarnovela.com/" CACHE STRING
    "Public parcel-tracking page; the tracking number is appended to it")
set(TARNOVELA_SUPPORT_EMAIL "soporte@tarnovela.com" CACHE STRING
    "Support e-mail address named in the password-recovery dialog")
set(TARNOVELA_DEVELOPER_WEBSITE "https://quillforge.dev/" CACHE STRING
    "Developer's website")
set(TARNOVELA_DEVELOPER_WEBSITE_TEXT "quillforge.dev" CACHE STRING
    "Display text of the developer's website link")
set(TARNOVELA_DEVELOPER_EMAIL "hola@quillforge.dev" CACHE STRING
    "Developer's e-mail address")
set(TARNOVELA_WAREHOUSE_STREET "8401 NW 17th St, Suite 100" CACHE STRING "Warehouse street line")
set(TARNOVELA_WAREHOUSE_CITY "Doral" CACHE STRING "Warehouse city")
set(TARNOVELA_WAREHOUSE_STATE "FL" CACHE STRING "Warehouse state")
set(TARNOVELA_WAREHOUSE_ZIP "33126" CACHE STRING "Warehouse ZIP code")
set(TARNOVELA_WAREHOUSE_PHONE "+1 (305) 555-0142" CACHE STRING "Warehouse phone number")
set(TARNOVELA_POLL_INTERVAL "120" CACHE STRING
    "Seconds between the signed-in app's asks for news of the customer's packages and quotes")

include(${CMAKE_CURRENT_LIST_DIR}/CheckBaseUrl.cmake)

tarnovela_check_base_url(TARNOVELA_BASE_URL "${TARNOVELA_BASE_URL}")
foreach(url TARNOVELA_TRACKING_BASE_URL TARNOVELA_DEVELOPER_WEBSITE)
    if(NOT ${url} MATCHES "^https://[^/]+/")
        message(FATAL_ERROR "${url} must be an https URL ending in \"/\": ${${url}}")
    endif()
endforeach()

if(NOT TARNOVELA_POLL_INTERVAL MATCHES "^[1-9][0-9]*$" OR TARNOVELA_POLL_INTERVAL GREATER 86400)
    message(FATAL_ERROR "TARNOVELA_POLL_INTERVAL must be a number of seconds from 1 to 86400: "
                        "${TARNOVELA_POLL_INTERVAL}")
endif()

configure_file(${CMAKE_SOURCE_DIR}/Tarnovela/core/AppSettings.h.in
               ${CMAKE_BINARY_DIR}/generated/core/AppSettings.h @ONLY)
