#include "ui/FocusRing.h"

#include "ui/ContinuousRoundedRect.h"
#include "ui/Theme.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>

namespace {

// From the outline outward: a light gap, then the colored band.
constexpr qreal gap = 2;
constexpr qreal band = 3;
constexpr int reach = int(gap + band) + 1;

const char *const shapeProperty = "tarnovelaFocusShape";

// The scrolled content or the window the ring sits in: it moves with the control and is clipped
// only where the control is.
QWidget *hostOf(QWidget *control)
{
    QWidget *child = control;
    for (QWidget *parent = control->parentWidget(); parent; parent = parent->parentWidget()) {
        if (parent->isWindow())
            return parent;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent->parentWidget());
            area && area->viewport() == parent)
            return child;
        child = parent;
    }
    return control->window();
}

} // namespace

Q_DECLARE_METATYPE(FocusRing::Shape)

void FocusRing::setShape(QWidget *control, const Shape &shape)
{
    control->setProperty(shapeProperty, QVariant::fromValue(shape));
}

FocusRing::Shape FocusRing::shape(const QWidget *control)
{
    const QVariant value = control->property(shapeProperty);
    return value.canConvert<Shape>() ? value.value<Shape>() : Shape{};
}

void FocusRing::paint(QPainter &painter, const QRectF &outline, qreal radius, Placement placement)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A white line between the outline and the band keeps the ring visible on blue as well.
    const qreal sign = placement == Outside ? 1 : -1;
    const auto around = [&](qreal offset) {
        const qreal d = sign * offset;
        return ContinuousRoundedRect::path(outline.adjusted(-d, -d, d, d),
                                           std::max<qreal>(0, radius + d));
    };
    painter.strokePath(around(gap / 2), QPen(Theme::color(SystemColor::White), gap));
    painter.strokePath(around(gap + band / 2), QPen(Theme::focusRing(), band));
    painter.restore();
}

FocusRing::FocusRing(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusRing::follow(QWidget *control)
{
    if (control == m_control && (!control || isVisible()))
        return;
    watch(false);
    m_control = control;
    if (!control) {
        hide();
        return;
    }
    QWidget *host = hostOf(control);
    if (parentWidget() != host)
        setParent(host);
    watch(true);
    place();
}

void FocusRing::watch(bool on)
{
    for (const QPointer<QWidget> &widget : std::as_const(m_watched)) {
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watched.clear();
    if (!on || !m_control)
        return;
    // Whatever moves the control within the host: the control, its outline and every widget
    // between them and the host.
    const Shape shape = FocusRing::shape(m_control);
    for (QWidget *start : {m_control.data(), shape.around.data()}) {
        for (QWidget *widget = start; widget && widget != parentWidget();
             widget = widget->parentWidget()) {
            widget->installEventFilter(this);
            m_watched.append(widget);
        }
    }
}

void FocusRing::place()
{
    if (!m_control || !parentWidget() || !m_control->isVisible()) {
        hide();
        return;
    }
    const Shape shape = FocusRing::shape(m_control);
    QWidget *outlineWidget = shape.around ? shape.around.data() : m_control.data();
    const QRect outline
        = QRect(outlineWidget->mapTo(parentWidget(), QPoint(0, 0)), outlineWidget->size())
              .adjusted(-shape.outset, -shape.outset, shape.outset, shape.outset);
    setGeometry(outline.adjusted(-reach, -reach, reach, reach));
    m_outline = QRectF(QPointF(reach, reach), QSizeF(outline.size()));
    show();
    raise();
    update();
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        place();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    if (!m_control)
        return;
    QPainter painter(this);
    const Shape shape = FocusRing::shape(m_control);
    paint(painter, m_outline, shape.radius, shape.placement);
}
