// The keyboard focus indicator: a ring in the theme's focus colors that follows the outline of
// the focused control. KeyboardFocus shows it while a control has the focus and the focus came
// from the keyboard; a control says what its outline is once, when it is built:
//
//     FocusRing::setShape(this, {nullptr, Theme::buttonRadius});            // the whole button
//     FocusRing::setShape(tile, {iconBox, 18, FocusRing::Inside});          // inside its icon box
//
// A control without a shape gets a ring around its rectangle with small round corners. The ring
// sits in the nearest scrolled content or window around the control, over its siblings, so it
// moves with the control and is not cut off by the control's own edges. paint() draws the same
// ring for views that paint their own (the history lists ring their current row).
#pragma once

#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget
{
    Q_OBJECT

public:
    enum Placement { Outside, Inside };

    struct Shape
    {
        // The widget whose rectangle is the outline; null: the control itself.
        QPointer<QWidget> around;
        qreal radius = 6;
        Placement placement = Outside;
        // Room left between the outline and the ring, for a control whose content (large
        // digits, say) reaches its own edges.
        int outset = 0;
    };

    static void setShape(QWidget *control, const Shape &shape);
    static Shape shape(const QWidget *control);
    // Paints the ring around (or just inside) a rounded rectangle with continuous corners.
    static void paint(QPainter &painter, const QRectF &outline, qreal radius, Placement placement);

    explicit FocusRing(QWidget *parent = nullptr);

    QWidget *control() const { return m_control; }
    // Rings control, or nobody.
    void follow(QWidget *control);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    void watch(bool on);

    QPointer<QWidget> m_control;
    QList<QPointer<QWidget>> m_watched;
    QRectF m_outline;
};
