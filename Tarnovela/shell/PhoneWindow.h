// The app's one window, holding one root screen at a time. It opens phone-sized (390 × 844
// points) and can be resized down to about the smallest phone (320 × 568); the screens reflow.
// fitToScreen() keeps it, with its frame, within the screen's available area, for displays
// shorter than a phone: once before the window is shown, with an allowance for a title bar, and
// again when the window manager has told the frame's real size. A new root starts with the focus
// on its first control; assistive technology sees a window named after the app.
//
//     PhoneWindow window;
//     window.setRoot(new LoginView);                       // replaces and deletes the old root
//     window.setRoot(new DashboardView, Animation::EaseIn, 300ms);   // with the cross-fade
#pragma once

#include "ui/Animation.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class PhoneWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PhoneWindow(QWidget *parent = nullptr);

    static constexpr QSize minimumSize{320, 568};
    // The allowance for a frame not known yet: a title bar.
    static constexpr QMargins assumedFrame{0, 40, 0, 0};

    QWidget *root() const { return m_root; }
    void setRoot(QWidget *root);
    void setRoot(QWidget *root, Animation::Curve curve, std::chrono::milliseconds duration);

    // Sizes and places the window so that it and its frame fit the available area.
    void fitToScreen();
    // The window's own rectangle (inside its frame) for a wanted size within an available area.
    static QRect fittedGeometry(const QSize &wanted, const QRect &available, const QMargins &frame);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    QPointer<QWidget> m_root;
    bool m_fitting = false;
    QMargins m_fittedFrame;
};
