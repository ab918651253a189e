#include "shore/FeedAddress.h"
#include "shore/FeedMessages.h"
#include "telemetry/ReplyDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// What the shore feed publishes, field by field, and the broker URLs it takes.
class tst_feedmessages : public QObject
{
    Q_OBJECT

    // The value at a dotted path of a message; undefined when it isn't there.
    static QJsonValue at(const QJsonObject &message, const QString &path)
    {
        QJsonValue v = message;
        for (const QString &key : path.split('.'))
            v = v.toObject().value(key);
        return v;
    }

private slots:
    void telemetryFields_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("json"); // the value as JSON; "-" when absent

        const QString full = "300.13,290.14,1.000,100,3690,3284,u,0,*";
        QTest::newRow("reply as received") << full << "reply"
                                           << "\"300.13,290.14,1.000,100,3690,3284,u,0,*\"";
        QTest::newRow("load can in deg C") << full << "readings.load_can_temperature.value"
                                           << "27.13";
        QTest::newRow("temperature unit") << full << "readings.load_can_temperature.unit"
                                          << "\"°C\"";
        QTest::newRow("control can") << full << "readings.control_can_temperature.value"
                                     << "17.14";
        QTest::newRow("pulse frequency as sent") << full << "readings.pulse_frequency.text"
                                                 << "\"1.000\"";
        QTest::newRow("pulse frequency number") << full << "readings.pulse_frequency.value"
                                                << "1";
        QTest::newRow("pulse width unit") << full << "readings.pulse_width.unit"
                                          << "\"µs\"";
        QTest::newRow("400 V count") << full << "readings.supply_400v.count"
                                     << "3690";
        QTest::newRow("400 V volts, not floored") << full << "readings.supply_400v.value"
                                                  << "360.3515625";
        QTest::newRow("48 V volts") << full << "readings.supply_48v.value"
                                    << "48.10546875";
        QTest::newRow("volts unit") << full << "readings.supply_48v.unit"
                                    << "\"V\"";
        QTest::newRow("load state word") << full << "readings.load_state.value"
                                         << "\"Unloaded\"";
        QTest::newRow("loaded") << "300,290,1,100,3690,3284,l,0,*"
                                << "readings.load_state.value"
                                << "\"Loaded\"";
        QTest::newRow("odd load letter as sent") << "300,290,1,100,3690,3284,x,0,*"
                                                 << "readings.load_state.text"
                                                 << "\"x\"";
        QTest::newRow("odd load letter no word") << "300,290,1,100,3690,3284,x,0,*"
                                                 << "readings.load_state.value"
                                                 << "null";
        QTest::newRow("pulse text no number") << "300,290,n/a,100,3690,3284,u,0,*"
                                              << "readings.pulse_frequency.value"
                                              << "null";
        QTest::newRow("pulse text kept") << "300,290,n/a,100,3690,3284,u,0,*"
                                         << "readings.pulse_frequency.text"
                                         << "\"n/a\"";
        // A short reply carries only its own fields: nothing kept from before is published as read.
        QTest::newRow("short reply: carried") << "301,291,*"
                                              << "readings.control_can_temperature.value"
                                              << "18";
        QTest::newRow("short reply: not carried") << "301,291,*"
                                                  << "readings.supply_400v"
                                                  << "-";
    }
    void telemetryFields()
    {
        QFETCH(QString, reply);
        QFETCH(QString, path);
        QFETCH(QString, json);
        ReplyDecoder decoder;
        // A full reply first, so that a short one has fields kept from it.
        decoder.decode("300,290,1,100,3690,3284,u,0,*");
        const QJsonObject message = FeedMessages::telemetry(decoder.decode(reply), 0);
        const QJsonValue value = at(message, path);
        if (json == "-") {
            QVERIFY2(value.isUndefined(), qPrintable(path));
            return;
        }
        const QJsonValue expected = QJsonDocument::fromJson("[" + json.toUtf8() + "]").array().at(0);
        QCOMPARE(value, expected);
    }

    // The time with milliseconds and the offset, in whichever zone the tool runs.
    void times_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("UTC") << QByteArray("UTC") << "2026-12-09T18:05:01.250+00:00";
        QTest::newRow("east") << QByteArray("Europe/Oslo") << "2026-12-09T19:05:01.250+01:00";
        QTest::newRow("west, half hours") << QByteArray("America/St_Johns") << "2026-12-09T14:35:01.250-03:30";
    }
    void times()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QString, expected);
        const QByteArray old = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        const qint64 ms = QDateTime(QDate(2026, 12, 9), QTime(18, 5, 1, 250), Qt::UTC).toMSecsSinceEpoch();
        const QString time = FeedMessages::isoTime(ms);
        qputenv("TZ", old);
        tzset();
        QCOMPARE(time, expected);
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("hostPort"); // empty: refused
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain, default port") << "mqtt://broker.lan"
                                             << "broker.lan:1883" << false;
        QTest::newRow("TLS, default port") << "mqtts://broker.lan"
                                           << "broker.lan:8883" << true;
        QTest::newRow("port given") << "mqtt://10.0.0.5:11883"
                                    << "10.0.0.5:11883" << false;
        QTest::newRow("scheme any case") << "MQTTS://broker.lan:9000"
                                         << "broker.lan:9000" << true;
        QTest::newRow("trailing slash") << "mqtt://broker.lan/"
                                        << "broker.lan:1883" << false;
        QTest::newRow("no scheme") << "broker.lan:1883"
                                   << "" << false;
        QTest::newRow("other scheme") << "tcp://broker.lan:1883"
                                      << "" << false;
        QTest::newRow("no host") << "mqtt://:1883"
                                 << "" << false;
        QTest::newRow("a path") << "mqtt://broker.lan/vanto"
                                << "" << false;
        QTest::newRow("password in the URL") << "mqtt://deck:secret@broker.lan"
                                             << "" << false;
    }
    void addresses()
    {
        QFETCH(QString, url);
        QFETCH(QString, hostPort);
        QFETCH(bool, tls);
        QString error;
        const auto a = FeedAddress::parse(url, &error);
        QCOMPARE(a.has_value(), !hostPort.isEmpty());
        if (!a) {
            QVERIFY(!error.isEmpty());
            QVERIFY2(!error.contains("secret"), qPrintable(error));
            return;
        }
        QCOMPARE(a->hostPort(), hostPort);
        QCOMPARE(a->tls, tls);
    }
};

QTEST_GUILESS_MAIN(tst_feedmessages)
#include "tst_feedmessages.moc"
