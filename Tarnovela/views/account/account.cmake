# The account screens: login with password recovery, registration.
add_library(tarnovela_account STATIC
    views/account/LoginView.cpp views/account/LoginView.h
    views/account/RegistroView.cpp views/account/RegistroView.h
    views/account/SignIn.cpp views/account/SignIn.h
    views/account/UserId.cpp views/account/UserId.h
)
target_link_libraries(tarnovela_account PUBLIC tarnovela_ui tarnovela_core PRIVATE tarnovela_text)
target_link_libraries(tarnovela_app INTERFACE tarnovela_account)
