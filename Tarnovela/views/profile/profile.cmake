# The profile editor with its photo picker, and the developer information.
add_library(tarnovela_profile STATIC
    views/profile/DeveloperContact.cpp views/profile/DeveloperContact.h
    views/profile/DeveloperView.cpp views/profile/DeveloperView.h
    views/profile/PerfilView.cpp views/profile/PerfilView.h
    views/profile/PhotoLibrary.cpp views/profile/PhotoLibrary.h
    views/profile/PhotoPicker.cpp views/profile/PhotoPicker.h
)
target_link_libraries(tarnovela_profile PUBLIC tarnovela_ui tarnovela_core
    Qt6::Concurrent)
target_link_libraries(tarnovela_app INTERFACE tarnovela_profile)
