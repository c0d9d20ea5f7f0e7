#include "TourContext.h"

#include "TypeText.h"
#include "core/ApiClient.h"
#include "core/KeptDashboard.h"
#include "core/SessionStore.h"
#include "ui/NavigationStack.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>

TourContext::TourContext()
{
    SessionStore::resetInstance();
    QFile::remove(SessionStore::instance().filePath());
    SessionStore::resetInstance();
    // Nor is any dashboard kept.
    KeptDashboard::instance().keepOnlyFor(0);
    KeptDashboard::instance().waitForWrites();
    ApiClient::setBaseUrlOverride(m_server.baseUrl());
    m_window.show();
    settle();
}

TourContext::~TourContext()
{
    m_window.setRoot(nullptr);
    settle();
    ApiClient::setBaseUrlOverride(std::nullopt);
    SessionStore::resetInstance();
}

void TourContext::type(QWidget *input, const QString &text)
{
    input->setFocus(Qt::OtherFocusReason);
    typeText(input, text);
    settle();
}

void TourContext::click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
}

bool TourContext::waitUntil(const std::function<bool()> &condition,
                            std::chrono::milliseconds timeout)
{
    return QTest::qWaitFor(condition, int(timeout.count()));
}

void TourContext::settle(std::chrono::milliseconds period)
{
    QTest::qWait(int(period.count()));
    // A pushed or popped screen is pictured in place, once it has slid there.
    waitUntil([this] {
        const QList<NavigationStack *> stacks = m_window.findChildren<NavigationStack *>();
        return std::none_of(stacks.begin(), stacks.end(),
                            [](const NavigationStack *stack) { return stack->isSliding(); });
    });
}

QPixmap TourContext::picture()
{
    settle();
    return m_window.grab();
}
