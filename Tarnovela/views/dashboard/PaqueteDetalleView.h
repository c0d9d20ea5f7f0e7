// One package's own page: its tracking number (with a control that copies it), description,
// state and received date, its history newest first with date and time, whether a pre-alert and
// an invoice are on file, and a button to the public tracking page. Pushed by a row of "Mis
// Paquetes" and by a recent-package card of the dashboard; the bar's back control closes it.
//
// The page opens with what the list knew of the package and loads the rest each time it becomes
// visible; the reply's fields replace the list's. While the reply is out the history reads
// "Cargando..."; a missing or failed reply keeps what the list knew and says that the history
// could not be loaded. Dates and times of the history are shown in the device's time zone.
#pragma once

#include "models/Responses.h"

#include "ui/Screen.h"

#include <QProperty>

#include <optional>

class QVBoxLayout;
class Text;

class PaqueteDetalleView : public Screen
{
    Q_OBJECT

public:
    // At most this many history entries are shown, the newest ones.
    static constexpr int shownHistory = 100;

    explicit PaqueteDetalleView(const DashboardResponse::Paquete &paquete,
                                QWidget *parent = nullptr);
    ~PaqueteDetalleView() override;

    // The package as shown: the list's fields, replaced by the reply's where it has them.
    const DashboardResponse::Paquete &paquete() const { return m_paquete; }
    const std::optional<PaqueteResponse> &detalle() const { return m_detalle; }

    // Asks the service for the package's page; nothing for a package without tracking number.
    void load();
    // Puts the tracking number on the clipboard.
    void copyTracking();
    // Opens the package's public tracking page in the system's browser.
    void openTrackingPage();

protected:
    void onAppear() override { load(); }

private:
    enum class Carga { Cargando, Lista, Fallida };

    void apply(const std::optional<PaqueteResponse> &reply);
    void refresh();
    void fillHistory();

    DashboardResponse::Paquete m_paquete;
    std::optional<PaqueteResponse> m_detalle;
    Carga m_carga = Carga::Cargando;
    QProperty<QString> m_copiado;

    Text *m_tracking = nullptr;
    QWidget *m_copy = nullptr;
    Text *m_descripcion = nullptr;
    Text *m_estado = nullptr;
    Text *m_recibido = nullptr;
    Text *m_historialNota = nullptr;
    QVBoxLayout *m_historial = nullptr;
    Text *m_prealerta = nullptr;
    Text *m_factura = nullptr;
};
