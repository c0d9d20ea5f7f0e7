#include "views/profile/PhotoPicker.h"

#include "ui/AvatarView.h"
#include "views/profile/PhotoLibrary.h"

#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal ringWidth = 2;

} // namespace

PhotoPicker::PhotoPicker(int side, SystemColor color, QWidget *parent)
    : ContentButton(parent)
    , m_avatar((new AvatarView(side, color))->outline(color, ringWidth))
{
    contentLayout()->addWidget(m_avatar);
    setAccessibleName(u"Foto de perfil"_s);
    connect(this, &QAbstractButton::clicked, this, &PhotoPicker::choose);
}

void PhotoPicker::setImageData(const QByteArray &bytes)
{
    m_avatar->setImageData(bytes);
}

void PhotoPicker::choose()
{
    PhotoLibrary::choose(this, [picker = QPointer(this)](const QUrl &item) {
        if (picker)
            Q_EMIT picker->picked(item);
    });
}

void PhotoPicker::keyPressEvent(QKeyEvent *event)
{
    // Space is the button's own; Enter opens the chooser too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !event->isAutoRepeat()) {
        click();
        return;
    }
    ContentButton::keyPressEvent(event);
}
