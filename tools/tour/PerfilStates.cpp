// The profile editor: without a photo, with the stored one, after picking one, and each
// message; then the dashboard's header with the saved photo.
#include "DashboardParts.h"
#include "TestImages.h"
#include "TourContext.h"
#include "TourRegistry.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"
#include "ui/forms/CustomTextField.h"
#include "views/dashboard/DashboardView.h"
#include "views/profile/PerfilView.h"
#include "views/profile/PhotoLibrary.h"
#include "views/profile/PhotoPicker.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadialGradient>
#include <QStandardPaths>

using namespace Qt::Literals::StringLiterals;

namespace {

// A landscape: a sun low over the sea.
QByteArray seaPhoto()
{
    QImage image(320, 240, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 320, 150), QColor(0xFF, 0xC8, 0x7A));
    painter.fillRect(QRect(0, 150, 320, 90), QColor(0x2E, 0x6F, 0x9E));
    QRadialGradient sun(QPointF(160, 150), 60);
    sun.setColorAt(0, QColor(0xFF, 0xF2, 0xC0));
    sun.setColorAt(1, QColor(0xF0, 0x8A, 0x3C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sun);
    painter.drawChord(QRectF(100, 90, 120, 120), 0, 180 * 16);
    painter.end();
    return TestImages::encode(image, "JPG", 90);
}

// A portrait: a head and shoulders on teal.
QByteArray storedPhoto()
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(QColor(0x3A, 0xA6, 0x9B));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x26, 0x35, 0x5A));
    painter.drawEllipse(QRectF(35, 130, 130, 130));
    painter.setBrush(QColor(0xE8, 0xB8, 0x92));
    painter.drawEllipse(QRectF(65, 45, 70, 84));
    painter.end();
    return TestImages::encode(image);
}

// The dashboard with the profile pushed over it, the session of a logged-in customer.
PerfilView *showPerfil(TourContext &tour, const QByteArray &avatar = {})
{
    SessionStore &session = SessionStore::instance();
    session.setUserId(7);
    session.setUserNombre(u"Ana Pérez"_s);
    session.setUserAvatar(avatar);
    tour.server().enqueue(u"/api_paquetes.php"_s, {200, R"({"status":"success"})"});
    auto *dashboard = tour.show(new DashboardView);
    dashboard->pushPerfil();
    tour.settle();
    return qobject_cast<PerfilView *>(DashboardParts::navigation(dashboard)->top());
}

// Picks the sea photo as a user would: the chooser hands over a file, which is read as usual.
void pickSeaPhoto(TourContext &tour, PerfilView *perfil)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    QDir().mkpath(folder);
    const QString path = folder + u"/tarnovela-tour-mar.jpg"_s;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(seaPhoto());
    file.close();
    PhotoLibrary::setChooserOverride(
        [path](QWidget *, PhotoLibrary::Picked picked) { picked(QUrl::fromLocalFile(path)); });
    tour.click(perfil->photoPicker());
    PhotoLibrary::setChooserOverride({});
    tour.waitUntil([perfil] { return !perfil->avatarBase64().isEmpty(); });
    tour.settle();
}

void save(TourContext &tour, PerfilView *perfil, const QByteArray &reply)
{
    tour.server().enqueue(u"/api_perfil.php"_s, {200, reply});
    tour.click(perfil->saveButton());
    tour.waitUntil([perfil] { return !perfil->msg().isEmpty(); });
    tour.settle();
}

const TourRegistry::Entry noPhoto(u"perfil-1-no-photo"_s,
                                  [](TourContext &tour) { showPerfil(tour); });

const TourRegistry::Entry storedOne(u"perfil-2-stored-photo"_s,
                                    [](TourContext &tour) { showPerfil(tour, storedPhoto()); });

const TourRegistry::Entry picked(u"perfil-3-picked"_s, [](TourContext &tour) {
    PerfilView *perfil = showPerfil(tour, storedPhoto());
    pickSeaPhoto(tour, perfil);
    tour.type(perfil->emailField()->input(), u"ana.perez@correo.com"_s);
});

const TourRegistry::Entry saved(u"perfil-4-success"_s, [](TourContext &tour) {
    PerfilView *perfil = showPerfil(tour);
    pickSeaPhoto(tour, perfil);
    save(tour, perfil, R"({"status":"success","message":"Perfil actualizado"})");
});

const TourRegistry::Entry failed(u"perfil-5-error"_s, [](TourContext &tour) {
    PerfilView *perfil = showPerfil(tour);
    tour.type(perfil->emailField()->input(), u"correo-invalido"_s);
    save(tour, perfil, R"({"status":"error","message":"El correo electrónico no es válido"})");
});

const TourRegistry::Entry dashboardAfter(u"perfil-6-dashboard-after-save"_s, [](TourContext &tour) {
    PerfilView *perfil = showPerfil(tour);
    pickSeaPhoto(tour, perfil);
    save(tour, perfil, R"({"status":"success"})");
    tour.server().enqueue(u"/api_paquetes.php"_s, {200, R"({"status":"success"})"});
    perfil->navigationStack()->pop();
    tour.settle();
});

} // namespace
