// Replays the fuzzer's seed corpus and kept regressions: on each file the decoder agrees with the
// Qt-based reference for every record, and what decodes survives its round trip. The seeds
// hold, for every record, a body that decodes as it.
#include "ReplyDecoding.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

class TestFuzzCorpus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        int seeds = 0;
        for (const QString &folder : {u"corpus"_s, u"regressions"_s}) {
            const QDir dir(QLatin1StringView(TARNOVELA_FUZZ_DIR) + u'/' + folder);
            for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
                if (file.fileName().startsWith(u'.'))
                    continue;
                QTest::addRow("%s/%s", qPrintable(folder), qPrintable(file.fileName()))
                    << file.absoluteFilePath();
                seeds += folder == u"corpus";
            }
        }
        QVERIFY2(seeds > 0, "the seed corpus is missing");
    }
    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(ReplyDecoding::decodeEveryRecord(file.readAll()));
    }

    void seedsCoverEveryRecord()
    {
        const QDir dir(QLatin1StringView(TARNOVELA_FUZZ_DIR) + u"/corpus"_s);
        ReplyDecoding::Decoded covered = 0;
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            QFile file(info.absoluteFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            ReplyDecoding::Decoded decoded = 0;
            ReplyDecoding::decodeEveryRecord(file.readAll(), &decoded);
            covered |= decoded;
        }
        for (int record = 0; record < ReplyDecoding::recordCount; ++record)
            QVERIFY2(covered & (1u << record),
                     qPrintable(u"no seed decodes as record %1"_s.arg(record)));
    }
};

QTEST_APPLESS_MAIN(TestFuzzCorpus)
#include "tst_fuzzcorpus.moc"
