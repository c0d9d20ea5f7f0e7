// One of the app's own images by name ("background", "tarnova_logo", "quillforge"), drawn from
// its vector artwork at the device pixel ratio. Fit keeps the whole picture inside the frame,
// centred; Fill covers the frame and crops the overflow. Opacity and a scale about the centre
// are there for animations.
//
//     auto *logo = new AssetImage(u"tarnova_logo"_s, AssetImage::Fit);
//     logo->setFixedSize(160, 160);
#pragma once

#include <QPixmap>
#include <QWidget>

class QSvgRenderer;

class AssetImage : public QWidget
{
    Q_OBJECT

public:
    enum Mode { Fit, Fill };

    AssetImage(const QString &name, Mode mode, QWidget *parent = nullptr);
    ~AssetImage() override;

    QString name() const { return m_name; }
    Mode mode() const { return m_mode; }
    // Whether an asset of that name exists.
    bool isValid() const;
    QSizeF naturalSize() const;

    qreal opacity() const { return m_opacity; }
    void setOpacity(qreal opacity);
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    Mode m_mode;
    QSvgRenderer *m_renderer;
    qreal m_opacity = 1.0;
    qreal m_scale = 1.0;
    QPixmap m_cache;
    QSize m_cacheSize;
    qreal m_cacheRatio = 0;
};
