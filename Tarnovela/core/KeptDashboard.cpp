#include "core/KeptDashboard.h"

#include "core/NetworkSession.h"
#include "core/SessionFile.h"
#include "core/SessionStore.h"
#include "models/JsonDecoding.h"

#include <QFile>
#include <QPointer>
#include <QStandardPaths>

namespace {

// The file's form: whose reply it is, when it came and the reply as the service sent it.
struct KeptFile
{
    qint64 user_id = 0;
    qint64 recibido = 0; // UTC milliseconds since the epoch
    DashboardResponse dashboard;

    static constexpr auto fields()
    {
        return std::tuple{jsonField("user_id", &KeptFile::user_id),
                          jsonField("recibido", &KeptFile::recibido),
                          jsonField("dashboard", &KeptFile::dashboard)};
    }
};

// No reply the app accepts makes a larger file.
constexpr qint64 maxFileBytes = NetworkSession::maxReplyBytes + 64 * 1024;

std::optional<KeptFile> readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes)
        return std::nullopt;
    std::optional<KeptFile> kept = JsonRecord::decode<KeptFile>(JsonRecord::readForDecoding(file));
    if (kept && !QDateTime::fromMSecsSinceEpoch(kept->recibido, Qt::UTC).isValid())
        return std::nullopt;
    return kept;
}

// Keeps the installation's store following the current session store: the store of a run is
// replaced only by tests.
void followSessionStore(KeptDashboard &kept)
{
    static QPointer<SessionStore> followed;
    SessionStore &session = SessionStore::instance();
    if (followed == &session)
        return;
    followed = &session;
    QObject::connect(&session, &SessionStore::userIdChanged, &kept,
                     [&kept](qint64 userId) { kept.keepOnlyFor(userId); });
}

} // namespace

KeptDashboard &KeptDashboard::instance()
{
    static KeptDashboard kept(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                              + QLatin1StringView("/dashboard.json"));
    followSessionStore(kept);
    return kept;
}

KeptDashboard::KeptDashboard(const QString &filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
{
    // One thread, so that writes and removals reach the disk in the order they were asked for.
    m_writer.setMaxThreadCount(1);
}

KeptDashboard::~KeptDashboard()
{
    m_writer.waitForDone();
}

std::optional<ReceivedDashboard> KeptDashboard::read(qint64 userId)
{
    if (!m_held || m_held->owner != userId) {
        waitForWrites();
        const std::optional<KeptFile> file = readFile(m_filePath);
        if (file) {
            m_held
                = Held{file->user_id,
                       {file->dashboard, QDateTime::fromMSecsSinceEpoch(file->recibido, Qt::UTC)}};
        } else {
            m_held.reset();
        }
        // Damaged, of another form, or another customer's: nothing to show, nothing to keep.
        if (!m_held || m_held->owner != userId || userId == 0) {
            if (file || QFile::exists(m_filePath))
                remove();
            return std::nullopt;
        }
    }
    return m_held->received;
}

void KeptDashboard::keep(qint64 userId, const ReceivedDashboard &received)
{
    if (userId == 0)
        return;
    m_held = Held{userId, received};
    KeptFile file{userId, received.receivedAt.toMSecsSinceEpoch(), received.reply};
    m_writer.start([path = m_filePath, file = std::move(file)] {
        if (const std::optional<QByteArray> json = JsonRecord::encode(file))
            SessionFile::writeOwnerOnly(path, *json);
    });
}

void KeptDashboard::keepOnlyFor(qint64 userId)
{
    if (userId != 0 && m_held && m_held->owner == userId)
        return;
    remove();
}

void KeptDashboard::remove()
{
    m_held.reset();
    m_writer.start([path = m_filePath] { QFile::remove(path); });
}

void KeptDashboard::waitForWrites()
{
    m_writer.waitForDone();
}
