#include "ui/forms/FieldBox.h"

#include "ui/BoxStyle.h"
#include "ui/FocusRing.h"
#include "ui/InputBinding.h"
#include "ui/RoundedBox.h"
#include "ui/Theme.h"
#include "ui/forms/FieldBoxAccessible.h"
#include "ui/forms/SecureInput.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

FieldBox::FieldBox(const QString &hint, QBindable<QString> text, QLineEdit::EchoMode echoMode,
                   QWidget *parent)
    : QWidget(parent)
    , m_input(echoMode == QLineEdit::Normal ? new QLineEdit(this) : new SecureInput(this))
{
    FieldBoxAccessible::install();
    m_input->setPlaceholderText(hint);
    m_input->setAccessibleName(hint);
    m_input->setEchoMode(echoMode);
    m_input->setFrame(false);
    m_input->setFont(Theme::font(TextStyle::Body));
    m_input->setTextMargins(0, 0, 0, 0);
    // The box paints the ground; a masked box shows small bullets, one per character.
    m_input->setStyleSheet(u"QLineEdit { border: none; background: transparent;"
                           " lineedit-password-character: 8226; }"_s);
    InputBinding::bind(m_input, std::move(text));
    m_input->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Theme::defaultPadding, Theme::defaultPadding, Theme::defaultPadding,
                               Theme::defaultPadding);
    layout->setSpacing(0);
    layout->addWidget(m_input);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusProxy(m_input);
    setCursor(Qt::IBeamCursor);
    FocusRing::setShape(m_input, {this, Theme::inputRadius});
}

QSize FieldBox::sizeHint() const
{
    return layout()->sizeHint();
}

QSize FieldBox::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool FieldBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true; // the return key does nothing
    }
    return QWidget::eventFilter(watched, event);
}

void FieldBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The padding is part of the box: the cursor goes to the nearest place in the text.
    const QPoint inside = m_input->mapFrom(this, event->position().toPoint());
    const QPoint clamped(std::clamp(inside.x(), 0, m_input->width() - 1), m_input->height() / 2);
    m_input->setFocus(Qt::MouseFocusReason);
    m_input->setCursorPosition(m_input->cursorPositionAt(clamped));
    event->accept();
}

void FieldBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    RoundedBox::paint(painter, rect(), BoxStyle::card(Theme::inputRadius));
}
