#include "ui/Alert.h"

#include "ui/AlertAccessible.h"
#include "ui/AlertButton.h"
#include "ui/BoxStyle.h"
#include "ui/FocusRing.h"
#include "ui/InputBinding.h"
#include "ui/RoundedBox.h"
#include "ui/Stack.h"
#include "ui/Text.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QShortcutEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int panelWidth = 270;

} // namespace

Alert::Alert(const QString &title, QWidget *host)
    : QWidget(host)
    , m_host(host)
    , m_panel(new RoundedBox(BoxStyle::filled(QColor(0xF2, 0xF2, 0xF2), 14), {}, this))
    , m_title((new Text(title, TextStyle::Headline))->centredLines())
    , m_message((new Text({}, TextStyle::Footnote))->centredLines())
    , m_buttonArea(new QWidget)
{
    hide();
    setAttribute(Qt::WA_NoMousePropagation);
    AlertAccessible::install();

    QVBoxLayout *layout = m_panel->contentLayout();
    auto *texts = Stack::vertical(Qt::AlignHCenter, 2);
    texts->setPadding(QMargins(16, 19, 16, 20));
    Stack::fullWidth(m_title);
    Stack::fullWidth(m_message);
    texts->add(m_title);
    texts->add(m_message);
    m_message->hide();
    layout->addWidget(texts);
    m_buttonArea->setLayout(new QGridLayout);
    m_buttonArea->layout()->setContentsMargins(0, 0, 0, 0);
    m_buttonArea->layout()->setSpacing(0);
    layout->addWidget(m_buttonArea);
    m_panel->setFixedWidth(panelWidth);

    // Gone with the host, wherever the alert sits while presented, and hidden while it is.
    connect(host, &QObject::destroyed, this, [this] {
        // What the host bound is gone with it: nothing may reach it until the alert goes.
        m_presentedNotifier = QPropertyNotifier();
        m_presentedSource = QBindable<bool>();
        qDeleteAll(findChildren<InputBinding *>());
        hide();
        deleteLater();
    });
    host->installEventFilter(this);
}

void Alert::setMessage(const QString &message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

QLineEdit *Alert::addTextField(const QString &placeholder, QBindable<QString> text)
{
    if (m_field)
        return m_field;
    m_field = new QLineEdit;
    m_field->setPlaceholderText(placeholder);
    m_field->setAccessibleName(placeholder);
    m_field->setFrame(false);
    m_field->setFont(Theme::font(TextStyle::Footnote));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    InputBinding::bind(m_field, std::move(text));

    auto *frame = new RoundedBox(
        BoxStyle{Theme::color(SystemColor::White), 5, AlertButton::separatorColor(), 0.5},
        QMargins(6, 5, 6, 5));
    frame->contentLayout()->addWidget(m_field);
    FocusRing::setShape(m_field, {frame, 5});
    m_fieldFrame = Stack::padded(frame, QMargins(16, 0, 16, 16));
    m_panel->contentLayout()->insertWidget(1, m_fieldFrame);
    return m_field;
}

QAbstractButton *Alert::addButton(const QString &text, Role role, std::function<void()> action)
{
    auto *button = new AlertButton(text, role == Cancel, m_buttonArea);
    const int index = int(m_actions.size());
    m_actions.append({button, role, std::move(action)});
    connect(button, &QAbstractButton::clicked, this, [this, index] { press(index); });
    arrangeButtons();
    return button;
}

void Alert::arrangeButtons()
{
    auto *grid = static_cast<QGridLayout *>(m_buttonArea->layout());
    for (const Action &action : std::as_const(m_actions))
        grid->removeWidget(action.button);
    QList<Action> ordered;
    for (const Action &action : std::as_const(m_actions))
        if (action.role != Cancel)
            ordered.append(action);
    QList<Action> cancels;
    for (const Action &action : std::as_const(m_actions))
        if (action.role == Cancel)
            cancels.append(action);
    const bool sideBySide = m_actions.size() == 2;
    ordered = sideBySide ? cancels + ordered : ordered + cancels;
    for (int i = 0; i < ordered.size(); ++i) {
        auto *button = static_cast<AlertButton *>(ordered[i].button);
        button->setLeadingSeparator(sideBySide && i > 0);
        if (sideBySide)
            grid->addWidget(button, 0, i);
        else
            grid->addWidget(button, i, 0);
    }
}

void Alert::press(int index)
{
    if (!m_presented || index < 0 || index >= m_actions.size())
        return;
    const std::function<void()> run = m_actions[index].run;
    if (run)
        run();
    setPresented(false);
}

void Alert::bindPresented(QBindable<bool> presented)
{
    m_presentedSource = std::move(presented);
    m_presentedNotifier
        = m_presentedSource.addNotifier([this] { setPresented(m_presentedSource.value()); });
    setPresented(m_presentedSource.value());
}

void Alert::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    if (m_presentedSource.isValid())
        m_presentedSource.setValue(presented);
    if (presented) {
        if (m_host && parentWidget() != m_host->window()) {
            setParent(m_host->window());
        }
        if (QWidget *window = parentWidget())
            window->installEventFilter(this);
        QWidget *focused = QApplication::focusWidget();
        m_returnFocus = focused && !isAncestorOf(focused) ? focused : nullptr;
        // Keys, shortcuts and focus meant for what lies behind stop here while presented.
        qApp->installEventFilter(this);
        place();
        show();
        raise();
        focusInside();
    } else {
        if (QWidget *window = parentWidget())
            window->removeEventFilter(this);
        qApp->removeEventFilter(this);
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        hide();
        if (QWidget *back = m_returnFocus.data(); back && hadFocus && back->isVisible()) {
            back->setFocus(Qt::OtherFocusReason);
            if (auto *input = qobject_cast<QLineEdit *>(back))
                input->deselect();
        }
        m_returnFocus = nullptr;
    }
    Q_EMIT presentedChanged(presented);
}

QString Alert::title() const
{
    return m_title->text();
}

QString Alert::message() const
{
    return m_message->text();
}

QList<QAbstractButton *> Alert::buttons() const
{
    QList<QAbstractButton *> result;
    for (const Action &action : m_actions)
        result.append(action.button);
    return result;
}

QAbstractButton *Alert::button(const QString &text) const
{
    for (const Action &action : m_actions)
        if (action.button->text() == text)
            return action.button;
    return nullptr;
}

QWidget *Alert::panel() const
{
    return m_panel;
}

void Alert::place()
{
    if (QWidget *window = parentWidget())
        setGeometry(window->rect());
    m_panel->adjustSize();
    const int height = m_panel->heightForWidth(panelWidth) > 0 ? m_panel->heightForWidth(panelWidth)
                                                               : m_panel->sizeHint().height();
    m_panel->setGeometry((width() - panelWidth) / 2, (this->height() - height) / 2, panelWidth,
                         height);
}

QList<QWidget *> Alert::focusables() const
{
    QList<QWidget *> result;
    if (m_field && m_field->isEnabled())
        result.append(m_field);
    // The buttons in the order they are shown: along the row, or down the stack.
    QList<QWidget *> buttons;
    for (const Action &action : m_actions)
        buttons.append(action.button);
    std::sort(buttons.begin(), buttons.end(), [](const QWidget *a, const QWidget *b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    for (QWidget *button : std::as_const(buttons)) {
        if (button->isEnabled())
            result.append(button);
    }
    return result;
}

void Alert::focusInside()
{
    const QList<QWidget *> controls = focusables();
    if (!controls.isEmpty())
        controls.first()->setFocus(Qt::OtherFocusReason);
}

bool Alert::focusNextPrevChild(bool next)
{
    if (!m_presented)
        return QWidget::focusNextPrevChild(next);
    const QList<QWidget *> controls = focusables();
    if (controls.isEmpty())
        return true;
    const qsizetype at = controls.indexOf(QApplication::focusWidget());
    const qsizetype count = controls.size();
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    controls.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool Alert::isBehind(QObject *object) const
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget) {
        // A shortcut belongs to the widget it was made for.
        widget = qobject_cast<QWidget *>(object->parent());
    }
    return widget && widget != this && !isAncestorOf(widget) && parentWidget()
           && widget->window() == parentWidget()->window();
}

bool Alert::event(QEvent *event)
{
    // Escape belongs to the alert, not to a shortcut of the screen behind it.
    if (event->type() == QEvent::ShortcutOverride && m_presented
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void Alert::keyPressEvent(QKeyEvent *event)
{
    if (m_presented && event->key() == Qt::Key_Escape) {
        for (int i = 0; i < m_actions.size(); ++i) {
            if (m_actions.at(i).role == Cancel) {
                press(i);
                break;
            }
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool Alert::eventFilter(QObject *watched, QEvent *event)
{
    if (m_presented && watched != this) {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (isBehind(watched) && watched == QApplication::focusWidget()) {
                focusInside();
                return false;
            }
            break;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::Shortcut:
            if (isBehind(watched)) {
                // A key the focused control left unhandled (Shift, held for Backtab) comes
                // up to the window behind: the focus stays where it is in the alert.
                if (event->type() == QEvent::KeyPress && !isAncestorOf(QApplication::focusWidget()))
                    focusInside();
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    if (watched == m_host && watched != parentWidget() && m_presented) {
        if (event->type() == QEvent::Hide)
            hide();
        else if (event->type() == QEvent::Show)
            show();
    }
    return QWidget::eventFilter(watched, event);
}

void Alert::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 51));
}
