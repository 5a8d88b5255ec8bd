#pragma once

// Replays a fuzz target's saved corpus through its own entry point in an
// ordinary test run, so every build checks that no saved input crashes,
// trips a sanitizer or makes the target report a broken rule.

#include <QDir>
#include <QFile>
#include <QtTest>
#include <cstddef>
#include <cstdint>

using FuzzEntry = int (*)(const std::uint8_t*, std::size_t);

// One data row per corpus file, named after the file.
inline void AddCorpusRows(const QString& i_folder)
{
    QTest::addColumn<QString>("path");
    QVERIFY2(!i_folder.isEmpty(), "corpus folder not found");
    const QFileInfoList files = QDir(i_folder).entryInfoList(QDir::Files, QDir::Name);
    QVERIFY(!files.isEmpty());
    for (const QFileInfo& file : files)
        QTest::newRow(qPrintable(file.fileName())) << file.absoluteFilePath();
}

// Feeds the current row's file to the entry point, which must return 0.
inline void ReplayCorpusRow(FuzzEntry i_entry)
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    QCOMPARE(i_entry(reinterpret_cast<const std::uint8_t*>(input.constData()), std::size_t(input.size())), 0);
}
