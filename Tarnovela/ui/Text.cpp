#include "ui/Text.h"

#include "ui/TextAccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

QString laidOut(const QString &text)
{
    QString result = text;
    result.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return result;
}

} // namespace

Text::Text(const QString &text, TextStyle style, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_style(style)
    , m_color(Theme::color(SystemColor::Primary))
{
    TextAccessible::install();
    setFont(Theme::font(m_style, m_weight));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_textNotifier = m_text.addNotifier([this] {
        relayout();
        // A reader that keeps names would go on reading the text this one replaced.
        if (accessibleName().isEmpty() && QAccessible::isActive()) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    });
}

Text::~Text() = default;

void Text::setText(const QString &text)
{
    m_text.setValue(text);
}

Text *Text::bind(QBindable<QString> source)
{
    m_text.setBinding(source.makeBinding());
    return this;
}

Text *Text::hideWhileEmpty()
{
    m_hideWhileEmpty = true;
    setVisible(!m_text.value().isEmpty());
    m_followNotifier = m_text.addNotifier([this] { followText(); });
    return this;
}

Text *Text::focusable()
{
    m_focusable = true;
    setFocusPolicy(m_text.value().isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    m_followNotifier = m_text.addNotifier([this] { followText(); });
    return this;
}

Text *Text::announced()
{
    m_announced = true;
    m_followNotifier = m_text.addNotifier([this] { followText(); });
    return this;
}

void Text::followText()
{
    const bool empty = m_text.value().isEmpty();
    const bool wasShown = isVisible();
    if (m_hideWhileEmpty)
        setVisible(!empty);
    if (m_focusable)
        setFocusPolicy(empty ? Qt::NoFocus : Qt::TabFocus);
    // A line that appears is announced by Qt as it shows; one shown already is hidden and shown
    // again for assistive technology alone, which is what a reader speaks of a notification.
    if (m_announced && !empty && wasShown && isVisible() && QAccessible::isActive()) {
        QAccessibleEvent hidden(this, QAccessible::ObjectHide);
        QAccessible::updateAccessibility(&hidden);
        QAccessibleEvent shown(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
    }
}

Text *Text::bold()
{
    m_weight = Theme::Bold;
    setFont(Theme::font(m_style, m_weight));
    return this;
}

Text *Text::color(SystemColor c, qreal opacity)
{
    return color(Theme::color(c, opacity));
}

Text *Text::color(const QColor &c)
{
    m_color = c;
    update();
    return this;
}

Text *Text::style(TextStyle s)
{
    m_style = s;
    setFont(Theme::font(m_style, m_weight));
    return this;
}

Text *Text::centredLines()
{
    m_alignment = Qt::AlignHCenter;
    m_linesWidth = -1;
    update();
    return this;
}

Text *Text::wrapped()
{
    m_alignment = Qt::AlignLeft;
    m_linesWidth = -1;
    update();
    return this;
}

Text *Text::lineSpacing(qreal points)
{
    m_lineSpacing = points;
    relayout();
    return this;
}

void Text::relayout()
{
    m_layout.reset();
    m_naturalWidth = -1;
    m_heightWidth = -1;
    updateGeometry();
    update();
}

void Text::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        relayout();
    QWidget::changeEvent(event);
}

QTextLayout &Text::linesFor(qreal width, qreal *height) const
{
    if (!m_layout) {
        m_layout = std::make_unique<QTextLayout>(laidOut(m_text.value()), font());
        m_layout->setCacheEnabled(true);
        m_linesWidth = -1;
    }
    if (width != m_linesWidth) {
        QTextOption option(m_alignment);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        m_layout->beginLayout();
        qreal y = 0;
        bool first = true;
        for (QTextLine line = m_layout->createLine(); line.isValid();
             line = m_layout->createLine()) {
            line.setLineWidth(width);
            if (!first)
                y += m_lineSpacing;
            first = false;
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_layout->endLayout();
        m_linesWidth = width;
        m_linesHeight = y;
    }
    if (height)
        *height = m_linesHeight;
    return *m_layout;
}

qreal Text::naturalWidth() const
{
    if (m_naturalWidth >= 0)
        return m_naturalWidth;
    const QTextLayout &layout = linesFor(1e6);
    qreal width = 0;
    for (int i = 0; i < layout.lineCount(); ++i)
        width = std::max(width, layout.lineAt(i).naturalTextWidth());
    m_naturalWidth = width;
    return width;
}

QList<QGlyphRun> Text::glyphRuns() const
{
    return linesFor(std::max(1, width())).glyphRuns();
}

QSize Text::sizeHint() const
{
    const int width = int(std::ceil(naturalWidth()));
    return {width, heightForWidth(width)};
}

QSize Text::minimumSizeHint() const
{
    // Any width will do: the text wraps, and the height follows the width.
    const int width = std::min(sizeHint().width(), fontMetrics().averageCharWidth() * 4);
    return {width, heightForWidth(sizeHint().width())};
}

int Text::heightForWidth(int width) const
{
    if (m_text.value().isEmpty())
        return fontMetrics().height();
    if (width != m_heightWidth) {
        qreal height = 0;
        linesFor(std::max(1, width), &height);
        m_height = int(std::ceil(height));
        m_heightWidth = width;
    }
    return m_height;
}

void Text::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(m_color);
    linesFor(width()).draw(&painter, QPointF(0, 0));
}
