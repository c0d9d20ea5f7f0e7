// The segmented picker: one choice of a few, shown as segments in a gray track with the chosen
// one raised in white. Full width.
//
//     auto *tipo = new SegmentedPicker({u"Aéreo"_s, u"Marítimo"_s});
//     connect(tipo, &SegmentedPicker::currentIndexChanged, this, [this](int i) { ... });
#pragma once

#include <QStringList>
#include <QWidget>

class SegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedPicker(const QStringList &segments, QWidget *parent = nullptr);

    QStringList segments() const { return m_segments; }
    int currentIndex() const { return m_current; }
    QString currentText() const;
    void setCurrentIndex(int index);
    // The area of a segment, for taps in tests.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QStringList m_segments;
    int m_current = 0;
};
