// Types text into a widget key by key, like QTest::keyClicks, for any Unicode text: printable
// ASCII goes as real key presses, every other character as a key event that carries only its
// text (keyClicks asserts on characters outside ASCII).
//
//     typeText(view->nomField()->input(), u"  María Núñez "_s);
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

inline void typeText(QWidget *widget, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            QTest::keyClick(widget, char(c.unicode()));
            continue;
        }
        // A character beyond the BMP travels as its surrogate pair in one event.
        const qsizetype length = c.isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text.mid(i, length),
                            Qt::NoModifier);
        i += length - 1;
    }
}
