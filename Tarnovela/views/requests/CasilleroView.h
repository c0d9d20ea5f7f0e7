// The address of the customer's mailbox at the receiving warehouse: the name line the service
// supplies above the warehouse's fixed address. Pushed from the dashboard with the bar hidden;
// "Volver al Panel" is the way back.
//
// Each time the screen becomes visible it asks "api_casillero.php" for the name line. The line
// reads "Cargando..." until a reply is handled and keeps what it shows while a later request is
// on its way; then it shows the reply's "nombreCompleto", or "Error" when none came.
#pragma once

#include "models/Responses.h"

#include "ui/Screen.h"

#include <QProperty>
#include <QString>

#include <optional>

class QAbstractButton;
class Text;

class CasilleroView : public Screen
{
    Q_OBJECT

public:
    explicit CasilleroView(QWidget *parent = nullptr);

    // The session's "user_id", read live.
    qint64 userId() const;
    QString info() const { return m_info; }
    QBindable<QString> bindableInfo() { return &m_info; }

    // The warehouse's five address lines from the app's settings, joined by line feeds.
    static QString warehouseAddress();

    // Asks the service for the name line; the reply sets info.
    void load();
    void handleReply(const std::optional<CasilleroResponse> &reply);

    Text *title() const { return m_title; }
    Text *nameLine() const { return m_nameLine; }
    Text *addressText() const { return m_addressText; }
    QAbstractButton *volverButton() const { return m_volver; }

protected:
    void onAppear() override { load(); }

private:
    QProperty<QString> m_info;

    Text *m_title = nullptr;
    Text *m_nameLine = nullptr;
    Text *m_addressText = nullptr;
    QAbstractButton *m_volver = nullptr;
};
