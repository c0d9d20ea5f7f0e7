// A screen of a navigation stack. A screen says whether the stack shows its bar and with which
// title, may paint a backdrop over its whole area (under the bar too, as far as the window's
// edges), and hears onAppear() each time it becomes visible: when first shown, and again when a
// screen pushed over it closes.
//
//     class MisPaquetesView : public Screen {
//         MisPaquetesView() { setNavigationTitle(u"Mis Paquetes"_s); ... }
//         void onAppear() override { load(); }
//     };
//
// dismiss() closes the screen when it is the top of its stack (the "Volver al Panel" buttons).
// A plain Screen also serves as the inline root of a stack. Assistive technology sees a screen as
// a pane named by its title (ScreenAccessible).
#pragma once

#include <QColor>
#include <QWidget>

class NavigationStack;

class Screen : public QWidget
{
    Q_OBJECT

public:
    explicit Screen(QWidget *parent = nullptr);

    QString navigationTitle() const { return m_title; }
    void setNavigationTitle(const QString &title);
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden);

    // Painted over the whole screen, including the part under the navigation bar.
    void setBackdrop(const QColor &color);

    // Pops this screen off its stack; does nothing for a root or a screen not on top.
    void dismiss();

    NavigationStack *navigationStack() const;

    // The part of the screen the navigation bar covers; the stack sets it, layouts keep to it.
    void setTopInset(int points);

Q_SIGNALS:
    void appeared();
    void navigationChanged();

protected:
    virtual void onAppear() {}
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    bool m_barHidden = false;
    QColor m_backdrop = Qt::transparent;
};
