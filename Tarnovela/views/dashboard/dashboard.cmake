# The dashboard, the two history lists and the package page.
add_library(tarnovela_dashboard STATIC
    views/dashboard/CotizacionListModel.cpp views/dashboard/CotizacionListModel.h
    views/dashboard/DashboardBtn.cpp views/dashboard/DashboardBtn.h
    views/dashboard/DashboardRefresh.cpp views/dashboard/DashboardRefresh.h
    views/dashboard/DashboardView.cpp views/dashboard/DashboardView.h
    views/dashboard/DisplayText.cpp views/dashboard/DisplayText.h
    views/dashboard/GradualRelease.h
    views/dashboard/HistoryList.cpp views/dashboard/HistoryList.h
    views/dashboard/HistoryListAccessible.cpp views/dashboard/HistoryListAccessible.h
    views/dashboard/HistoryRowAccessible.cpp views/dashboard/HistoryRowAccessible.h
    views/dashboard/HistoryRowDelegate.cpp views/dashboard/HistoryRowDelegate.h
    views/dashboard/MisCotizacionesView.cpp views/dashboard/MisCotizacionesView.h
    views/dashboard/MisPaquetesView.cpp views/dashboard/MisPaquetesView.h
    views/dashboard/PaqueteDetalleView.cpp views/dashboard/PaqueteDetalleView.h
    views/dashboard/PaqueteListModel.cpp views/dashboard/PaqueteListModel.h
    views/dashboard/RecentCard.cpp views/dashboard/RecentCard.h
    views/dashboard/RowHeights.cpp views/dashboard/RowHeights.h
)
target_link_libraries(tarnovela_dashboard PUBLIC tarnovela_profile tarnovela_ui tarnovela_core)
target_link_libraries(tarnovela_app INTERFACE tarnovela_dashboard)
