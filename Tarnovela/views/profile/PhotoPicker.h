// The profile's photo picker: its face is the avatar, a picture filling a circle with a ring
// around it, or the "person.circle.fill" placeholder when there is no picture or it does not
// decode. A click, or Enter or Space while it has the focus, opens the photo library's chooser;
// each file chosen is announced with picked().
#pragma once

#include "ui/ContentButton.h"
#include "ui/Theme.h"

#include <QByteArray>
#include <QUrl>

class AvatarView;

class PhotoPicker : public ContentButton
{
    Q_OBJECT

public:
    PhotoPicker(int side, SystemColor color, QWidget *parent = nullptr);

    AvatarView *avatar() const { return m_avatar; }
    void setImageData(const QByteArray &bytes);

    // Opens the chooser.
    void choose();

Q_SIGNALS:
    void picked(const QUrl &item);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    AvatarView *m_avatar;
};
