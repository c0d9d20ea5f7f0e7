// The last successful dashboard reply of the logged-in customer, kept on disk so that the
// dashboard and both lists have something true to show at launch and while the service cannot
// be reached.
//
// The file is one JSON object: the customer's id, the time the reply was received (UTC
// milliseconds) and the reply itself. It is written like the session's record: to a temporary
// file, synced and renamed over the old one, readable by its owner only. Writes and removals run
// in order on a thread of their own, so that a long list never holds up the UI thread; a read
// waits for them.
//
// It belongs to one customer only. The store of the installation follows the session: when
// "user_id" becomes 0 (logout, a 401) or another customer's id (a login, a registration), the
// file goes. A file that is damaged, of another form, or of another customer is never shown and
// is removed when read.
#pragma once

#include "models/Responses.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

struct ReceivedDashboard
{
    DashboardResponse reply;
    QDateTime receivedAt;
};

class KeptDashboard : public QObject
{
    Q_OBJECT

public:
    // The store of the installation, in the app's data folder, following the session store.
    static KeptDashboard &instance();

    explicit KeptDashboard(const QString &filePath, QObject *parent = nullptr);
    ~KeptDashboard() override;

    // The reply kept for this customer, or nothing.
    std::optional<ReceivedDashboard> read(qint64 userId);
    // Keeps the reply as this customer's, in place of whatever was kept.
    void keep(qint64 userId, const ReceivedDashboard &received);
    // Removes the kept reply unless it is this customer's; 0 removes it whoever's it is.
    void keepOnlyFor(qint64 userId);

    // Returns once every write and removal asked for so far is done.
    void waitForWrites();

    QString filePath() const { return m_filePath; }

private:
    void remove();

    const QString m_filePath;
    struct Held
    {
        qint64 owner = 0;
        ReceivedDashboard received;
    };
    // What the file holds, or will once the writes asked for are done, as far as this store has
    // read or written it.
    std::optional<Held> m_held;
    QThreadPool m_writer;
};
