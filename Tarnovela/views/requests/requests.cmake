# The service requests: the mailbox address, the shipping-quote form, the vehicle-import form.
add_library(tarnovela_requests STATIC
    views/requests/DecimalText.cpp views/requests/DecimalText.h
)
target_include_directories(tarnovela_requests PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/views/requests)
target_link_libraries(tarnovela_requests PUBLIC tarnovela_account tarnovela_ui tarnovela_core)
target_link_libraries(tarnovela_app INTERFACE tarnovela_requests)
