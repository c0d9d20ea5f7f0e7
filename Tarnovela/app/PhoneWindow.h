// The app's one window, phone-sized (390 × 844 points), holding one root screen at a time.
//
//     PhoneWindow window;
//     window.setRoot(new LoginView);                       // replaces and deletes the old root
//     window.setRoot(new DashboardView, Animation::EaseIn, 300ms);   // with the cross-fade
#pragma once

#include "Animation.h"

#include <QPointer>
#include <QWidget>

#include <chrono>

class PhoneWindow : public QWidget
{
    Q_OBJECT

public:
    explicit PhoneWindow(QWidget *parent = nullptr);

    QWidget *root() const { return m_root; }
    void setRoot(QWidget *root);
    void setRoot(QWidget *root, Animation::Curve curve, std::chrono::milliseconds duration);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QWidget> m_root;
};
