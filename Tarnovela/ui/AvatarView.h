// A round picture from image-file bytes: scaled to fill a square (overflow cut off) and clipped
// to a circle. The bytes are decoded and the circle prepared once per change of the bytes (and of
// the pixel ratio), never on a paint. Bytes that are empty or not an image show the symbol
// "person.circle.fill" stretched to the square, in the placeholder color.
//
//     auto *avatar = new AvatarView(50, SystemColor::Gray);
//     avatar->bind(SessionStore::instance().bindableUserAvatar());   // follows the session
//     avatar->outline(SystemColor::Blue, 2);   // a ring over the picture (not the placeholder)
#pragma once

#include "ui/Theme.h"

#include <QBindable>
#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QProperty>
#include <QWidget>

class AvatarView : public QWidget
{
    Q_OBJECT

public:
    AvatarView(int side, SystemColor placeholderColor, QWidget *parent = nullptr);

    void setImageData(const QByteArray &bytes);
    // Shows the source's bytes and follows every change of them.
    AvatarView *bind(QBindable<QByteArray> source);
    // A circular outline of the given width drawn over the picture, inside the square.
    AvatarView *outline(SystemColor color, qreal width);
    QByteArray imageData() const { return m_bytes; }
    // Whether the bytes decoded as an image (otherwise the placeholder shows).
    bool hasImage() const { return !m_image.isNull(); }

    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void prepare(qreal ratio);

    QBindable<QByteArray> m_source;
    QPropertyNotifier m_sourceNotifier;
    int m_side;
    QColor m_placeholderColor;
    QColor m_outlineColor = Qt::transparent;
    qreal m_outlineWidth = 0;
    QByteArray m_bytes;
    QImage m_image;   // the decoded bytes, scaled down to what the view can ever show
    QPixmap m_circle; // m_image round, for m_circleRatio
    qreal m_circleRatio = 0;
};
