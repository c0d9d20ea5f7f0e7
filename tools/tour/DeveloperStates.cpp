// The developer information, reached from the dashboard's "Dev" tile.
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "views/dashboard/DashboardBtn.h"
#include "views/dashboard/DashboardView.h"
#include "views/profile/DeveloperView.h"

using namespace Qt::Literals::StringLiterals;

namespace {

DashboardView *showDashboard(TourContext &tour)
{
    SessionStore::instance().setUserId(7);
    tour.server().enqueue(u"/api_paquetes.php"_s, {200, R"({"status":"success"})"});
    return tour.show(new DashboardView);
}

const TourRegistry::Entry developer(u"developer-1"_s, [](TourContext &tour) {
    tour.click(showDashboard(tour)->tiles().at(5));
    tour.settle();
});

const TourRegistry::Entry
    developerNoWebsite(u"developer-2-invalid-website"_s, [](TourContext &tour) {
        DeveloperContact contact = DeveloperContact::fromSettings();
        contact.website = u"https://quill forge.dev/"_s;
        showDashboard(tour)->navigation()->push(new DeveloperView(contact));
        tour.settle();
    });

} // namespace
