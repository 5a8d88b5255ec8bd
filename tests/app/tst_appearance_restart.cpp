/*
 * Runs the main window twice on one fixture: the first run makes the choices through the form and
 * the store, the second must show and apply them. Palette and style belong to QApplication and
 * outlast the window, so they are put back between the runs; otherwise leftovers of the first run
 * could pass for restored settings.
 */
#include "app/MainWindow.h"
#include "store/Data.h"
#include "support/RestartFixture.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QStyle>
#include <QtTest>

// The sound, user-information, style and colour choices made in one run are
// shown and applied by the start-up of the next.
class TestAppearanceRestart : public QObject {
    Q_OBJECT

private slots:
    void choicesComeBackAtTheNextStart()
    {
        RestartFixture runs;
        QVERIFY(runs.IsValid());
        const QPalette startPalette = QApplication::palette();
        const QString startStyle = QApplication::style()->objectName();
        QString chosenStyle;
        {
            Ui_MainWindow& form = runs.NextRun().Form();
            runs.m_prompts.m_fileAnswers = QStringList{"/sounds/online.wav"};
            form.userOnlineAlertSoundSelectFileButton->click();
            form.userDescriptionEdit->setPlainText("about me");
            d.GetType("color_setting")->GetItem(Value("window_background")) +=
                d.GetType("color_setting_value")->GetItem(QString("#224466"));
            QCOMPARE(QApplication::palette().color(QPalette::Window), QColor("#224466"));
            // Another index than the current one, as setting the same index emits no change
            // signal.
            const int other = form.stylesBox->currentIndex() == 0 ? 1 : 0;
            chosenStyle = form.stylesBox->itemText(other);
            form.stylesBox->setCurrentIndex(other);
        }
        runs.EndRun();
        QApplication::setPalette(startPalette);
        QApplication::setStyle(startStyle);

        Ui_MainWindow& form = runs.NextRun().Form();
        QCOMPARE(form.userOnlineAlertSoundEdit->text(), QString("/sounds/online.wav"));
        QCOMPARE(form.userDescriptionEdit->toPlainText(), QString("about me"));
        QCOMPARE(form.stylesBox->currentText(), chosenStyle);
        // The style's object name is in lower case, while the box shows the name as the style
        // factory spells it.
        QCOMPARE(QApplication::style()->objectName(), chosenStyle.toLower());
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            QCOMPARE(QApplication::palette().color(group, QPalette::Window), QColor("#224466"));
        // Disabled controls keep the style's colours.
        QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::Window),
                 startPalette.color(QPalette::Disabled, QPalette::Window));

        // Must lead back to the palette from before the first run, not to the colours this run has
        // loaded.
        form.defaultColorsButton->click();
        QCOMPARE(QApplication::palette().color(QPalette::Window), startPalette.color(QPalette::Window));
    }
};

QTEST_MAIN(TestAppearanceRestart)
#include "tst_appearance_restart.moc"
