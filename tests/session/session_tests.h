#pragma once
// The session area's test classes, run one after another by session_test_main.
#include <QObject>

class EventBusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void replaysLatestToLateListenerAsynchronously();
    void deliversInOrderAndStopsAfterCancel();
    void typedSubscriptionAndContextLifetime();
    void followSyncSkipsSourceAndSurvivesFailingPage();
};

class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readers_data();
    void readers();
    void writers();
};
