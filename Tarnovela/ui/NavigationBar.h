// The bar of a NavigationStack: the back control "Atrás" at the leading edge and the title in
// the middle. Transparent, so that the screen's backdrop shows under it.
#pragma once

#include <QAbstractButton>
#include <QWidget>

class TextButton;
class Text;

class NavigationBar : public QWidget
{
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    bool isBackShown() const;
    void setBackShown(bool shown);
    QAbstractButton *backButton() const;

Q_SIGNALS:
    void backClicked();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QAbstractButton *m_back;
    Text *m_title;
};
