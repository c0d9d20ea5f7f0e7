// The indeterminate activity spinner: eight gray spokes, the brightest one going round once a
// second.
#pragma once

#include <QWidget>

class QVariantAnimation;

class ActivitySpinner : public QWidget
{
    Q_OBJECT

public:
    explicit ActivitySpinner(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {20, 20}; }
    bool isSpinning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_animation;
    int m_step = 0;
};
