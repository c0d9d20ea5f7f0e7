#include "ui/NavigationBar.h"

#include "ui/ContentButton.h"
#include "ui/IconView.h"
#include "ui/Stack.h"
#include "ui/Text.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

NavigationBar::NavigationBar(QWidget *parent)
    : QWidget(parent)
    , m_back(new ContentButton(this))
    , m_title((new Text({}, TextStyle::Headline))->color(SystemColor::Primary))
{
    m_title->setParent(this);
    auto *button = static_cast<ContentButton *>(m_back);
    auto *row = Stack::horizontal(Qt::AlignVCenter, 4);
    row->add(new IconView(u"chevron.left"_s, QSize(13, 21), SystemColor::Blue));
    row->add(new Text(u"Atrás"_s))->color(SystemColor::Blue);
    button->contentLayout()->addWidget(row);
    button->setAccessibleName(u"Atrás"_s);
    connect(m_back, &QAbstractButton::clicked, this, &NavigationBar::backClicked);
}

QString NavigationBar::title() const
{
    return m_title->text();
}

void NavigationBar::setTitle(const QString &title)
{
    m_title->setText(title);
    resizeEvent(nullptr);
}

bool NavigationBar::isBackShown() const
{
    return !m_back->isHidden();
}

void NavigationBar::setBackShown(bool shown)
{
    m_back->setVisible(shown);
}

QAbstractButton *NavigationBar::backButton() const
{
    return m_back;
}

void NavigationBar::resizeEvent(QResizeEvent *)
{
    const QSize back = m_back->sizeHint();
    m_back->setGeometry(8, (height() - back.height()) / 2, back.width(), back.height());
    const int titleWidth = std::min(m_title->sizeHint().width(), width() - 2 * (back.width() + 16));
    const int titleHeight = m_title->heightForWidth(titleWidth);
    m_title->setGeometry((width() - titleWidth) / 2, (height() - titleHeight) / 2, titleWidth,
                         titleHeight);
}
