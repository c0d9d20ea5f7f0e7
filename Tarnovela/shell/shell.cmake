# The app type: the phone-sized window, the splash and the root that follows the session. It
# stands over every screen.
add_library(tarnovela_shell STATIC
    shell/PhoneWindow.cpp shell/PhoneWindow.h
    shell/PhoneWindowAccessible.cpp shell/PhoneWindowAccessible.h
    shell/TarnovaApp.cpp shell/TarnovaApp.h
)
target_link_libraries(tarnovela_shell PUBLIC tarnovela_account tarnovela_dashboard tarnovela_ui
    tarnovela_core)
target_link_libraries(tarnovela_app INTERFACE tarnovela_shell)
