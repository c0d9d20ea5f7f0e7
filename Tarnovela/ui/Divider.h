// A horizontal divider: a hairline (one device pixel) in the separator color across the full
// width it is offered.
//
//     card->contentLayout()->addWidget(new Divider);
#pragma once

#include <QWidget>

class Divider : public QWidget
{
    Q_OBJECT

public:
    explicit Divider(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
