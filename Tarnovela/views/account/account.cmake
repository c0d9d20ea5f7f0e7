# The account screens: the shared input boxes, login with password recovery, registration.
add_library(tarnovela_account STATIC
    views/account/CustomSecureField.cpp views/account/CustomSecureField.h
    views/account/CustomTextField.cpp views/account/CustomTextField.h
    views/account/FieldBox.cpp views/account/FieldBox.h
    views/account/LoginView.cpp views/account/LoginView.h
    views/account/RegistroView.cpp views/account/RegistroView.h
    views/account/UserId.cpp views/account/UserId.h
)
target_include_directories(tarnovela_account PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/views/account)
target_link_libraries(tarnovela_account PUBLIC tarnovela_ui tarnovela_core PRIVATE tarnovela_text)
target_link_libraries(tarnovela_app INTERFACE tarnovela_account)
