// A text in a named style and a system color. It wraps onto more lines when its container is
// narrower than the text, breaks at line feeds, and is always plain text: what a reply carries is
// shown as it stands, never read as markup.
//
//     auto *title = (new Text(u"Crear Cuenta"_s, TextStyle::LargeTitle))
//                       ->bold()->color(SystemColor::Blue);
//     address->centredLines()->lineSpacing(8);   // each line centred, 8 points between lines
//
// Its text may follow state: bind() shows a bindable string and every change of it, and
// bindableText() takes any binding; setText() ends a binding.
//
//     m_messageLine = (new Text({}, TextStyle::Caption))->bind(QBindable<QString>(&m_msg))
//                         ->hideWhileEmpty()->announced();
//
// An announced text is a screen's message line: assistive technology sees it as a notification
// and hears it each time it shows a new text, whether it appears or was shown already.
#pragma once

#include "ui/Theme.h"

#include <QBindable>
#include <QGlyphRun>
#include <QProperty>
#include <QWidget>

#include <memory>

class QTextLayout;

class Text : public QWidget
{
    Q_OBJECT

public:
    explicit Text(const QString &text = {}, TextStyle style = TextStyle::Body,
                  QWidget *parent = nullptr);
    ~Text() override;

    QString text() const { return m_text.value(); }
    void setText(const QString &text);
    QBindable<QString> bindableText() { return QBindable<QString>(&m_text); }
    // Shows the source's value and follows it.
    Text *bind(QBindable<QString> source);
    // Hidden while the text is empty, shown otherwise.
    Text *hideWhileEmpty();
    // Reachable by Tab, for a text the user needs to read out or copy (an address), so that a
    // screen reader reads it where no control leads to it; an empty text is passed over.
    Text *focusable();
    // A message line, told to assistive technology on every change of its text.
    Text *announced();
    bool isAnnounced() const { return m_announced; }

    Text *bold();
    Text *color(SystemColor color, qreal opacity = 1.0);
    Text *color(const QColor &color);
    Text *style(TextStyle style);
    // Each line centred when the text takes several.
    Text *centredLines();
    // Each line leading-aligned (the default) when the text takes several.
    Text *wrapped();
    // Extra space between lines, in points.
    Text *lineSpacing(qreal points);

    TextStyle textStyle() const { return m_style; }
    bool isBold() const { return m_weight == Theme::Bold; }
    QColor textColor() const { return m_color; }
    Qt::Alignment lineAlignment() const { return m_alignment; }

    // The glyphs the text is drawn with at its current width.
    QList<QGlyphRun> glyphRuns() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void relayout();
    void followText();
    // The text shaped once and broken into lines of at most width points; the height taken
    // goes to height.
    QTextLayout &linesFor(qreal width, qreal *height = nullptr) const;
    qreal naturalWidth() const;

    QProperty<QString> m_text;
    QPropertyNotifier m_textNotifier;
    QPropertyNotifier m_followNotifier;
    bool m_hideWhileEmpty = false;
    bool m_announced = false;
    bool m_focusable = false;
    TextStyle m_style;
    Theme::Weight m_weight = Theme::Regular;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    qreal m_lineSpacing = 0;
    // Layout results, kept until the text, font or spacing changes. Shaping is most of the cost
    // of a layout (a colour emoji is decoded anew each time), so the shaped text is kept and
    // only broken into lines again for another width.
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable qreal m_linesWidth = -1;
    mutable qreal m_linesHeight = 0;
    mutable qreal m_naturalWidth = -1;
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
};
