// Calls back once, in the event loop's next turn after a widget's first paint event.
#pragma once

#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QWidget>

#include <functional>
#include <utility>

class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QWidget *widget, std::function<void()> onPainted)
        : m_onPainted(std::move(onPainted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_onPainted) {
            watched->removeEventFilter(this);
            // The paint event runs after this filter returns; report once it is done.
            QMetaObject::invokeMethod(this, std::exchange(m_onPainted, {}), Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_onPainted;
};
