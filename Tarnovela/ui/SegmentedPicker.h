// The segmented picker: one choice of a few, shown as segments in a gray track with the chosen
// one raised in white. Full width. It is bound two-way to a string that holds the text of the
// chosen segment: a tap writes it, and every change of it shows; a text that names no segment
// shows none chosen.
//
// From the keyboard, Tab reaches it, the arrow keys move a focus ring from segment to segment and
// Space chooses the segment under the ring. Assistive technology sees a group named by the
// accessible name ("Tipo") whose children are the segments, as radio buttons.
//
//     auto *tipo = new SegmentedPicker({u"Aéreo"_s, u"Marítimo"_s}, QBindable<QString>(&m_tipo));
#pragma once

#include <QBindable>
#include <QProperty>
#include <QStringList>
#include <QWidget>

class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    SegmentedPicker(const QStringList &segments, QBindable<QString> selection,
                    QWidget *parent = nullptr);

    QStringList segments() const { return m_segments; }
    // -1 while the selection names no segment.
    int currentIndex() const { return m_current; }
    QString currentText() const;
    // Chooses a segment, as a tap on it does.
    void setCurrentIndex(int index);
    // The area of a segment, for taps in tests.
    QRect segmentRect(int index) const;
    // The segment under the keyboard's focus ring.
    int keyboardIndex() const { return m_keyboard; }
    // Whether the focus ring is drawn: only while the focus came from the keyboard.
    bool showsFocusRing() const { return m_focusRing && hasFocus(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void showSelection();
    void moveKeyboard(int index);
    void announceKeyboardSegment();

    QStringList m_segments;
    QBindable<QString> m_selection;
    QPropertyNotifier m_selectionNotifier;
    int m_current = -1;
    int m_keyboard = 0;
    bool m_focusRing = false;
};
