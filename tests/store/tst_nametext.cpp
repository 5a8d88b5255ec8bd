#include "store/NameText.h"

#include <QRandomGenerator>
#include <QtTest>

// Names held as text that keeps their bytes: every byte string comes back
// exactly, valid UTF-8 reads as UTF-8 does, and only the bytes outside it
// show as U+FFFD.
class TestNameText : public QObject {
    Q_OBJECT

private slots:
    void bytesComeBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // How many bytes are outside valid UTF-8 (each one escaped).
        QTest::addColumn<int>("escaped");
        QTest::newRow("ascii") << QByteArray("song.mp3") << 0;
        QTest::newRow("two-byte") << QByteArray("caf\xc3\xa9") << 0;
        QTest::newRow("four-byte") << QByteArray("\xf0\x9f\x8e\xb5.mp3") << 0;
        QTest::newRow("latin-1 byte") << QByteArray("caf\xe9.txt") << 1;
        QTest::newRow("lone continuation") << QByteArray("a\x80z") << 1;
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << 2;
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << 3;
        QTest::newRow("past U+10FFFF") << QByteArray("\xf4\x90\x80\x80") << 4;
        QTest::newRow("cut sequence at the end") << QByteArray("ab\xe2\x82") << 2;
        QTest::newRow("cut sequence before ascii") << QByteArray("\xe2\x82z") << 2;
        QTest::newRow("escape-like text bytes") << QByteArray("\xed\xb3\xa9") << 3;
        QTest::newRow("ff fe") << QByteArray("\xff\xfe.mp3") << 2;
        QTest::newRow("empty") << QByteArray() << 0;
    }
    void bytesComeBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, escaped);
        const QString text = NameText::FromBytes(bytes);
        QCOMPARE(NameText::ToBytes(text), bytes);
        QCOMPARE(NameText::ToValue(text).Bytes(), bytes.toStdString());
        if (escaped == 0)
            QCOMPARE(text, QString::fromUtf8(bytes));
        QCOMPARE(NameText::Shown(text).count(QChar(0xFFFD)), escaped);
    }

    void randomBytesComeBack()
    {
        QRandomGenerator random(40);
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes(int(random.bounded(12)), '\0');
            for (char& byte : bytes)
                byte = char(random.bounded(1, 256));
            QCOMPARE(NameText::ToBytes(NameText::FromBytes(bytes)), bytes);
        }
    }

    // Text that never came from bytes: a lone surrogate outside the escapes
    // is written as U+FFFD, and a pair as its code point.
    void foreignText()
    {
        QCOMPARE(NameText::ToBytes(QString(QChar(0xD800))), QByteArray("\xef\xbf\xbd"));
        QCOMPARE(NameText::ToBytes(QString::fromUtf8("\xf0\x9f\x8e\xb5")), QByteArray("\xf0\x9f\x8e\xb5"));
    }
};

QTEST_APPLESS_MAIN(TestNameText)
#include "tst_nametext.moc"
