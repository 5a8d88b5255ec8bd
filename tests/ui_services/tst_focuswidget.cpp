#include "ui_services/FocusWidget.h"

#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtTest>

// FocusWidget shows every tab page that encloses the widget, at any depth.
class TestFocusWidget : public QObject {
    Q_OBJECT

private slots:
    void showsEveryEnclosingTabPage()
    {
        // outer tabs: [first, second]; second holds inner tabs: [third, fourth];
        // fourth holds a frame with the line edit.
        QTabWidget outer;
        auto* first = new QWidget;
        auto* second = new QWidget;
        outer.addTab(first, "first");
        outer.addTab(second, "second");
        auto* inner = new QTabWidget(second);
        (new QVBoxLayout(second))->addWidget(inner);
        auto* third = new QWidget;
        auto* fourth = new QWidget;
        inner->addTab(third, "third");
        inner->addTab(fourth, "fourth");
        auto* frame = new QFrame(fourth);
        auto* edit = new QLineEdit(frame);
        (new QVBoxLayout(fourth))->addWidget(frame);
        outer.show();
        QCOMPARE(outer.currentWidget(), first);
        QCOMPARE(inner->currentWidget(), third);

        FocusWidget(edit);
        QCOMPARE(outer.currentWidget(), second);
        QCOMPARE(inner->currentWidget(), fourth);
        QCOMPARE(outer.focusWidget(), edit);

        FocusWidget(nullptr);
    }
};

QTEST_MAIN(TestFocusWidget)
#include "tst_focuswidget.moc"
