// The profile editor: the photo, the display name and the e-mail, sent to the service with
// "Guardar Cambios". Pushed from the dashboard's "Perfil" tile, closed with the bar's back
// control.
//
// The name box edits the session's "user_nombre" itself, on every keystroke, so the dashboard
// greets the new name even when nothing is saved. The e-mail lives only on this screen. A photo
// picked here shows as soon as its bytes are read and is sent, as Base64, with the next save;
// the session's avatar changes only after the service accepted the save.
#pragma once

#include "ui/Screen.h"

#include <QBindable>
#include <QByteArray>
#include <QProperty>
#include <QString>
#include <QUrl>

#include <optional>

class CustomTextField;
class PhotoPicker;
class QAbstractButton;
class Text;

class PerfilView : public Screen
{
    Q_OBJECT

public:
    explicit PerfilView(QWidget *parent = nullptr);
    ~PerfilView() override;

    // The session keys the screen uses, read live.
    qint64 userId() const;
    QString userNombre() const;
    QByteArray userAvatarData() const;

    // Screen state.
    QString email() const { return m_email; }
    QString msg() const { return m_msg; }
    std::optional<QUrl> selectedItem() const { return m_selectedItem; }
    std::optional<QByteArray> selectedImageData() const { return m_selectedImageData; }
    QString avatarBase64() const { return m_avatarBase64; }
    QBindable<QString> bindableEmail() { return &m_email; }
    QBindable<QString> bindableMsg() { return &m_msg; }
    QBindable<std::optional<QByteArray>> bindableSelectedImageData()
    {
        return &m_selectedImageData;
    }

    // What the photo picker delivers: a chosen file, or nothing when the choice was cleared.
    // Each file starts reading its bytes; when they arrive they become the shown picture and
    // the photo to send. Reads do not cancel one another.
    void setSelectedItem(const std::optional<QUrl> &item);
    // "Guardar Cambios".
    void save();

    PhotoPicker *photoPicker() const { return m_picker; }
    CustomTextField *nombreField() const { return m_nombreField; }
    CustomTextField *emailField() const { return m_emailField; }
    QAbstractButton *saveButton() const { return m_saveButton; }
    Text *messageLine() const { return m_messageLine; }

protected:
    void onAppear() override;

private:
    QProperty<QString> m_email;
    QProperty<QString> m_msg;
    QProperty<std::optional<QUrl>> m_selectedItem;
    QProperty<std::optional<QByteArray>> m_selectedImageData;
    QProperty<QString> m_avatarBase64;
    QPropertyNotifier m_shownImageNotifier;

    PhotoPicker *m_picker = nullptr;
    CustomTextField *m_nombreField = nullptr;
    CustomTextField *m_emailField = nullptr;
    QAbstractButton *m_saveButton = nullptr;
    Text *m_messageLine = nullptr;
};
