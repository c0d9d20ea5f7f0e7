#include "views/profile/PerfilView.h"

#include "core/ApiClient.h"
#include "core/SessionStore.h"
#include "ui/Edge.h"
#include "ui/PrimaryButton.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"
#include "ui/forms/CustomTextField.h"
#include "views/profile/PhotoLibrary.h"
#include "views/profile/PhotoPicker.h"

#include <QFutureWatcher>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int avatarSide = 100;

} // namespace

PerfilView::PerfilView(QWidget *parent)
    : Screen(parent)
{
    setNavigationTitle(u"Mi Perfil"_s);

    auto *stack = Stack::vertical(Qt::AlignHCenter, 16);
    stack->setPadding(Edge::all(24));
    stack->setBackground(Theme::backdrop());

    m_picker = stack->add(new PhotoPicker(avatarSide, SystemColor::Blue));
    stack->add((new Text(u"Toca la imagen para cambiar foto"_s, TextStyle::Caption))
                   ->color(SystemColor::Gray),
               Edge::bottom(16));
    m_nombreField = stack->add(new CustomTextField(
        u"Nombre Completo"_s, SessionStore::instance().bindableUserNombre(), false));
    m_emailField = stack->add(new CustomTextField(u"Correo"_s, &m_email, false), Edge::bottom(12));
    m_saveButton = stack->add(new PrimaryButton(u"Guardar Cambios"_s));
    m_messageLine = stack->add((new Text)->bind(&m_msg)->color(SystemColor::Blue)->announced());

    // No flexible space: the padded stack is as tall as its content, centred below the bar.
    Stack::centreOrScrollIn(this, stack);

    m_shownImageNotifier = m_selectedImageData.addNotifier(
        [this] { m_picker->setImageData(m_selectedImageData.value().value_or(QByteArray())); });
    connect(m_picker, &PhotoPicker::picked, this,
            [this](const QUrl &item) { setSelectedItem(item); });
    connect(m_saveButton, &QAbstractButton::clicked, this, &PerfilView::save);
}

PerfilView::~PerfilView() = default;

qint64 PerfilView::userId() const
{
    return SessionStore::instance().userId();
}

QString PerfilView::userNombre() const
{
    return SessionStore::instance().userNombre();
}

QByteArray PerfilView::userAvatarData() const
{
    return SessionStore::instance().userAvatar();
}

void PerfilView::onAppear()
{
    if (const QByteArray stored = userAvatarData(); !stored.isEmpty())
        m_selectedImageData = stored;
}

void PerfilView::setSelectedItem(const std::optional<QUrl> &item)
{
    m_selectedItem = item;
    if (!item)
        return;
    // One watcher per pick, owned by the screen: a read that ends after the screen closed is
    // dropped with it.
    auto *watcher = new QFutureWatcher<std::optional<QByteArray>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QFuture<std::optional<QByteArray>> future = watcher->future();
        if (future.isCanceled() || future.resultCount() == 0)
            return;
        const std::optional<QByteArray> bytes = future.result();
        if (!bytes || bytes->isEmpty())
            return;
        m_selectedImageData = *bytes;
        m_avatarBase64 = QString::fromLatin1(bytes->toBase64());
    });
    watcher->setFuture(PhotoLibrary::load(*item));
}

void PerfilView::save()
{
    const PerfilRequest request{userId(), userNombre(), m_email, QString(), m_avatarBase64};
    // The picture sent (or the stored one shown) is what a success stores, also when the
    // screen is gone by then or a later pick has finished meanwhile.
    ApiClient().post<StandardResponse>(u"api_perfil.php"_s, request,
                                       [view = QPointer(this), shown = m_selectedImageData.value()](
                                           std::optional<StandardResponse> reply) {
                                           if (isSuccess(reply)) {
                                               if (view)
                                                   view->m_msg = u"Perfil actualizado con éxito"_s;
                                               if (shown)
                                                   SessionStore::instance().setUserAvatar(*shown);
                                               return;
                                           }
                                           if (view)
                                               view->m_msg = u"Error al actualizar"_s;
                                       });
}
