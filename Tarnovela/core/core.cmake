# The service client (one shared network manager, completions on the main thread, cookies kept
# across launches), the poll for news of the customer's packages and the desktop's notifications
# of them, the session store with its file, the last dashboard kept for offline use,
# the main-queue helpers and the app's fixed settings (core/AppSettings.h, generated when the
# project is configured). No widget.
add_library(tarnovela_core STATIC
    core/ApiClient.cpp core/ApiClient.h
    core/DashboardLoader.cpp core/DashboardLoader.h
    core/DesktopNotifier.cpp core/DesktopNotifier.h
    core/KeptDashboard.cpp core/KeptDashboard.h
    core/MainQueue.h
    core/NetworkSession.cpp core/NetworkSession.h
    core/NovedadesPoller.cpp core/NovedadesPoller.h
    core/NovedadText.cpp core/NovedadText.h
    core/PersistentCookieJar.cpp core/PersistentCookieJar.h
    core/RegularFile.cpp core/RegularFile.h
    core/ReplyDecodeQueue.cpp core/ReplyDecodeQueue.h
    core/SessionFile.cpp core/SessionFile.h
    core/SessionStore.cpp core/SessionStore.h
    ${CMAKE_BINARY_DIR}/generated/core/AppSettings.h
)
target_include_directories(tarnovela_core PUBLIC ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(tarnovela_core PUBLIC tarnovela_models Qt6::Core Qt6::Network Qt6::DBus)
target_link_libraries(tarnovela_app INTERFACE tarnovela_core)
