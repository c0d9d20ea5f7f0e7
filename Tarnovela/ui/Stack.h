// Vertical and horizontal stacks, written in the order a screen lists its children:
//
//     auto *column = Stack::vertical(Qt::AlignHCenter, 16);   // centred, 16 points apart
//     column->add(logo, Edge::bottom(8));                      // padding below this child
//     column->add(row);
//     column->addFlexibleSpace();
//     column->setPadding(Edge::all(32));                       // padding of the whole stack
//     column->setBackground(Theme::backdrop());                // fills the padded stack
//
// Across its axis a child keeps its natural size and sits at the stack's alignment; a child that
// expands across the axis (Expanding size policy, see Stack::fullWidth) takes the whole breadth.
// Along the axis a stack is as long as its content unless it holds flexible space, which shares
// out whatever length is left. Mark a child full width before adding it: a padded child is
// wrapped, and the wrapper takes the child's size policy when it is added.
#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

class QBoxLayout;

class Stack : public QWidget
{
    Q_OBJECT

public:
    static Stack *vertical(Qt::Alignment alignment = Qt::AlignHCenter, int spacing = -1,
                           QWidget *parent = nullptr);
    static Stack *horizontal(Qt::Alignment alignment = Qt::AlignVCenter, int spacing = -1,
                             QWidget *parent = nullptr);

    // spacing -1 means the theme's default spacing.
    Stack(Qt::Orientation orientation, Qt::Alignment alignment, int spacing,
          QWidget *parent = nullptr);

    // Adds a child, optionally inside its own padding; returns the child.
    template <typename W>
    W *add(W *child, const QMargins &padding = {})
    {
        addWidget(child, padding);
        return child;
    }
    void addWidget(QWidget *child, const QMargins &padding = {});
    void addFlexibleSpace();
    // A fixed gap along the axis, besides the stack's spacing.
    void addFixedSpace(int points);

    void setPadding(const QMargins &padding);
    void setBackground(const QColor &color);

    Qt::Orientation orientation() const { return m_orientation; }
    QBoxLayout *boxLayout() const { return m_layout; }

    // Marks a widget to take the full width (or height) its container offers.
    static QWidget *fullWidth(QWidget *widget);
    static QWidget *fullHeight(QWidget *widget);
    // Wraps a widget in a padding of its own.
    static QWidget *padded(QWidget *widget, const QMargins &padding);
    // Lays the stack out in the screen with no flexible space: as tall as its content, the
    // full width, centred in the screen's height.
    static void centreIn(QWidget *screen, Stack *stack);
    // The same, but a stack taller than the screen scrolls instead of being squeezed.
    static void centreOrScrollIn(QWidget *screen, Stack *stack);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updatePolicy();

    Qt::Orientation m_orientation;
    Qt::Alignment m_alignment;
    QBoxLayout *m_layout;
    QColor m_background = Qt::transparent;
    bool m_flexible = false;
};
