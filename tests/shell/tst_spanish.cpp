// Qt's own texts as the app shows them: a field's context menu and the file chooser.
#include "shell/TarnovaApp.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            texts.append(action->text().remove(u'&').section(u'\t', 0, 0));
    }
    return texts;
}

} // namespace

class TestSpanish : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TarnovaApp::configureApplication(*qApp);
        // As the app does it, a moment after its first frame.
        TarnovaApp app;
        app.start();
        QTRY_VERIFY(!QCoreApplication::translate("QLineEdit", "&Undo").startsWith(u"&Undo"_s));
    }

    void fieldContextMenu()
    {
        QLineEdit field;
        field.setText(u"Ana"_s);
        const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QStringList texts = actionTexts(*menu);
        for (const QString &spanish :
             {u"Deshacer"_s, u"Rehacer"_s, u"Cortar"_s, u"Copiar"_s, u"Pegar"_s})
            QVERIFY2(texts.contains(spanish), qPrintable(texts.join(u", "_s)));
        for (const QString &english : {u"Undo"_s, u"Cut"_s, u"Copy"_s, u"Paste"_s})
            QVERIFY2(!texts.contains(english), qPrintable(texts.join(u", "_s)));
    }

    void fileChooser()
    {
        QFileDialog dialog(nullptr, u"Elegir foto"_s);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QDialogButtonBox *buttons = dialog.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        QStringList texts;
        for (QAbstractButton *button : buttons->buttons())
            texts.append(button->text().remove(u'&'));
        QVERIFY2(texts.contains(u"Abrir"_s), qPrintable(texts.join(u", "_s)));
        QVERIFY2(texts.contains(u"Cancelar"_s), qPrintable(texts.join(u", "_s)));
        QStringList labels;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            labels.append(label->text().remove(u'&'));
        QVERIFY2(!labels.contains(u"Look in:"_s), qPrintable(labels.join(u", "_s)));
        QVERIFY2(!labels.contains(u"File name:"_s), qPrintable(labels.join(u", "_s)));
    }
};

QTEST_MAIN(TestSpanish)
#include "tst_spanish.moc"
