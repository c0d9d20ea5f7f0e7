# The service requests: the mailbox address, the shipping-quote form, the vehicle-import form,
# the pre-alert form with its invoice.
add_library(tarnovela_requests STATIC
    views/requests/CasilleroView.cpp views/requests/CasilleroView.h
    views/requests/CotizarView.cpp views/requests/CotizarView.h
    views/requests/DecimalText.cpp views/requests/DecimalText.h
    views/requests/FacturaFile.cpp views/requests/FacturaFile.h
    views/requests/ImportarAutoView.cpp views/requests/ImportarAutoView.h
    views/requests/PrealertaView.cpp views/requests/PrealertaView.h
    views/requests/RequestForm.cpp views/requests/RequestForm.h
)
target_link_libraries(tarnovela_requests PUBLIC tarnovela_ui tarnovela_core Qt6::Concurrent)
target_link_libraries(tarnovela_app INTERFACE tarnovela_requests)
# The dashboard pushes these screens.
target_link_libraries(tarnovela_dashboard PUBLIC tarnovela_requests)
