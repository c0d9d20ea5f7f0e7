// A button whose face is a layout of other widgets (a card, a count over a word); the whole
// area takes the tap. The content is laid out in contentLayout().
//
//     auto *card = new ContentButton;
//     card->contentLayout()->addWidget(row);
//     connect(card, &QAbstractButton::clicked, this, [this] { ... });
#pragma once

#include <QAbstractButton>

class QVBoxLayout;

class ContentButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ContentButton(QWidget *parent = nullptr);

    QVBoxLayout *contentLayout() const { return m_layout; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};
